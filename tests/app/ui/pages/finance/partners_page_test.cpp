// The partners page driven with keys and clicks on a real company: the split
// on screen is the one stored, the share input keeps four decimals, shares are
// marked paid from the stored list.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/partners.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::pages::finance_pages::DistributionTab;
using app::ui::pages::finance_pages::PartnersPage;
using app::ui::pages::finance_pages::PartnersTab;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace partners = app::services::partners;
namespace jalali = app::core::jalali;

namespace {

// Drives the partners page through mouse and key events against a company database, then checks
// both what the widgets show and what the partners service has stored. A test seeds partners and
// income first, since open() builds the page and its refresh() loads from that database.
// Calculations and list loads finish later than the click that starts them, so tests wait on
// busy() or settle() before checking. Message boxes go through the seam: an answer is queued
// before the click that asks, and the recorded boxes pile up over the test.
struct PartnersPageFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    std::unique_ptr<PartnersPage> page;
    const jalali::YearMonth now = jalali::current_year_month();

    void open()
    {
        page = std::make_unique<PartnersPage>(ctx);
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1200, 760);
        page->show();
        page->refresh();
        QApplication::processEvents();
    }
    DistributionTab& tab() { return *page->distribution_tab; }
    PartnersTab& list() { return *page->partners_tab; }
    // Income in the first month of this year: the default range holds it.
    void income(qint64 amount)
    {
        // The 10th of month 1 falls inside a range from month 1 to the current month, whatever
        // month the test runs in.
        company.db.write([&](app::core::db::Connection& c) {
            c.execute("INSERT INTO other_incomes (date, title, amount, payment_method) VALUES (:d, 'اجاره', :a, 'cash')",
                      {{"d", QStringLiteral("%1/01/10").arg(now.year)}, {"a", amount}});
        });
    }
    void calc()
    {
        // A failed ASSERT in a helper leaves the helper, not the test, so callers still check the
        // save button themselves.
        QTest::mouseClick(tab().btn_calc, Qt::LeftButton);
        ASSERT_TRUE(testing_support::until([&] { return !tab().busy(); }));
    }
    static void activate(QWidget* window)
    {
        // Keyboard focus needs an active window; without this, setFocus() on a child would not
        // take effect and focus-driven input could go astray.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    // The text a cell shows, without its left-to-right isolates.
    static QString cell(const app::ui::widgets::DataTable* table, int row, int column)
    {
        return app::ui::widgets::strip_isolates(table->model()->index(row, column).data().toString());
    }
    QString box_texts()
    {
        // Serves as the failure message where a test expects a certain number of boxes, so an
        // unexpected error text can be read in the log.
        QStringList out;
        for (const auto& b : seam.boxes())
            out << b.text;
        return out.join("\n");
    }
};

// Changing a month or the reserve holds the save back until the next
// calculation, and the save stores the split shown, for its own inputs.
TEST_F(PartnersPageFixture, SaveWaitsForACalculationOfTheInputs)
{
    // Two shares of 50 make the 100 percent that a split needs.
    partners::save(ctx, {{"full_name", "الف"}, {"share_percent", 50}});
    partners::save(ctx, {{"full_name", "ب"}, {"share_percent", 50}});
    income(1001);
    open();
    EXPECT_FALSE(tab().btn_save->isEnabled());
    calc();
    ASSERT_TRUE(tab().btn_save->isEnabled()) << tab().summary->text().toStdString();

    tab().m1->setFocus();
    // Steps the combo from month 1 to month 2, which makes the calculated split stale.
    press(tab().m1, Qt::Key_Down);
    EXPECT_EQ(tab().m1->currentData().toInt(), 2);
    EXPECT_FALSE(tab().btn_save->isEnabled());
    // A click on a disabled button does nothing; the empty box list proves that the confirmation
    // was not even asked.
    QTest::mouseClick(tab().btn_save, Qt::LeftButton);
    EXPECT_TRUE(seam.boxes().isEmpty());
    // Back to month 1, which the stored month_from is compared with below.
    press(tab().m1, Qt::Key_Up);
    calc();
    EXPECT_TRUE(tab().btn_save->isEnabled());

    // A reserve typed after the calculation.
    tab().reserve->setFocus();
    // Selects the present text so that the typed 50 replaces it instead of being added to it.
    press(tab().reserve, Qt::Key_A, Qt::ControlModifier);
    type_text(tab().reserve, "50");
    EXPECT_DOUBLE_EQ(tab().reserve->value(), 50);
    EXPECT_FALSE(tab().btn_save->isEnabled());
    calc();
    ASSERT_TRUE(tab().btn_save->isEnabled());

    // The question comes up while the click is being handled, so its answer has to be waiting
    // already.
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab().btn_save, Qt::LeftButton);
    ASSERT_TRUE(testing_support::until([&] { return !tab().busy(); }));
    // Exactly one box: the question itself, with no error after it.
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts().toStdString();
    EXPECT_EQ(seam.boxes()[0].text, "تقسیم سود این دوره به‌صورت نهایی ثبت شود؟");
    const QList<QVariantMap> stored = partners::list_distributions(ctx);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["month_from"].toInt(), 1);
    EXPECT_EQ(stored[0]["month_to"].toInt(), now.month);
    EXPECT_DOUBLE_EQ(stored[0]["reserve_percent"].toDouble(), 50);
    // Half of 1001 is kept as reserve: 1001 - 500.5 = 500.5, stored as the whole amount 500.
    EXPECT_EQ(stored[0]["distributable"].toLongLong(), 500);
    // The stored split cannot be saved a second time without a new calculation.
    EXPECT_FALSE(tab().btn_save->isEnabled());
    EXPECT_EQ(tab().dists->rows().size(), 1);
}

// Inputs changed while the calculation runs: the split arrives but cannot be saved.
TEST_F(PartnersPageFixture, InputChangedDuringTheCalculation)
{
    partners::save(ctx, {{"full_name", "الف"}, {"share_percent", 100}});
    income(1000);
    open();
    // Stretches the calculation so that the key press below lands while it is still running. The
    // setting lies outside the fixture, so it is put back to 0 for the tests that follow.
    app::ui::widgets::_set_veiled_delay(300);
    QTest::mouseClick(tab().btn_calc, Qt::LeftButton);
    tab().m1->setFocus();
    press(tab().m1, Qt::Key_Down);
    ASSERT_TRUE(testing_support::until([&] { return !tab().busy(); }));
    app::ui::widgets::_set_veiled_delay(0);
    // The split was calculated from month 1 while the combo now stands on month 2: it is there to
    // be seen, but does not belong to the inputs.
    EXPECT_FALSE(tab().preview_data.isNull());
    EXPECT_FALSE(tab().btn_save->isEnabled());
}

// The search box finds a share by what its cell shows: partners of 25٪ (held
// as 25.0) are not found by "0", and 12٫5 typed as a Persian keyboard types it
// finds the 12.5٪ share.
TEST_F(PartnersPageFixture, SearchFindsSharesByWhatTheyShow)
{
    partners::save(ctx, {{"full_name", "الف"}, {"share_percent", 25}});
    partners::save(ctx, {{"full_name", "ب"}, {"share_percent", 25}});
    partners::save(ctx, {{"full_name", "ج"}, {"share_percent", 37.5}});
    partners::save(ctx, {{"full_name", "د"}, {"share_percent", 12.5}});
    open();
    page->tabs->setCurrentIndex(1);
    ASSERT_TRUE(testing_support::settle(list()));
    activate(page.get());
    const auto names = [&] {
        QStringList out;
        for (const auto& row : list().table->visible_rows())
            out << row.value("full_name").toString();
        // Sorted, so the comparison does not depend on the table's row order; the expected lists
        // below are in the same order.
        out.sort();
        return out;
    };
    ASSERT_EQ(names().size(), 4);
    // The second case has Persian digits and the Persian decimal mark, the third Latin digits with
    // that mark; both must reach 12.5. "25" finds the two equal shares and neither 12.5 nor 37.5.
    const QList<QPair<QString, QStringList>> cases = {
        {"0", {}},
        {QStringLiteral("۱۲٫۵"), {"د"}},
        {QStringLiteral("12٫5"), {"د"}},
        {"25", {"الف", "ب"}},
    };
    for (const auto& [typed, expected] : cases) {
        list().search->setFocus();
        press(list().search, Qt::Key_A, Qt::ControlModifier);
        press(list().search, Qt::Key_Backspace);
        type_text(list().search, typed);
        // Filtering may lag behind the typing, so this polls. The result is dropped because the
        // next line compares again and prints the names on a mismatch.
        testing_support::until([&] { return names() == expected; }, 3000);
        EXPECT_EQ(names(), expected) << typed.toStdString();
    }
}

// A stored 33.3333 is shown and saved back as it is; a typed share keeps four
// decimals; a share of 0 is saved.
TEST_F(PartnersPageFixture, ShareInputKeepsFourDecimals)
{
    const qint64 third = partners::save(ctx, {{"full_name", "سوم"}, {"share_percent", 33.3333}});
    partners::save(ctx, {{"full_name", "دوم"}, {"share_percent", 33.3333}});
    partners::save(ctx, {{"full_name", "اول"}, {"share_percent", 33.3334}});
    open();
    page->tabs->setCurrentIndex(1);
    ASSERT_TRUE(testing_support::settle(list()));
    // 33.3333 + 33.3333 + 33.3334 is exactly 100, so there is nothing to warn about; rounding to
    // two decimals would give 99.99.
    EXPECT_TRUE(list().share_banner->isHidden());

    list().table->select_id(third);
    QTest::mouseClick(list().btn_edit, Qt::LeftButton);
    activate(list().form_dialog);
    // This pointer and the name field are used again for the two new partners below, so the form
    // must keep its widgets between openings.
    auto* share = qobject_cast<QDoubleSpinBox*>(list().w("share_percent"));
    EXPECT_EQ(share->text(), "33.3333 ٪");
    auto* name = qobject_cast<QLineEdit*>(list().w("full_name"));
    name->setFocus();
    // Moves the cursor behind the loaded name, so the typed text is appended.
    press(name, Qt::Key_End);
    type_text(name, " نو");
    // Saves without touching the share: what comes back is the loaded value after its trip through
    // the spin box.
    press(name, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(list()));
    ASSERT_TRUE(seam.boxes().isEmpty()) << box_texts().toStdString();
    const QVariantMap saved = *partners::get(ctx, third);
    EXPECT_EQ(saved["full_name"].toString(), "سوم نو");
    EXPECT_DOUBLE_EQ(saved["share_percent"].toDouble(), 33.3333);

    // A new partner: a share typed with four decimals, first as inactive.
    QTest::mouseClick(list().btn_add, Qt::LeftButton);
    activate(list().form_dialog);
    // Typed without clearing first, which relies on the add button having emptied the form.
    type_text(name, "تازه");
    share->setFocus();
    press(share, Qt::Key_A, Qt::ControlModifier);
    type_text(share, "12.3456");
    list().w("is_active")->setFocus();
    // Space unticks the box. The three active partners already hold 100, and an inactive one
    // leaves that total alone.
    press(list().w("is_active"), Qt::Key_Space);
    press(name, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(list()));
    ASSERT_TRUE(seam.boxes().isEmpty()) << box_texts().toStdString();
    // With false the list holds the inactive partner and leaves out the three active ones.
    const QList<QVariantMap> rows = partners::list_partners(ctx, false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0]["share_percent"].toDouble(), 12.3456);

    // A share of 0 is no missing value.
    QTest::mouseClick(list().btn_add, Qt::LeftButton);
    activate(list().form_dialog);
    // The share is left untouched here, so the form's starting value is what gets saved.
    type_text(name, "بی‌سهم");
    press(name, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(list()));
    ASSERT_TRUE(seam.boxes().isEmpty()) << box_texts().toStdString();
    // Three thirds and the partner without a share; the inactive one with 12.3456 is not counted.
    EXPECT_EQ(partners::list_partners(ctx, true).size(), 4);
    list().form_dialog->hide();
}

// Active shares short of 100: the banner names the total, the totals bar shows it.
TEST_F(PartnersPageFixture, BannerAndTotalsCountActiveShares)
{
    for (const char* name : {"الف", "ب", "ج"})
        partners::save(ctx, {{"full_name", name}, {"share_percent", 33.33}});
    // Were this inactive share counted, the total would be 149.99 instead of 3 × 33.33 = 99.99,
    // and the count 4 instead of 3.
    partners::save(ctx, {{"full_name", "د"}, {"share_percent", 50}, {"is_active", false}});
    open();
    page->tabs->setCurrentIndex(1);
    ASSERT_TRUE(testing_support::settle(list()));
    EXPECT_FALSE(list().share_banner->isHidden());
    EXPECT_EQ(list().share_banner->text->text(),
              "جمع درصد سهام شرکای فعال 99.99٪ است؛ برای تقسیم سود باید دقیقا ۱۰۰٪ باشد.");
    const auto totals = list().totals_items(list().table->rows());
    ASSERT_EQ(totals.size(), 2);
    EXPECT_EQ(totals[0].value.toLongLong(), 3);
    EXPECT_EQ(totals[1].value.toString(), "99.99٪");
}

// A double click on an unpaid share marks it paid today; another clears it.
TEST_F(PartnersPageFixture, DoubleClickMarksAndClearsThePayment)
{
    partners::save(ctx, {{"full_name", "الف"}, {"share_percent", 100}});
    income(1000);
    // Stores a split of month 1 alone, where income() puts its row, so open() finds it in the
    // list.
    const qint64 did = partners::save_distribution(ctx, now.year, 1, now.year, 1);
    open();
    ASSERT_EQ(tab().dists->rows().size(), 1);
    // Choosing a distribution fills the second table with its partners' shares.
    tab().dists->select_id(did);
    ASSERT_EQ(tab().dist_items->rows().size(), 1);
    EXPECT_EQ(cell(tab().dist_items, 0, 3), "پرداخت نشده");
    // Mouse events of an item view go to its viewport, and visualRect() gives viewport
    // coordinates. The single click comes first, as it does by hand.
    const auto double_click = [&] {
        const QRect cell = tab().dist_items->visualRect(tab().dist_items->model()->index(0, 0));
        QTest::mouseClick(tab().dist_items->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(tab().dist_items->viewport(), Qt::LeftButton, {}, cell.center());
    };
    seam.answer_next(QMessageBox::Yes);
    double_click();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "ثبت پرداخت به تاریخ امروز برای «الف»؟");
    // Read from the service as well as from the cell, so a change on screen alone would not pass.
    EXPECT_EQ(partners::distribution_items(ctx, did)[0]["paid_date"].toString(), jalali::today());
    EXPECT_EQ(cell(tab().dist_items, 0, 3), jalali::today());

    seam.answer_next(QMessageBox::Yes);
    // Nothing is selected anew here: the distribution must still be chosen and its item row shown
    // after the first payment was stored.
    double_click();
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, "لغو ثبت پرداخت برای «الف»؟");
    // A cleared payment goes back to null, the state that marks a share as unpaid.
    EXPECT_TRUE(partners::distribution_items(ctx, did)[0]["paid_date"].isNull());

    // Print with nothing chosen asks for a choice; delete removes the chosen one.
    tab().dists->clearSelection();
    // No answer is queued, as this box merely tells the user something.
    QTest::mouseClick(tab().btn_print, Qt::LeftButton);
    EXPECT_EQ(seam.boxes().last().text, "یک تقسیم سود را انتخاب کنید.");
    // The selection was cleared above, and deleting works on the chosen distribution.
    tab().dists->select_id(did);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab().btn_del, Qt::LeftButton);
    EXPECT_TRUE(partners::list_distributions(ctx).isEmpty());
    EXPECT_TRUE(tab().dists->rows().isEmpty());
}

}  // namespace
