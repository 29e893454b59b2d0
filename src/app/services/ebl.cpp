/*
 * Keeps one record of EBL figures per Jalali month and compares it with the program's own figures
 * for that month. Saving checks the amounts, derives a missing commission or missing shares, and
 * refuses a second record for the same month. The program's side comes through callbacks held in
 * one shared store, which must be connected before a reconciliation can compare anything. Until
 * then those values stay null, and a null difference counts as no mismatch.
 */
#include "app/services/ebl.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

namespace app::services::ebl {

using app::services::base::ServiceError;

namespace {

// The SELECT statements below spell the table name out, so a change here must be made there too.
const QString TABLE = QStringLiteral("ebl_monthly");
// Serves both as the entity name given to the row helpers and as the topic of the change
// notifications.
const QString ENTITY = QStringLiteral("ebl");
const QString NEGATIVE = QStringLiteral("مبالغ نمی‌توانند منفی باشند.");
const QString PERIOD_UNAVAILABLE =
    QStringLiteral("ارقام مالی برنامه برای این دوره هنوز در دسترس نیست؛ فقط ارقام EBL نشان داده می‌شود.");

// The store is built on first use, so it does not depend on the start-up order of other static
// objects. The reference is writable: connect_period_sources replaces the content and
// reconciliation reads it, with no locking here.
PeriodSources& sources()
{
    static PeriodSources store;
    return store;
}

// Every figure that save takes from the user passes through here, so a negative one throws before
// the database write begins.
qint64 amount(const QVariantMap& data, const QString& key)
{
    const qint64 value = app::core::money::parse_amount(data.value(key));
    if (value < 0)
        throw ServiceError(NEGATIVE);
    return value;
}

// `known` false: the program's figure of the period is not available, so
// there is nothing to compare.
QVariantMap row_of(const QString& title, const QVariant& ebl, const QVariant& app, const QString& note, bool known)
{
    // The difference is the program's figure minus EBL's: 1,200 against 1,000 gives 200 and ok
    // false. It stays null when either side is unknown, and ok is then true because nothing was
    // found to differ. A null program figure with known true is taken as 0.
    QVariant diff;
    if (!ebl.isNull() && known)
        diff = app.toLongLong() - ebl.toLongLong();
    return {{QStringLiteral("title"), title},
            {QStringLiteral("ebl"), ebl},
            {QStringLiteral("app"), app},
            {QStringLiteral("diff"), diff},
            {QStringLiteral("ok"), diff.isNull() || diff.toLongLong() == 0},
            {QStringLiteral("note"), note}};
}

}  // namespace

// Replaces the whole set, so a callback absent from the new one is no longer available, even if it
// was connected before.
void connect_period_sources(PeriodSources s)
{
    sources() = std::move(s);
}

// An rid of 0 inserts a new month and any other value updates that record; the id is returned in
// both cases. Checks and derived amounts are finished before the write callback opens.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid)
{
    // No area of the permission grid carries the "ebl" rights: the month's
    // figures are the administrator's, held through full access.
    ctx.require_write(QStringLiteral("ebl.edit"));
    const int year = data.value(QStringLiteral("year")).toInt();
    const int month = data.value(QStringLiteral("month")).toInt();
    // Text that is not a number converts to 0 and so fails the range check too. Both year limits
    // are themselves accepted.
    if (year < 1300 || year > 1500 || month < 1 || month > 12)
        throw ServiceError(QStringLiteral("سال یا ماه نامعتبر است."));

    QVariantMap record {{QStringLiteral("year"), year}, {QStringLiteral("month"), month}};
    for (const QString& key : {QStringLiteral("freight_total"), QStringLiteral("commission_total"),
                               QStringLiteral("company_share"), QStringLiteral("terminal_share")})
        record.insert(key, amount(data, key));
    // A count of bills below zero is no count: refused like a negative amount.
    record.insert(QStringLiteral("bills_count"), amount(data, QStringLiteral("bills_count")));
    // When the caller sends no notes, the record does not name that column at all, which is
    // different from sending an empty note.
    if (data.contains(QStringLiteral("notes")))
        record.insert(QStringLiteral("notes"), data.value(QStringLiteral("notes")));

    qint64 commission = record.value(QStringLiteral("commission_total")).toLongLong();
    qint64 company = record.value(QStringLiteral("company_share")).toLongLong();
    qint64 terminal = record.value(QStringLiteral("terminal_share")).toLongLong();
    // Shares are derived only when both are zero; one given share is enough to leave them as
    // entered. With the fallback rates of 6 and 9, a commission of 1,500,000 splits into 600,000
    // for the company and 900,000 for the terminal.
    if (company == 0 && terminal == 0 && commission != 0) {
        const double company_pct = ctx.db.get_float(QStringLiteral("company_share_pct"), 6.0);
        const double terminal_pct = ctx.db.get_float(QStringLiteral("terminal_share_pct"), 9.0);
        // If both rates are zero there is no ratio to split by. Skipping avoids a division by zero
        // and leaves the shares at zero.
        if (company_pct + terminal_pct != 0) {
            company = app::core::money::round_half_even((double(commission) * company_pct)
                                                        / (company_pct + terminal_pct));
            // Taking the remainder instead of rounding a second time keeps the sum exact: 1,001
            // gives 400 and 601.
            terminal = commission - company;
        }
    }
    // The opposite case: shares of 400 and 600 without a commission give 1,000. A commission that
    // was entered is not altered to match the shares.
    if (commission == 0)
        commission = company + terminal;
    // These inserts replace the amounts put under the same keys earlier, so the derived values are
    // what gets stored.
    record.insert(QStringLiteral("commission_total"), commission);
    record.insert(QStringLiteral("company_share"), company);
    record.insert(QStringLiteral("terminal_share"), terminal);

    // The duplicate check and the write use the same connection inside one callback, and throwing
    // there leaves before any row is written.
    const qint64 id = ctx.db.write([&](app::core::db::Connection& c) {
        const QVariant same_month =
            c.scalar(QStringLiteral("SELECT id FROM ebl_monthly WHERE year = :y AND month = :m"),
                     {{QStringLiteral("y"), year}, {QStringLiteral("m"), month}});
        // A record may keep its own month, since the id found is then rid itself. Moving it to a
        // month held by another record is refused, and so is a new entry for a month already
        // present.
        if (!same_month.isNull() && same_month.toLongLong() != rid)
            throw ServiceError(QStringLiteral("اطلاعات EBL این ماه قبلا ثبت شده است؛ آن را ویرایش کنید."));
        if (rid) {
            base::update_row(ctx, TABLE, rid, record, ENTITY, &c);
            return rid;
        }
        return base::insert_row(ctx, TABLE, record, ENTITY, &c);
    });
    // Reached only after the write has succeeded, so a refused save announces nothing.
    ctx.notify(ENTITY);
    return id;
}

// Deleting has its own right, separate from the one that save asks for.
void remove(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("ebl.delete"));
    base::delete_row(ctx, TABLE, rid, ENTITY);
    ctx.notify(ENTITY);
}

// Year 0 means all years. The newest month comes first, and month_label is computed for each
// returned row, not read from the table.
QList<QVariantMap> list_ebl(Context& ctx, int year)
{
    QString sql = QStringLiteral("SELECT * FROM ebl_monthly");
    QVariantMap params;
    if (year != 0) {
        sql += QStringLiteral(" WHERE year = :y");
        params.insert(QStringLiteral("y"), year);
    }
    sql += QStringLiteral(" ORDER BY year DESC, month DESC");
    QList<QVariantMap> rows = ctx.db.fetchall(sql, params);
    for (QVariantMap& row : rows)
        row.insert(QStringLiteral("month_label"),
                   app::core::jalali::year_month_label(row.value(QStringLiteral("year")).toInt(),
                                                       row.value(QStringLiteral("month")).toInt()));
    return rows;
}

QVariantMap reconciliation(Context& ctx, int year, int month)
{
    // Until the financial figures exist the program's side of the comparison
    // is unknown: its values stay null and the result says so, rather than
    // comparing EBL against zeros.
    const bool available = static_cast<bool>(sources().month_summary);
    // The fallback holds only the month's first and last day. Every other figure looked up in it
    // comes back null, while the dates still let missing_days run.
    QVariantMap summary;
    if (available) {
        summary = sources().month_summary(ctx, year, month);
    } else {
        const app::core::jalali::Period period = app::core::jalali::month_range(year, month);
        summary = {{QStringLiteral("date_from"), period.first}, {QStringLiteral("date_to"), period.last}};
    }
    const std::optional<QVariantMap> record =
        ctx.db.fetchone(QStringLiteral("SELECT * FROM ebl_monthly WHERE year = :y AND month = :m"),
                        {{QStringLiteral("y"), year}, {QStringLiteral("m"), month}});
    // Without a record for the month every EBL figure is null, so the rows still appear but have
    // no difference.
    const auto ebl = [&](const QString& key) { return record ? record->value(key) : QVariant(); };
    const auto app = [&](const QString& key) { return summary.value(key); };
    // The summary's commission is the bills' own when its revenue is taken
    // from the bills (or from the bills of a month without sheets): the sheets
    // are read on their own, or the bills would be checked against themselves.
    const QVariant sheets_commission =
        available && sources().sheets_commission
            ? QVariant(sources().sheets_commission(ctx, app(QStringLiteral("date_from")).toString(),
                                                   app(QStringLiteral("date_to")).toString()))
            : QVariant();

    // The first five rows depend on the month summary being available. The last one depends on the
    // sheets' commission instead, so it stays without a difference when that callback is absent,
    // even if the summary exists.
    const QVariantList rows {
        row_of(QStringLiteral("تعداد بارنامه"), ebl(QStringLiteral("bills_count")), app(QStringLiteral("bills_count")),
               QStringLiteral("EBL در برابر بارنامه‌های ثبت‌شده"), available),
        row_of(QStringLiteral("جمع کرایه"), ebl(QStringLiteral("freight_total")), app(QStringLiteral("bills_freight")),
               QString(), available),
        row_of(QStringLiteral("جمع کمیسیون"), ebl(QStringLiteral("commission_total")),
               app(QStringLiteral("bills_commission")), QStringLiteral("EBL در برابر بارنامه‌ها"), available),
        row_of(QStringLiteral("سهم شرکت"), ebl(QStringLiteral("company_share")),
               app(QStringLiteral("bills_company_share")), QString(), available),
        row_of(QStringLiteral("سهم پایانه/عوارض"), ebl(QStringLiteral("terminal_share")),
               app(QStringLiteral("bills_terminal_share")), QString(), available),
        row_of(QStringLiteral("کمیسیون صندوق روزانه در برابر EBL"), ebl(QStringLiteral("commission_total")),
               sheets_commission, QStringLiteral("کمیسیون ثبت‌شده در صندوق‌ها"), !sheets_commission.isNull()),
    };

    // Sheets minus bills: 5,000 against 4,800 gives 200 and fails its check. A non-null sheets
    // figure implies that the summary was available, so the bills' side was read from it.
    const QVariant commission_gap =
        sheets_commission.isNull()
            ? QVariant()
            : QVariant(sheets_commission.toLongLong() - app(QStringLiteral("bills_commission")).toLongLong());
    const QVariant variance = available ? QVariant(app(QStringLiteral("cash_variance")).toLongLong()) : QVariant();
    // Depends on its own callback alone, so the days can be counted even while the financial
    // figures are unavailable.
    const QVariant missing =
        sources().missing_days ? QVariant(qint64(sources()
                                                     .missing_days(ctx, app(QStringLiteral("date_from")).toString(),
                                                                   app(QStringLiteral("date_to")).toString())
                                                     .size()))
                               : QVariant();
    // The first two checks pass on zero or on an unknown value. The missing days are for
    // information: ok is true whatever the number, and is_count marks the value as a count, not an
    // amount.
    const QVariantList checks {
        QVariantMap {{QStringLiteral("title"), QStringLiteral("کمیسیون بارنامه‌ها در برابر صندوق روزانه")},
                     {QStringLiteral("value"), commission_gap},
                     {QStringLiteral("ok"), commission_gap.isNull() || commission_gap.toLongLong() == 0}},
        QVariantMap {{QStringLiteral("title"), QStringLiteral("مغایرت نهایی صندوق‌ها (کسری/اضافه توجیه‌نشده)")},
                     {QStringLiteral("value"), variance},
                     {QStringLiteral("ok"), variance.isNull() || variance.toLongLong() == 0}},
        QVariantMap {{QStringLiteral("title"), QStringLiteral("روزهای بدون صندوق ثبت‌شده (به‌جز جمعه)")},
                     {QStringLiteral("value"), missing},
                     {QStringLiteral("ok"), true},
                     {QStringLiteral("is_count"), true}},
    };

    // A month without a record returns a null ebl entry, not an empty map, so the caller can tell
    // that nothing was entered from figures that are zero.
    return {{QStringLiteral("year"), year},
            {QStringLiteral("month"), month},
            {QStringLiteral("label"), app::core::jalali::year_month_label(year, month)},
            {QStringLiteral("ebl"), record ? QVariant(*record) : QVariant()},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("checks"), checks},
            {QStringLiteral("period_available"), available},
            {QStringLiteral("period_note"), available ? QString() : PERIOD_UNAVAILABLE}};
}

}  // namespace app::services::ebl
