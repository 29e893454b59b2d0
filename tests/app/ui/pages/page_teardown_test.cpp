// A page deleted while it is shown on a window of its own, the keyboard in
// one of the boxes it reloads on: the box's focus-out, sent while the window
// goes, starts nothing of the page's.

#include "app/services/after_receipt/fixture.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/veiled.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace W = app::ui::widgets;
using testing_support::press;
using testing_support::type_text;
using testing_support::until;

class PageTeardownTest : public after_receipt_testing::AfterReceiptTest {
protected:
    void TearDown() override
    {
        W::wait_veiled(10000);
        QCoreApplication::processEvents();
        AfterReceiptTest::TearDown();
    }
    // Shows `page` as a window of its own, active, and waits for its first load.
    static void show_as_window(QWidget* page, const std::function<void()>& refresh)
    {
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1500, 900);
        page->show();
        page->activateWindow();
        QApplication::setActiveWindow(page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(page));
        if (refresh)
            refresh();
        ASSERT_TRUE(until([] { return W::veiled_count() == 0; }));
    }
    // Puts the keyboard in `box` and replaces its text by keys, leaving the
    // keyboard there: the box has not announced the new text yet.
    static void type_into(QLineEdit* box, const QString& text)
    {
        box->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), box);
        press(box, Qt::Key_A, Qt::ControlModifier);
        press(box, Qt::Key_Backspace);
        type_text(box, text);
        ASSERT_EQ(QApplication::focusWidget(), box);
    }
    // Deletes the shown page with the keyboard in its box. A load the page
    // started meanwhile would still be waiting for its held start afterwards.
    static void delete_shown(QWidget* page)
    {
        testing_support::VeiledDelay hold(400);
        delete page;
        EXPECT_EQ(W::veiled_count(), 0) << "the page started a load while it was taken apart";
    }

    W::DialogSeam seam;
};

TEST_F(PageTeardownTest, PaymentPageDeletedWithTheKeyboardInADateBox)
{
    const qint64 d = driver(QStringLiteral("رضا"));
    ar_bill(d, QStringLiteral("1403/02/05"), 5'000'000, 0, false,
            {{QStringLiteral("ar_status"), QStringLiteral("pending")}});
    auto page = std::make_unique<app::ui::pages::after_receipt_page::AfterReceiptPage>(*ctx);
    ASSERT_NO_FATAL_FAILURE(show_as_window(page.get(), [p = page.get()] { p->refresh(); }));
    ASSERT_FALSE(page->loading());
    ASSERT_NO_FATAL_FAILURE(type_into(page->d_from->edit, QStringLiteral("1403/02/01")));
    // The kit's own bookkeeping (a widget's veil) still hears of each child's end.
    bool list_gone = false;
    QObject::connect(page->table, &QObject::destroyed, [&list_gone] { list_gone = true; });
    delete_shown(page.release());
    EXPECT_TRUE(list_gone);
}

// The other pages that reload on a box's change, each shown as its own window
// and deleted with the keyboard in that box and a new text typed in it.
struct TeardownCase {
    const char* name;
    const char* page;  // the key of the page table
    QLineEdit* (*box)(QWidget* page);
    const char* typed;
};

template <class P>
P* as(QWidget* page)
{
    auto* p = qobject_cast<P*>(page);
    EXPECT_TRUE(p);
    return p;
}

const TeardownCase TEARDOWN_CASES[] = {
    {"BillsFromDate", "bills", [](QWidget* p) { return as<app::ui::pages::drivers::BillsPage>(p)->d_from->edit; },
     "1403/02/01"},
    {"DebtsAdvancedFromDate", "debts", [](QWidget* p) { return as<app::ui::pages::debts::DebtsPage>(p)->f_from->edit; },
     "1403/02/01"},
    {"DailyDate", "daily", [](QWidget* p) { return as<app::ui::pages::daily::DailyPage>(p)->date->edit; },
     "1403/02/01"},
    {"AuditFromDate", "audit",
     [](QWidget* p) { return as<app::ui::pages::admin_pages::AuditPage>(p)->date_from->edit; }, "1403/02/01"},
    {"ExpensesFromDate", "expenses",
     [](QWidget* p) {
         return as<app::ui::pages::finance_pages::ExpensesPage>(p)->expense_tab()->range.d_from->edit;
     },
     "1403/02/01"},
    {"SmsBulkLeastDebt", "sms",
     [](QWidget* p) -> QLineEdit* { return p->findChild<app::ui::pages::sms_pages::BulkTab*>()->min_debt; },
     "5000000"},
};

class PageTeardownCases : public PageTeardownTest, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(PageTeardownCases, DeletedWithTheKeyboardInABox)
{
    const TeardownCase& c = GetParam();
    // The advanced filters of the debts page open as last left.
    ctx->db.set_setting(QStringLiteral("debts_adv_expanded"), QStringLiteral("1"));
    const auto built = app::ui::main_window::page_class(QString::fromLatin1(c.page)).make(*ctx, nullptr);
    std::unique_ptr<QWidget> page(built.widget);
    ASSERT_NO_FATAL_FAILURE(show_as_window(page.get(), built.refresh));
    QLineEdit* box = c.box(page.get());
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isVisible());
    ASSERT_NO_FATAL_FAILURE(type_into(box, QString::fromLatin1(c.typed)));
    delete_shown(page.release());
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTeardownCases, ::testing::ValuesIn(TEARDOWN_CASES),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
