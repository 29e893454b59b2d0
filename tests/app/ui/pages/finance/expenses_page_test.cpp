// The expenses page driven as a user drives it: tabs chosen with the mouse,
// filters changed with keys, the category tree edited through its dialog.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/expenses/expenses.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/totals_bar.h"
#include "app/ui/widgets/veiled.h"
#include "app/services/sheet_files.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace app::ui::pages::finance_pages;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::settle;
using testing_support::type_text;
using testing_support::until;
namespace expenses = app::services::expenses;
namespace jalali = app::core::jalali;

namespace {

// Answers the next category dialog with `act` once it is up.
void on_dialog(std::function<void(CategoryDialog*)> act)
{
    // Queue this before the click that opens the dialog. The click returns only once the dialog is
    // closed, so the answer has to come from a timer that fires inside the dialog's own event
    // loop.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* d = qobject_cast<CategoryDialog*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` sends keys and clicks that can process
            // events, and another tick would answer the same dialog twice. deleteLater is used
            // because this lambda belongs to the timer and is still running.
            poll->stop();
            poll->deleteLater();
            // `act` has to close the dialog itself, by saving or with Escape. Nothing here rejects
            // a dialog left open, and the click that opened it would then not return.
            act(d);
        }
    });
    poll->start();
}

// The dialog's «ذخیره», clicked: Return in a box only moves on.
void save_category(CategoryDialog* d)
{
    // The button is found by its caption. If no caption matches, nothing is clicked and the dialog
    // stays up.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("ذخیره"))
            QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces the text of a box through key presses, so the box's own edit signals fire as they do
// for a user. Backspace is a separate step because an empty `text` types nothing: retype(search,
// "") must still clear the box.
void retype(QLineEdit* e, const QString& text)
{
    e->setFocus();
    press(e, Qt::Key_A, Qt::ControlModifier);
    press(e, Qt::Key_Backspace);
    type_text(e, text);
}

// Turns a category code into its row id. The tests use codes such as 101 and 901 without creating
// them, so they rely on the categories a new test company starts with.
qint64 category_id(app::core::db::Database& db, const QString& code)
{
    return db.scalar("SELECT id FROM expense_categories WHERE code = :c", {{"c", code}}).toLongLong();
}

// Members are built in the order written: `ctx` takes company.db, so `company` has to stay above
// it. Pages and tabs are locals of the test bodies and are therefore destroyed before the company
// and the seam. Each test gets its own fixture object, so rows do not carry over.
struct ExpensesFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    jalali::Period month;
    QString earlier;  // a day two months back

    void SetUp() override
    {
        // The dates follow today's date because the lists start out filtered to the current month;
        // fixed dates would drop out of that range as time passes.
        const jalali::YearMonth now = jalali::current_year_month();
        month = jalali::month_range(now.year, now.month);
        // The shift goes through shift_month because plain subtraction fails early in the year: in
        // month 1 it would give month -1.
        const jalali::YearMonth back = jalali::shift_month(now.year, now.month, -2);
        earlier = jalali::month_range(back.year, back.month).first;
    }
    // Stores one expense through the service and returns what the service's save gives back, which
    // the tests treat as optional.
    qint64 spend(const QString& code, qint64 amount, const QString& date, const QVariantMap& extra = {})
    {
        QVariantMap data {{"date", date}, {"category_id", category_id(company.db, code)}, {"amount", amount}};
        // `extra` is merged last, so a key it shares with the three basic fields replaces the
        // basic value.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            data.insert(it.key(), it.value());
        return expenses::save(ctx, data);
    }
    static void click_tab(ExpensesPage& page, int index)
    {
        // The click lands on the centre of the tab's rectangle, so callers size and show the page
        // first to have the tab bar laid out.
        QTabBar* bar = page.tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // Item texts are returned untrimmed: the leading spaces that indent a subgroup are part of
    // what the tests compare.
    static QStringList texts(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};

}  // namespace

// Building loads no tab; the page's refresh reaches the tab shown, and each
// tab chosen loads afresh, the expense form's choices included.
TEST_F(ExpensesFixture, OnlyTheTabShownLoads)
{
    // An expense and an income both exist before the page is built, so an empty table below means
    // "not loaded yet" and not "nothing to show".
    spend("101", 500, month.first);
    expenses::save_income(ctx, {{"date", month.first}, {"title", "اجاره غرفه"}, {"amount", 70}});
    ExpensesPage page(ctx);
    page.resize(1200, 760);
    page.show();
    EXPECT_EQ(page.tabs->count(), 3);
    EXPECT_EQ(page.tabs->tabText(2), "دسته‌بندی هزینه‌ها");
    ExpenseTab* exp = page.expense_tab();
    // Checked before any refresh: neither constructing nor showing the page has started a load,
    // and the category filter already holds its "all" entry.
    EXPECT_FALSE(exp->loading());
    EXPECT_TRUE(exp->table->rows().isEmpty());
    EXPECT_EQ(exp->cat_filter->currentText(), "همه دسته‌ها");

    page.refresh();
    ASSERT_TRUE(settle(*exp));
    EXPECT_EQ(exp->table->rows().size(), 1);
    // The other two tabs are still empty after the page's refresh, which shows that it reached the
    // expense tab alone.
    EXPECT_TRUE(page.income_tab()->table->rows().isEmpty());
    EXPECT_EQ(page.categories_tab()->tree->topLevelItemCount(), 0);

    click_tab(page, 2);
    // Read straight after the click with no wait, so the tree has to be filled synchronously when
    // its tab is chosen. The 12 starting groups are also why the group added next gets code 13.
    EXPECT_EQ(page.categories_tab()->tree->topLevelItemCount(), 12);
    EXPECT_TRUE(page.income_tab()->table->rows().isEmpty());

    // A group added meanwhile is offered as soon as the expense tab shows again.
    expenses::save_category(ctx, "بیمه بار");
    click_tab(page, 0);
    // Also checked before settle: the choices are renewed as the tab is shown, without waiting for
    // the rows to finish loading.
    EXPECT_TRUE(texts(exp->cat_filter).contains("13 - بیمه بار"));
    bool offered = false;
    // The form keeps its own list of choices, apart from the filter's. Here the text is the bare
    // group name, without the "13 - " prefix the filter shows.
    for (const auto& [text, id] : exp->category_options())
        offered = offered || text == "بیمه بار";
    EXPECT_TRUE(offered);
    ASSERT_TRUE(settle(*exp));

    click_tab(page, 1);
    ASSERT_TRUE(settle(*page.income_tab()));
    EXPECT_EQ(page.income_tab()->table->rows().size(), 1);
    // This income was saved without a payment method, so the label shown is that of the default,
    // cash.
    EXPECT_EQ(page.income_tab()->table->rows().first().value("method_label").toString(), "نقد");
}

// The filters: the current month at first; category by keys (a group takes its
// subgroups); the search box; a date typed into the range; the caption.
TEST_F(ExpensesFixture, ExpenseFiltersNarrowTheList)
{
    // Three expenses lie in the current month, two of them on its first day and one on its last,
    // so both ends of the range must be inclusive. The fourth, 999, is two months old and stays
    // out until the range is widened.
    spend("101", 500, month.first, {{"description", "قبض برق"}});
    spend("102", 300, month.last);
    spend("901", 200, month.first, {{"payee", "مالک انبار"}});
    spend("101", 999, earlier);
    ExpenseTab tab(ctx);
    // The tab is used without its page here, so the test has to call setup() and refresh() itself.
    tab.setup();
    tab.resize(1200, 700);
    tab.show();
    EXPECT_EQ(tab.range.d_from->value(), month.first);
    EXPECT_EQ(tab.range.d_to->value(), month.last);
    tab.refresh();
    ASSERT_TRUE(settle(tab));
    EXPECT_EQ(tab.table->rows().size(), 3);
    // Item 0 is the number of rows and item 1 their sum: 500 + 300 + 200 = 1000, with the old 999
    // left out.
    const QList<app::ui::widgets::TotalItem> totals = tab.totals_items(tab.table->visible_rows());
    EXPECT_EQ(totals[0].value.toLongLong(), 3);
    EXPECT_EQ(totals[1].title, "جمع هزینه");
    EXPECT_EQ(totals[1].value.toLongLong(), 1000);
    EXPECT_EQ(totals[1].color, app::ui::theme::C()[u"danger"]);

    const QStringList items = texts(tab.cat_filter);
    // The order matters for the key presses below: "all" first, then a group followed by its
    // indented subgroups, so each Down moves one entry along.
    EXPECT_EQ(items.value(0), "همه دسته‌ها");
    EXPECT_EQ(items.value(1), "1 - قبوض");
    EXPECT_EQ(items.value(2), "      101 - برق");

    tab.cat_filter->setFocus();
    press(tab.cat_filter, Qt::Key_Down);
    // Group 1 takes in 101 and 102, hence two rows. The wait tests the row count as well as
    // loading(), because right after a key the reload may not have begun and loading() alone could
    // already read false.
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->rows().size() == 2; }));
    press(tab.cat_filter, Qt::Key_Down);
    // Subgroup 101 has two expenses, but the 999 one is outside the month, so a single row
    // remains.
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->rows().size() == 1; }));
    EXPECT_EQ(tab.table->rows().first().value("category_full").toString(), "101 - برق (قبوض)");
    // The chosen category survives a refresh.
    tab.refresh();
    ASSERT_TRUE(settle(tab));
    EXPECT_EQ(tab.cat_filter->currentText(), "      101 - برق");
    // Two steps up, from 101 past its group to "all", which brings back the month's three rows.
    press(tab.cat_filter, Qt::Key_Up);
    press(tab.cat_filter, Qt::Key_Up);
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->rows().size() == 3; }));

    tab.search->setFocus();
    type_text(tab.search, "مالک");
    // The search is judged by visible_rows(), the rows left after the table's own filtering,
    // whereas the category and date checks count rows().
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->visible_rows().size() == 1; }));
    EXPECT_EQ(tab.table->visible_rows().first().value("payee").toString(), "مالک انبار");
    retype(tab.search, "");
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->visible_rows().size() == 3; }));

    // The typed start date is confirmed with Return. The range then runs from the earlier month to
    // the end of this one, and the 999 expense becomes the fourth row.
    retype(tab.range.d_from->edit, earlier);
    press(tab.range.d_from->edit, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !tab.loading() && tab.table->rows().size() == 4; }));
    EXPECT_EQ(tab.filter_caption(), "از " + earlier + " تا " + month.last);
}

// A new expense typed into the form and saved with Ctrl+S; a missing category stops the save.
TEST_F(ExpensesFixture, ExpenseFormSavesWithKeys)
{
    ExpenseTab tab(ctx);
    tab.setup();
    tab.show();
    tab.refresh();
    ASSERT_TRUE(settle(tab));
    tab.open_new();
    tab.form_dialog->activateWindow();
    // Shortcuts go to the active window, so the form has to be made active before Ctrl+S can reach
    // it. processEvents lets the activation take effect.
    QApplication::setActiveWindow(tab.form_dialog);
    QApplication::processEvents();
    auto* amount = qobject_cast<QLineEdit*>(tab.w("amount"));
    amount->setFocus();
    type_text(amount, "1250000");
    // Only the amount has been filled in, so the refusal names the category. The form stays usable
    // and keeps the typed amount for the second attempt.
    press(amount, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "وارد کردن «دسته هزینه» الزامی است.");

    auto* category = qobject_cast<app::ui::widgets::SearchCombo*>(tab.w("category_id"));
    ASSERT_NE(category, nullptr);
    category->lineEdit()->setFocus();
    // The form lists a subgroup as its name, a dash and its group. Typing that whole text has to
    // select the entry, since the stored row is checked for the id of code 101 and not for text.
    type_text(category->lineEdit(), "برق — قبوض");
    auto* payee = qobject_cast<QLineEdit*>(tab.w("payee"));
    payee->setFocus();
    type_text(payee, "اداره برق");
    press(payee, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(settle(tab));
    // The box counted here is the earlier refusal. A second one would mean this save failed too,
    // and its text is then printed.
    ASSERT_EQ(seam.boxes().size(), 1) << seam.boxes().last().text.toStdString();
    ASSERT_EQ(tab.table->rows().size(), 1);
    const QVariantMap stored = *expenses::get(ctx, tab.table->rows().first().value("id").toLongLong());
    EXPECT_EQ(stored.value("amount").toLongLong(), 1250000);
    EXPECT_EQ(stored.value("category_id").toLongLong(), category_id(company.db, "101"));
    // Method and date were never touched in the form, so these two checks cover its defaults: cash
    // and today.
    EXPECT_EQ(stored.value("payment_method").toString(), "cash");
    EXPECT_EQ(stored.value("date").toString(), jalali::today());
    tab.form_dialog->hide();
}

// The income list: its own totals, its form's method choices in the table's order.
TEST_F(ExpensesFixture, IncomeTabListsAndTotals)
{
    // One income in this month and one two months back: the tab opens on the current month, so the
    // list has one row and the sum is 40, not 41.
    expenses::save_income(ctx, {{"date", month.first}, {"title", "باسکول"}, {"amount", 40}, {"payment_method", "card"}});
    expenses::save_income(ctx, {{"date", earlier}, {"title", "قدیمی"}, {"amount", 1}});
    IncomeTab tab(ctx);
    tab.setup();
    tab.refresh();
    ASSERT_TRUE(settle(tab));
    ASSERT_EQ(tab.table->rows().size(), 1);
    const auto totals = tab.totals_items(tab.table->visible_rows());
    EXPECT_EQ(totals[1].title, "جمع درآمد");
    EXPECT_EQ(totals[1].value.toLongLong(), 40);
    EXPECT_EQ(totals[1].color, app::ui::theme::C()[u"success"]);
    auto* method = qobject_cast<QComboBox*>(tab.w("payment_method"));
    // The count is asserted first because the checks below read entries by position, up to index
    // 6.
    ASSERT_EQ(method->count(), 7);
    EXPECT_EQ(method->itemText(0), "نقد");
    EXPECT_EQ(method->itemData(6).toString(), "other");
    EXPECT_EQ(METHOD_OPTIONS().value(2).second.toString(), "c2c");
}

// Leaving the page asks about a form's unsaved edits even when another tab
// shows: staying keeps the page, throwing them away lets it go.
TEST_F(ExpensesFixture, LeavingAsksAboutAnyTabsEdits)
{
    ExpensesPage page(ctx);
    page.resize(1200, 760);
    page.show();
    // The income tab is opened so that its form can be edited, and the categories tab is chosen
    // afterwards. The page must therefore ask about a tab that is no longer in front.
    click_tab(page, 1);
    IncomeTab* income = page.income_tab();
    ASSERT_TRUE(settle(*income));
    EXPECT_TRUE(page.can_leave());
    income->open_new();
    QApplication::processEvents();
    auto* title = qobject_cast<QLineEdit*>(income->w("title"));
    ASSERT_NE(title, nullptr);
    title->setFocus();
    type_text(title, "اجاره غرفه");
    click_tab(page, 2);

    // The answer is queued before can_leave(), which asks its question and returns the outcome in
    // the same call.
    seam.answer_next(QMessageBox::Cancel);
    EXPECT_FALSE(page.can_leave());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(title->text(), "اجاره غرفه");
    seam.answer_next(QMessageBox::Discard);
    EXPECT_TRUE(page.can_leave());
    EXPECT_EQ(seam.boxes().size(), 2);
    // Asking again brings no third question: discarding has cleared the unsaved state, so the box
    // count stays at 2.
    EXPECT_TRUE(page.can_leave());
    EXPECT_EQ(seam.boxes().size(), 2);
}

// ---------------------------------------------------------------- categories tab

struct CategoriesFixture : ExpensesFixture {
    // Looks a row up by its exact name in column 1, at any depth, and gives nullptr when there is
    // none. Tests call it again after a change instead of reusing an earlier item, because an item
    // pointer does not survive the tree being refilled.
    QTreeWidgetItem* find(CategoriesTab& tab, const QString& name)
    {
        const auto found = tab.tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
};

// How rows look: groups bold, pass-through in the warning colour, inactive rows faint.
TEST_F(CategoriesFixture, TreeShowsFlags)
{
    // Saves the category that holds code 11 again under the same code, this time as inactive, so
    // the tree has a faint row to show.
    expenses::save_category(ctx, "تعمیرات", 0, category_id(company.db, "11"), false, "11");
    CategoriesTab tab(ctx);
    tab.refresh();
    QTreeWidgetItem* transport = find(tab, "هزینه‌های حمل و نقل");
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->font(1).bold());
    EXPECT_EQ(transport->childCount(), 4);
    // The first child is 301, a pass-through subgroup: it is not counted in profit, so column 2
    // says "no" in the warning colour.
    QTreeWidgetItem* share = transport->child(0);
    EXPECT_EQ(share->text(2), "خیر (انتقالی)");
    EXPECT_FALSE(share->font(1).bold());
    EXPECT_EQ(share->foreground(2).color(), QColor(app::ui::theme::C()[u"warning"]));
    // Column 0 carries the category's whole record under UserRole, so values can be read from it
    // without parsing the displayed text.
    EXPECT_EQ(share->data(0, Qt::UserRole).toMap().value("code").toString(), "301");
    QTreeWidgetItem* off = find(tab, "تعمیرات");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->text(3), "غیرفعال");
    EXPECT_EQ(off->foreground(0).color(), QColor(app::ui::theme::C()[u"faint"]));
    EXPECT_TRUE(transport->isExpanded());
}

// New group: the proposed code, no check box; a subgroup's dialog names its
// group (escaped) and proposes the group's next code.
TEST_F(CategoriesFixture, AddGroupAndSubgroupThroughTheDialog)
{
    CategoriesTab tab(ctx);
    tab.resize(900, 600);
    tab.show();
    tab.refresh();
    // With no row chosen the button answers with a message and opens no category dialog, so no
    // on_dialog is queued for this click.
    QTest::mouseClick(tab.b_sub, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "ابتدا گروه والد را انتخاب کنید.");

    // Starts as true so that the false expected below proves the dialog's answer really ran. The
    // second dialog reverses it, from false to true.
    bool saw_box = true;
    QString code;
    on_dialog([&](CategoryDialog* d) {
        saw_box = !d->in_profit->isHidden();
        code = d->code->text();
        EXPECT_EQ(d->group_line, nullptr);
        // The name is typed with spaces around it and markup inside. The row is later found by its
        // exact name, so the spaces must have been trimmed and the tags kept as plain characters.
        type_text(d->name, "  <b>بار</b>  ");
        save_category(d);
    });
    QTest::mouseClick(tab.b_group, Qt::LeftButton);
    EXPECT_FALSE(saw_box);
    EXPECT_EQ(code, "13");
    QTreeWidgetItem* group = find(tab, "<b>بار</b>");
    ASSERT_NE(group, nullptr);
    // The code is displayed between invisible direction marks, U+2066 and U+2069, which are
    // stripped before comparing. text() returns a copy, so the item itself is unchanged.
    EXPECT_EQ(group->text(0).remove(QChar(0x2066)).remove(QChar(0x2069)), "13");

    tab.tree->setCurrentItem(group);
    QString line;
    on_dialog([&](CategoryDialog* d) {
        line = d->group_line ? d->group_line->text() : QString();
        code = d->code->text();
        saw_box = d->in_profit->isVisible();
        type_text(d->name, "کرایه");
        d->in_profit->setChecked(false);
        save_category(d);
    });
    QTest::mouseClick(tab.b_sub, Qt::LeftButton);
    // The outer bold tags are the label's own markup, while the group's name appears escaped
    // inside them and so shows as typed.
    EXPECT_EQ(line, "گروه: <b>&lt;b&gt;بار&lt;/b&gt;</b>");
    // A subgroup's code is its group's code plus a two-digit number: 13 and 01 give 1301, and the
    // next one offered is 1302.
    EXPECT_EQ(code, "1301");
    EXPECT_TRUE(saw_box);
    QTreeWidgetItem* sub = find(tab, "کرایه");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->text(2), "خیر (انتقالی)");

    // With the subgroup chosen, a new subgroup is its sibling; Escape cancels.
    tab.tree->setCurrentItem(sub);
    on_dialog([&](CategoryDialog* d) {
        code = d->code->text();
        press(d->name, Qt::Key_Escape);
    });
    // Counted before the click, so the equal count afterwards shows that Escape stored nothing.
    const qint64 before = company.db.scalar("SELECT COUNT(*) FROM expense_categories").toLongLong();
    QTest::mouseClick(tab.b_sub, Qt::LeftButton);
    EXPECT_EQ(code, "1302");
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM expense_categories").toLongLong(), before);
}

// Edit keeps a group's flag (no check box); switching keeps the code; a
// refusal shows and leaves the tree; deleting a used category deactivates it.
TEST_F(CategoriesFixture, EditToggleAndDelete)
{
    // This expense puts 101 in use, which decides the deletions below: 101 can only be
    // deactivated, while 102 has no expenses and really goes.
    spend("101", 10, month.first);
    CategoriesTab tab(ctx);
    tab.show();
    tab.refresh();
    QTreeWidgetItem* bills = find(tab, "قبوض");
    ASSERT_NE(bills, nullptr);
    tab.tree->setCurrentItem(bills);
    on_dialog([&](CategoryDialog* d) {
        EXPECT_TRUE(d->in_profit->isHidden());
        EXPECT_EQ(d->code->text(), "1");
        retype(d->name, "قبوض اداری");
        save_category(d);
    });
    QTest::mouseClick(tab.b_rename, Qt::LeftButton);
    const qint64 bills_id = category_id(company.db, "1");
    EXPECT_EQ(expenses::categories(ctx).first().value("name").toString(), "قبوض اداری");
    // The dialog hides the profit check box for a group, so the edit has to leave the stored flag
    // at 1 instead of writing a value from the hidden box.
    EXPECT_EQ(company.db.scalar("SELECT in_profit FROM expense_categories WHERE id = :i", {{"i", bills_id}}).toInt(), 1);

    // A code another category holds: the refusal is shown, nothing changes.
    QTreeWidgetItem* power = find(tab, "برق");
    tab.tree->setCurrentItem(power);
    on_dialog([&](CategoryDialog* d) {
        // Code 102 belongs to another subgroup, so saving 101 under it has to be refused with a
        // message naming the holder.
        retype(d->code, "102");
        save_category(d);
    });
    QTest::mouseClick(tab.b_rename, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "کد 102 قبلا برای «آب» ثبت شده است.");

    power = find(tab, "برق");
    tab.tree->setCurrentItem(power);
    QTest::mouseClick(tab.b_toggle, Qt::LeftButton);
    power = find(tab, "برق");
    EXPECT_EQ(power->text(3), "غیرفعال");
    EXPECT_EQ(power->data(0, Qt::UserRole).toMap().value("code").toString(), "101");
    // Switching leaves no row selected, so the row must be chosen again before the delete button
    // has anything to act on.
    EXPECT_EQ(tab.tree->currentItem(), nullptr);

    tab.tree->setCurrentItem(power);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab.b_del, Qt::LeftButton);
    // The boxes so far: the refused code, the delete question, and the notice that the category
    // was deactivated instead. Switching added none.
    ASSERT_EQ(seam.boxes().size(), 3);
    EXPECT_EQ(seam.boxes()[1].text, "دسته «برق» حذف شود؟");
    EXPECT_EQ(seam.boxes()[2].text, "این دسته دارای هزینه یا زیرگروه است؛ به‌جای حذف، غیرفعال شد.");
    QTreeWidgetItem* water = find(tab, "آب");
    tab.tree->setCurrentItem(water);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab.b_del, Qt::LeftButton);
    // An unused category disappears from the tree after the question alone, with no notice, which
    // makes four boxes in total.
    EXPECT_EQ(find(tab, "آب"), nullptr);
    // Nothing chosen: the actions do nothing.
    QTest::mouseClick(tab.b_toggle, Qt::LeftButton);
    QTest::mouseClick(tab.b_del, Qt::LeftButton);
    // Still four: with no row selected, neither button opens even a question.
    EXPECT_EQ(seam.boxes().size(), 4);
}

// Buttons follow the rights read when the tab is built.
TEST_F(CategoriesFixture, ButtonsFollowTheRights)
{
    using Perms = QSet<QString>;
    app::services::base::Context editor(company.db, testing_support::TestCompany::session(
                                                        "custom", 7, "user7", Perms {"expenses.view", "expenses.edit"}));
    // No refresh is needed before checking the buttons, since their state is set while the tab is
    // being built.
    CategoriesTab edit_only(editor);
    EXPECT_TRUE(edit_only.b_group->isEnabled());
    EXPECT_TRUE(edit_only.b_import->isEnabled());
    EXPECT_FALSE(edit_only.b_del->isEnabled());
    app::services::base::Context remover(company.db, testing_support::TestCompany::session(
                                                         "custom", 7, "user7", Perms {"expenses.view", "expenses.delete"}));
    CategoriesTab delete_only(remover);
    // The delete right without the edit right enables none of the six buttons, b_del included. The
    // editor above could not delete either, so neither right is enough for b_del by itself.
    for (QPushButton* b : {delete_only.b_group, delete_only.b_sub, delete_only.b_rename, delete_only.b_toggle,
                           delete_only.b_del, delete_only.b_import})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
}

// The import picks a workbook, reports the two counts and shows the new rows.
TEST_F(CategoriesFixture, ImportFromAWorkbook)
{
    // Declared before the tab so that the folder, which is removed with this object, outlives the
    // tab that reads from it.
    QTemporaryDir dir;
    const QString path = dir.filePath("cats.xlsx");
    // The first row holds the headings and the second gives one group with one subgroup, hence the
    // counts 1 and 1. The two code columns are left out, so the import has to manage without them.
    ASSERT_EQ(sheet_files::write_xlsx(path, {QVariantList {"نام گروه", "نام زیرگروه", "در سود"},
                                             QVariantList {"پایانه", "نوبت‌دهی", "خیر"}}),
              "");
    CategoriesTab tab(ctx);
    tab.show();
    // The file name is queued before the click, so the seam answers the file dialog and no real
    // one waits for a user.
    seam.file_name_next(path);
    QTest::mouseClick(tab.b_import, Qt::LeftButton);
    // The result box may come after the click has returned, so the test waits for it before
    // reading the seam's lists.
    ASSERT_TRUE(until([&] { return !seam.boxes().isEmpty(); }));
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs()[0].filter, "فایل اکسل (*.xlsx)");
    EXPECT_EQ(seam.boxes()[0].text, "1 گروه و 1 زیرگروه جدید اضافه شد.\nستون‌های فایل: کد گروه، نام گروه، کد زیرگروه، "
                                    "نام زیرگروه، در سود (بله/خیر)");
    QTreeWidgetItem* terminal = find(tab, "پایانه");
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->child(0)->text(2), "خیر (انتقالی)");
    // Waits at the end of the body, while the tab, the folder and the company still exist, so that
    // work begun by the import does not outlast them.
    app::ui::widgets::wait_veiled(5000);
}
