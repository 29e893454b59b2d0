// The send log tab: filters, the folded summary of four figures and the list.
#include "app/ui/pages/sms_pages/history_tab.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace sms = app::services::sms;
namespace jalali = app::core::jalali;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

// What one read of the tab brings back: the listed rows and the figures of
// everything the filter matches.
struct HistoryRead {
    W::Rows rows;
    QVariantMap totals;
};

// A message written on several lines shows on one line of the list.
QString history_one_line(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
}

W::Columns history_columns()
{
    return {
        Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 90},
        Column{.key = "time", .title = "ساعت", .width = 60, .align = "center"},
        Column{.key = "kind_label", .title = "نوع", .width = 120},
        Column{.key = "name", .title = "گیرنده", .width = 150},
        Column{.key = "mobile", .title = "موبایل", .kind = "date", .width = 110, .align = "center"},
        Column{.key = "text", .title = "متن", .width = 340,
               .fmt = [](const W::RowMap& row) -> QVariant {
                   return history_one_line(row.value(QStringLiteral("text")).toString());
               }},
        Column{.key = "parts", .title = "قطعه", .width = 60, .align = "center"},
        Column{.key = "status_label", .title = "وضعیت", .width = 90,
               .color = [](const W::RowMap& row) -> QString {
                   return row.value(QStringLiteral("status")).toString() == QLatin1String("sent") ? C()[u"success"]
                                                                                                  : C()[u"danger"];
               },
               .align = "center"},
        Column{.key = "error", .title = "خطا", .width = 220},
    };
}

}  // namespace

HistoryTab::HistoryTab(app::services::base::Context& context, QWidget* parent)
    : W::Page(parent), W::ContextHolder(&context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    // The filters: the current month up to today, every kind and result,
    // each made where it stays (see `widgets::Page`).
    auto* bar = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(bar);
    const jalali::YearMonth now = jalali::current_year_month();
    d_from = new W::DateEdit(jalali::month_range(now.year, now.month).first);
    bar->addWidget(W::with_caption(W::label(QStringLiteral("از"), QStringLiteral("Muted")), d_from));
    d_to = new W::DateEdit(jalali::today());
    bar->addWidget(W::with_caption(W::label(QStringLiteral("تا"), QStringLiteral("Muted")), d_to));
    kind = new QComboBox(this);
    kind->addItem(QStringLiteral("همه انواع"), QString());
    for (const auto& [key, title] : sms::KINDS())
        kind->addItem(title, key);
    bar->addWidget(kind);
    status = new QComboBox(this);
    status->addItem(QStringLiteral("همه"), QString());
    status->addItem(QStringLiteral("ارسال‌شده"), QStringLiteral("sent"));
    status->addItem(QStringLiteral("ناموفق"), QStringLiteral("failed"));
    bar->addWidget(status);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("نام، شماره یا متن پیامک"));
    search->setClearButtonEnabled(true);
    search->setMinimumWidth(220);
    bar->addWidget(search);
    show_button = W::button(QStringLiteral("نمایش"), QStringLiteral("search"), QStringLiteral("Primary"),
                            [this] { refresh(); });
    bar->addWidget(show_button);

    // The summary, folded as the user left it.
    k_total = new W::KpiCard(QStringLiteral("کل پیامک‌ها"), QStringLiteral("share"), C()[u"primary"], nullptr,
                             QStringLiteral("پیامک"));
    k_sent = new W::KpiCard(QStringLiteral("ارسال‌شده"), QStringLiteral("check"), C()[u"success"], nullptr,
                            QStringLiteral("پیامک"));
    k_failed = new W::KpiCard(QStringLiteral("ناموفق"), QStringLiteral("alert"), C()[u"danger"], nullptr,
                              QStringLiteral("پیامک"));
    k_parts = new W::KpiCard(QStringLiteral("تعداد قطعه (هزینه)"), QStringLiteral("bill"), C()[u"info"], nullptr,
                             QStringLiteral("قطعه"));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    for (W::KpiCard* card : {k_total, k_sent, k_failed, k_parts})
        cards->addWidget(card);
    bool expanded = false;
    W::run_safely(this, [&] { expanded = context.db.get_bool(EXPANDED_SETTING, false); });
    kpi_section = new W::CollapsibleSection(QStringLiteral("خلاصه پیامک‌ها"), {}, nullptr, expanded);
    kpi_section->add(cards);
    root->addWidget(kpi_section);
    connect(kpi_section->toggle, &QPushButton::toggled, this, [this](bool on) {
        W::run_safely(this, [&] { ctx->db.set_setting(EXPANDED_SETTING, on ? "1" : "0"); });
    });
    show_figures({});

    cut_note = W::label(sms::HISTORY_CUT_TEXT, QStringLiteral("Muted"), true);
    cut_note->setVisible(false);
    root->addWidget(cut_note);

    table = new W::DataTable(history_columns(), this);
    // The message fills the spare room; where room is short it, the panel's
    // reason and the receiver narrow before the list would scroll sideways.
    W::give_way(table, {QStringLiteral("text"), QStringLiteral("error"), QStringLiteral("name")});
    // The panel's reason stands beside every failed send from the start.
    table->enable_column_chooser(&context, COLUMNS_KEY, QStringList{});
    root->addWidget(table, 1);
}

sms::HistoryFilter HistoryTab::filter() const
{
    return sms::HistoryFilter{
        .date_from = d_from->value(),
        .date_to = d_to->value(),
        .kind = kind->currentData().toString(),
        .status = status->currentData().toString(),
        .q = search->text(),
    };
}

void HistoryTab::show_figures(const QVariantMap& totals)
{
    k_total->set(totals.value(QStringLiteral("total")).toLongLong());
    k_sent->set(totals.value(QStringLiteral("sent")).toLongLong());
    k_failed->set(totals.value(QStringLiteral("failed")).toLongLong());
    k_parts->set(totals.value(QStringLiteral("parts")).toLongLong());
}

void HistoryTab::refresh()
{
    const sms::HistoryFilter wanted = filter();
    const quint64 ticket = _loads.start();
    W::run_veiled(
        table, QStringLiteral("در حال خواندن سوابق ارسال..."),
        [&context = *ctx, wanted] {
            // The figures count every matching row, the list only the newest.
            HistoryRead read;
            read.rows = app::core::db::from_maps(sms::history(context, wanted));
            read.totals = sms::totals(context, wanted);
            return read;
        },
        [this, ticket](std::optional<HistoryRead> read) {
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            // A failed read was shown already; the tab then shows nothing.
            HistoryRead shown = read.value_or(HistoryRead{});
            const qsizetype listed = shown.rows.size();
            const qint64 matched = shown.totals.value(QStringLiteral("total")).toLongLong();
            table->set_rows(std::move(shown.rows));
            show_figures(shown.totals);
            cut_note->setVisible(matched > listed);
            emit loaded();
        });
}

}  // namespace app::ui::pages::sms_pages
