// The audit page: the audit log of a date range and a search text, read off the
// UI thread; details shown as plain text.
#include "app/ui/pages/admin/admin_pages.h"

#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/ui/export.h"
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

const W::Columns& audit_columns()
{
    static const W::Columns columns{
        Column{.key = "ts", .title = "زمان", .width = 150, .align = "center"},
        Column{.key = "username", .title = "کاربر", .width = 110},
        Column{.key = "action_label", .title = "عملیات", .width = 120},
        Column{.key = "entity_label", .title = "بخش", .width = 120},
        Column{.key = "entity_id", .title = "شناسه", .width = 70, .align = "center"},
        // Isolated, so that JSON reads left to right and Persian right to left.
        Column{.key = "details_line", .title = "جزئیات", .width = 420,
               .fmt = [](const W::RowMap& row) -> QVariant {
                   return QChar(0x2068) + row.value(QStringLiteral("details_line")).toString() + QChar(0x2069);
               }},
    };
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
        row.insert(QStringLiteral("details_line"), one_line(entry.value(QStringLiteral("details")).toString()));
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

AuditPage::AuditPage(app::services::base::Context& context, app::ui::main_window::MainWindow*) : ctx(context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::Period month = jalali::month_range(now.year, now.month);
    date_from = new W::DateEdit(month.first);
    date_to = new W::DateEdit(month.last);
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("جستجو در کاربر، عملیات و جزئیات..."));
    search->setClearButtonEnabled(true);
    search->setMinimumWidth(220);
    btn_excel = W::button(QStringLiteral("خروجی اکسل"), QStringLiteral("excel"), {}, [this] { export_excel(); });
    count_label = W::label(QString(), QStringLiteral("Muted"));

    auto* bar = new W::FlowLayout(nullptr, 0, 8);
    bar->addWidget(W::label(QStringLiteral("از")));
    bar->addWidget(date_from);
    bar->addWidget(W::label(QStringLiteral("تا")));
    bar->addWidget(date_to);
    bar->addWidget(search);
    bar->addWidget(btn_excel);
    bar->addWidget(count_label);
    root->addLayout(bar);

    table = new W::DataTable(audit_columns(), nullptr, QStringLiteral("details_line"));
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
        [&ctx = ctx, from, to, q] { return display_rows(admin::audit_entries(ctx, from, to, q, LIMIT)); },
        [this, ticket](const std::optional<QList<QVariantMap>>& rows) {
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            const QList<QVariantMap> shown = rows.value_or(QList<QVariantMap>());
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
    const QString head = QStringLiteral("%1 — %2 — %3 %4")
                             .arg(row.value(QStringLiteral("ts")).toString(),
                                  row.value(QStringLiteral("username")).toString(),
                                  row.value(QStringLiteral("action_label")).toString(),
                                  row.value(QStringLiteral("entity_label")).toString());
    lay->addWidget(W::label(head, QStringLiteral("CardTitle"), true));
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("AuditDetails"));
    text->setReadOnly(true);
    text->setLayoutDirection(Qt::LeftToRight);
    text->setPlainText(pretty_details(row.value(QStringLiteral("details"))));
    lay->addWidget(text, 1);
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
