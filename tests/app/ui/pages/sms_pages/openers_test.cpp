// The pages that open the send dialog: the drivers page's button, the debtors
// page's reminder and the payment SMS offer after a payment, each checked for
// the dialog it opens (title, kind, offered texts, recipients) or for keeping
// silent where it must.
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/sms_pages/send_dialog_watch.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using app::ui::widgets::DialogSeam;
namespace drv = app::services::drivers;
using sms_send_testing::watch_send_dialog;

namespace {

void press_opener_button(QPushButton* button)
{
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

struct OpenersTest : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    qint64 reza = 0;
    qint64 saeed = 0;

    void SetUp() override
    {
        reza = drv::save(ctx, {{"full_name", "رضا کریمی"}, {"mobile", "09121234567"}, {"plate_two", "12"},
                               {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
        saeed = drv::save(ctx, {{"full_name", "سعید نادری"}, {"plate_two", "31"}, {"plate_letter", "ع"},
                                {"plate_three", "518"}, {"plate_iran", "18"}, {"is_active", false}});
        company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    }
    void TearDown() override { app::ui::widgets::wait_veiled(5000); }
};

TEST_F(OpenersTest, DriversPageOpensTheDriversTexts)
{
    app::ui::pages::drivers::DriversPage page(ctx);
    page.setup();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    page.show();
    auto seen = watch_send_dialog();
    press_opener_button(page.btn_sms);
    ASSERT_TRUE(seen->has_value());
    EXPECT_EQ((*seen)->title, QStringLiteral("پیامک به راننده‌ها"));
    EXPECT_EQ((*seen)->kind, QStringLiteral("bulk"));
    EXPECT_EQ((*seen)->texts, 10);
    ASSERT_EQ((*seen)->recipients.size(), 1);  // the active driver the list shows
    EXPECT_EQ((*seen)->recipients[0].value("mobile").toString(), QStringLiteral("09121234567"));
    EXPECT_TRUE((*seen)->recipients[0].value("valid").toBool());
}

// The reminder takes each debtor's mobile from the driver files, active or not.
TEST_F(OpenersTest, DebtorsReminderFillsMobilesFromTheDriverFiles)
{
    app::services::debts::save(ctx, {{"driver_id", reza}, {"date", "1403/05/10"}, {"debit", 5000000}});
    app::services::debts::save(ctx, {{"driver_id", saeed}, {"date", "1403/05/10"}, {"debit", 700000}});
    app::services::debts::save(ctx, {{"driver_id", reza}, {"date", "1403/05/11"}, {"debit", 1000000}});
    app::ui::pages::debts::DebtsPage page(ctx);
    page.setup();
    page.resize(1500, 900);
    page.show();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    auto seen = watch_send_dialog();
    press_opener_button(page.btn_sms);
    // The driver files are read off the UI thread before the dialog opens.
    ASSERT_TRUE(testing_support::until([&] { return seen->has_value(); }, 10000));
    EXPECT_EQ((*seen)->title, QStringLiteral("ارسال پیامک بدهی"));
    EXPECT_EQ((*seen)->kind, QStringLiteral("debt"));
    EXPECT_EQ((*seen)->texts, 3);
    ASSERT_EQ((*seen)->recipients.size(), 2);
    QVariantMap by_name[2];
    for (const QVariantMap& r : (*seen)->recipients)
        by_name[r.value("id").toLongLong() == reza ? 0 : 1] = r;
    EXPECT_EQ(by_name[0].value("mobile").toString(), QStringLiteral("09121234567"));
    EXPECT_TRUE(by_name[0].value("valid").toBool());
    EXPECT_EQ(by_name[0].value("debt").toLongLong(), 6000000);
    EXPECT_FALSE(by_name[1].value("valid").toBool());
    EXPECT_FALSE(by_name[1].value("plate").toString().isEmpty());
}

// The offer after a payment: silent when SMS is off, without the right to
// send, or with no driver to text; otherwise one question, then the dialog.
TEST_F(OpenersTest, PaymentOfferAsksOnlyWhenItCanSend)
{
    // Two after-receipt bills as their payment recorded them (the offer tells what was paid).
    const auto paid_bill = [this](qint64 driver, const QString& no, qint64 amount) {
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("bills"))
                .insert(c, {{"driver_id", driver}, {"date", "1403/05/10"}, {"bill_no", no}, {"freight_amount", amount},
                            {"is_after_receipt", 1}, {"ar_status", "paid"}, {"ar_paid_date", "1403/05/12"},
                            {"ar_paid_amount", amount}, {"ar_offset_amount", 0}});
        });
    };
    const QList<QVariantMap> paid{{{"id", paid_bill(reza, "881", 20000000)}, {"driver_id", reza}, {"driver_name", "رضا کریمی"},
                                   {"driver_mobile", "09121234567"}, {"plate", "12ع513-45"}, {"bill_no", "881"},
                                   {"payable", 20000000}, {"freight_amount", 21000000}},
                                  {{"id", paid_bill(saeed, "882", 9000000)}, {"driver_id", saeed}, {"driver_name", "سعید نادری"},
                                   {"driver_mobile", ""}, {"bill_no", "882"}, {"payable", 9000000}}};
    QList<QVariantMap> nobody = paid;
    nobody.removeFirst();

    app::ui::pages::after_receipt_page::AfterReceiptPage page(ctx);
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
    page.offer_sms(paid, QStringLiteral("1403/05/12"));
    EXPECT_TRUE(seam.boxes().isEmpty());

    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    page.offer_sms(nobody, QStringLiteral("1403/05/12"));
    EXPECT_TRUE(seam.boxes().isEmpty());

    app::services::base::Context viewer{company.db, testing_support::TestCompany::session(QStringLiteral("viewer"))};
    ASSERT_FALSE(viewer.can(QStringLiteral("sms.edit")));
    app::ui::pages::after_receipt_page::AfterReceiptPage viewer_page(viewer);
    viewer_page.offer_sms(paid, QStringLiteral("1403/05/12"));
    EXPECT_TRUE(seam.boxes().isEmpty());

    // A "no" ends the offer; a "yes" opens the payment texts for both drivers.
    page.offer_sms(paid, QStringLiteral("1403/05/12"));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("پیامک «اطلاع واریز کرایه» برای این رانندگان ارسال شود؟"));
    seam.answer_next(QMessageBox::Yes);
    auto seen = watch_send_dialog();
    page.offer_sms(paid, QStringLiteral("1403/05/12"));
    ASSERT_TRUE(seen->has_value());
    EXPECT_EQ((*seen)->title, QStringLiteral("اطلاع واریز کرایه"));
    EXPECT_EQ((*seen)->kind, QStringLiteral("payment"));
    EXPECT_EQ((*seen)->recipients.size(), 2);
}

}  // namespace
