#pragma once
// The report builders: each reads through the services and answers a `Report`
// document; none writes anything. Painting, printing and the Excel file are
// the renderer's and the preview's.

#include "app/reports/engine.h"

#include <QString>

namespace app::reports::catalog {

using app::reports::engine::Report;
using app::services::base::Context;

// The printable sheet of one saved day: who prepared it, its status and the
// source of its commission, four key figures, the reconciliation, the day's
// new debts and the receipts of older debts in its cash, notes and the
// signatures. Requires `daily.view`; a day without a saved sheet is refused
// with "صندوق این روز هنوز ذخیره نشده است.".
Report daily_sheet(Context& ctx, const QString& date);

}  // namespace app::reports::catalog
