#pragma once
// The list report: any list page's columns and shown rows as a one-table
// report, its totals as a key-value grid under the table. The list's print
// action paints it; its Excel export writes its one sheet.

#include "app/reports/engine/engine.h"
#include "app/ui/widgets/table_model.h"
#include "app/ui/widgets/totals_bar.h"

#include <memory>

namespace app::reports::engine {

// Whether a list column is data that a printed list and a workbook carry:
// not the row numbers, the row's buttons, nor a column of the list's own
// working state (a key beginning with "_", such as the selection tick).
bool printed_column(const app::ui::widgets::Column& col);

// The columns given (a page passes the ones it shows) less those that are not
// `printed_column`; landscape above 7 printed columns. Amount columns go to
// the table as whole numbers (half to even), flags ("check" columns) as «بله»
// or empty, every other column as the text the list shows. The workbook sheet
// holds counts and weights ("int" columns) as numbers and every flag as «بله»
// or empty. An amount cell whose text holds no number raises ServiceError
// naming its row and column; no report is made.
std::unique_ptr<Report> table_report(app::services::base::Context* ctx, const QString& title,
                                     const app::ui::widgets::Columns& columns,
                                     const QList<app::ui::widgets::RowMap>& rows,
                                     const QList<app::ui::widgets::TotalItem>& totals_items = {},
                                     const QString& subtitle = {});

}  // namespace app::reports::engine
