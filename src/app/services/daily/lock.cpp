// The day lock, the refresh of a stored sheet's totals after changes made
// elsewhere, closing and reopening a day, and deleting an open day's sheet.
#include "app/core/db/schema.h"
#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/daily/internal.h"
#include "app/services/debts/debts.h"

#include <QSet>

namespace app::services::daily {

using app::services::base::ServiceError;
namespace money = app::core::money;

namespace {

const QString SAVE_FIRST = QStringLiteral("ابتدا صندوق این روز را ذخیره کنید.");

}  // namespace

void ensure_open(Context& ctx, const QStringList& dates)
{
    QSet<QString> checked;
    for (const QString& date : dates) {
        // A caller may pass the dates of many bills at once; the set makes each distinct day cost
        // a single test.
        if (date.isEmpty() || checked.contains(date))
            continue;
        checked.insert(date);
        // The ledger's own test of one day: same read, same message.
        debts::_ensure_day_open(ctx, date);
    }
}

void refresh_totals(Context& ctx, const QString& date)
{
    // Reading the row, summing the ledger and updating happen in one write, so the stored shortage
    // fits the totals stored beside it.
    ctx.db.write([&](Connection& c) {
        const std::optional<QVariantMap> stored = _stored_sheet(c, date);
        if (!stored)
            return;
        QVariantMap sheet = *stored;
        // A commission typed by hand is left as it was; only bills mode follows the bills.
        if (sheet.value(QStringLiteral("commission_source")).toString() == QLatin1String("bills"))
            sheet.insert(QStringLiteral("commission_total"), bills::commission_on(ctx, date));
        const QVariant id = sheet.value(QStringLiteral("id"));
        const LedgerTotals totals = _totals_for(c, id, date);
        sheet.insert(QStringLiteral("new_debts_total"), totals.new_debts);
        sheet.insert(QStringLiteral("prev_debts_received"), totals.receipts);
        // The sheet must hold the fresh totals before compute runs here. Shortage is the only
        // computed figure written; the others, such as variance, are worked out again when the
        // sheet is read.
        app::core::db::table(SHEETS).update(
            c, id.toLongLong(),
            {{QStringLiteral("commission_total"), _whole(sheet.value(QStringLiteral("commission_total")))},
             {QStringLiteral("new_debts_total"), totals.new_debts},
             {QStringLiteral("prev_debts_received"), totals.receipts},
             {QStringLiteral("shortage"), compute(sheet).value(QStringLiteral("shortage"))}});
    });
}

void set_status(Context& ctx, const QString& date, bool closed, bool allow_variance)
{
    if (closed) {
        // Closing asks for the edit permission, reopening for the delete permission, the same one
        // delete_sheet needs.
        ctx.require_write(QStringLiteral("daily.edit"));
        // The balance is judged on live figures from the ledger and not on the stored columns. The
        // due debts play no part in the variance, so they are not read.
        const QVariantMap sheet = get_sheet(ctx, date, false);
        if (sheet.value(QStringLiteral("id")).isNull())
            throw ServiceError(SAVE_FIRST);
        const qint64 variance = sheet.value(QStringLiteral("variance")).toLongLong();
        // Either sign blocks closing: a surplus of 50 with no extra_received entered gives a
        // variance of -50 and is refused just like a shortage.
        if (variance != 0 && !allow_variance)
            throw ServiceError(QStringLiteral("صندوق تراز نیست (مغایرت: ") + money::fmt_amount(variance)
                               + QStringLiteral(" ریال). ثبت نهایی فقط با مغایرت صفر امکان‌پذیر است."));
    } else {
        ctx.require_write(QStringLiteral("daily.delete"));
    }
    ctx.db.write([&](Connection& c) {
        // The row is looked up again because the check above ran outside this transaction and the
        // sheet may be gone by now. For reopening, this is the only test that a sheet exists.
        const std::optional<QVariantMap> stored = _stored_sheet(c, date);
        if (!stored)
            throw ServiceError(SAVE_FIRST);
        const qint64 id = stored->value(QStringLiteral("id")).toLongLong();
        app::core::db::table(SHEETS).update(
            c, id, {{QStringLiteral("status"), closed ? QStringLiteral("closed") : QStringLiteral("open")}});
        // The audit is given the transaction's connection so that it is written together with the
        // status change.
        ctx.audit(closed ? QStringLiteral("close") : QStringLiteral("reopen"), SHEET, id,
                  QVariantMap {{QStringLiteral("date"), date}}, &c);
    });
    // Placed after the write, so a refusal thrown inside it sends no notice.
    ctx.notify(QStringLiteral("daily"));
}

void delete_sheet(Context& ctx, const QString& date)
{
    ctx.require_write(QStringLiteral("daily.delete"));
    const bool deleted = ctx.db.write([&](Connection& c) {
        const std::optional<QVariantMap> stored = _stored_sheet(c, date);
        // A day without a sheet is no error here: nothing is written and no notice goes out.
        if (!stored)
            return false;
        if (stored->value(QStringLiteral("status")).toString() == QLatin1String("closed"))
            throw ServiceError(QStringLiteral("صندوق بسته‌شده قابل حذف نیست."));
        const qint64 id = stored->value(QStringLiteral("id")).toLongLong();
        // The debts go before their sheet and through the ledger's own delete, on this connection.
        // If the ledger throws for one of them, the sheet's DELETE below is never reached.
        for (const QVariantMap& debt : c.fetchall(QStringLiteral("SELECT id FROM debts WHERE daily_sheet_id = :s ORDER BY id"),
                                                  {{QStringLiteral("s"), id}}))
            debts::delete_(ctx, debt.value(QStringLiteral("id")).toLongLong(), &c, true);
        c.execute(QStringLiteral("DELETE FROM daily_sheets WHERE id = :id"), {{QStringLiteral("id"), id}});
        ctx.audit(QStringLiteral("delete"), SHEET, id, QVariantMap {{QStringLiteral("date"), date}}, &c);
        return true;
    });
    if (deleted)
        ctx.notify(QStringLiteral("daily"));
}

}  // namespace app::services::daily
