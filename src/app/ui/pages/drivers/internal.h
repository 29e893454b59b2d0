#pragma once
// Helpers shared by the drivers and bills pages and their tests.

#include "app/ui/crud.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace app::ui::pages::drivers {

// The result box of a drivers workbook import.
QString import_result_text(const QVariantMap& result);
// One recipient per driver row: the selected driver alone when listed, else the
// shown rows (all rows when none is shown).
QList<QVariantMap> sms_recipients(const app::ui::crud::Rows& shown, const app::ui::crud::Rows& all,
                                  std::optional<qint64> current);
// The confirmation text of deleting `rows`.
QString bulk_delete_question(const app::ui::crud::Rows& rows);

}  // namespace app::ui::pages::drivers
