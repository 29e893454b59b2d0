// Write buttons of the bills and debtors pages against the user's rights: a
// viewer finds every write disabled, an operator (edit without delete) those
// that add and change, an administrator all of them; a write refused all the
// same (a key, the last field's Return) says why, and leaving a form the user
// could never save does not offer to save it.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;

namespace {

const QString RIGHTS_DENIED = QStringLiteral("شما مجوز انجام این عملیات را ندارید.");

struct RightsCase {
    const char* role;
    bool edit;
    bool remove;
};
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.role; }

class WriteRightsTest : public testing::TestWithParam<RightsCase> {
protected:
    testing_support::TestCompany company;
    app::services::base::Context admin{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    qint64 bill_id = 0;
    qint64 debt_id = 0;

    void SetUp() override
    {
        const qint64 driver = app::services::drivers::save(
            admin, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                    {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
        bill_id = app::services::bills::save(admin, {{"date", app::core::jalali::today()}, {"bill_no", "A1"},
                                                     {"driver_id", driver}, {"freight_amount", 1500000}});
        debt_id = app::services::debts::save(admin, {{"driver_id", driver}, {"date", "1403/05/10"}, {"debit", 400000}});
        app::services::debts::add_payment(admin, debt_id, QStringLiteral("1403/05/11"), 100000, QStringLiteral("cash"),
                                          true);
    }
    void TearDown() override { app::ui::widgets::wait_veiled(5000); }
    std::unique_ptr<app::services::base::Context> user(const char* role)
    {
        return std::make_unique<app::services::base::Context>(
            company.db, testing_support::TestCompany::session(QString::fromLatin1(role)));
    }
    template <class Page>
    std::unique_ptr<Page> open(app::services::base::Context& ctx, qint64 id)
    {
        auto page = std::make_unique<Page>(ctx);
        page->setup();
        page->resize(1400, 860);
        page->show();
        page->refresh();
        EXPECT_TRUE(testing_support::settle(*page));
        page->table->select_id(id);
        EXPECT_EQ(page->current_id, id);
        page->select_all();
        return page;
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    static void expect_buttons(const QList<std::pair<QPushButton*, bool>>& buttons)
    {
        for (const auto& [button, enabled] : buttons) {
            ASSERT_TRUE(button);
            EXPECT_EQ(button->isEnabled(), enabled) << button->text().toStdString();
        }
    }
};

// A button a user may not use is disabled, on both pages, by the same rights
// the services check.
TEST_P(WriteRightsTest, ButtonsFollowTheRights)
{
    const RightsCase& c = GetParam();
    auto ctx = user(c.role);
    {
        auto page = open<app::ui::pages::drivers::BillsPage>(*ctx, bill_id);
        expect_buttons({{page->btn_add, c.edit},
                        {page->btn_save, c.edit},
                        {page->btn_import, c.edit},
                        {page->btn_tonnage, c.edit},
                        {page->btn_final, c.edit},
                        {page->btn_delete, c.remove},
                        {page->btn_bulk_delete, c.remove}});
        page->form_dialog->hide();
    }
    {
        auto page = open<app::ui::pages::debts::DebtsPage>(*ctx, debt_id);
        expect_buttons({{page->btn_add, c.edit},
                        {page->btn_save, c.edit},
                        {page->btn_import, c.edit},
                        {page->btn_pay, c.edit},
                        {page->btn_quick, c.edit},
                        {page->btn_bulk_settle, c.edit},
                        {page->btn_delete, c.remove},
                        {page->btn_del_pay, c.remove},
                        {page->btn_bulk_delete, c.remove}});
        page->form_dialog->hide();
    }
}

// The drivers page's import and the payment page's address names write too:
// disabled for a user who may not edit; the drivers page's fill from the bills
// stays offered, its service refusing instead; the bill form's chip names the
// bill by its number, not by the record's inner id.
TEST_P(WriteRightsTest, OtherWritesFollowTheRights)
{
    const RightsCase& c = GetParam();
    auto ctx = user(c.role);
    {
        app::ui::pages::drivers::DriversPage page(*ctx);
        page.setup();
        page.refresh();
        ASSERT_TRUE(testing_support::settle(page));
        expect_buttons({{page.btn_fill_vehicle, true}, {page.btn_import, c.edit}});
    }
    {
        app::ui::pages::after_receipt_page::AfterReceiptPage page(*ctx);
        expect_buttons({{page.btn_nick, c.edit}});
    }
    {
        auto page = open<app::ui::pages::drivers::BillsPage>(*ctx, bill_id);
        const QString chip = page->mode_chip->text();
        EXPECT_TRUE(chip.contains(QStringLiteral("A1"))) << chip.toStdString();
        EXPECT_TRUE(chip.startsWith(QStringLiteral("ویرایش بارنامه"))) << chip.toStdString();
        page->form_dialog->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, WriteRightsTest,
                         testing::Values(RightsCase{"viewer", false, false}, RightsCase{"operator", true, false},
                                         RightsCase{"admin", true, true}),
                         [](const testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.role); });

class ViewerWritesTest : public WriteRightsTest {};

// A viewer's Ctrl+S, Ctrl+N, Delete on a row and Return in the bill form's
// last field each say why nothing happens; Escape over typed text asks only
// whether to let it go, and "No" keeps it.
TEST_F(ViewerWritesTest, RefusedWritesSayWhy)
{
    auto ctx = user("viewer");
    auto page = open<app::ui::pages::drivers::BillsPage>(*ctx, bill_id);
    seam.clear();
    activate(page.get());
    page->table->setFocus();
    press(page->table, Qt::Key_Delete);
    press(page->table, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(page->form_dialog->isVisible());
    press(page->table, Qt::Key_F2);
    ASSERT_TRUE(page->form_dialog->isVisible());
    activate(page->form_dialog);
    auto* notes = app::ui::crud::focus_widget(page->field(QStringLiteral("notes")));
    notes->setFocus();
    type_text(notes, QStringLiteral("بار فوری"));
    press(notes, Qt::Key_S, Qt::ControlModifier);
    press(notes, Qt::Key_Return);
    ASSERT_EQ(seam.boxes().size(), 4);
    for (const auto& box : seam.boxes())
        EXPECT_EQ(box.text, RIGHTS_DENIED);
    EXPECT_EQ(app::services::bills::get(admin, bill_id)->value("notes").toString(), QString());

    seam.clear();
    seam.answer_next(QMessageBox::No);
    press(page->form_dialog, Qt::Key_Escape);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_FALSE(seam.boxes()[0].buttons.testFlag(QMessageBox::Save)) << seam.boxes()[0].text.toStdString();
    EXPECT_TRUE(page->form_dialog->isVisible());
    EXPECT_TRUE(page->is_dirty());

    seam.answer_next(QMessageBox::Yes);
    press(page->form_dialog, Qt::Key_Escape);
    EXPECT_FALSE(page->form_dialog->isVisible());
    EXPECT_FALSE(page->is_dirty());
    EXPECT_EQ(app::services::bills::get(admin, bill_id)->value("notes").toString(), QString());
}

// After a refusal box, shown for real, the keyboard is back in the form's
// field where it was: the next keys reach the form, not the list's window.
TEST(RefusalBox, KeyboardGoesBackToTheForm)
{
    testing_support::TestCompany company;
    app::services::base::Context admin{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    const qint64 driver = app::services::drivers::save(admin, {{"full_name", "رضا کریمی"}, {"is_active", true}});
    const qint64 bill = app::services::bills::save(
        admin, {{"date", app::core::jalali::today()}, {"bill_no", "A1"}, {"driver_id", driver}, {"freight_amount", 1500000}});
    app::services::base::Context viewer{company.db, testing_support::TestCompany::session(QStringLiteral("viewer"))};
    app::ui::pages::drivers::BillsPage page(viewer);
    page.setup();
    page.resize(1400, 860);
    page.show();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    page.table->select_id(bill);
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    page.table->setFocus();
    press(page.table, Qt::Key_F2);
    ASSERT_TRUE(page.form_dialog->isVisible());
    page.form_dialog->activateWindow();
    QApplication::setActiveWindow(page.form_dialog);
    auto* notes = app::ui::crud::focus_widget(page.field(QStringLiteral("notes")));
    notes->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), notes);
    // The box is shown and answered as a user answers it.
    testing_support::EnvGuard env;
    env.unset("VELCURIN_NO_DIALOG");
    bool answered = false;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    QTimer::singleShot(300, &body, [&answered] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answered = true;
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    press(notes, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(answered);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), page.form_dialog);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    page.form_dialog->hide();
}

}  // namespace
