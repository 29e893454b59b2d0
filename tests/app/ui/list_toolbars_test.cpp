// The toolbar of every list page read as the user reads it, right to left and
// line by line: the page's own search, filters and buttons, then «ثبت جدید»,
// «ویرایش», Excel, print and the column chooser.

#include "app/services/base/base.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/sms_pages/contacts_tab.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/pages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using app::ui::crud::CrudPage;
using Context = app::services::base::Context;
namespace pages = app::ui::pages;

const QString EXCEL = QStringLiteral("خروجی اکسل از فهرست");
const QString PRINT = QStringLiteral("چاپ فهرست");
const QString CHOOSER = QStringLiteral("ستون‌ها");
// Copies the three strings above, so it has to stay below them: globals of one file are
// initialised in the order they are written.
const QStringList TAIL{QStringLiteral("ثبت جدید"), QStringLiteral("ویرایش"), EXCEL, PRINT, CHOOSER};

// What a toolbar item reads as: a button its text (its tooltip when it shows
// only an icon), the search box "search", a drop-down "combo", a label its text.
QString reads_as(const CrudPage& page, QWidget* w)
{
    // Compared by pointer, so only the page's own search box reads as "search"; another plain line
    // edit would fall through to its class name.
    if (w == page.search)
        return QStringLiteral("search");
    // Takes in check boxes and tool buttons as well as push buttons, since all derive from
    // QAbstractButton.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text().isEmpty() ? b->toolTip() : b->text();
    if (qobject_cast<QComboBox*>(w))
        return QStringLiteral("combo");
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    // An item of an unforeseen kind still leaves its class name in the reading, so a comparison
    // covering it fails and shows what it was.
    return QString::fromLatin1(w->metaObject()->className());
}

// The shown items of the page's toolbar in reading order: lines from the top,
// and in each line from the right edge to the left.
QStringList toolbar_reading(const CrudPage& page)
{
    struct Item {
        QRect rect;
        QString text;
        int line = 0;
    };
    QList<Item> items;
    for (int i = 0; i < page._toolbar->count(); ++i) {
        // Null for a spacer or a nested layout. `isVisible` is also false for every item until the
        // page itself is shown.
        QWidget* w = page._toolbar->itemAt(i)->widget();
        if (w && w->isVisible())
            items.append({w->geometry(), reads_as(page, w)});
    }
    // The grouping below compares each item with those above it, so it needs them ordered by top
    // edge.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rect.top() < b.rect.top(); });
    int line = 0;
    int bottom = -1;
    for (Item& item : items) {
        if (bottom >= 0 && item.rect.top() > bottom) {
            ++line;
            bottom = -1;
        }
        item.line = line;
        bottom = std::max(bottom, item.rect.bottom());
    }
    // Within a line the larger right edge comes first: an item ending at 1880 is read before one
    // ending at 1700.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.line != b.line ? a.line < b.line : a.rect.right() > b.rect.right();
    });
    QStringList out;
    for (const Item& item : items)
        out << item.text;
    return out;
}

// Holds a maker and not a page, because a page needs the `Context` of the fixture, which is new
// for each test.
struct ToolbarCase {
    const char* name;
    std::function<std::unique_ptr<CrudPage>(Context&)> make;
    // The page's own items, before «ثبت جدید»; empty: not read here.
    QStringList own;
};
// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const ToolbarCase& c, std::ostream* os) { *os << c.name; }

template <class Page>
std::unique_ptr<CrudPage> make(Context& ctx)
{
    return std::make_unique<Page>(ctx);
}

class ListToolbars : public testing::TestWithParam<ToolbarCase> {
protected:
    // The direction belongs to the whole application, so `TearDown` puts it back for the tests
    // that follow.
    void SetUp() override { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void TearDown() override
    {
        // Destroyed here and not with the members, so the page is gone before the wait below and
        // while `ctx` and `company` still live. This runs even when an ASSERT ended the test
        // early.
        page.reset();
        app::ui::widgets::wait_veiled(5000);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    testing_support::TestCompany company;
    Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    std::unique_ptr<CrudPage> page;
};

TEST_P(ListToolbars, ReadsOwnItemsThenNewEditExcelPrintColumns)
{
    page = GetParam().make(ctx);
    page->setup();
    page->setLayoutDirection(Qt::RightToLeft);
    page->resize(1900, 800);
    // Has to come before the reading: on a hidden page `toolbar_reading` returns an empty list.
    page->show();
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    const QStringList read = toolbar_reading(*page);
    const auto joined = [](const QStringList& items) { return items.join(QStringLiteral(" | ")).toStdString(); };
    // Guards the subtraction below, which would go negative on a short reading.
    ASSERT_GE(read.size(), TAIL.size()) << joined(read);
    // The split is counted from the end: payroll reads 10 items, so `mid(5)` is the tail of 5 and
    // `first(5)` its own items.
    EXPECT_EQ(joined(read.mid(read.size() - TAIL.size())), joined(TAIL)) << joined(read);
    const QStringList& own = GetParam().own;
    // Bills, expenses and incomes give no list, so for them only the tail is checked.
    if (!own.isEmpty()) {
        EXPECT_EQ(joined(read.first(read.size() - TAIL.size())), joined(own));
    }
}

// The lambda at the end makes each case's name part of the test's name, so names must be unique
// and hold only letters, digits and underscores. Each `own` list is written in reading order, from
// the right edge leftwards.
INSTANTIATE_TEST_SUITE_P(
    EveryListPage, ListToolbars,
    testing::Values(
        ToolbarCase{"payroll", make<pages::finance_pages::PayrollTab>,
                    {QStringLiteral("search"), QStringLiteral("combo"), QStringLiteral("combo"),
                     QStringLiteral("ایجاد لیست حقوق ماه"), QStringLiteral("فیش حقوقی")}},
        ToolbarCase{"employees", make<pages::finance_pages::EmployeesTab>, {QStringLiteral("search")}},
        ToolbarCase{"partners", make<pages::finance_pages::PartnersTab>, {QStringLiteral("search")}},
        ToolbarCase{"branches", make<pages::branches_page::BranchesPage>, {QStringLiteral("search")}},
        ToolbarCase{"users", make<pages::admin_pages::UsersPage>,
                    {QStringLiteral("search"), QStringLiteral("رفع قفل")}},
        ToolbarCase{"drivers", make<pages::drivers::DriversPage>,
                    {QStringLiteral("search"), QStringLiteral("فقط فعال‌ها"), QStringLiteral("فقط بدهکاران"),
                     QStringLiteral("ورود از اکسل"), QStringLiteral("تحویل ناوگان"),
                     QStringLiteral("پیامک به رانندگان"), QStringLiteral("بررسی پلاک‌های مشابه"),
                     QStringLiteral("تکمیل مشخصات خودرو از بارنامه‌ها")}},
        ToolbarCase{"debts", make<pages::debts::DebtsPage>,
                    {QStringLiteral("دریافت"), QStringLiteral("صورت‌حساب راننده"),
                     QStringLiteral("ورود بدهی‌های قبلی از اکسل"), QStringLiteral("ارسال پیامک")}},
        ToolbarCase{"bills", make<pages::drivers::BillsPage>, {}},
        ToolbarCase{"expenses", make<pages::finance_pages::ExpenseTab>, {}},
        ToolbarCase{"incomes", make<pages::finance_pages::IncomeTab>, {}},
        ToolbarCase{"contacts", make<pages::sms_pages::ContactsTab>,
                    {QStringLiteral("search"), QStringLiteral("combo")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
