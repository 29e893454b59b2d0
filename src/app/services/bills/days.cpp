// Final registration of a day's bills: once final, no bill of that date may be
// written until the day is reopened.
#include "app/services/bills/bills.h"

#include "app/core/jalali.h"

#include <QSet>

namespace app::services::bills {

using app::services::base::ServiceError;

// A date without a row in bill_days, or with an empty status, reads as "open", so a day needs no
// row until it is first finalised. Reading on `conn` lets a caller inside a transaction see its
// own uncommitted change of the day.
QString day_status(Context& ctx, const QString& date, Connection* conn)
{
    const QString sql = QStringLiteral("SELECT status FROM bill_days WHERE date = :d");
    const QVariantMap params{{QStringLiteral("d"), date}};
    const QString status = (conn ? conn->scalar(sql, params) : ctx.db.scalar(sql, params)).toString();
    return status.isEmpty() ? QStringLiteral("open") : status;
}

// Stops at the first final date. Callers pass a bill's new and old date together, so the same date
// often comes twice; it is queried once.
void ensure_day_open(Context& ctx, const QStringList& dates, Connection* conn)
{
    QSet<QString> seen;
    for (const QString& date : dates) {
        if (date.isEmpty() || seen.contains(date))
            continue;
        seen.insert(date);
        if (day_status(ctx, date, conn) == QStringLiteral("final"))
            throw ServiceError(QStringLiteral("بارنامه‌های روز ") + date
                               + QStringLiteral(" ثبت نهایی شده‌اند؛ برای تغییر ابتدا «بازکردن روز» را بزنید."));
    }
}

void set_day_status(Context& ctx, const QVariant& date_value, bool final)
{
    // The date, the right and the cash sheet are all checked before the write starts, so a refusal
    // leaves nothing changed.
    const QString date = base::require_date(date_value);
    if (final) {
        ctx.require_write(QStringLiteral("bills.edit"));
    } else {
        ctx.require_write(QStringLiteral("bills.delete"));
        _ensure_daily_open(ctx, {date});
    }
    // The lookup, the row and the audit entry share one transaction, so the audit can't tell of a
    // change that was not stored.
    ctx.db.write([&](Connection& c) {
        const QVariant id = c.scalar(QStringLiteral("SELECT id FROM bill_days WHERE date = :d"),
                                     {{QStringLiteral("d"), date}});
        // Reopening sets finalized_by and finalized_at back to null, so the row no longer tells
        // who had finalised the day; only the audit entry records the step.
        QVariantMap values {
            {QStringLiteral("status"), final ? QStringLiteral("final") : QStringLiteral("open")},
            {QStringLiteral("finalized_by"), final ? ctx.user_id() : QVariant()},
            {QStringLiteral("finalized_at"), final ? app::core::jalali::now_str() : QVariant()},
        };
        // A date already known keeps its row and is updated by id; an insert here for a second
        // finalisation would leave two rows for one date, and day_status reads just one.
        if (id.isNull()) {
            values.insert(QStringLiteral("date"), date);
            c.execute(QStringLiteral("INSERT INTO bill_days (date, status, finalized_by, finalized_at) "
                                     "VALUES (:date, :status, :finalized_by, :finalized_at)"),
                      values);
        } else {
            values.insert(QStringLiteral("id"), id);
            c.execute(QStringLiteral("UPDATE bill_days SET status = :status, finalized_by = :finalized_by, "
                                     "finalized_at = :finalized_at WHERE id = :id"),
                      values);
        }
        ctx.audit(final ? QStringLiteral("finalize") : QStringLiteral("reopen"), QStringLiteral("bill_day"), {},
                  QVariantMap {{QStringLiteral("date"), date}}, &c);
    });
    // Sent after the write has returned, so a page that reloads on it reads the new status.
    ctx.notify(QStringLiteral("bills"));
}

QVariantMap day_summary(Context& ctx, const QString& date)
{
    // An aggregate without GROUP BY gives one row even for a day without bills, and COALESCE turns
    // its null sums into 0. The two amounts sum different columns: a bill with freight 1000,
    // commission 150 and both ticks adds 150 to debtor_amount and 1000 to ar_freight.
    QVariantMap summary = ctx.db
                              .fetchone(QStringLiteral(
                                            "SELECT COUNT(*) AS count,"
                                            " COALESCE(SUM(freight_amount), 0) AS freight,"
                                            " COALESCE(SUM(commission_amount), 0) AS commission,"
                                            " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN 1 ELSE 0 END), 0) AS debtors,"
                                            " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN commission_amount ELSE 0 END), 0)"
                                            "   AS debtor_amount,"
                                            " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN 1 ELSE 0 END), 0)"
                                            "   AS after_receipt,"
                                            " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN freight_amount ELSE 0 END), 0)"
                                            "   AS ar_freight"
                                            " FROM bills WHERE date = :d"),
                                        {{QStringLiteral("d"), date}})
                              .value_or(QVariantMap {});
    summary.insert(QStringLiteral("status"), day_status(ctx, date));
    // A closed cash sheet locks the day's bills whatever their own state.
    summary.insert(QStringLiteral("cash_closed"),
                   ctx.db.scalar(QStringLiteral("SELECT status FROM daily_sheets WHERE date = :d"),
                                 {{QStringLiteral("d"), date}})
                           .toString()
                       == QLatin1String("closed"));
    return summary;
}

}  // namespace app::services::bills
