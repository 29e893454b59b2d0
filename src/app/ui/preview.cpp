#include "app/ui/preview.h"

#include "app/core/log.h"
#include "app/reports/render/renderer.h"
#include "app/ui/export.h"
#include "app/ui/jobs.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QDesktopServices>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace app::reports::preview {

namespace W = app::ui::widgets;

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.reports.preview")); }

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

QString _title_html(const QString& title, const QString& subtitle, const QString& muted)
{
    QString html = QStringLiteral("<span style=\"font-size:13pt; font-weight:bold;\">") + title.toHtmlEscaped()
                   + QStringLiteral("</span>");
    if (!subtitle.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp;<span style=\"color:") + muted.toHtmlEscaped() + QStringLiteral(";\">")
                + subtitle.toHtmlEscaped() + QStringLiteral("</span>");
    return html;
}

ReportPreview::ReportPreview(QWidget* parent, app::services::base::Context* ctx_, std::shared_ptr<Report> report)
    : QDialog(parent), ctx(ctx_), report_(std::move(report))
{
    const auto palette = app::ui::theme::C();
    setWindowTitle(QStringLiteral("پیش‌نمایش — ") + report_->title);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 860);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel;
    title->setTextFormat(Qt::RichText);
    // Wrapped where the buttons leave it too little of a small screen's width.
    title->setWordWrap(true);
    title->setText(_title_html(report_->title, report_->subtitle, palette[u"muted"]));
    pages_lbl = W::label({}, QStringLiteral("Chip"));
    // The page count under the title, so that the buttons keep within a small
    // screen's width beside them.
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(title);
    heading->addWidget(pages_lbl, 0, Qt::AlignLeading);
    header->addLayout(heading);
    header->addStretch(1);
    btn_zoom_in = W::button({}, QStringLiteral("search"), {}, [this] { view->zoomIn(1.15); },
                            QStringLiteral("بزرگ‌نمایی"));
    btn_zoom_out = W::button(QStringLiteral("−"), {}, {}, [this] { view->zoomOut(1.15); },
                             QStringLiteral("کوچک‌نمایی"));
    btn_fit = W::button(QStringLiteral("تمام عرض"), {}, {}, [this] { view->fitToWidth(); });
    orient = W::button(QStringLiteral("افقی/عمودی"), QStringLiteral("refresh"), {}, [this] { toggle_orientation(); });
    for (QPushButton* b : {btn_zoom_in, btn_zoom_out, btn_fit, orient})
        header->addWidget(b);
    if (!report_->sheets.isEmpty()) {
        btn_excel = W::button(QStringLiteral("اکسل"), QStringLiteral("excel"), {}, [this] { to_excel(); });
        header->addWidget(btn_excel);
    }
    btn_pdf = W::button(QStringLiteral("ذخیره PDF"), QStringLiteral("pdf"), {}, [this] { to_pdf(); });
    btn_print = W::button(QStringLiteral("چاپ"), QStringLiteral("print"), QStringLiteral("Primary"), [this] { to_printer(); });
    header->addWidget(btn_pdf);
    header->addWidget(btn_print);
    root->addLayout(header);

    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    app::reports::engine::configure_printer(*printer, *report_);
    view = new QPrintPreviewWidget(printer.get(), this);
    view->setLayoutDirection(Qt::LeftToRight);
    view->setStyleSheet(QStringLiteral("background:") + palette[u"bg"] + QLatin1Char(';'));
    // Around the pages: the window's own background, not the toolkit's grey.
    if (auto* pages = view->findChild<QGraphicsView*>())
        pages->setBackgroundBrush(QColor(palette[u"bg"]));
    connect(view, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::_paint);
    // The pages of a request are shown once the preview holds them all.
    connect(view, &QPrintPreviewWidget::previewChanged, this, [this] {
        if (auto* pages = view->findChild<QGraphicsView*>())
            pages->show();
    });
    root->addWidget(view, 1);
    view->fitToWidth();
    // Shown (and so first painted) only once the window is up: a long report
    // is drawn under the veil in a window the user already sees.
    view->hide();
    W::fit_dialog(this, 1100, 860);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first pages are drawn once the window is up, so the veil shows on it.
    if (paints_ == 0)
        QTimer::singleShot(0, this, [this] {
            if (paints_ > 0)
                return;
            view->show();  // the preview asks for its first pages as it is shown
            if (paints_ == 0)
                _update_preview();
            else
                view->fitToWidth();
        });
}

void ReportPreview::_update_preview()
{
    view->updatePreview();
    view->fitToWidth();
}

void ReportPreview::_paint(QPrinter* device)
{
    ++paints_;
    // The preview drops its old pages when a request begins: they are hidden
    // until the new ones are in, so nothing draws a page that is gone.
    if (auto* pages = view->findChild<QGraphicsView*>())
        pages->hide();
    app::reports::engine::configure_printer(*device, *report_);
    auto veil = W::Busy::show_on(this, QStringLiteral("در حال آماده‌سازی صفحه‌ها..."));
    QElapsedTimer since_step;
    since_step.start();
    int pages = 0;
    try {
        pages = app::reports::engine::paint(*report_, *device, [&](int done, int total) {
            // The veil repaints at most every 50 ms: a long list has thousands of pages.
            if (since_step.elapsed() < 50 && done != total)
                return;
            since_step.restart();
            if (total > 0)
                veil.step(done, total, QStringLiteral("صفحه %1 از %2").arg(done).arg(total));
            else
                veil.step(0, 0, QStringLiteral("صفحه‌بندی: %1 صفحه").arg(done));
        });
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("preview failed: %1").arg(QString::fromUtf8(e.what())));
        veil.leave();
        W::error(this, QStringLiteral("پیش‌نمایش ساخته نشد:\n") + QString::fromUtf8(e.what()));
        pages = 0;
    }
    veil.leave();
    pages_ = pages;
    pages_lbl->setText(QString::number(pages) + QStringLiteral(" صفحه"));
}

void ReportPreview::toggle_orientation()
{
    report_->landscape = !report_->landscape;
    app::reports::engine::configure_printer(*printer, *report_);
    _update_preview();
}

void ReportPreview::to_pdf() { preview::to_pdf(this, report_); }

void ReportPreview::to_printer() { preview::to_printer(this, *report_); }

void ReportPreview::to_excel()
{
    app::ui::export_::export_sheets(this, _safe_name(report_->title + QLatin1Char(' ') + report_->subtitle),
                                    report_->sheets, report_.get());
}

ReportPreview* show_report(QWidget* parent, app::services::base::Context* ctx, std::shared_ptr<Report> report)
{
    if (!report)
        return nullptr;
    // The window belongs to the caller's outermost window, not to the caller:
    // a dialog that opens a report may close while the report is still read.
    // It is modal to that window, so reports do not pile up behind one another.
    QWidget* owner = parent ? parent->window() : nullptr;
    while (owner && owner->parentWidget())
        owner = owner->parentWidget()->window();
    auto* window = new ReportPreview(owner, ctx, std::move(report));
    window->setWindowModality(Qt::WindowModal);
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
    if (pages == 0)
        W::error(parent, QStringLiteral("چاپ ناموفق بود: چاپگر آماده نیست."));
    return pages;
}

int to_pdf(QWidget* parent, std::shared_ptr<const Report> report)
{
    QString name = _safe_name(report->title + QLatin1Char(' ') + report->subtitle);
    const QString suggested = QDir(documents_folder()).filePath(name + QStringLiteral(".pdf"));
    QString path = W::save_file_name(parent, QStringLiteral("ذخیره PDF"), suggested, QStringLiteral("فایل PDF (*.pdf)"));
    if (path.isEmpty())
        return 0;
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
    if (outcome.detached) {
        app::ui::export_::tell_going_on(parent, QStringLiteral("فایل PDF"), path);
        return 0;
    }
    if (!outcome.error.isEmpty()) {
        W::error(parent, QStringLiteral("ذخیره PDF ناموفق بود:\n") + outcome.error);
        return 0;
    }
    const int pages = outcome.result.toInt();
    if (pages == 0) {
        W::error(parent, QStringLiteral("ذخیره PDF ناموفق بود:\nفایل در این مسیر ساخته نشد: ") + path);
        return 0;
    }
    app::ui::export_::tell_saved(parent, QStringLiteral("فایل PDF ذخیره شد: "), path);
    return pages;
}

}  // namespace app::reports::preview
