#pragma once
// A company with one plate's driver files, after-receipt bills and debts, for
// the payment, undo, ledger and detail tests.

#include "app/services/after_receipt/after_receipt.h"
#include "app/services/debts/fixture.h"

namespace ar_testing {

using namespace debts_testing;
namespace ar = app::services::after_receipt;

class PaymentsTest : public LedgerTest {
protected:
    // An after-receipt bill of `driver_id` (the fixture's driver when 0).
    qint64 ar_bill(qint64 freight, const QString& date = DAY, const QVariantMap& extra = {}, qint64 driver_id = 0)
    {
        QVariantMap fields {{QStringLiteral("driver_id"), driver_id ? driver_id : driver},
                            {QStringLiteral("date"), date},
                            {QStringLiteral("bill_no"), QStringLiteral("B%1").arg(++bills_made)},
                            {QStringLiteral("destination"), QStringLiteral("اصفهان")},
                            {QStringLiteral("freight_amount"), freight},
                            {QStringLiteral("commission_amount"), 0},
                            {QStringLiteral("is_after_receipt"), 1}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            fields.insert(it.key(), it.value());
        return add_bill(fields);
    }
    // An ordinary debtor bill whose commission nobody has booked yet.
    qint64 debtor_bill(qint64 commission, const QString& date = DAY, qint64 driver_id = 0)
    {
        return add_bill({{QStringLiteral("driver_id"), driver_id ? driver_id : driver},
                         {QStringLiteral("date"), date},
                         {QStringLiteral("bill_no"), QStringLiteral("D%1").arg(++bills_made)},
                         {QStringLiteral("commission_amount"), commission},
                         {QStringLiteral("is_debtor"), 1}});
    }
    qint64 debt_of(qint64 debit, const QString& date = DAY, const QVariantMap& extra = {}, qint64 driver_id = 0)
    {
        QVariantMap data = extra;
        if (driver_id)
            data.insert(QStringLiteral("driver_id"), driver_id);
        return new_debt(debit, date, data);
    }
    // The pending list rows of the given bills for a payment on `pay_date`, as
    // the payment page holds them (the plan's `deduction` and `payable` included).
    QList<QVariantMap> listed_rows(const QList<qint64>& ids, const QString& pay_date)
    {
        ar::ListFilter filter;
        filter.pay_date = pay_date;
        QList<QVariantMap> rows;
        for (const QVariantMap& row : ar::list_items(*ctx, filter))
            if (ids.contains(row.value(QStringLiteral("id")).toLongLong()))
                rows << row;
        return rows;
    }
    QVariantMap bill_row(qint64 id)
    {
        return db.fetchone(QStringLiteral("SELECT * FROM bills WHERE id = :id"), {{QStringLiteral("id"), id}})
            .value_or(QVariantMap());
    }
    // Every row of a table, by id, for before/after comparisons.
    QList<QVariantMap> table_rows(const QString& table)
    {
        return db.fetchall(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    }

    int bills_made = 0;
};

}  // namespace ar_testing
