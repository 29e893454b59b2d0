#pragma once
// Steps of the after-receipt service shared by its source files.

#include "app/services/after_receipt/after_receipt.h"

#include <QHash>

namespace app::services::after_receipt {

// Keys of the rows the payment plan and its steps pass between them.
inline const QString ID = QStringLiteral("id");
inline const QString BILL_ID = QStringLiteral("bill_id");
inline const QString DEBT = QStringLiteral("debt");
inline const QString KIND = QStringLiteral("kind");
inline const QString AMOUNT = QStringLiteral("amount");
inline const QString DATE = QStringLiteral("date");

// What the plan reads of one plate: the pending after-receipt bills of its
// driver files, their unsettled debts (oldest first, with `bill_no`) and the
// unbooked commissions of their ordinary debtor bills (oldest first).
struct PlateData {
    QSet<qint64> pending_ar;
    QList<QVariantMap> debts;
    QList<QVariantMap> unbooked;
};

// The data of several plates, each given by its driver ids, read with one
// statement per kind for all of them together.
QList<PlateData> _read_plates(Context& ctx, const QList<QList<qint64>>& driver_sets);
// Plate key -> `plate_driver_ids` of that key, for many keys in one statement;
// a key no driver file holds is absent.
QHash<QString, QList<qint64>> _plate_driver_ids_of(Context& ctx, const QStringList& keys);

// The freight a row is planned on: its payable freight, else the bill's freight.
qint64 _plan_freight(const QVariantMap& row);
// The row names a debt row of its bill (`debt_id`).
bool _has_debt_row(const QVariantMap& row);


}  // namespace app::services::after_receipt
