/*
 * Shows a report in a small window with buttons to print it or save it as PDF, and carries out
 * both actions. Printing runs on the calling thread, from the printer dialog to the painting.
 * Saving asks for a path, then hands the export to a worker job and reads its outcome when the job
 * call returns. Both actions return the page count, with 0 for a cancel or a failure; a failure
 * also shows an error box, a cancel stays silent.
 */
#include "app/reports/preview.h"

#include "app/core/log.h"
#include "app/reports/renderer.h"
#include "app/ui/jobs.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace app::reports::preview {

namespace W = app::ui::widgets;

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.reports.preview")); }

// The documents folder counts only if it exists as a directory; otherwise the home folder is
// offered.
QString documents_folder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

}  // namespace

QString _safe_name(const QString& s)
{
    // Path separators and the characters Windows refuses, control characters,
    // and the bidi controls that would make a shown name differ from the file's.
    static const QRegularExpression bad(
        QStringLiteral("[\\\\/:*?\"<>|\\x{0000}-\\x{001F}\\x{007F}-\\x{009F}\\x{061C}\\x{200E}\\x{200F}"
                       "\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]+"));
    QString name = s;
    name.replace(bad, QStringLiteral("-"));
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("report") : name;
}

// The report must not be null, as its title is read at once. The body uses report_, since the
// parameter has been moved from.
ReportWindow::ReportWindow(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report)
    : QDialog(parent), ctx_(ctx), report_(std::move(report))
{
    setWindowTitle(QStringLiteral("پیش‌نمایش — ") + report_->title);
    setLayoutDirection(Qt::RightToLeft);
    // Closing deletes the window, so it has to be created with new, as show_report() does, and a
    // kept pointer dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    root->setSpacing(10);
    auto* title = new QLabel(report_->title);
    // Plain text shows a title holding something like "<b>" as written; a label would otherwise
    // detect and apply the markup.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(13);
    title->setFont(bold);
    root->addWidget(title);
    if (!report_->subtitle.isEmpty()) {
        auto* subtitle = W::label(report_->subtitle, QStringLiteral("Muted"), true);
        subtitle->setTextFormat(Qt::PlainText);
        root->addWidget(subtitle);
    }
    auto* hint = W::label(QStringLiteral("گزارش را چاپ کنید یا به صورت فایل PDF ذخیره کنید."), QStringLiteral("Muted"), true);
    root->addWidget(hint);
    auto* row = new QHBoxLayout;
    // In a right-to-left row the stretch fills the right side, so the buttons gather at the left
    // with close outermost.
    row->addStretch(1);
    btn_close = W::button(QStringLiteral("بستن"), {}, {}, [this] { close(); });
    // Saving receives the shared pointer because a worker uses the report; printing finishes
    // within the call and takes a plain reference.
    btn_pdf = W::button(QStringLiteral("ذخیره PDF"), QStringLiteral("pdf"), {}, [this] { to_pdf(this, report_); });
    btn_print = W::button(QStringLiteral("چاپ"), QStringLiteral("print"), QStringLiteral("Primary"),
                          [this] { to_printer(this, *report_); });
    row->addWidget(btn_print);
    row->addWidget(btn_pdf);
    row->addWidget(btn_close);
    root->addLayout(row);
    W::fit_dialog(this, 420, 0);
    (void)ctx_;
}

ReportWindow* show_report(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report)
{
    if (!report)
        return nullptr;
    auto* window = new ReportWindow(parent, ctx, std::move(report));
    window->show();
    return window;
}

int to_printer(QWidget* parent, const Report& report)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        logger().warning(QStringLiteral("printing offered with no printer installed"));
        W::error(parent, QStringLiteral("هیچ چاپگری روی این رایانه نصب نیست. گزارش را با «ذخیره PDF» ذخیره کنید و از فایل آن چاپ بگیرید."));
        return 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The printer is set up before its dialog opens, so what the user picks there comes after the
    // report's settings.
    app::reports::engine::configure_printer(printer, report);
    if (!W::print_dialog(parent, printer))
        return 0;
    int pages = 0;
    try {
        pages = app::reports::engine::paint(report, printer);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("printing failed: %1").arg(QString::fromUtf8(e.what())));
        W::error(parent, QStringLiteral("چاپ ناموفق بود:\n") + QString::fromUtf8(e.what()));
        return 0;
    }
    // Painting can also fail without throwing; zero pages is then the only sign of it.
    if (pages == 0)
        W::error(parent, QStringLiteral("چاپ ناموفق بود: چاپگر آماده نیست."));
    return pages;
}

// The job's lambda holds its own reference to the report, which keeps the report alive for the
// worker even if the window is closed meanwhile.
int to_pdf(QWidget* parent, std::shared_ptr<const Report> report)
{
    // With an empty subtitle the joining blank is left at the end, and _safe_name() trims it.
    QString name = _safe_name(report->title + QLatin1Char(' ') + report->subtitle);
    const QString suggested = QDir(documents_folder()).filePath(name + QStringLiteral(".pdf"));
    QString path = W::save_file_name(parent, QStringLiteral("ذخیره PDF"), suggested, QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return 0;
    // The check ignores case: "a.PDF" stays as it is, "a" becomes "a.pdf".
    if (!path.toLower().endsWith(QStringLiteral(".pdf")))
        path += QStringLiteral(".pdf");
    app::reports::engine::report_family();  // fonts are registered on this thread, before the worker paints
    app::ui::jobs::RunOptions options;
    options.label = QStringLiteral("در حال ساخت فایل PDF ...");
    const auto outcome = app::ui::jobs::run(
        parent,
        [report, path](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled&) {
            return QVariant(app::reports::engine::export_pdf(*report, path));
        },
        options);
    // A detached job counts as failed even when its error text is empty, because its result cannot
    // be relied on here.
    if (!outcome.error.isEmpty() || outcome.detached) {
        W::error(parent, QStringLiteral("ذخیره PDF ناموفق بود:\n") + outcome.error);
        return 0;
    }
    const int pages = outcome.result.toInt();
    if (pages == 0) {
        W::error(parent, QStringLiteral("ذخیره PDF ناموفق بود:\nفایل در این مسیر ساخته نشد: ") + path);
        return 0;
    }
    W::toast(parent, QStringLiteral("فایل PDF ذخیره شد."), 2600, QStringLiteral("success"));
    W::open_url(QUrl::fromLocalFile(path));
    return pages;
}

}  // namespace app::reports::preview
