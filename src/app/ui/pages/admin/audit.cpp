// The audit page: the audit log of a date range and a search text, read off the
// UI thread; details shown as Persian labelled lines, the stored JSON behind a fold.
#include "app/ui/pages/admin/admin_pages.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/ui/export.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextOption>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::admin_pages {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;
namespace jalali = app::core::jalali;
using app::ui::widgets::Column;

namespace {

QString label_of(const QList<QPair<QString, QString>>& labels, const QString& key)
{
    for (const auto& [code, title] : labels) {
        if (code == key)
            return title;
    }
    return key;
}

// Line breaks and tabs as spaces: a row of the list holds one line.
QString one_line(const QString& text)
{
    QString line = text;
    for (QChar& ch : line) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t') || ch == QChar(0x2028)
            || ch == QChar(0x2029))
            ch = QLatin1Char(' ');
    }
    return line;
}

// A value inside a labelled line keeps its own direction and leaves the
// line's order alone: "label: old ← new" reads right to left whatever the values hold.
QString value_run(const QString& value) { return QChar(0x2068) + W::isolate_ltr(value) + W::PDI; }

QString shown_detail(const admin::AuditDetail& detail)
{
    QString line = detail.label + QStringLiteral(": ");
    if (detail.before)
        line += value_run(*detail.before) + QStringLiteral(" ← ");
    return line + value_run(detail.value);
}

QString plain_detail(const admin::AuditDetail& detail)
{
    QString line = detail.label + QStringLiteral(": ");
    if (detail.before)
        line += *detail.before + QStringLiteral(" ← ");
    return line + detail.value;
}

// The entry's details in words, one line each; the stored text itself when it
// is no JSON object.
QStringList shown_lines(const QString& details)
{
    QStringList lines;
    for (const admin::AuditDetail& detail : admin::audit_details(details))
        lines << shown_detail(detail);
    return lines;
}

// The most characters a row of the list shows of its details: more than one
// line of the widest window holds. The list lays out (measures and paints) no
// text beyond it, however long an entry; the whole entry is in its details
// window and in the export.
constexpr qsizetype SHOWN_DETAILS = 200;

// `text` cut to `most` characters and an ellipsis, the direction runs it
// opened closed again (a surrogate pair is never split).
QString cut_for_list(const QString& text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    QString kept = text.left(most);
    if (kept.back().isHighSurrogate())
        kept.chop(1);
    int open = 0;
    for (const QChar ch : std::as_const(kept)) {
        if (ch.unicode() >= 0x2066 && ch.unicode() <= 0x2068)
            ++open;
        else if (ch == W::PDI && open > 0)
            --open;
    }
    kept += QString(open, W::PDI);
    return kept + QChar(0x2026);
}

// The details column shows the row's `key`: the list its cut line, the export
// the whole line.
W::Columns audit_columns_showing(const QString& key)
{
    return {
        Column{.key = "ts", .title = "زمان", .width = 150, .align = "center"},
        Column{.key = "username", .title = "کاربر", .width = 110, .latin = true},
        Column{.key = "action_label", .title = "عملیات", .width = 120},
        Column{.key = "entity_label", .title = "بخش", .width = 120},
        Column{.key = "entity_id", .title = "شناسه", .width = 70, .align = "center"},
        Column{.key = "details_line", .title = "جزئیات", .width = 420,
               .fmt = [key](const W::RowMap& row) -> QVariant { return row.value(key).toString(); }},
    };
}

const W::Columns& list_columns()
{
    static const W::Columns columns = audit_columns_showing(QStringLiteral("details_cell"));
    return columns;
}

const W::Columns& audit_columns()
{
    static const W::Columns columns = audit_columns_showing(QStringLiteral("details_shown"));
    return columns;
}

}  // namespace

QList<QVariantMap> AuditPage::display_rows(const QList<QVariantMap>& entries)
{
    QList<QVariantMap> rows;
    rows.reserve(entries.size());
    for (const QVariantMap& entry : entries) {
        QVariantMap row = entry;
        row.insert(QStringLiteral("action_label"),
                   label_of(admin::ACTION_LABELS(), entry.value(QStringLiteral("action")).toString()));
        row.insert(QStringLiteral("entity_label"),
                   label_of(admin::ENTITY_LABELS(), entry.value(QStringLiteral("entity")).toString()));
        const QString details = entry.value(QStringLiteral("details")).toString();
        const QList<admin::AuditDetail> words = admin::audit_details(details);
        if (words.isEmpty() && details.trimmed() == QLatin1String("{}")) {
            row.insert(QStringLiteral("details_line"), QString());
            row.insert(QStringLiteral("details_shown"), QString());
        } else if (words.isEmpty()) {
            // Isolated, so that text of either direction keeps its own order.
            row.insert(QStringLiteral("details_line"), one_line(details));
            row.insert(QStringLiteral("details_shown"), QChar(0x2068) + one_line(details) + W::PDI);
        } else {
            QStringList plain;
            QStringList shown;
            for (const admin::AuditDetail& detail : words) {
                plain << one_line(plain_detail(detail));
                shown << one_line(shown_detail(detail));
            }
            row.insert(QStringLiteral("details_line"), plain.join(QStringLiteral("؛ ")));
            row.insert(QStringLiteral("details_shown"), shown.join(QStringLiteral("؛ ")));
        }
        row.insert(QStringLiteral("details_cell"),
                   cut_for_list(row.value(QStringLiteral("details_shown")).toString(), SHOWN_DETAILS));
        rows << row;
    }
    return rows;
}

QString AuditPage::pretty_details(const QVariant& details)
{
    const QString text = details.toString();
    QJsonParseError problem{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &problem);
    if (problem.error != QJsonParseError::NoError || doc.isNull())
        return text;
    return QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).trimmed();
}

AuditPage::AuditPage(app::services::base::Context& context, app::ui::main_window::MainWindow*, QWidget* place)
    : W::Page(place), ctx(context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::Period month = jalali::month_range(now.year, now.month);
    // Each part is made where it stays, so that nothing Qt has polished is
    // moved into the page (and styled again) as it opens.
    auto* bar = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(bar);
    date_from = new W::DateEdit(month.first, this);
    date_to = new W::DateEdit(month.last, this);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("جستجو در کاربر، عملیات و جزئیات..."));
    search->setClearButtonEnabled(true);
    search->setMinimumWidth(220);
    btn_excel = W::button(QStringLiteral("خروجی اکسل"), QStringLiteral("excel"), {}, [this] { export_excel(); });
    count_label = W::label(QString(), QStringLiteral("Muted"));

    bar->addWidget(W::label(QStringLiteral("از")));
    bar->addWidget(date_from);
    bar->addWidget(W::label(QStringLiteral("تا")));
    bar->addWidget(date_to);
    bar->addWidget(search);
    bar->addWidget(btn_excel);
    bar->addWidget(count_label);

    table = new W::DataTable(list_columns(), this, QStringLiteral("details_line"));
    root->addWidget(table, 1);

    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(300);
    connect(_search_timer, &QTimer::timeout, this, [this] { refresh(); });
    connect(search, &QLineEdit::textChanged, this, [this] { _search_timer->start(); });
    connect(date_from, &W::DateEdit::changed, this, [this] { refresh(); });
    connect(date_to, &W::DateEdit::changed, this, [this] { refresh(); });
    connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& row) { show_details(row); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this), &QShortcut::activated, this,
            [this] { search->setFocus(); });
}

void AuditPage::refresh()
{
    _search_timer->stop();
    const QString from = date_from->value();
    const QString to = date_to->value();
    const QString q = search->text().trimmed();
    const quint64 ticket = _loads.start();
    W::run_veiled(
        table, QStringLiteral("در حال خواندن رویدادها..."),
        // The rows are put in the list's own form on the worker too: a month of
        // entries takes the UI thread some 10 ms to convert and let go of.
        [&ctx = ctx, from, to, q] {
            return app::core::db::from_maps(display_rows(admin::audit_entries(ctx, from, to, q, LIMIT)));
        },
        [this, ticket](const std::optional<W::Rows>& rows) {
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            const W::Rows shown = rows.value_or(W::Rows());
            table->set_rows(shown);
            const QString count = QLocale(QLocale::Persian).toString(qlonglong(shown.size()));
            count_label->setText(shown.size() >= LIMIT
                                     ? QStringLiteral("%1 رویداد آخر (حداکثر نمایش) — برای بقیه بازه را کوچک‌تر کنید")
                                           .arg(count)
                                     : QStringLiteral("%1 رویداد").arg(count));
            emit loaded();
        });
}

std::unique_ptr<QDialog> AuditPage::make_details_dialog(const QVariantMap& row)
{
    auto dialog = std::make_unique<QDialog>(this);
    dialog->setWindowTitle(QStringLiteral("جزئیات رویداد"));
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(dialog.get());
    // The user name is Latin text with its own digits, beside the time and the
    // Persian words of the event.
    auto* head = new QHBoxLayout;
    head->addWidget(W::label(row.value(QStringLiteral("ts")).toString() + QStringLiteral(" —"), QStringLiteral("CardTitle")));
    QLabel* user = W::label(row.value(QStringLiteral("username")).toString(), QStringLiteral("CardTitle"));
    W::show_latin(user);
    head->addWidget(user);
    head->addWidget(W::label(QStringLiteral("— ") + row.value(QStringLiteral("action_label")).toString() + QLatin1Char(' ')
                                 + row.value(QStringLiteral("entity_label")).toString(),
                             QStringLiteral("CardTitle"), true),
                    1);
    lay->addLayout(head);
    const QString details = row.value(QStringLiteral("details")).toString();
    const QStringList lines = shown_lines(details);
    auto* words = new QPlainTextEdit;
    words->setObjectName(QStringLiteral("AuditLines"));
    words->setReadOnly(true);
    words->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = words->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    words->document()->setDefaultTextOption(option);
    words->setPlainText(lines.join(QLatin1Char('\n')));
    W::show_latin_runs(words->document());
    words->setVisible(!lines.isEmpty());
    lay->addWidget(words, 1);
    auto* fold = new QToolButton;
    fold->setObjectName(QStringLiteral("AuditTechnicalFold"));
    fold->setText(QStringLiteral("جزئیات فنی"));
    fold->setCheckable(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::LeftArrow);
    fold->setAutoRaise(true);
    fold->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(fold, 0, Qt::AlignLeading);
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("AuditDetails"));
    text->setReadOnly(true);
    text->setLayoutDirection(Qt::LeftToRight);
    QTextOption raw_option = text->document()->defaultTextOption();
    raw_option.setTextDirection(Qt::LeftToRight);
    text->document()->setDefaultTextOption(raw_option);
    text->setPlainText(pretty_details(row.value(QStringLiteral("details"))));
    W::show_latin(text);
    lay->addWidget(text, 1);
    // Details that read as no lines of words show as stored, unfolded.
    fold->setChecked(lines.isEmpty());
    fold->setVisible(!lines.isEmpty());
    text->setVisible(lines.isEmpty());
    connect(fold, &QToolButton::toggled, text, [fold, text](bool open) {
        text->setVisible(open);
        fold->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    });
    QDialog* raw = dialog.get();
    lay->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [raw] { raw->accept(); }), 0, Qt::AlignLeading);
    W::fit_dialog(raw, 560, 380);
    return dialog;
}

void AuditPage::show_details(const QVariantMap& row)
{
    const std::unique_ptr<QDialog> dialog = make_details_dialog(row);
    dialog->exec();
}

void AuditPage::export_excel()
{
    app::ui::export_::export_table(this, QStringLiteral("رویدادنگاری"), audit_columns(), table->visible_rows(), {},
                                   &ctx);
}

}  // namespace app::ui::pages::admin_pages
