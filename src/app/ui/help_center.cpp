// The help centre window, its print and PDF actions through the report engine,
// and `open_help`.
#include "app/ui/help_center.h"

#include "app/config.h"
#include "app/core/log.h"
#include "app/reports/render/renderer.h"
#include "app/ui/help_content/manual_report.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"

#include <QDir>
#include <QMessageBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace app::ui::help_center {

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.ui.help_center")); }

}  // namespace

// Reverses the cells of each table row, so that a table laid out from left to right shows its
// first cell at the right end. The rows are found by pattern, not by parsing, and the match ends
// at the nearest closing tag, so the articles' tables must not be nested.
QString _cells_in_visual_order(const QString& html)
{
    static const QRegularExpression row(QStringLiteral("(<tr\\b[^>]*>)(.*?)(</tr>)"),
                                        QRegularExpression::DotMatchesEverythingOption |
                                            QRegularExpression::CaseInsensitiveOption);
    // The back reference makes a td close with td and a th with th. The word boundary keeps thead
    // from being taken for a th.
    static const QRegularExpression cell(QStringLiteral("<(td|th)\\b[^>]*>.*?</\\1>"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    auto rows = row.globalMatch(html);
    while (rows.hasNext()) {
        const auto m = rows.next();
        // Text between rows is copied as it stands; at marks the end of the last row handled.
        out += html.mid(at, m.capturedStart() - at);
        QStringList cells;
        auto found = cell.globalMatch(m.captured(2));
        // Prepending does the reversal: cells a, b, c are joined as c, b, a. Anything between two
        // cells, such as white space, is not carried over.
        while (found.hasNext())
            cells.prepend(found.next().captured(0));
        out += m.captured(1) + cells.join(QString()) + m.captured(3);
        at = m.capturedEnd();
    }
    // The tail after the last row follows here. With no rows at all, at is still 0 and the whole
    // text comes back unchanged.
    return out + html.mid(at);
}

QString view_html(const QString& body)
{
    // The view's own margin spaces the first heading: a line break before it
    // (which spaces the printed pages) would only add an empty band.
    static const QRegularExpression leading_breaks(QStringLiteral("^(\\s*<br\\s*/?>)+"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // The breaks are removed from a copy. The article itself keeps them for print_one, which hands
    // over the article and not this view text.
    QString shown = body;
    shown.remove(leading_breaks);
    // The article is a white page in every theme (its tables' colours are
    // chosen for white), so its ink is the printed manual's, never the theme's
    // text colour, which a dark theme makes pale.
    return QStringLiteral("<div style='color:#172033;font-family:\"") + app::reports::engine::report_family() +
           QStringLiteral("\";font-size:11pt;line-height:1.9'>") + _cells_in_visual_order(shown) +
           QStringLiteral("</div>");
}

// All three widgets must exist before the first reload, because selecting a row there runs
// show_item, which writes to the view. The signal is connected before that call for the same
// reason; otherwise the window would open with an empty page.
HelpCenter::HelpCenter(QWidget* parent, Context* context, const QString& topic)
    : QDialog(parent), ContextHolder(context), articles(app::ui::help_content::articles())
{
    setWindowTitle(QStringLiteral("راهنمای کامل ") + app::config::APP_NAME_FA);
    setLayoutDirection(Qt::RightToLeft);
    resize(1040, 720);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 12);
    root->setSpacing(12);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("جستجو در راهنما... (مثلا: کد ملی، اکسل، مغایرت)"));
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::textChanged, this, [this] { reload(); });
    side->addWidget(search);
    list = new QListWidget;
    list->setFixedWidth(280);
    connect(list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item, QListWidgetItem* previous) { show_item(item, previous); });
    side->addWidget(list, 1);
    side->addWidget(widgets::button(QStringLiteral("آموزش گام‌به‌گام روی صفحه"), QStringLiteral("play"),
                                    QStringLiteral("Ghost"), [this] { start_tour(); }));
    root->addLayout(side);

    auto* main = new QVBoxLayout;
    main->setSpacing(8);
    view = new QTextBrowser;
    view->setOpenExternalLinks(true);
    view->setStyleSheet(QStringLiteral("QTextBrowser{background:#fff;border:1px solid ") +
                        app::ui::theme::C()[QStringLiteral("border")] +
                        QStringLiteral(";border-radius:12px;padding:14px;}"));
    main->addWidget(view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(widgets::button(QStringLiteral("چاپ این صفحه"), QStringLiteral("print"), QStringLiteral("Ghost"),
                                       [this] { print_one(); }));
    buttons->addWidget(widgets::button(QStringLiteral("ذخیره کل دستورالعمل (PDF)"), QStringLiteral("pdf"), {},
                                       [this] { save_pdf(); }));
    buttons->addStretch(1);
    buttons->addWidget(
        widgets::button(QStringLiteral("بستن"), QStringLiteral("close"), QStringLiteral("Primary"), [this] { accept(); }));
    main->addLayout(buttons);
    root->addLayout(main, 1);

    // This selects the first article. A topic then replaces that choice, and an unknown topic
    // leaves the first article showing.
    reload();
    if (!topic.isEmpty())
        goto_key(topic);
    widgets::fit_dialog(this);
}

// Rebuilds the list for the current search text and selects the first match, which in turn fills
// the view through show_item. An empty search lists every article.
void HelpCenter::reload()
{
    const QString query = search->text().trimmed();
    list->clear();
    QString group;
    bool any_group = false;
    for (const Article& a : articles) {
        if (!query.isEmpty() && !a.search_text().contains(query, Qt::CaseSensitive))
            continue;
        // A header is added whenever the group differs from that of the previous match, so
        // articles of one group must stand together or their header repeats. any_group covers a
        // first group whose name is empty, which would otherwise equal the initial value and get
        // no header.
        if (!any_group || a.group != group) {
            group = a.group;
            any_group = true;
            auto* header = new QListWidgetItem(a.group);
            // Headers can't be selected and carry no key under UserRole. The missing key is how
            // the other methods tell them from articles.
            header->setFlags(Qt::NoItemFlags);
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            list->addItem(header);
        }
        auto* row = new QListWidgetItem(QStringLiteral("   ") + a.title);
        row->setData(Qt::UserRole, a.key);
        list->addItem(row);
    }
    // Row 0 is a header whenever something matched, so the first article is normally row 1.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).isValid()) {
            list->setCurrentRow(i);
            return;
        }
    }
    // Clearing the key keeps printing in step with the view: print_one then finds no article and
    // prints the same not-found page.
    shown_key_.clear();
    view->setHtml(NOT_FOUND_HTML);
}

// Looks among the rows now listed, so an article hidden by the search is not found and the
// selection stays as it was.
void HelpCenter::goto_key(const QString& key)
{
    for (int i = 0; i < list->count(); ++i) {
        // A header's missing key reads as an empty string, so without the second test an empty key
        // would select the first header.
        if (list->item(i)->data(Qt::UserRole).toString() == key && !key.isEmpty()) {
            list->setCurrentRow(i);
            return;
        }
    }
}

void HelpCenter::show_item(QListWidgetItem* item, QListWidgetItem*)
{
    // The item is null when the list loses its current row, as happens when reload clears it.
    if (!item)
        return;
    const QVariant key = item->data(Qt::UserRole);
    if (!key.isValid())
        return;
    for (const Article& a : articles) {
        if (a.key == key.toString()) {
            // The key is stored together with the page it belongs to, so that print_one prints the
            // article on display.
            shown_key_ = a.key;
            view->setHtml(view_html(a.body));
            view->verticalScrollBar()->setValue(0);
            return;
        }
    }
}

void HelpCenter::start_tour()
{
    // The parent is read before the window closes, and no member is used after done(). With a
    // parent other than the main window, the help just closes and no tour starts.
    QWidget* owner = parentWidget();
    done(QDialog::Accepted);
    if (auto* main = qobject_cast<app::ui::main_window::MainWindow*>(owner))
        main->start_tour();
}

void HelpCenter::print_one()
{
    using namespace app::ui::help_content;
    std::unique_ptr<app::reports::engine::Report> report;
    // The article is looked up again by its key. If the last search found nothing, the key is
    // empty and the fallback report is printed under its own title.
    const auto found = std::find_if(articles.begin(), articles.end(), [this](const Article& a) { return a.key == shown_key_; });
    if (found != articles.end())
        report = article_report(*found);
    else
        report = html_report(QStringLiteral("راهنما"), NOT_FOUND_HTML);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report->title);
    if (!widgets::print_dialog(this, printer))
        return;
    app::reports::engine::print_report(*report, printer);
}

QString proposed_pdf_path()
{
    return QDir::home().filePath(QStringLiteral("دستورالعمل_") + app::config::APP_NAME_EN + QLatin1Char('_') +
                                 app::config::APP_VERSION + QStringLiteral(".pdf"));
}

// Returns the number of pages written; save_pdf takes 0 to mean that no file was made.
int write_manual_pdf(const QString& path)
{
    const auto report = app::ui::help_content::manual_report();
    return app::reports::engine::export_pdf(*report, path);
}

namespace {

// Why a PDF could not be written at `path`, in the user's words.
QString pdf_failure_reason(const QString& path)
{
    const QFileInfo info(path);
    // The checks go from the most specific cause to the least. A missing folder also fails the
    // writable test, so it must be ruled out first or the user would be told about permissions.
    if (!QDir(info.absolutePath()).exists())
        return QStringLiteral("پوشه «") + info.absolutePath() + QStringLiteral("» وجود ندارد.");
    if (info.isDir())
        return QStringLiteral("این مسیر یک پوشه است، نه فایل.");
    // A new file needs a writable folder; replacing an existing one needs the file itself to be
    // writable too.
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable()))
        return QStringLiteral("اجازه نوشتن در این مسیر نیست.");
    return QStringLiteral("فایل نوشته نشد؛ شاید دیسک پر است یا فایل در برنامه دیگری باز است.");
}

}  // namespace

void HelpCenter::save_pdf()
{
    const QString path = widgets::save_file_name(this, QStringLiteral("ذخیره دستورالعمل"), proposed_pdf_path(),
                                                 QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    int pages = 0;
    QString reason;
    // There are three outcomes: pages were written and reason stays empty, 0 pages sends the path
    // to pdf_failure_reason, and an exception gives a general reason while its details go to the
    // log. Catching here also keeps the exception out of Qt's event loop, which must not be
    // unwound.
    try {
        pages = write_manual_pdf(path);
        if (pages == 0)
            reason = pdf_failure_reason(path);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("manual pdf failed: %1").arg(QString::fromUtf8(e.what())));
        reason = QStringLiteral("هنگام ساخت صفحه‌ها خطایی رخ داد.");
    }
    if (!reason.isEmpty()) {
        widgets::error(this, QStringLiteral("ذخیره دستورالعمل ناموفق بود:\n") + reason);
        return;
    }
    widgets::info(this, QStringLiteral("دستورالعمل ذخیره شد:\n") + path, QStringLiteral("راهنما"));
}

HelpCenter* open_help(QWidget* parent, Context* ctx, const QString& topic)
{
    auto* window = new HelpCenter(parent, ctx, topic);
    // With a parent, the parent owns the window and deletes it, so closing merely hides it.
    // Without one, the window deletes itself on closing, and the returned pointer must not be used
    // after that.
    window->setAttribute(Qt::WA_DeleteOnClose, !parent);
    window->show();
    return window;
}

namespace {

// Help links outside the main window open the help centre themselves.
const bool help_opener_registered = [] {
    // Runs during static initialisation; the constant exists so that this call happens. The
    // widgets code gets a callback and so needs no direct dependency on this window.
    widgets::set_help_center_opener(
        [](QWidget* parent, Context* ctx, const QString& topic) { open_help(parent, ctx, topic); });
    return true;
}();

}  // namespace

}  // namespace app::ui::help_center
