/*
 * Lays out the dashboard once in the constructor and refills it on every refresh. refresh reads
 * one record and the checklist flags through the finance service, outside the page's own context,
 * and passes them to fill, which spreads them over cards, charts, tables and alerts and ends by
 * rebuilding the checklist. A ticket drawn at each refresh lets late results be dropped. Double
 * use of the same layouts relies on clear_layout emptying them before new rows go in. Rows and
 * buttons lead to other pages through the main window, which may be null.
 */
#include "app/ui/pages/dashboard.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/finance/finance.h"
#include "app/ui/charts/charts.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/plate_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace app::ui::pages::dashboard {

namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
using app::core::money::fmt_amount;
using app::ui::theme::C;

namespace {

const QString NO_COMPARISON = QStringLiteral("بدون مقایسه با ماه قبل");

// Reads the palette at the moment of the call: colours set in the constructor are those of that
// time, while fill looks its colours up again on each refresh.
QString color(const char* key) { return C()[QString::fromLatin1(key)]; }

QString growth_line(double g)
{
    const QString arrow = g >= 0 ? QStringLiteral("▲") : QStringLiteral("▼");
    return arrow + QLatin1Char(' ') + app::core::money::fmt_pct(std::fabs(g)).chopped(1)
           + QStringLiteral("٪ نسبت به ماه قبل");
}

// Hides, detaches and schedules the deletion of every widget of `layout`, then
// of the layouts nested in it.
void clear_layout(QLayout* layout)
{
    // takeAt removes the item from the layout and hands it to the caller, so asking for index 0
    // until null comes back empties the layout without index arithmetic.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleting a layout item does not delete its widget, hence the separate steps.
            // deleteLater waits for the event loop, so the widget is hidden and detached now to
            // keep old rows from showing next to the new ones.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // The nested layout must be emptied before it is deleted below, or its widgets would
            // stay behind on the parent widget with no layout to place them.
            clear_layout(inner);
        }
        // For a nested layout the item is the layout object itself, since QLayout derives from
        // QLayoutItem, so this one delete covers both cases.
        delete item;
    }
}

// A null variant or one that holds no list gives an empty result, so a key absent from the record
// ends as an empty table or chart.
QList<QVariantMap> maps(const QVariant& list)
{
    QList<QVariantMap> out;
    for (const QVariant& v : list.toList())
        out.append(v.toMap());
    return out;
}

}  // namespace

// Returns the card's subtitle and its colour, for figures where a rise is good. Null means there
// is nothing to compare with and gives no colour; zero is a real value and is shown as success.
QPair<QString, QString> growth_text(const QVariant& g)
{
    if (g.isNull())
        return {NO_COMPARISON, QString()};
    const double v = g.toDouble();
    return {growth_line(v), color(v >= 0 ? "success" : "danger")};
}

// The mirror of growth_text for costs, where a rise is bad: +8 gives ▲ in the danger colour, -8
// gives ▼ in the success colour. Zero counts as success here too, hence the strict comparison.
QPair<QString, QString> cost_growth_text(const QVariant& g)
{
    if (g.isNull())
        return {NO_COMPARISON, QString()};
    const double v = g.toDouble();
    return {growth_line(v), color(v > 0 ? "danger" : "success")};
}

DashboardPage::DashboardPage(Context& ctx, MainWindow* main_window, QWidget* place)
    : W::Page(place), W::ContextHolder(&ctx), context(ctx), main(main_window)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("Content"));
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 6, 0);
    lay->setSpacing(14);

    // Stays empty until fill adds banners; it is placed first so that they appear above everything
    // else.
    alerts = new QVBoxLayout;
    alerts->setSpacing(6);
    lay->addLayout(alerts);

    checklist = new W::Card(QStringLiteral("شروع کار با ولکورین"),
                            QStringLiteral("گام‌های اول — هر گام که انجام شود، تیک می‌خورد"));
    // The steps get a layout of their own inside the card, so that _refresh_checklist can clear
    // them without touching the card's title.
    checklist_body = new QVBoxLayout;
    checklist_body->setSpacing(6);
    checklist->add(checklist_body);
    lay->addWidget(checklist);

    // Pairs each card with the address of the member that will hold it, so the loop below can
    // create the card and set the member in one place. fill uses these members without null
    // checks, so a card dropped from the list must be dropped there too.
    struct CardSpec {
        W::KpiCard** member;
        const char* title;
        const char* icon;
        const char* color;
    };
    const CardSpec specs[] = {
        {&k_revenue, "درآمد شرکت (ماه جاری)", "profit", "success"},
        {&k_costs, "هزینه‌ها + حقوق", "expense", "danger"},
        {&k_profit, "سود خالص", "wallet", "primary"},
        {&k_debts, "مانده مطالبات از رانندگان", "debt", "warning"},
        {&k_commission, "کمیسیون کل ماه", "bill", "violet"},
        {&k_collected, "دریافتی صندوق (نقد/کارت)", "cash", "teal"},
        {&k_overdue, "بدهی‌های معوق", "alert", "danger"},
        {&k_today, "صندوق امروز", "clock", "info"},
    };
    // Two rows of four; in a window too narrow for four cards side by side
    // (a large display scale on a small screen), four rows of two.
    QList<QWidget*> cards;
    for (const CardSpec& spec : specs) {
        *spec.member = new W::KpiCard(QString::fromUtf8(spec.title), QLatin1String(spec.icon), color(spec.color));
        cards << *spec.member;
    }
    cards_grid = new W::ColumnsGrid(cards, 4, 12);
    lay->addWidget(cards_grid);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* c1 = new W::Card(QStringLiteral("روند ۶ ماه اخیر"), QStringLiteral("درآمد شرکت، هزینه‌ها و سود خالص"));
    // The order of names and colours is the order in which fill appends each month's three values:
    // revenue, costs, net profit. Changing one side alone would mislabel the bars.
    bar = new charts::BarChart({QStringLiteral("درآمد"), QStringLiteral("هزینه‌ها"), QStringLiteral("سود خالص")},
                               {color("primary"), color("accent"), color("success")});
    bar->setMinimumHeight(280);
    c1->add(bar);
    auto* c2 = new W::Card(QStringLiteral("ترکیب هزینه‌های ماه"), QStringLiteral("بر اساس گروه هزینه"));
    donut = new charts::DonutChart;
    donut->setMinimumHeight(280);
    c2->add(donut);
    row->addWidget(c1, 3);
    row->addWidget(c2, 2);
    lay->addLayout(row);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(12);
    due_card = new W::Card(QStringLiteral("سررسید امروز و معوقات"), QStringLiteral("بدهی‌هایی که باید پیگیری شوند"));
    // The first entry of each column is the key looked up in the row maps, so it must match the
    // names in the service's records.
    due_table = new W::DataTable({{QStringLiteral("driver_name"), QStringLiteral("راننده"), QStringLiteral("text"), 150},
                                  {QStringLiteral("plate"), QStringLiteral("پلاک"), QStringLiteral("text"), 130},
                                  {QStringLiteral("due_date"), QStringLiteral("سررسید"), QStringLiteral("date"), 90},
                                  {QStringLiteral("overdue_days"), QStringLiteral("روز تأخیر"), QStringLiteral("int"), 70},
                                  {QStringLiteral("remaining"), QStringLiteral("مانده"), QStringLiteral("money"), 110}},
                                 nullptr, QStringLiteral("driver_name"));
    top_card = new W::Card(QStringLiteral("بیشترین بدهکاران"), QStringLiteral("مانده بدهی تسویه‌نشده"));
    top_table = new W::DataTable({{QStringLiteral("driver_name"), QStringLiteral("راننده"), QStringLiteral("text"), 150},
                                  {QStringLiteral("plate"), QStringLiteral("پلاک"), QStringLiteral("text"), 120},
                                  {QStringLiteral("count"), QStringLiteral("تعداد"), QStringLiteral("int"), 60},
                                  {QStringLiteral("remaining"), QStringLiteral("مانده"), QStringLiteral("money"), 120}},
                                 nullptr, QStringLiteral("driver_name"));
    for (W::DataTable* table : {due_table, top_table}) {
        table->setMinimumHeight(260);
        // Both tables share one handler, which works because it reads only the plate parts and the
        // driver's name from the row.
        connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& r) { _open_debts_for_row(r); });
    }
    due_card->add(due_table);
    top_card->add(top_table);
    row2->addWidget(due_card, 3);
    row2->addWidget(top_card, 2);
    lay->addLayout(row2);

    auto* quick = new W::Card(QStringLiteral("دسترسی سریع"));
    auto* ql = new QHBoxLayout;
    // Each entry holds the button text, then the icon name and the key of the page to open.
    const std::pair<const char*, std::pair<const char*, const char*>> buttons[] = {
        {"ثبت صندوق امروز", {"cash", "daily"}},  {"ثبت بارنامه", {"bill", "bills"}},
        {"ثبت هزینه", {"expense", "expenses"}},  {"دریافت بدهی", {"money_in", "debts"}},
        {"گزارش ماهانه", {"report", "reports"}},
    };
    for (const auto& [text, target] : buttons) {
        const QString key = QLatin1String(target.second);
        // The key is captured by value because the handler runs long after this loop and its array
        // are gone. The main window is tested at click time; without one the button does nothing.
        QPushButton* b = W::button(QString::fromUtf8(text), QLatin1String(target.first), {}, [this, key] {
            if (main)
                main->open_page(key);
        });
        W::own_height(b, W::OwnHeight::AtLeast42);
        ql->addWidget(b);
    }
    quick->add(ql);
    lay->addWidget(quick);
    lay->addStretch(1);
}

void DashboardPage::refresh()
{
    // Each call draws a new ticket, and the result handler compares it before using anything, so
    // when two refreshes overlap only a result whose ticket is still current reaches the page.
    const quint64 ticket = _load.start();
    // The work owns its context (a handle on the same database and session)
    // and runs as one of the live works the main window's close waits for; a
    // page taken down meanwhile gets nothing. Its failure travels with its
    // result, so that an older refresh's failure is dropped with it.
    struct Outcome {
        QVariantMap record;
        app::services::finance::ChecklistRecords steps;
        std::exception_ptr failure;
    };
    // The shared pointer is copied into the work, which keeps this context alive until the work is
    // done, even if the page is gone by then.
    auto own = std::make_shared<Context>(context.db, context.session);
    W::run_unveiled(
        this,
        [own] {
            Outcome outcome;
            // Both reads share one try block, so a failure in either discards both and the page
            // never mixes a new record with missing checklist flags.
            try {
                outcome.record = app::services::finance::dashboard(*own);
                outcome.steps = app::services::finance::checklist_records(*own);
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            return outcome;
        },
        [this, ticket](std::optional<Outcome> outcome) {
            if (!_load.current(ticket))
                return;
            // Reported before the outcome is examined, so the load counts as landed even if it
            // brought a failure or nothing at all.
            _load.landed(ticket);
            if (!outcome)
                return;
            // Rethrowing inside run_safely sends a failure from the work through the same handling
            // as one raised on the page. It then yields no data, fill is skipped, and the figures
            // already on screen stay.
            const auto data = W::run_safely(this, [&]() -> QVariantMap {
                if (outcome->failure)
                    std::rethrow_exception(outcome->failure);
                return outcome->record;
            });
            if (data)
                fill(*data, outcome->steps);
        });
}

// Expects the record made by the finance service. Keys that are absent read as null variants,
// which turn into 0, empty text or empty lists in the conversions below, so no key is tested for
// presence first.
void DashboardPage::fill(const QVariantMap& data, const app::services::finance::ChecklistRecords& steps)
{
    const QVariantMap current = data.value(QStringLiteral("current")).toMap();
    const auto cur = [&](const char* key) { return current.value(QLatin1String(key)); };
    const auto revenue = growth_text(data.value(QStringLiteral("growth_revenue")));
    k_revenue->set(cur("revenue"), revenue.first, revenue.second);
    const auto costs = cost_growth_text(data.value(QStringLiteral("growth_expenses")));
    k_costs->set(cur("total_costs"), costs.first, costs.second);
    const auto profit = growth_text(data.value(QStringLiteral("growth_profit")));
    // The last argument gives the figure its own colour, danger for a loss, separately from the
    // colour of the growth line. An empty string asks for no special colour.
    k_profit->set(cur("net_profit"), profit.first, profit.second,
                  cur("net_profit").toLongLong() < 0 ? color("danger") : QString());
    k_debts->set(cur("outstanding_debts"), QStringLiteral("بدهی جدید این ماه: ") + fmt_amount(cur("new_debts")));
    k_commission->set(cur("commission_gross"), QString::number(cur("days_recorded").toLongLong())
                                                   + QStringLiteral(" روز ثبت‌شده | ")
                                                   + QString::number(cur("bills_count").toLongLong())
                                                   + QStringLiteral(" بارنامه"));
    // A variance in either direction is marked, a surplus as well as a shortage, because the test
    // is against zero and not for a negative value.
    k_collected->set(cur("collected"), QStringLiteral("مغایرت صندوق: ") + fmt_amount(cur("cash_variance")),
                     cur("cash_variance").toLongLong() != 0 ? color("danger") : QString());

    // This one permission decides both whether the overdue card gets figures and whether the two
    // debt tables are shown at the end. Without it the card receives a null value instead of an
    // amount.
    const bool debts_visible = context.can(QStringLiteral("debts.view"));
    const QList<QVariantMap> overdue = maps(data.value(QStringLiteral("overdue")));
    const QList<QVariantMap> due_today = maps(data.value(QStringLiteral("due_today")));
    if (debts_visible)
        k_overdue->set(data.value(QStringLiteral("overdue_amount")).toLongLong(),
                       QString::number(overdue.size()) + QStringLiteral(" مورد معوق | ")
                           + QString::number(due_today.size()) + QStringLiteral(" سررسید امروز"),
                       overdue.isEmpty() ? QString() : color("danger"));
    else
        k_overdue->set(QVariant());

    const QVariantMap today = data.value(QStringLiteral("today_sheet")).toMap();
    // An empty map means that no sheet exists for today, which is shown as a warning text rather
    // than as an amount of zero.
    if (today.isEmpty()) {
        k_today->set(QStringLiteral("ثبت نشده"), QStringLiteral("صندوق امروز هنوز ثبت نشده است"), color("warning"),
                     color("warning"));
    } else {
        const bool closed = today.value(QStringLiteral("status")).toString() == QLatin1String("closed");
        k_today->set(today.value(QStringLiteral("collected")),
                     closed ? QStringLiteral("بسته شده ✓")
                            : QStringLiteral("ثبت شده — مغایرت: ") + fmt_amount(today.value(QStringLiteral("variance"))),
                     color(closed ? "success" : "warning"));
    }

    QStringList categories;
    QList<QList<double>> values;
    // Names and values are appended in the same pass, so entry i of one always belongs to entry i
    // of the other, in the order the service delivers the months.
    for (const QVariantMap& month : maps(data.value(QStringLiteral("series")))) {
        categories << jalali::month_name(month.value(QStringLiteral("month")).toInt());
        values.append({month.value(QStringLiteral("revenue")).toDouble(), month.value(QStringLiteral("total_costs")).toDouble(),
                       month.value(QStringLiteral("net_profit")).toDouble()});
    }
    bar->set_data(categories, values);

    QVariantList groups_month = data.value(QStringLiteral("expense_groups_month")).toList();
    // Falls back to the record's own year and month unless exactly two values came, which
    // guarantees that at(1) below exists. With {1403, 5} the chart is titled with the name of
    // month 5.
    if (groups_month.size() != 2)
        groups_month = {data.value(QStringLiteral("year")), data.value(QStringLiteral("month"))};
    QList<QPair<QString, double>> parts;
    for (const QVariantMap& group : maps(data.value(QStringLiteral("expense_groups"))))
        parts.append({group.value(QStringLiteral("group_name")).toString(), group.value(QStringLiteral("amount")).toDouble()});
    donut->set_data(parts, QStringLiteral("هزینه ") + jalali::month_name(groups_month.at(1).toInt()));

    // Puts the longest overdue first. The sort is stable and debts due today are joined in front,
    // so among equal day counts they stay ahead: counts of 0, 3 and 12 come out as 12, 3, 0. A row
    // without the key counts as 0.
    QList<QVariantMap> due = due_today + overdue;
    std::stable_sort(due.begin(), due.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("overdue_days")).toLongLong() > b.value(QStringLiteral("overdue_days")).toLongLong();
    });
    due_table->set_rows(due);
    top_table->set_rows(maps(data.value(QStringLiteral("top_debtors"))));
    due_card->setVisible(debts_visible);
    top_card->setVisible(debts_visible);

    // Banners are created anew on each refresh; without this they would pile up.
    clear_layout(alerts);
    QStringList missing = data.value(QStringLiteral("missing_days")).toStringList();
    // Today is not yet a missed day, and its state is already shown on its own card.
    missing.removeAll(jalali::today());
    // The banner counts all missing days but lists at most the last five: with 8 entries mid
    // starts at 3, and with 3 entries max keeps the start at 0 instead of -2.
    if (!missing.isEmpty() && context.can(QStringLiteral("daily.view")))
        alerts->addWidget(new W::Banner(QStringLiteral("صندوق ") + QString::number(missing.size())
                                        + QStringLiteral(" روز کاری این ماه ثبت نشده است (آخرین‌ها: ")
                                        + missing.mid(std::max<qsizetype>(0, missing.size() - 5)).join(QStringLiteral("، "))
                                        + QStringLiteral(").")));
    // A month without revenue raises no alarm, even if its costs already make the profit negative.
    if (cur("net_profit").toLongLong() < 0 && cur("revenue").toLongLong() != 0)
        alerts->addWidget(new W::Banner(QStringLiteral("سود خالص ماه جاری منفی است؛ هزینه‌ها را بررسی کنید."), true));

    _refresh_checklist(data, steps);
}

// Opens the debts page filtered to the driver of the activated row. It prefers the typed members
// of DebtsPage and otherwise finds the same fields by object name, so it also works with a page of
// another class that offers them. An empty row or no main window does nothing.
void DashboardPage::_open_debts_for_row(const QVariantMap& row)
{
    if (!main || row.isEmpty())
        return;
    main->open_page(QStringLiteral("debts"));
    QWidget* page = main->page(QStringLiteral("debts"));
    auto* debts_page = dynamic_cast<app::ui::pages::debts::DebtsPage*>(page);
    // A null page ends up as a null plate_search and returns just below, so the code after that
    // check can use page freely.
    W::PlateEdit* plate_search = debts_page ? debts_page->plate_search
                                            : (page ? page->findChild<W::PlateEdit*>(QStringLiteral("plate_search")) : nullptr);
    if (!plate_search)
        return;
    QVariantMap plate;
    for (const char* key : {"plate_two", "plate_letter", "plate_three", "plate_iran"})
        plate.insert(QLatin1String(key), row.value(QLatin1String(key)));
    // The letter alone does not count as a plate; at least one of the three other parts must be
    // filled. Otherwise the search falls back to the driver's name.
    const bool has_plate = !row.value(QStringLiteral("plate_two")).toString().isEmpty()
                           || !row.value(QStringLiteral("plate_three")).toString().isEmpty()
                           || !row.value(QStringLiteral("plate_iran")).toString().isEmpty();
    const QString name = row.value(QStringLiteral("driver_name")).toString();
    if (has_plate) {
        plate_search->setValue(plate);
    } else if (!name.isEmpty()) {
        QLineEdit* search = debts_page ? debts_page->search : page->findChild<QLineEdit*>(QStringLiteral("search"));
        if (search)
            search->setText(name);
    }
    // Comes after the search fields are set, so that the reload sees the new filter. For an
    // unknown page class reload is called by name, and the lookup first avoids the warning Qt
    // prints when invokeMethod finds no such method.
    if (debts_page)
        debts_page->reload();
    else if (page->metaObject()->indexOfMethod("reload()") >= 0)
        QMetaObject::invokeMethod(page, "reload");
}

// Whether a driver exists is taken from the main record's count, the other three steps from the
// separate flags.
void DashboardPage::_refresh_checklist(const QVariantMap& data, const app::services::finance::ChecklistRecords& records)
{
    struct Step {
        const char* title;
        const char* key;
        bool done;
    };
    const Step steps[] = {
        {"ثبت راننده", "drivers", data.value(QStringLiteral("drivers_count")).toLongLong() > 0},
        {"ثبت بارنامه", "bills", records.bills},
        {"ثبت صندوق روزانه", "daily", records.daily_sheets},
        {"ثبت هزینه", "expenses", records.expenses},
    };
    clear_layout(checklist_body);
    // The whole card disappears once every step is done. show() below brings it back if a later
    // refresh finds a step open again, for instance when the drivers count returns to 0.
    if (std::all_of(std::begin(steps), std::end(steps), [](const Step& s) { return s.done; })) {
        checklist->hide();
        return;
    }
    checklist->show();
    for (const Step& step : steps) {
        auto* line = new QHBoxLayout;
        auto* mark = new QLabel(step.done ? QStringLiteral("✓") : QStringLiteral("○"));
        mark->setStyleSheet(QStringLiteral("color:") + color(step.done ? "success" : "muted")
                            + QStringLiteral(";font-weight:900;"));
        line->addWidget(mark);
        auto* title = new QLabel(QString::fromUtf8(step.title));
        title->setStyleSheet(QStringLiteral("color:") + color(step.done ? "muted" : "text") + QLatin1Char(';'));
        line->addWidget(title, 1);
        // The button is made only for an open step and only with a main window present, so its
        // handler can use main without testing it again.
        if (!step.done && main) {
            const QString key = QLatin1String(step.key);
            QPushButton* b = W::button(QStringLiteral("انجام"), {}, {}, [this, key] { main->open_page(key); });
            W::own_height(b, W::OwnHeight::Fixed28);
            line->addWidget(b);
        }
        // Each step is a layout nested in checklist_body, which is why clear_layout has to descend
        // into inner layouts to remove its labels and button.
        checklist_body->addLayout(line);
    }
}

}  // namespace app::ui::pages::dashboard
