#pragma once
// The report window: what a report becomes for the user. For now it names the
// report and offers printing and saving as PDF; the page preview builds on the
// same two actions.

#include "app/reports/engine.h"

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class QWidget;

namespace app::reports::preview {

using app::reports::engine::Report;

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    ReportWindow(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report);
    const Report& report() const { return *report_; }

    QPushButton* btn_print = nullptr;
    QPushButton* btn_pdf = nullptr;
    QPushButton* btn_close = nullptr;

private:
    app::services::base::Context* ctx_;
    std::shared_ptr<Report> report_;
};

// Opens the report's window beside `parent` and returns it (it deletes itself
// when closed); a null report opens nothing.
ReportWindow* show_report(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report);

// The print dialog over a printer set up for the report, then the job; the
// pages printed, 0 when cancelled or failed. Without any printer a box points
// to saving as PDF.
int to_printer(QWidget* parent, const Report& report);
// Asks where to save (Documents, else home) and writes the PDF on a worker
// thread; the pages written, 0 when cancelled or failed (with its box).
int to_pdf(QWidget* parent, std::shared_ptr<const Report> report);

// A report's name made a file name: runs of \ / : * ? " < > | become "-",
// blanks trimmed, "report" when nothing is left.
QString _safe_name(const QString& s);

}  // namespace app::reports::preview
