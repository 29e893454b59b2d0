#pragma once
// Steps of the debtors ledger shared by its source files.

#include "app/services/debts/debts.h"

#include <QStringList>

namespace app::services::debts {

extern const QString DEBTS;
extern const QString DEBT;

// The deletion of a debt on `c` (the tests of `delete_` after the permission);
// answers the date of the still existing sheet it was entered on, else empty.
QString _delete_debt(Context& ctx, Connection& c, qint64 rid, bool force_daily);
// The deletion of a receipt on `c` (the tests of `delete_payment` after the
// permission) with the status rule; answers the deleted row, null when none.
std::optional<QVariantMap> _delete_receipt(Context& ctx, Connection& c, qint64 payment_id, bool allow_offset);
// After a commit that deleted receipts of these dates: each day's sheet
// refreshed once, in order.
void _refresh_days(Context& ctx, const QStringList& dates);

}  // namespace app::services::debts
