#pragma once
// A company with drivers on plates, after-receipt and ordinary bills and debts
// written through the ledger, and the rows the plan and the list work on.

#include "app/services/after_receipt/after_receipt.h"
#include "app/services/debts/debts.h"
#include "app/services/bills/fixture.h"

namespace after_receipt_testing {

using namespace bills_testing;
namespace ar = app::services::after_receipt;
namespace debts = app::services::debts;

class AfterReceiptTest : public CompanyTest {
protected:
    // A driver file; drivers given the same `three` share one plate key. An
    // empty `three` leaves the file without a plate.
    qint64 driver(const QString& name, const QString& three = QStringLiteral("513"), const QString& retired_on = {})
    {
        const qint64 id = add_driver(name, three.isEmpty() ? QStringLiteral("000") : three);
        if (three.isEmpty())
            exec(QStringLiteral("UPDATE drivers SET plate_two=NULL, plate_letter=NULL, plate_three=NULL, plate_iran=NULL,"
                                " plate_key=NULL WHERE id=:i"),
                 {{QStringLiteral("i"), id}});
        if (!retired_on.isEmpty())
            exec(QStringLiteral("UPDATE drivers SET plate_retired_on=:r WHERE id=:i"),
                 {{QStringLiteral("r"), retired_on}, {QStringLiteral("i"), id}});
        return id;
    }
    qint64 ar_bill(qint64 driver_id, const QString& date, qint64 freight, qint64 commission = 0, bool debtor = false,
                   const QVariantMap& extra = {})
    {
        QVariantMap fields {{QStringLiteral("driver_id"), driver_id},
                            {QStringLiteral("date"), date},
                            {QStringLiteral("bill_no"), QStringLiteral("B") + QString::number(++bills_made)},
                            {QStringLiteral("freight_amount"), freight},
                            {QStringLiteral("commission_amount"), commission},
                            {QStringLiteral("is_debtor"), debtor ? 1 : 0},
                            {QStringLiteral("is_after_receipt"), 1}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            fields.insert(it.key(), it.value());
        return add_bill(fields);
    }
    // An ordinary debtor bill whose commission nobody booked yet.
    qint64 ordinary_debtor_bill(qint64 driver_id, const QString& date, qint64 commission)
    {
        return add_bill({{QStringLiteral("driver_id"), driver_id},
                         {QStringLiteral("date"), date},
                         {QStringLiteral("bill_no"), QStringLiteral("O") + QString::number(++bills_made)},
                         {QStringLiteral("commission_amount"), commission},
                         {QStringLiteral("is_debtor"), 1}});
    }
    qint64 debt(qint64 driver_id, const QString& date, qint64 debit, qint64 bill_id = 0, qint64 received = 0)
    {
        QVariantMap data {{QStringLiteral("date"), date}, {QStringLiteral("driver_id"), driver_id},
                          {QStringLiteral("debit"), debit}};
        if (bill_id)
            data.insert(QStringLiteral("bill_id"), bill_id);
        const qint64 id = debts::save(*ctx, data);
        if (received)
            debts::add_payment(*ctx, id, date, received, QStringLiteral("cash"), false);
        return id;
    }
    // The rows the payment plans: bill columns, one debt id, the plate key,
    // the payable freight of the stored basis; by date then id.
    QList<QVariantMap> rows_of(const QList<qint64>& ids)
    {
        QStringList list;
        for (const qint64 id : ids)
            list << QString::number(id);
        QList<QVariantMap> rows = db.fetchall(
            QStringLiteral("SELECT b.*, d.plate_key, (SELECT x.id FROM debts x WHERE x.bill_id=b.id LIMIT 1) AS debt_id"
                           " FROM bills b JOIN drivers d ON d.id=b.driver_id"
                           " WHERE b.id IN (SELECT value FROM json_each(:ids)) ORDER BY b.date, b.id"),
            {{QStringLiteral("ids"), QStringLiteral("[") + list.join(QLatin1Char(',')) + QStringLiteral("]")}});
        ar::apply_basis(rows, ar::basis_of(*ctx));
        return rows;
    }

    int bills_made = 0;
};

}  // namespace after_receipt_testing
