// Writing bills: validation with the completed split, saving under the day,
// daily-sheet, payment and numbering rules, the two ticks, and deletion.
#include "app/services/bills/bills.h"

#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/branches.h"
#include "app/services/delivery/delivery.h"
#include "app/services/drivers/drivers.h"

#include <QSet>

#include <cmath>

namespace app::services::bills {

using app::services::base::ServiceError;

namespace {

// BILLS serves both as the table name and as the topic announced after a write.
const QString BILLS = QStringLiteral("bills");
const QString BILL = QStringLiteral("bill");
const QString PAID_REFUSAL_SAVE =
    QStringLiteral("کرایه این بارنامه پرداخت شده است؛ ابتدا پرداخت را در بخش «پس از رسید» لغو کنید.");

app::core::log::Logger logger()
{
    return app::core::log::get(QStringLiteral("app.services.bills"));
}

// A local static is made on first use, so connecting doesn't depend on the order in which global
// objects of other sources are built.
Neighbours& neighbours_store()
{
    static Neighbours store;
    return store;
}

// A number 0 is not blank, since its text is "0"; text of spaces alone is.
bool is_blank(const QVariant& value)
{
    return value.isNull() || value.toString().trimmed().isEmpty();
}

// Missing, null, false, 0 and the empty text are false.
bool truthy(const QVariant& value)
{
    if (value.isNull())
        return false;
    // Any other text counts as true, so "1" and "yes" both set a tick.
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty() && value.toString() != QStringLiteral("0")
               && value.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
    return value.toBool();
}

// Ids arrive as numbers or typed text, so null, "", " 0 " and 0 all mean that nothing was chosen.
bool is_missing_id(const QVariant& value)
{
    if (value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().isEmpty() || value.toString().trimmed() == QStringLiteral("0");
    return value.toLongLong() == 0;
}

// Keys that _clean lets through besides EDITABLE. A new column that callers send must be in one of
// the two lists, or _clean silently drops it.
const QStringList& further_keys()
{
    static const QStringList keys {
        QStringLiteral("driver_national_code"), QStringLiteral("card_no"), QStringLiteral("account_no"),
        QStringLiteral("sheba"), QStringLiteral("extra"), QStringLiteral("import_batch_id"),
        QStringLiteral("driver_name"), QStringLiteral("source"),
    };
    return keys;
}

QVariant clean_weight(const QVariant& value)
{
    // Blank stays null, so an unknown weight remains different from a weight of 0.
    if (is_blank(value))
        return {};
    // The comma is taken as a thousands mark and removed: "12,500" gives 12500, and "12,5" gives
    // 125.
    QString text = app::core::jalali::to_latin_digits(value.toString()).remove(QLatin1Char(','));
    bool ok = false;
    const double kg = text.trimmed().toDouble(&ok);
    // Qt reads "inf" and "nan" as valid numbers, and one such weight would spoil each sum it
    // enters, so being parsed is not enough.
    if (!ok || !std::isfinite(kg))
        throw ServiceError(QStringLiteral("وزن نامعتبر است."));
    return kg;
}

// Anything but "import" or "opening" becomes "manual". The choice has weight: save skips the day
// and cash-sheet checks for "opening".
QString clean_source(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("manual");
    const QString source = value.toString().trimmed().toLower();
    if (source == QStringLiteral("import") || source == QStringLiteral("opening"))
        return source;
    return QStringLiteral("manual");
}

bool is_opening(const QVariantMap& values)
{
    return values.value(QStringLiteral("source")).toString() == QStringLiteral("opening");
}

QStringList dates_of(const QString& date, const std::optional<QVariantMap>& old)
{
    // Moving a bill changes two days, so both are checked and refreshed. When the date stays the
    // same it appears twice, which ensure_day_open and _refresh_daily pass over.
    QStringList dates {date};
    if (old)
        dates << old->value(QStringLiteral("date")).toString();
    return dates;
}

// The first debt row booked against a bill.
std::optional<QVariantMap> debt_of_bill(Context& ctx, qint64 bill_id)
{
    return ctx.db.fetchone(QStringLiteral("SELECT id, credit FROM debts WHERE bill_id = :b ORDER BY id LIMIT 1"),
                           {{QStringLiteral("b"), bill_id}});
}

// On `conn` the read also sees a bill written earlier in the caller's transaction.
std::optional<QVariantMap> read_bill(Context& ctx, qint64 rid, Connection* conn)
{
    const QString sql = QStringLiteral("SELECT * FROM bills WHERE id = :id");
    const QVariantMap params {{QStringLiteral("id"), rid}};
    return conn ? conn->fetchone(sql, params) : ctx.db.fetchone(sql, params);
}

// The name comes from the data, else from the stored bill while its driver is the same, else from
// the driver file. So editing an old bill of driver 7 keeps the name it was saved with even if the
// file now says otherwise, while switching it to driver 9 takes that driver's name.
void fill_driver_name(Context& ctx, QVariantMap& values, const std::optional<QVariantMap>& old, Connection* conn)
{
    if (!values.value(QStringLiteral("driver_name")).toString().trimmed().isEmpty())
        return;
    const QVariant driver_id = values.value(QStringLiteral("driver_id"));
    if (old && old->value(QStringLiteral("driver_id")).toLongLong() == driver_id.toLongLong()
        && !old->value(QStringLiteral("driver_name")).toString().trimmed().isEmpty()) {
        values.insert(QStringLiteral("driver_name"), old->value(QStringLiteral("driver_name")));
        return;
    }
    const QString sql = QStringLiteral("SELECT full_name FROM drivers WHERE id = :id");
    const QVariantMap params {{QStringLiteral("id"), driver_id.toLongLong()}};
    const QString name = (conn ? conn->scalar(sql, params) : ctx.db.scalar(sql, params)).toString();
    // With no name found the values are left alone, and the lists can still fall back to the
    // driver file.
    if (!name.isEmpty())
        values.insert(QStringLiteral("driver_name"), name);
}

void check_payment_lock(const QVariantMap& values, const std::optional<QVariantMap>& old)
{
    // New bills and bills not yet paid pass.
    if (!old || old->value(QStringLiteral("ar_status")).toString() != QStringLiteral("paid"))
        return;
    // Once the freight is paid, the tick, the amount and the driver it was paid to must stay;
    // other fields may still change. `values` must come from _clean, where the freight is already
    // completed and the tick is a plain bool.
    if (!values.value(QStringLiteral("is_after_receipt")).toBool()
        || values.value(QStringLiteral("freight_amount")).toLongLong()
               != old->value(QStringLiteral("freight_amount")).toLongLong()
        || values.value(QStringLiteral("driver_id")).toLongLong() != old->value(QStringLiteral("driver_id")).toLongLong())
        throw ServiceError(PAID_REFUSAL_SAVE);
}

// Runs on the write's own connection, in the same transaction as the insert or update. A new bill
// passes rid 0, so it is compared with all stored bills; an existing one leaves itself out. Bills
// without a number may be many.
void check_bill_no(Connection& c, const QVariantMap& values, qint64 rid)
{
    const QString bill_no = values.value(QStringLiteral("bill_no")).toString().trimmed();
    if (bill_no.isEmpty())
        return;
    const QVariant other = c.scalar(QStringLiteral("SELECT id FROM bills WHERE bill_no = :n AND id <> :id LIMIT 1"),
                                    {{QStringLiteral("n"), bill_no}, {QStringLiteral("id"), rid}});
    if (!other.isNull())
        throw ServiceError(QStringLiteral("بارنامه شماره ") + bill_no + QStringLiteral(" قبلا ثبت شده است."));
}

// The driver file's empty vehicle fields follow the bill; the bill is saved
// whatever happens here. Inside a caller's transaction the fill joins it, so
// the bill and its driver's file commit together; only a refusal is passed
// over there, as a failing write leaves that transaction to its caller.
void fill_vehicle(Context& ctx, const QVariantMap& values, Connection* conn)
{
    const qint64 driver_id = values.value(QStringLiteral("driver_id")).toLongLong();
    if (driver_id == 0)
        return;
    const auto passed_over = [driver_id](const std::exception& e) {
        logger().warning(QStringLiteral("vehicle fields of driver %1 not filled from a bill: %2")
                             .arg(driver_id)
                             .arg(QString::fromUtf8(e.what())));
    };
    // Errors other than a refusal go up from here, so the caller can give up its whole
    // transaction.
    if (conn) {
        try {
            app::services::drivers::fill_vehicle_from_bill(ctx, driver_id, values, conn);
        } catch (const ServiceError& e) {
            passed_over(e);
        }
        return;
    }
    // Here the bill is already committed, so no standard exception may get out: the user would
    // take the bill for unsaved and enter it again.
    try {
        app::services::drivers::fill_vehicle_from_bill(ctx, driver_id, values);
    } catch (const std::exception& e) {
        passed_over(e);
    }
}

}  // namespace

const QStringList& EDITABLE()
{
    static const QStringList columns {
        QStringLiteral("date"), QStringLiteral("bill_no"), QStringLiteral("driver_id"), QStringLiteral("origin"),
        QStringLiteral("destination"), QStringLiteral("cargo"), QStringLiteral("cargo_kind"),
        QStringLiteral("body_type"), QStringLiteral("sender"), QStringLiteral("weight"),
        QStringLiteral("delivered_weight"), QStringLiteral("delivery_ref"), QStringLiteral("freight_amount"),
        QStringLiteral("commission_amount"), QStringLiteral("company_share"), QStringLiteral("terminal_share"),
        QStringLiteral("insurance_amount"), QStringLiteral("fixed_fees"), QStringLiteral("receiver_name"),
        QStringLiteral("receiver_national_code"), QStringLiteral("address"), QStringLiteral("notes"),
        QStringLiteral("is_debtor"), QStringLiteral("is_after_receipt"), QStringLiteral("branch_id"),
    };
    return columns;
}

void connect_neighbours(Neighbours n)
{
    // Replaces the whole set. A second call carrying only one function would disconnect the other
    // two.
    neighbours_store() = std::move(n);
}

const Neighbours& neighbours()
{
    return neighbours_store();
}

void _ensure_daily_open(Context& ctx, const QStringList& dates)
{
    // The test is needed because calling an empty std::function throws.
    if (neighbours().daily_ensure_open)
        neighbours().daily_ensure_open(ctx, dates);
}

void _refresh_daily(Context& ctx, const QStringList& dates)
{
    if (!neighbours().daily_refresh_totals)
        return;
    QSet<QString> done;
    // The catch sits inside the loop, so when the first date fails the second is still refreshed.
    for (const QString& date : dates) {
        if (date.isEmpty() || done.contains(date))
            continue;
        done.insert(date);
        // Called after a commit: the write is stored, and an error here would
        // invite the user to make it a second time.
        try {
            neighbours().daily_refresh_totals(ctx, date);
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("daily sheet of %1 not refreshed after a committed bill write: %2")
                               .arg(date, QString::fromUtf8(e.what())));
        }
    }
}

// Checks only what the data itself can tell; days, payment lock and bill number are left to save.
// The first invalid field throws a ServiceError, and `data` is not changed.
QVariantMap _clean(Context& ctx, const QVariantMap& data, Connection* conn, const Rates* rates)
{
    // base_freight is let in only to feed the split and is taken out again below. Keys in none of
    // the lists, such as "id", are dropped here, so callers may pass a whole stored row.
    static const QSet<QString> kept = [] {
        QSet<QString> keys(EDITABLE().cbegin(), EDITABLE().cend());
        keys.unite(QSet<QString>(further_keys().cbegin(), further_keys().cend()));
        keys.insert(QStringLiteral("base_freight"));
        return keys;
    }();
    QVariantMap values;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (kept.contains(it.key()))
            values.insert(it.key(), it.value());
    }

    values.insert(QStringLiteral("date"), base::require_date(values.value(QStringLiteral("date"))));
    if (is_missing_id(values.value(QStringLiteral("driver_id"))))
        throw ServiceError(QStringLiteral("انتخاب راننده الزامی است."));

    const qint64 freight = base::non_negative(values.value(QStringLiteral("freight_amount")), QStringLiteral("کرایه"));
    const qint64 commission =
        base::non_negative(values.value(QStringLiteral("commission_amount")), QStringLiteral("سهم راننده (کمیسیون)"));
    // With both at 0 the split would have nothing to work the other amounts out from; either one
    // alone is enough.
    if (freight == 0 && commission == 0)
        throw ServiceError(QStringLiteral("مبلغ کرایه یا سهم راننده را وارد کنید."));

    const QList<QPair<QString, QString>> parts {
        {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")},
        {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")},
        {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت")},
        {QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات")},
        {QStringLiteral("base_freight"), QStringLiteral("کرایه پایه")},
    };
    QVariantMap given;
    for (const auto& [key, label] : parts) {
        // `take` removes base_freight from the values, so it isn't passed on as a column of the
        // bill. For all five parts empty and 0 differ: an empty terminal share is left to be
        // estimated, while "0" is handed on as a given 0.
        const QVariant value = key == QStringLiteral("base_freight") ? values.take(key) : values.value(key);
        const bool missing = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        given.insert(key, missing ? QVariant() : QVariant(base::non_negative(value, label)));
    }

    // A commission of 0 is passed as null, so it counts as missing and is completed, not kept as a
    // driver's share of nothing. Rates handed in save reading the settings again for each bill.
    const QVariantMap split = compute_shares(rates ? *rates : bills::rates(ctx.db, conn), freight,
                                             commission == 0 ? QVariant() : QVariant(commission),
                                             given.value(QStringLiteral("terminal_share")),
                                             given.value(QStringLiteral("insurance_amount")),
                                             given.value(QStringLiteral("company_share")),
                                             given.value(QStringLiteral("fixed_fees")),
                                             given.value(QStringLiteral("base_freight")));
    // Tests the commission the split ended with, which may differ from what was typed. Freight
    // 1000 with commission 1200 is refused. When no freight was given it was worked out from the
    // commission, so there is nothing to compare.
    if (freight != 0 && split.value(QStringLiteral("commission_amount")).toLongLong() > freight)
        throw ServiceError(QStringLiteral("سهم راننده (هزینه‌های بارنامه) از کرایه کل بیشتر است."));
    // An amount the split estimated (a freight worked out from the commission)
    // stays within the largest amount too.
    const QList<QPair<QString, QString>> stored {
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه")},
        {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده (کمیسیون)")},
        {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت")},
        {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")},
        {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")},
        {QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات")},
    };
    // The stored amounts are those of the split, not the typed ones, so the columns of a bill come
    // from one calculation.
    for (const auto& [key, label] : stored)
        values.insert(key, app::core::money::check_max_amount(split.value(key).toLongLong(), label));

    const bool after_receipt = truthy(values.value(QStringLiteral("is_after_receipt")));
    // Whether the debtor key was sent decides: without it the tick follows after-receipt, so such
    // a bill becomes a debtor's too; an explicit false is kept.
    const bool debtor = data.contains(QStringLiteral("is_debtor")) ? truthy(values.value(QStringLiteral("is_debtor")))
                                                                    : after_receipt;
    values.insert(QStringLiteral("is_after_receipt"), after_receipt);
    values.insert(QStringLiteral("is_debtor"), debtor);

    // Set even when the data has no weight: an update that leaves the key out therefore clears the
    // stored weight.
    values.insert(QStringLiteral("weight"), clean_weight(values.value(QStringLiteral("weight"))));
    // Unlike the weight, this one is touched only when sent. A missing key stays missing from the
    // result, while a sent value that gives no number is stored as null.
    if (data.contains(QStringLiteral("delivered_weight"))) {
        const std::optional<double> kg =
            app::services::delivery::parse_tonnage(values.value(QStringLiteral("delivered_weight")));
        values.insert(QStringLiteral("delivered_weight"), kg ? QVariant(*kg) : QVariant());
    }
    // A map is stored as JSON text; an OrderedMap (the import's) in its own order.
    const QVariant extra = values.value(QStringLiteral("extra"));
    // OrderedMap is a registered custom type without a fixed id, hence the comparison by meta
    // type. Text is passed on as it came.
    if (extra.typeId() == QMetaType::QVariantMap || extra.metaType() == QMetaType::fromType<app::core::json::OrderedMap>())
        values.insert(QStringLiteral("extra"), app::core::json::dumps(extra));
    // Filled in even when the data had none, so the result can't show whether a source was sent;
    // save looks at `data` for that.
    values.insert(QStringLiteral("source"), clean_source(values.value(QStringLiteral("source"))));
    return values;
}

qint64 save(Context& ctx, const QVariantMap& data, qint64 rid, Connection* conn, const Rates* rates)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    // Must be asked of `data`, before _clean supplies its default.
    const bool source_given = data.contains(QStringLiteral("source"));
    QVariantMap values = _clean(ctx, data, conn, rates);

    // On `conn`, so that an update of a bill written earlier in the same run finds it.
    const std::optional<QVariantMap> old = rid ? read_bill(ctx, rid, conn) : std::nullopt;
    // Without this, editing an imported or opening bill from a form that sends no source would
    // turn it into a manual one.
    if (rid && !source_given && old) {
        const QString stored = old->value(QStringLiteral("source")).toString();
        values.insert(QStringLiteral("source"), stored.isEmpty() ? QStringLiteral("manual") : stored);
    }
    // Decided only after the stored source is back in place, so an opening bill stays one when it
    // is edited without naming its source.
    const bool opening = is_opening(values);
    fill_driver_name(ctx, values, old, conn);

    const QString date = values.value(QStringLiteral("date")).toString();
    // Both dates must be open, so a bill can be moved neither into a locked day nor out of one.
    // Opening bills skip this, which lets old bills be entered for days already closed.
    if (!opening) {
        ensure_day_open(ctx, dates_of(date, old), conn);
        _ensure_daily_open(ctx, dates_of(date, old));
    }
    // Outside the opening test above: a paid freight is locked for bills of any source.
    check_payment_lock(values, old);

    // An unchosen branch is removed, not written as 0 or null: an update then doesn't pass the
    // column at all, and an insert sees the missing key and takes the main branch.
    const QVariant branch = values.value(QStringLiteral("branch_id"));
    if (!is_missing_id(branch))
        values.insert(QStringLiteral("branch_id"), branch.toLongLong());
    else
        values.remove(QStringLiteral("branch_id"));

    // The lambda holds `values` by reference and may add the branch to it. The number check and
    // the write share one transaction, so a refusal of the number leaves no bill behind.
    const qint64 id = ctx.db.write(conn, [&](Connection& c) {
        check_bill_no(c, values, rid);
        if (rid) {
            base::update_row(ctx, BILLS, rid, values, BILL, &c);
            return rid;
        }
        // Done on the same connection, so a main branch created here belongs to the bill's
        // transaction.
        if (!values.contains(QStringLiteral("branch_id")))
            values.insert(QStringLiteral("branch_id"), app::services::branches::ensure_main(ctx, &c));
        return base::insert_row(ctx, BILLS, values, BILL, &c);
    });

    // Runs after the write, so a bill that was refused doesn't change its driver's file.
    fill_vehicle(ctx, values, conn);
    // The caller has not committed yet; refreshing or announcing now would show a state that may
    // still be rolled back.
    if (conn)
        return id;

    // Both days again: after a move the old day has lost the bill's amounts and the new one has
    // gained them.
    if (!opening)
        _refresh_daily(ctx, dates_of(date, old));
    ctx.notify(BILLS);
    return id;
}

// Works in three stages: settle the final ticks, check everything that could refuse them, and only
// then write. Payment, debt and rights are all checked before anything is stored.
QVariantMap set_flags(Context& ctx, qint64 rid, std::optional<bool> is_debtor, std::optional<bool> is_after_receipt)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    const std::optional<QVariantMap> bill = read_bill(ctx, rid, nullptr);
    if (!bill)
        throw ServiceError(QStringLiteral("بارنامه یافت نشد."));
    const QString date = bill->value(QStringLiteral("date")).toString();
    ensure_day_open(ctx, {date});
    _ensure_daily_open(ctx, {date});

    bool debtor = is_debtor.value_or(bill->value(QStringLiteral("is_debtor")).toBool());
    const bool after_receipt = is_after_receipt.value_or(bill->value(QStringLiteral("is_after_receipt")).toBool());
    // Switching after-receipt on makes the bill a debtor's even if the same call asks otherwise:
    // is_debtor false with is_after_receipt true stores both as true.
    if (is_after_receipt == true)
        debtor = true;
    // Compares the settled tick, so changing only the debtor tick of a paid bill passes here.
    if (!after_receipt && bill->value(QStringLiteral("ar_status")).toString() == QStringLiteral("paid"))
        throw ServiceError(QStringLiteral("کرایه این بارنامه پرداخت شده است؛ ابتدا پرداخت را لغو کنید."));

    const std::optional<QVariantMap> debt = debt_of_bill(ctx, rid);
    // The debt matters only when the bill ends without the debtor tick; otherwise it stays as it
    // is.
    const bool drop_debt = !debtor && debt;
    if (drop_debt) {
        // A debt on which money was received can't go, or the receipt would be left without its
        // debt.
        if (debt->value(QStringLiteral("credit")).toLongLong() > 0)
            throw ServiceError(
                QStringLiteral("برای بدهی این بارنامه دریافت ثبت شده است و تیک بدهکار قابل برداشتن نیست."));
        // The extra right is asked for only when a debt will really be deleted; plain tick changes
        // need just bills.edit.
        ctx.require_write(QStringLiteral("debts.delete"));
        // Tested before the transaction opens. A logic_error, not a ServiceError, since it marks a
        // mistake in how the program was started and not something the user can put right.
        if (!neighbours().delete_debt)
            throw std::logic_error("bills: deleting a bill's debt needs the debts service connected");
    }

    // One transaction, so a debt can't remain after its bill has lost the tick, nor vanish while
    // the tick stays.
    ctx.db.write([&](Connection& c) {
        base::update_row(ctx, BILLS, rid,
                         {{QStringLiteral("is_debtor"), debtor}, {QStringLiteral("is_after_receipt"), after_receipt}},
                         BILL, &c);
        if (drop_debt)
            neighbours().delete_debt(ctx, debt->value(QStringLiteral("id")).toLongLong(), c);
    });

    // The ticks alone don't refresh the cash sheet; deleting a debt does, and pages showing debts
    // are told as well.
    if (drop_debt) {
        ctx.notify(QStringLiteral("debts"));
        _refresh_daily(ctx, {date});
    }
    ctx.notify(BILLS);
    // Gives back what was stored, which may differ from what was asked, so the caller should show
    // these values.
    return {{QStringLiteral("is_debtor"), debtor}, {QStringLiteral("is_after_receipt"), after_receipt}};
}

// The locks on day and cash sheet apply here to a bill of any source, opening bills included. The
// right is checked before the lookup, so a user without it is refused even when the bill doesn't
// exist.
void remove(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("bills.delete"));
    const std::optional<QVariantMap> bill = read_bill(ctx, rid, nullptr);
    if (!bill)
        return;
    const QString date = bill->value(QStringLiteral("date")).toString();
    ensure_day_open(ctx, {date});
    _ensure_daily_open(ctx, {date});
    // A paid bill has to stay, as its payment refers to it; the payment must be cancelled first.
    if (bill->value(QStringLiteral("ar_status")).toString() == QStringLiteral("paid"))
        throw ServiceError(QStringLiteral("کرایه این بارنامه پرداخت شده است و قابل حذف نیست."));
    ctx.db.write([&](Connection& c) {
        // Counted inside the write, so a debt booked meanwhile still blocks the deletion.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE bill_id = :b"), {{QStringLiteral("b"), rid}})
                .toLongLong()
            > 0)
            throw ServiceError(QStringLiteral(
                "از این بارنامه در صندوق روزانه بدهی ایجاد شده است؛ ابتدا آن را در صندوق همان روز حذف کنید."));
        // Reached only when no debt refers to the bill; the throw above leaves the write before
        // this runs.
        base::delete_row(ctx, BILLS, rid, BILL, &c);
    });
    // The date was read before the deletion because the row can no longer tell it.
    _refresh_daily(ctx, {date});
    ctx.notify(BILLS);
}

}  // namespace app::services::bills
