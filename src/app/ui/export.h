#pragma once
// The program's Excel files: right-to-left workbooks with a fixed layout (the
// company name, a heading with the time of writing, a styled header row, framed
// data cells, amounts in the amount format, frozen header and an auto filter).

#include "app/reports/engine/engine.h"
#include "app/ui/widgets/table_model.h"
#include "app/ui/widgets/totals_bar.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::export_ {

// One worksheet: the report document's sheet (name, column titles, rows of
// plain values and the zero-based positions of the amount columns).
using Sheet = app::reports::engine::Sheet;

// Worksheet name for `name` that no name in `used` already has, regardless of
// letter case; adds it to `used`. Always one the writer takes: at most 31
// characters (whole ones), no apostrophe at either end, none of []:*?/\ and
// never empty.
QString sheet_name(const QString& name, QStringList& used);

// Writes the workbook at `path`, replacing any file there. Throws
// std::runtime_error on any failure of the writer or the file system;
// `permission` is set when the file could not be written for lack of access.
struct WriteError : std::runtime_error {
    WriteError(const QString& text, bool permission)
        : std::runtime_error(text.toStdString()), permission(permission) {}
    bool permission;
};
// `subheading` (row 3, under the title) says whose the sheets are and which period.
void write_workbook(const QString& path, const QList<Sheet>& sheets, const QString& title = {},
                    const QString& company = {}, const QString& subheading = {});
// The row-3 line of a report's workbook: its heading lines, else its subtitle.
QString subheading_of(const app::reports::engine::Report& report);

// Asks where to save (".xlsx" added when missing); null when cancelled.
std::optional<QString> _ask_path(QWidget* parent, const QString& name);
// Opens the folder that holds `path` with the desktop's file manager; false
// (and the user told) when the desktop has no opener.
bool open_folder(QWidget* parent, const QString& path);
// Tells where a written file went: a notice of `lead` and the path with an
// «باز کردن پوشه» action; the file is then opened.
void tell_saved(QWidget* parent, const QString& lead, const QString& path);
// Tells a save of `kind` ("فایل اکسل") stopped too late: it goes on by itself,
// and `path` is where its file will be if it ends well.
void tell_going_on(QWidget* parent, const QString& kind, const QString& path);
// Whether another program holds the file open (a LibreOffice lock file beside it).
bool in_use(const QString& path);
// Asks where to save (Documents, else home), writes on a worker thread behind a
// progress box, and tells where the file went: a notice with the path and an
// «باز کردن پوشه» action; the file is then opened. The heading and company
// come from `report` when given. A file held open elsewhere gives the in-use box.
void export_sheets(QWidget* parent, const QString& name, const QList<Sheet>& sheets,
                   const app::reports::engine::Report* report = nullptr);
// The Excel export of a list page: the sheet of the list report (`table_report`)
// of the rows, saved under `title` and today's date; `subtitle` (the list's
// filter, as its printed list names it) goes under the title.
void export_table(QWidget* parent, const QString& title, const app::ui::widgets::Columns& columns,
                  const QList<app::ui::widgets::RowMap>& rows,
                  const QList<app::ui::widgets::TotalItem>& totals_items = {},
                  app::services::base::Context* ctx = nullptr, const QString& subtitle = {});

}  // namespace app::ui::export_
