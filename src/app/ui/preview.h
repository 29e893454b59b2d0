#pragma once
// The report window: a report shown as its printed pages. The user zooms, fits
// the page width, flips between portrait and landscape, prints, saves a PDF
// and, when the report carries sheets, an Excel workbook.

#include "app/reports/engine/engine.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QWidget;

namespace app::reports::preview {

using app::reports::engine::Report;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // Builds the window without showing it; the pages are drawn when it is
    // first shown. The window holds the caller's report: flipping the
    // orientation sets its `landscape` flag.
    ReportPreview(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report);
    ~ReportPreview() override;
    const Report& report() const { return *report_; }
    // Pages drawn by the newest paint request; 0 before the first.
    int page_count() const { return pages_; }

    // The handler of the preview's paint requests: draws the report on
    // `device`, stepping a busy veil page by page, and shows the page count.
    void _paint(QPrinter* device);
    void toggle_orientation();
    void to_pdf();
    void to_printer();
    void to_excel();

    app::services::base::Context* ctx;
    QLabel* pages_lbl = nullptr;
    QPushButton* orient = nullptr;
    QPushButton* btn_zoom_in = nullptr;
    QPushButton* btn_zoom_out = nullptr;
    QPushButton* btn_fit = nullptr;
    QPushButton* btn_excel = nullptr;  // only for a report with sheets
    QPushButton* btn_pdf = nullptr;
    QPushButton* btn_print = nullptr;
    std::unique_ptr<QPrinter> printer;
    QPrintPreviewWidget* view = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Draws the pages again (the preview asks `_paint`) and fits the width.
    void _update_preview();
    std::shared_ptr<Report> report_;
    int pages_ = 0;
    int paints_ = 0;
};

// Opens the report's window and returns it (it deletes itself when closed); a
// null report opens nothing. The window is owned by, and modal to, the
// outermost window of `parent`, so it outlives a dialog that opened it.
ReportPreview* show_report(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report);

// The print dialog over a printer set up for the report, then the job; the
// pages printed, 0 when cancelled or failed. Without any printer a box points
// to saving as PDF.
int to_printer(QWidget* parent, const Report& report);
// Asks where to save (Documents, else home) and writes the PDF on a worker
// thread; the pages written, 0 when cancelled or failed (with its box).
int to_pdf(QWidget* parent, std::shared_ptr<const Report> report);

// A report's name made a file name: runs of \ / : * ? " < > |, control and
// bidi-control characters become "-", blanks trimmed, "report" when nothing
// is left.
QString _safe_name(const QString& s);

// The header's rich text: the title in bold, then the subtitle in `muted`;
// both escaped, so a report's texts never act as markup.
QString _title_html(const QString& title, const QString& subtitle, const QString& muted);

}  // namespace app::reports::preview
