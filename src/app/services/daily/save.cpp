// Saving a day's sheet: the typed amounts, the commission, and the sheet's
// debts in the ledger made to match the page's driver-debt rows, all in one
// transaction.
#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/daily/internal.h"
#include "app/services/debts/debts.h"

#include <QSet>

#include <algorithm>

namespace app::services::daily {

using app::services::base::ServiceError;
namespace base = app::services::base;
namespace jalali = app::core::jalali;
namespace money = app::core::money;

namespace {

// `number` is the one-based position in the list the caller passed, and `tail` must begin with its
// own space because nothing is put between the two.
QString row_message(int number, const char* tail)
{
    return QStringLiteral("در ردیف ") + QString::number(number) + QString::fromUtf8(tail);
}

// Only the key, the first half of each pair, is compared, and the match is exact: a key in another
// case or with a space around it does not count. prepared_rows trims the text before asking.
bool is_category(const QString& key)
{
    const auto& categories = app::core::db::DEBT_CATEGORIES();
    return std::any_of(categories.cbegin(), categories.cend(), [&](const auto& c) { return c.first == key; });
}

// Blank text becomes a null value, so an emptied preparer or notes box is stored as no value and
// not as an empty string.
QVariant text_or_null(const QVariant& value)
{
    const QString text = base::trimmed_text(value.toString());
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Steps 4 to 6: the sheet's columns as the save writes them.
QVariantMap sheet_values(Context& ctx, const QString& date, const QVariantMap& fields)
{
    QVariantMap v;
    v.insert(QStringLiteral("preparer"), text_or_null(fields.value(QStringLiteral("preparer"))));
    // Only the exact text "bills" selects the bills mode; a missing or unknown source is stored as
    // "manual".
    const bool bills_mode = fields.value(QStringLiteral("commission_source")).toString() == QLatin1String("bills");
    v.insert(QStringLiteral("commission_source"), bills_mode ? QStringLiteral("bills") : QStringLiteral("manual"));
    const QList<QPair<const char*, QString>> amounts {
        {"card_total", QStringLiteral("مجموع کارتخوان")},
        {"cash_total", QStringLiteral("مجموع نقد")},
        {"card_to_card", QStringLiteral("کارت به کارت")},
        {"card_swap_prev", QStringLiteral("پرداخت نقد از مانده قبل")},
        {"discount", QStringLiteral("تخفیف کمیسیون")},
        {"extra_received", QStringLiteral("اضافه دریافت")},
    };
    // The keys in the list serve both as the page's field names and as the column names, so a
    // renamed column has to be renamed on the page too.
    for (const auto& [key, label] : amounts)
        v.insert(QLatin1String(key), base::non_negative(fields.value(QLatin1String(key)), label));
    v.insert(QStringLiteral("notes"), text_or_null(fields.value(QStringLiteral("notes"))));
    v.insert(QStringLiteral("updated_at"), jalali::now_str());

    // Compared after the loop above, so both sides are already parsed amounts. Equality passes:
    // with a card total of 5000000, a swap of 5000000 is accepted and 5000001 is refused.
    if (v.value(QStringLiteral("card_swap_prev")).toLongLong() > v.value(QStringLiteral("card_total")).toLongLong())
        throw ServiceError(QStringLiteral("«پرداخت نقد از مانده قبل» نمی‌تواند از جمع کارتخوان روز بیشتر باشد؛ این مبلغ "
                                          "بخشی از همان جمع کارتخوان است."));
    // In bills mode a typed commission_total is ignored and the figure comes from the day's bills;
    // in manual mode the typed figure passes the same check as the other amounts.
    v.insert(QStringLiteral("commission_total"),
             bills_mode ? bills::commission_on(ctx, date)
                        : base::non_negative(fields.value(QStringLiteral("commission_total")), QStringLiteral("جمع کمیسیون")));
    return v;
}

// Step 7: the rows to write, blank ones left out, each a new map.
QList<QVariantMap> prepared_rows(Context& ctx, const QString& date, const QList<QVariantMap>& rows)
{
    const bool use_due_dates = ctx.db.get_bool(QStringLiteral("use_due_dates"), false);
    const qint64 due_days = _due_days(ctx);
    QList<QVariantMap> prepared;
    int number = 0;
    for (const QVariantMap& row : rows) {
        // Counted before blank rows are skipped, so messages point at the row the user sees: with
        // row 2 blank and no driver in row 3, the message names row 3.
        ++number;
        const qint64 amount = money::parse_amount(row.value(QStringLiteral("debit")));
        const bool has_driver = _given(row.value(QStringLiteral("driver_id")));
        // Only a row with neither driver nor amount is blank. A driver without an amount, or an
        // amount without a driver, is half filled and stops the save, so that typed data is not
        // dropped silently.
        if (!has_driver && amount == 0)
            continue;
        if (!has_driver)
            throw ServiceError(row_message(number, " بدهی رانندگان، راننده انتخاب نشده است."));
        if (amount <= 0)
            throw ServiceError(row_message(number, " بدهی رانندگان، مبلغ وارد نشده است."));
        money::check_max_amount(amount, QStringLiteral("مبلغ بدهی"));
        // A date typed in the row wins. Otherwise, when due dates are in use, the due date is
        // counted from the sheet's date and not from today: sheet 1405/05/12 with 10 days gives
        // 1405/05/22.
        QString due = jalali::normalize(row.value(QStringLiteral("due_date")).toString());
        if (due.isNull() && use_due_dates)
            due = jalali::add_days(date, due_days);
        const QVariant bill_value = row.value(QStringLiteral("bill_id"));
        // A row without a bill carries a null value, not 0. refuse_repeated_bills and debt_for_row
        // both test isNull, so a 0 here would be taken for a real bill.
        const QVariant bill = _given(bill_value) ? QVariant(_whole(bill_value)) : QVariant();
        QString category = row.value(QStringLiteral("category")).toString().trimmed();
        // An empty category depends on the bill: "commission" with one, "shortage" without. An
        // unrecognised category becomes "shortage" even when the row has a bill.
        if (category.isEmpty())
            category = bill.isNull() ? QStringLiteral("shortage") : QStringLiteral("commission");
        else if (!is_category(category))
            category = QStringLiteral("shortage");
        // `id` is carried only so that debt_for_row can match the row to a stored debt;
        // write_debts removes it before saving. The date is the sheet's for each row, whatever the
        // row itself held.
        prepared.append({
            {QStringLiteral("id"), row.value(QStringLiteral("id"))},
            {QStringLiteral("driver_id"), _whole(row.value(QStringLiteral("driver_id")))},
            {QStringLiteral("debit"), amount},
            {QStringLiteral("destination"), row.value(QStringLiteral("destination"))},
            {QStringLiteral("description"), row.value(QStringLiteral("description"))},
            {QStringLiteral("due_date"), due.isNull() ? QVariant() : QVariant(due)},
            {QStringLiteral("date"), date},
            {QStringLiteral("bill_id"), bill},
            {QStringLiteral("category"), category},
        });
    }
    return prepared;
}

// Needed because debt_for_row finds one debt per bill: two new rows for bill 7 could both resolve
// to the same debt, and the second save would overwrite the first. Rows without a bill may repeat
// freely.
void refuse_repeated_bills(const QList<QVariantMap>& prepared)
{
    QSet<qint64> seen;
    for (const QVariantMap& row : prepared) {
        const QVariant bill = row.value(QStringLiteral("bill_id"));
        if (bill.isNull())
            continue;
        if (seen.contains(bill.toLongLong()))
            throw ServiceError(QStringLiteral("یک بارنامه بیش از یک‌بار در فهرست بدهکاران آمده است."));
        seen.insert(bill.toLongLong());
    }
}

// Step 10: the sheet row inserted or updated, with its audit entry.
qint64 write_sheet(Context& ctx, Connection& c, const QString& date, const std::optional<QVariantMap>& stored,
                   const QVariantMap& values)
{
    const app::core::db::Table& table = app::core::db::table(SHEETS);
    const QVariantMap details {{QStringLiteral("date"), date}};
    // The status is not looked at here; save_sheet has already refused a closed sheet. An update
    // leaves `date` and `created_by` untouched, so the sheet keeps its first author.
    if (stored) {
        const qint64 id = stored->value(QStringLiteral("id")).toLongLong();
        table.update(c, id, values);
        ctx.audit(QStringLiteral("update"), SHEET, id, details, &c);
        return id;
    }
    QVariantMap row = values;
    row.insert(QStringLiteral("date"), date);
    row.insert(QStringLiteral("created_by"), ctx.user_id());
    // The new id is needed at once, since the debts written next refer to the sheet by it.
    const qint64 id = table.insert(c, row);
    ctx.audit(QStringLiteral("create"), SHEET, id, details, &c);
    return id;
}

// Step 12: the debt a row stands for. The sheet's own debt of the row's bill is
// reused; the commission debt an after-receipt payment booked for the bill
// becomes this sheet's debt rather than a second debt of the bill; any other
// debt of the bill (another sheet's, or one typed on the debtors pages) is
// refused, never rewritten with the sheet's amount, date and category.
qint64 debt_for_row(Connection& c, qint64 sheet_id, const QVariantMap& row, const QSet<qint64>& current)
{
    // The id sent by the page counts only when it is among this sheet's debts. Any other id is
    // ignored, and the row is then matched by its bill or becomes a new debt, for which the answer
    // is 0.
    const qint64 given = _whole(row.value(QStringLiteral("id")));
    const QVariant bill = row.value(QStringLiteral("bill_id"));
    if (current.contains(given) || bill.isNull())
        return current.contains(given) ? given : 0;
    const std::optional<QVariantMap> found =
        c.fetchone(QStringLiteral("SELECT id, daily_sheet_id, booked_by_payment FROM debts WHERE bill_id = :b"
                                  " ORDER BY id LIMIT 1"),
                   {{QStringLiteral("b"), bill}});
    if (!found)
        return 0;
    const QVariant owner = found->value(QStringLiteral("daily_sheet_id"));
    // For sheet 12: a debt owned by sheet 12 is reused and one owned by sheet 9 is refused. A debt
    // with no sheet is taken over if booked_by_payment is set, and refused if not.
    const bool ours = owner.isNull() ? found->value(QStringLiteral("booked_by_payment")).toBool()
                                     : owner.toLongLong() == sheet_id;
    if (!ours)
        throw ServiceError(QStringLiteral("برای یکی از بارنامه‌ها قبلا در جای دیگری بدهی ثبت شده است."));
    return found->value(QStringLiteral("id")).toLongLong();
}

// Steps 11 to 14: the sheet's debts made to match the rows.
void write_debts(Context& ctx, Connection& c, qint64 sheet_id, const QList<QVariantMap>& prepared)
{
    // Read before the first save, so it holds just the debts the sheet had when the save began;
    // new and taken-over debts are not in it.
    QSet<qint64> current;
    for (const QVariantMap& row :
         c.fetchall(QStringLiteral("SELECT id FROM debts WHERE daily_sheet_id = :s"), {{QStringLiteral("s"), sheet_id}}))
        current.insert(row.value(QStringLiteral("id")).toLongLong());

    QSet<qint64> kept;
    // With current {4, 5, 6} and rows that resolve to 4, 6 and a new debt 9, kept becomes {4, 6,
    // 9} and only 5 is dropped. A row removed and typed again for the same bill finds its old debt
    // by the bill, so that debt is kept.
    for (const QVariantMap& row : prepared) {
        QVariantMap values = row;
        values.remove(QStringLiteral("id"));
        values.insert(QStringLiteral("source"), QStringLiteral("daily"));
        values.insert(QStringLiteral("daily_sheet_id"), sheet_id);
        const qint64 existing = debt_for_row(c, sheet_id, row, current);
        kept.insert(debts::save(ctx, values, existing, &c));
    }
    QList<qint64> dropped;
    for (qint64 id : current)
        if (!kept.contains(id))
            dropped.append(id);
    // A QSet has no fixed order; sorting makes the deletions run in the same order each time.
    std::sort(dropped.begin(), dropped.end());
    for (qint64 id : dropped)
        debts::delete_(ctx, id, &c, true);
}

}  // namespace

// The right, the date and the typed rows are checked before the transaction opens, so bad input is
// refused without any write. The sheet is written before its debts, which need its id, and the
// ledger totals come last. An empty debt list is valid and drops the debts the sheet had.
qint64 save_sheet(Context& ctx, const QVariant& date_value, const QVariantMap& fields, const QList<QVariantMap>& new_debts)
{
    ctx.require_write(QStringLiteral("daily.edit"));
    const QString date = base::require_date(date_value);
    const QVariantMap values = sheet_values(ctx, date, fields);
    const QList<QVariantMap> prepared = prepared_rows(ctx, date, new_debts);
    refuse_repeated_bills(prepared);

    const qint64 id = ctx.db.write([&](Connection& c) {
        // Read on the transaction's own connection, and tested before the first write.
        const std::optional<QVariantMap> stored = _stored_sheet(c, date);
        if (stored && stored->value(QStringLiteral("status")).toString() == QLatin1String("closed"))
            throw ServiceError(QStringLiteral("صندوق این روز بسته شده است. برای ویرایش ابتدا آن را باز کنید."));
        const qint64 sheet_id = write_sheet(ctx, c, date, stored, values);
        write_debts(ctx, c, sheet_id, prepared);

        // Must follow write_debts, because the totals are read from the ledger as it stands after
        // this save. `compute` needs both totals beside the typed amounts to give the shortage,
        // hence the second update of the same row.
        const LedgerTotals totals = _totals_for(c, sheet_id, date);
        QVariantMap figures = values;
        figures.insert(QStringLiteral("new_debts_total"), totals.new_debts);
        figures.insert(QStringLiteral("prev_debts_received"), totals.receipts);
        app::core::db::table(SHEETS).update(c, sheet_id,
                                            {{QStringLiteral("new_debts_total"), totals.new_debts},
                                             {QStringLiteral("prev_debts_received"), totals.receipts},
                                             {QStringLiteral("shortage"), compute(figures).value(QStringLiteral("shortage"))}});
        return sheet_id;
    });
    // Reached only when the write has returned; a refused save throws past both notifications.
    ctx.notify(QStringLiteral("daily"));
    ctx.notify(QStringLiteral("debts"));
    return id;
}

}  // namespace app::services::daily
