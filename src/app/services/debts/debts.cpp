// Debt records, the status rule and the daily cash sheet's refresh.
#include "app/services/debts/debts.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/branches.h"
#include "app/services/debts/internal.h"
#include "app/services/drivers/drivers.h"

#include <stdexcept>

namespace app::services::debts {

using app::services::base::ServiceError;
namespace base = app::services::base;
namespace money = app::core::money;

// The same text serves as the table name in writes and as the topic announced after them, so
// changing it moves both.
const QString DEBTS = QStringLiteral("debts");
const QString DEBT = QStringLiteral("debt");

const CodeTitles& STATUS()
{
    // The keys must match the texts `_recalc` stores in the `status` column; the labels are
    // display text only.
    static const CodeTitles status {
        {QStringLiteral("open"), QStringLiteral("بدهکار")},
        {QStringLiteral("partial"), QStringLiteral("تسویه جزئی")},
        {QStringLiteral("settled"), QStringLiteral("تسویه‌شده")},
    };
    return status;
}

namespace {

DailyRefresh& daily_refresh()
{
    // Holds an empty function until `connect_daily_refresh` assigns one; `_refresh_daily` tests
    // for that before calling it.
    static DailyRefresh refresh;
    return refresh;
}

// A value the caller left out: null, the empty text, 0 or false.
bool not_given(const QVariant& v)
{
    if (v.isNull())
        return true;
    // Text is judged only by being blank: "  " counts as left out, while the text "0" counts as
    // given, unlike the number 0.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty();
    if (v.typeId() == QMetaType::Bool)
        return !v.toBool();
    bool is_number = false;
    const double number = v.toDouble(&is_number);
    // A value that does not convert to a number counts as given, so it reaches the caller's own
    // check instead of being dropped silently.
    return is_number && number == 0;
}

qint64 whole_number(const QVariant& v, const char* what)
{
    bool ok = false;
    // Text is trimmed before it is parsed, so " 12 " gives 12 while "12a" ends in the exception
    // below.
    const qint64 n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument(std::string("debts: ") + what + " is not a whole number");
    return n;
}

std::optional<QVariantMap> sheet_of(Connection& c, const QVariant& sheet_id)
{
    return c.fetchone(QStringLiteral("SELECT status, date FROM daily_sheets WHERE id = :id"),
                      {{QStringLiteral("id"), sheet_id}});
}

bool is_closed(const std::optional<QVariantMap>& sheet)
{
    // A sheet that was not found counts as not closed. A true answer therefore also proves the
    // sheet is present, and callers dereference it on that basis.
    return sheet && sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
}

// Step 5 of a save: the branch of a new debt, or the stored one kept on an edit.
void settle_branch(Context& ctx, QVariantMap& d, qint64 rid, Connection* conn)
{
    const QVariant given = d.value(QStringLiteral("branch_id"));
    if (!not_given(given)) {
        d.insert(QStringLiteral("branch_id"), whole_number(given, "branch_id"));
        return;
    }
    // The blank value is taken out of the map rather than stored as null, so that an edit leaves
    // the branch of the debt untouched.
    d.remove(QStringLiteral("branch_id"));
    if (rid)
        return;
    const QVariant bill_id = d.value(QStringLiteral("bill_id"));
    // Stays null when no bill is named, when the bill does not exist or when the bill has no
    // branch; all three cases fall through to the main branch below.
    QVariant branch;
    if (!not_given(bill_id)) {
        const QString sql = QStringLiteral("SELECT branch_id FROM bills WHERE id = :id");
        const QVariantMap params {{QStringLiteral("id"), bill_id}};
        // Reading on the caller's connection lets a bill written earlier in the same uncommitted
        // transaction be found.
        branch = conn ? conn->scalar(sql, params) : ctx.db.scalar(sql, params);
    }
    d.insert(QStringLiteral("branch_id"), branch.isNull() ? QVariant(branches::ensure_main(ctx, conn)) : branch);
}

// A sheet id the caller gives may not attach the debt to a closed day: only
// the sheet's own service, on its connection, writes a closed day's debts.
void refuse_closed_given_sheet(Context& ctx, Connection& c, const QVariant& sheet_id)
{
    if (not_given(sheet_id))
        return;
    const std::optional<QVariantMap> sheet = sheet_of(c, sheet_id);
    // `sheet_of` finds the sheet by id; its date is then handed on so that the refusal carries the
    // same closed-day message as other writes.
    if (is_closed(sheet))
        _ensure_day_open(ctx, sheet->value(QStringLiteral("date")).toString(), &c);
}

// The edit of step 11: the sheet lock, the sheet fields kept, the debit not below the receipts.
void update_debt(Context& ctx, Connection& c, qint64 rid, QVariantMap& d, bool joined)
{
    // Read inside the write's transaction, so the checks below compare with the values this update
    // is about to replace.
    const std::optional<QVariantMap> stored =
        c.fetchone(QStringLiteral("SELECT * FROM debts WHERE id = :id"), {{QStringLiteral("id"), rid}});
    if (!stored)
        throw ServiceError(QStringLiteral("رکورد یافت نشد."));
    const qint64 debit = d.value(QStringLiteral("debit")).toLongLong();
    const QVariant sheet_id = stored->value(QStringLiteral("daily_sheet_id"));
    // A debt that is on no sheet yet could be attached to one by this edit, so the id in the
    // incoming data is checked. A debt already on a sheet needs no such check: its stored sheet id
    // overwrites the given one below.
    if (sheet_id.isNull() && !joined)
        refuse_closed_given_sheet(ctx, c, d.value(QStringLiteral("daily_sheet_id")));
    if (!sheet_id.isNull() && !joined) {
        const std::optional<QVariantMap> sheet = sheet_of(c, sheet_id);
        // On a closed day only a changed amount is refused. A debt of 500 edited with 500 passes,
        // so its other details can still be corrected.
        if (is_closed(sheet) && debit != stored->value(QStringLiteral("debit")).toLongLong())
            throw ServiceError(QStringLiteral("صندوق روز ") + sheet->value(QStringLiteral("date")).toString()
                               + QStringLiteral(" ثبت نهایی شده و مبلغ این بدهی جزو تراز آن روز است. برای دریافت بخشی از "
                                                "بدهی از «دریافت جزئی» استفاده کنید، یا ابتدا صندوق آن روز را باز کنید."));
        // Applies to open and closed sheets alike: whatever the caller sent for these five fields
        // is replaced by the stored values, so an ordinary edit cannot move the debt off its
        // sheet.
        for (const char* kept : {"daily_sheet_id", "source", "date", "bill_id", "category"})
            d.insert(QLatin1String(kept), stored->value(QLatin1String(kept)));
    }
    const qint64 credit = stored->value(QStringLiteral("credit")).toLongLong();
    // Equality is allowed: with 300 received, a debit of 300 passes and becomes settled, while 299
    // is refused. This holds inside a caller's transaction too.
    if (credit > debit)
        throw ServiceError(QStringLiteral("مبلغ بدهی نمی‌تواند کمتر از مبلغ دریافت‌شده (") + money::fmt_amount(credit)
                           + QStringLiteral(") باشد."));
    base::update_row(ctx, DEBTS, rid, d, DEBT, &c);
}

}  // namespace

// A later call replaces the earlier function, and an empty one disconnects the refresh.
void connect_daily_refresh(DailyRefresh refresh) { daily_refresh() = std::move(refresh); }

QString closed_day_message(const QString& date)
{
    return QStringLiteral("صندوق روز ") + date
           + QStringLiteral(" بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید.");
}

void _ensure_day_open(Context& ctx, const QString& date, Connection* conn)
{
    if (date.isEmpty())
        return;
    const QString sql = QStringLiteral("SELECT status FROM daily_sheets WHERE date = :d");
    const QVariantMap params {{QStringLiteral("d"), date}};
    // Without a sheet for the day the result is null and its text empty, so the comparison below
    // fails and the day counts as open.
    const QVariant status = conn ? conn->scalar(sql, params) : ctx.db.scalar(sql, params);
    if (status.toString() == QLatin1String("closed"))
        throw ServiceError(closed_day_message(date));
}

void _recalc(Context&, Connection& conn, qint64 debt_id)
{
    const QVariantMap id {{QStringLiteral("id"), debt_id}};
    const std::optional<QVariantMap> debt = conn.fetchone(QStringLiteral("SELECT debit FROM debts WHERE id = :id"), id);
    if (!debt)
        return;
    // An aggregate without GROUP BY yields one row even when there are no receipts, which is why
    // the result is dereferenced directly: `paid` is then 0 and `last` null.
    const QVariantMap receipts = *conn.fetchone(
        QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS paid, MAX(date) AS last FROM debt_payments WHERE debt_id = :id"),
        id);
    const qint64 paid = receipts.value(QStringLiteral("paid")).toLongLong();
    QString status = QStringLiteral("open");
    QVariant settled_date;
    // For a debit of 500, receipts of 0 give open, 200 partial, and 500 or more settled on the
    // date of the latest receipt. The test for `paid > 0` keeps a debt without receipts open even
    // if its debit were 0.
    if (paid > 0 && paid >= debt->value(QStringLiteral("debit")).toLongLong()) {
        status = QStringLiteral("settled");
        settled_date = receipts.value(QStringLiteral("last"));
    } else if (paid > 0) {
        status = QStringLiteral("partial");
    }
    // The settled date is written in every case; for open and partial it is null, which clears the
    // old date once a receipt is removed or the debit raised.
    app::core::db::table(DEBTS).update(conn, debt_id,
                                       {{QStringLiteral("credit"), paid},
                                        {QStringLiteral("status"), status},
                                        {QStringLiteral("settled_date"), settled_date}});
}

void _refresh_daily(Context& ctx, const QString& date)
{
    if (!daily_refresh() || date.isEmpty())
        return;
    // Called after a commit: the write is stored, and an error here would
    // invite the user to record it a second time.
    try {
        daily_refresh()(ctx, date);
    } catch (const std::exception& e) {
        app::core::log::get(QStringLiteral("app.services.debts"))
            .error(QStringLiteral("daily sheet of %1 not refreshed after a committed write: %2")
                       .arg(date, QString::fromUtf8(e.what())));
    }
}

void _refresh_sheet_of(Context& ctx, qint64 debt_id, const QString& sheet_date)
{
    QString date = sheet_date;
    // The lookup needs the debt's row, so a deletion has to pass the date it read beforehand.
    if (date.isEmpty())
        date = ctx.db
                   .scalar(QStringLiteral("SELECT s.date FROM debts d JOIN daily_sheets s ON s.id = d.daily_sheet_id"
                                          " WHERE d.id = :id"),
                           {{QStringLiteral("id"), debt_id}})
                   .toString();
    if (date.isEmpty())
        return;
    // A failed refresh is swallowed there, so "daily" is announced either way.
    _refresh_daily(ctx, date);
    ctx.notify(QStringLiteral("daily"));
}

qint64 save(Context& ctx, const QVariantMap& data, qint64 rid, Connection* conn)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    // Works on a copy, since fields are normalised, added and removed before the write.
    QVariantMap d = data;
    const QString date = base::require_date(d.value(QStringLiteral("date")));
    d.insert(QStringLiteral("date"), date);
    if (not_given(d.value(QStringLiteral("driver_id"))))
        throw ServiceError(QStringLiteral("انتخاب راننده الزامی است."));
    settle_branch(ctx, d, rid, conn);
    const qint64 debit = base::non_negative(d.value(QStringLiteral("debit")), QStringLiteral("مبلغ بدهی"));
    if (debit <= 0)
        throw ServiceError(QStringLiteral("مبلغ بدهی باید بیشتر از صفر باشد."));
    d.insert(QStringLiteral("debit"), debit);
    const QString due = base::optional_date(d.value(QStringLiteral("due_date")), QStringLiteral("تاریخ سررسید تسویه"));
    // The dates are compared as text, which matches day order only while both have the same
    // zero-padded, year-first form. A due date equal to the debt's date is accepted.
    if (!due.isNull() && due < date)
        throw ServiceError(QStringLiteral("تاریخ سررسید نمی‌تواند قبل از تاریخ بدهی باشد."));
    // A blank due date is stored as null, so an edit can clear an earlier one.
    d.insert(QStringLiteral("due_date"), due.isNull() ? QVariant() : QVariant(due));
    // Derived from the receipts, or set only by the after-receipt payment.
    for (const char* derived : {"credit", "status", "settled_date", "booked_by_payment"})
        d.remove(QLatin1String(derived));

    const qint64 id = ctx.db.write(conn, [&](Connection& c) {
        // Covers new debts only; `update_debt` does its own sheet checks for an edit. With `conn`
        // the caller answers for the day.
        if (!rid && !conn)
            refuse_closed_given_sheet(ctx, c, d.value(QStringLiteral("daily_sheet_id")));
        // `update_debt` returns nothing, so the comma expression supplies `rid` as the id of an
        // edit.
        const qint64 written = rid ? (update_debt(ctx, c, rid, d, conn != nullptr), rid)
                                   : base::insert_row(ctx, DEBTS, d, DEBT, &c);
        // Needed after an edit as well: a debt settled with 300 whose debit rises to 500 must turn
        // partial again.
        _recalc(ctx, c, written);
        return written;
    });
    if (!conn) {
        // Runs after the transaction has ended, so the sheet is recomputed from committed rows.
        _refresh_sheet_of(ctx, id);
        ctx.notify(DEBTS);
    }
    return id;
}

QString _delete_debt(Context& ctx, Connection& c, qint64 rid, bool force_daily)
{
    const std::optional<QVariantMap> row =
        c.fetchone(QStringLiteral("SELECT daily_sheet_id FROM debts WHERE id = :id"), {{QStringLiteral("id"), rid}});
    if (!row)
        return {};
    // Handed back for the refresh after the commit, because the link from debt to sheet disappears
    // with the row. It stays empty for a debt without a sheet and under `force_daily`.
    QString sheet_date;
    const QVariant sheet_id = row->value(QStringLiteral("daily_sheet_id"));
    if (!sheet_id.isNull() && !force_daily) {
        const std::optional<QVariantMap> sheet = sheet_of(c, sheet_id);
        if (is_closed(sheet))
            throw ServiceError(QStringLiteral("صندوق روز ") + sheet->value(QStringLiteral("date")).toString()
                               + QStringLiteral(" ثبت نهایی شده است؛ برای حذف این بدهی ابتدا صندوق آن روز را باز کنید."));
        if (sheet)
            sheet_date = sheet->value(QStringLiteral("date")).toString();
    }
    // Validity tells whether a row was found. The check also applies under `force_daily`, which
    // lifts only the closed-day rule.
    if (c.scalar(QStringLiteral("SELECT 1 FROM debt_payments WHERE debt_id = :id LIMIT 1"), {{QStringLiteral("id"), rid}})
            .isValid())
        throw ServiceError(QStringLiteral("برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید."));
    base::delete_row(ctx, DEBTS, rid, DEBT, &c);
    return sheet_date;
}

void delete_(Context& ctx, qint64 rid, Connection* conn, bool force_daily)
{
    ctx.require_write(QStringLiteral("debts.delete"));
    const QString sheet_date =
        ctx.db.write(conn, [&](Connection& c) { return _delete_debt(ctx, c, rid, force_daily); });
    if (conn)
        return;
    // An empty date must not reach `_refresh_sheet_of`, which would then search for a debt that is
    // already gone.
    if (!sheet_date.isEmpty())
        _refresh_sheet_of(ctx, rid, sheet_date);
    ctx.notify(DEBTS);
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    std::optional<QVariantMap> row = ctx.db.fetchone(
        QStringLiteral("SELECT d.*, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two, r.plate_letter,"
                       " r.plate_three, r.plate_iran FROM debts d JOIN drivers r ON r.id = d.driver_id WHERE d.id = :id"),
        {{QStringLiteral("id"), rid}});
    if (row) {
        row->insert(QStringLiteral("plate"), drivers::plate_text(*row));
        // Computed on reading from the two stored amounts: a debit of 500 with a credit of 200
        // leaves 300.
        row->insert(QStringLiteral("remaining"), row->value(QStringLiteral("debit")).toLongLong()
                                                     - row->value(QStringLiteral("credit")).toLongLong());
    }
    return row;
}

}  // namespace app::services::debts
