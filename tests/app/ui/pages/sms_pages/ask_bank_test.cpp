// The account-number request of the after-receipt page sent to a loopback
// panel: a request is recorded only for a driver whose message the panel took.
#include "app/core/clock.h"
#include "app/services/after_receipt/fixture.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/widgets/dialogs.h"
#include "send_panel.h"

#include <QDateTime>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace after_receipt_testing;
using app::ui::widgets::DialogSeam;
using sms_send_testing::SendPanel;

namespace {

class AskBankSendTest : public AfterReceiptTest {
protected:
    void SetUp() override
    {
        AfterReceiptTest::SetUp();
        ASSERT_GT(panel.port(), 0);
        app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
        db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        db.set_setting(QStringLiteral("sms_url"), panel.url());
        db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));
    }
    void TearDown() override
    {
        app::core::clock::reset();
        AfterReceiptTest::TearDown();
    }
    SendPanel panel;
    DialogSeam seam;
};

// Two plates: the panel accepts the first driver's number (…01) and refuses
// the second's (…02); only the first driver gets an open request. The page
// passes no child command: the test program is started as the sending child.
TEST_F(AskBankSendTest, RequestsRecordedOnlyForMessagesThePanelTook)
{
    const qint64 taken = driver(QStringLiteral("رضا کریمی"), QStringLiteral("513"));
    const qint64 refused = driver(QStringLiteral("سعید نادری"), QStringLiteral("518"));
    exec(QStringLiteral("UPDATE drivers SET mobile='09120000001' WHERE id=:i"), {{QStringLiteral("i"), taken}});
    exec(QStringLiteral("UPDATE drivers SET mobile='09120000002' WHERE id=:i"), {{QStringLiteral("i"), refused}});
    ar_bill(taken, QStringLiteral("1403/05/01"), 20000000);
    ar_bill(refused, QStringLiteral("1403/05/01"), 15000000);

    app::ui::pages::after_receipt_page::AskPlateBankDialog dialog(nullptr, *ctx);
    ASSERT_EQ(dialog.list->count(), 2);
    for (int i = 0; i < dialog.list->count(); ++i)
        dialog.list->item(i)->setCheckState(Qt::Checked);
    seam.answer_next(QMessageBox::Yes);  // send the requests
    seam.answer_next(QMessageBox::No);   // no second try
    dialog.send();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(panel.count(QStringLiteral("09120000001")), 1);
    EXPECT_EQ(panel.count(QStringLiteral("09120000002")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE kind='ask_bank' AND template='ask_bank'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_requests WHERE driver_id=%1").arg(taken)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_requests WHERE driver_id=%1").arg(refused)), 0);
}

}  // namespace
