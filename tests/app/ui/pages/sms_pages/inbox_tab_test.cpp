// The driver replies tab, driven by keys on the real widgets: the banner, the
// status filter and search, the selection notices, writing a reviewed reply
// into the driver file through its dialog, a typed-in reply, rejecting, and a
// read of the loopback panel's inbox.
#include "app/core/db/schema.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/policy.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/search_combo.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/sms_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::ApplyInboundDialog;
using app::ui::pages::sms_pages::InboxTab;
using app::ui::pages::sms_pages::ManualInboundDialog;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace sms = app::services::sms;

namespace {

const QString INBOX_CARD = QStringLiteral("6037991234567893");

class InboxTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const qint64 uid = company.add_user(QStringLiteral("sara"), QStringLiteral("admin"));
        ctx = std::make_unique<Context>(company.db,
                                        TestCompany::session(QStringLiteral("admin"), uid, QStringLiteral("sara")));
    }
    InboxTab& open()
    {
        tab = std::make_unique<InboxTab>(*ctx);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1300, 700);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        QCoreApplication::processEvents();
        return *tab;
    }
    qint64 driver(const QString& name, const QString& mobile, const QString& card = {})
    {
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("drivers"))
                .insert(c, {{QStringLiteral("full_name"), name},
                            {QStringLiteral("mobile"), mobile},
                            {QStringLiteral("card_no"), card.isEmpty() ? QVariant() : QVariant(card)}});
        });
    }
    // The keyboard brought to `button` by Tab, then Space.
    static void click(QAbstractButton* button)
    {
        button->setFocus(Qt::TabFocusReason);
        testing_support::press(button, Qt::Key_Space);
    }
    // Selects the table row whose sender is `mobile` with the arrow keys.
    static bool select_sender(InboxTab& t, const QString& mobile)
    {
        t.table->setFocus();
        testing_support::press(t.table, Qt::Key_Home, Qt::ControlModifier);
        if (!t.table->current())
            testing_support::press(t.table, Qt::Key_Space);  // the first row is current, not yet chosen
        for (int i = 0; i <= t.table->model()->rowCount(); ++i) {
            const auto row = t.table->current();
            if (row && row->value(QStringLiteral("mobile")).toString() == mobile)
                return true;
            testing_support::press(t.table, Qt::Key_Down);
        }
        return false;
    }
    // Runs `act` on the next modal dialog of type D once it shows.
    template <class D>
    static void when_shown(std::function<void(D*)> act)
    {
        QTimer::singleShot(50, [act] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()))
                act(dialog);
        });
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<InboxTab> tab;
    DialogSeam seam;
};

TEST_F(InboxTabTest, BannerFilterSearchAndSelectionNotices)
{
    driver(QStringLiteral("رضا"), QStringLiteral("09121234567"));
    sms::add_inbound_manually(*ctx, QStringLiteral("09121234567"), QStringLiteral("کارت ") + INBOX_CARD);
    sms::add_inbound_manually(*ctx, QStringLiteral("09350000000"), QStringLiteral("سلام"));
    sms::add_inbound_manually(*ctx, QStringLiteral("09124445566"), QStringLiteral("لغو"));
    InboxTab& t = open();
    EXPECT_EQ(t.banner->text->text(),
              QStringLiteral("آخرین بررسی صندوق ورودی: — | 1 پیامک منتظر بررسی شماست"));
    EXPECT_EQ(t.table->rows().size(), 3);

    // With nothing selected both actions only say so.
    click(t.btn_apply);
    click(t.btn_ignore);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[0].text, app::ui::pages::sms_pages::PICK_ROW_TEXT);
    seam.clear();

    // "نیاز به بررسی" is the third status entry.
    t.status->setFocus();
    for (int i = 0; i < 3; ++i)
        testing_support::press(t.status, Qt::Key_Down);
    EXPECT_EQ(t.status->currentData().toString(), QStringLiteral("review"));
    ASSERT_EQ(t.table->rows().size(), 1);
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("mobile")).toString(), QStringLiteral("09350000000"));
    testing_support::press(t.status, Qt::Key_Home);
    EXPECT_EQ(t.table->rows().size(), 3);

    // The search runs on Enter, Persian digits finding Latin ones.
    t.search->setFocus();
    testing_support::type_text(t.search, QStringLiteral("۰۹۱۲۴"));
    EXPECT_EQ(t.table->rows().size(), 3) << "typing alone searched";
    testing_support::press(t.search, Qt::Key_Return);
    ASSERT_EQ(t.table->rows().size(), 1);
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("kind_title")).toString(), QStringLiteral("—"));

    // An applied reply opens no dialog.
    testing_support::press(t.search, Qt::Key_A, Qt::ControlModifier);
    testing_support::press(t.search, Qt::Key_Delete);
    testing_support::press(t.search, Qt::Key_Return);
    ASSERT_TRUE(select_sender(t, QStringLiteral("09121234567")));
    click(t.btn_apply);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, app::ui::pages::sms_pages::ALREADY_APPLIED_TEXT);
}

// A reply whose card differs from the file's: the dialog shows the reason,
// the corrected value is typed and Enter writes it; a refused value keeps the
// dialog open.
TEST_F(InboxTabTest, ApplyDialogWritesTheReviewedNumber)
{
    const qint64 file = driver(QStringLiteral("حسن"), QStringLiteral("09357654321"), QStringLiteral("6219861034567890"));
    sms::add_inbound_manually(*ctx, QStringLiteral("09357654321"), QStringLiteral("کارت ") + INBOX_CARD);
    InboxTab& t = open();
    ASSERT_TRUE(select_sender(t, QStringLiteral("09357654321")));
    bool refused_kept_open = false;
    QString note_shown;
    when_shown<ApplyInboundDialog>([&](ApplyInboundDialog* d) {
        for (auto* label : d->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("⚠ ")))
                note_shown = label->text();
        EXPECT_EQ(d->driver->current_data().toLongLong(), file);
        EXPECT_EQ(d->kind->currentData().toString(), QStringLiteral("card"));
        d->value->setFocus();
        testing_support::press(d->value, Qt::Key_A, Qt::ControlModifier);
        testing_support::type_text(d->value, QStringLiteral("1234"));
        testing_support::press(d->value, Qt::Key_Return);
        refused_kept_open = d->isVisible();
        testing_support::press(d->value, Qt::Key_A, Qt::ControlModifier);
        testing_support::type_text(d->value, QStringLiteral("6037 9912 3456 7893"));
        testing_support::press(d->value, Qt::Key_Return);
    });
    click(t.btn_apply);
    EXPECT_TRUE(refused_kept_open);
    EXPECT_TRUE(note_shown.contains(QStringLiteral("6219861034567890")));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شماره کارت معتبر نیست (۱۶ رقم با رقم کنترلی)."));
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT card_no FROM drivers WHERE id=:i"), {{QStringLiteral("i"), file}})
                  .toString(),
              INBOX_CARD);
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("status")).toString(), QStringLiteral("applied"));
}

// A reply held as a possible stop request offers both answers in the apply
// dialog: its new card written into the file (the kind read from its text),
// or «درخواست لغو است», which blocks the number after one question. Until
// then the number is held out of sends.
TEST_F(InboxTabTest, HeldStopReplyRecordsTheCardOrCountsAsStop)
{
    namespace policy = app::services::sms_policy;
    const QString card_sender = QStringLiteral("09357654311");
    const QString stop_sender = QStringLiteral("09357654322");
    const qint64 file = driver(QStringLiteral("حسن"), card_sender);
    driver(QStringLiteral("حسین"), stop_sender);
    sms::add_inbound_manually(*ctx, card_sender,
                              QStringLiteral("کارت قبلی‌ام قطع شده. کارت جدید: 6037 9912 3456 7893"));
    sms::add_inbound_manually(*ctx, stop_sender, QStringLiteral("سلام، لغو بار امروز رو بزنید"));
    ASSERT_EQ(policy::under_review(*ctx), (QSet<QString>{card_sender, stop_sender}));
    InboxTab& t = open();

    // The card: both buttons offered, the kind read from the text, Enter writes it.
    ASSERT_TRUE(select_sender(t, card_sender));
    bool offered = false;
    QString kind_shown;
    QString value_shown;
    when_shown<ApplyInboundDialog>([&](ApplyInboundDialog* d) {
        offered = d->btn_stop && d->btn_stop->isVisible() && d->btn_save->isVisible();
        kind_shown = d->kind->currentData().toString();
        value_shown = d->value->text();
        d->value->setFocus();
        testing_support::press(d->value, Qt::Key_Return);
    });
    click(t.btn_apply);
    EXPECT_TRUE(offered);
    EXPECT_EQ(kind_shown, QStringLiteral("card"));
    EXPECT_EQ(value_shown, INBOX_CARD);
    EXPECT_TRUE(seam.boxes().isEmpty()) << "no question before the dialog";
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT card_no FROM drivers WHERE id=:i"), {{QStringLiteral("i"), file}})
                  .toString(),
              INBOX_CARD);
    EXPECT_FALSE(policy::is_blocked(*ctx, card_sender));
    EXPECT_FALSE(policy::is_under_review(*ctx, card_sender));

    // The other counted as a stop: the button from the keyboard, one question, the number blocked.
    ASSERT_TRUE(select_sender(t, stop_sender));
    when_shown<ApplyInboundDialog>([&](ApplyInboundDialog* d) {
        ASSERT_NE(d->btn_stop, nullptr);
        seam.answer_next(QMessageBox::Yes);
        click(d->btn_stop);
    });
    click(t.btn_apply);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, app::ui::pages::sms_pages::COUNT_AS_STOP_TEXT);
    EXPECT_TRUE(policy::is_blocked(*ctx, stop_sender));
    EXPECT_TRUE(policy::under_review(*ctx).isEmpty());
    ASSERT_TRUE(select_sender(t, stop_sender));
    EXPECT_EQ(t.table->current()->value(QStringLiteral("status")).toString(), QStringLiteral("done"));

    // A reply that is no such reply offers no stop button.
    sms::add_inbound_manually(*ctx, QStringLiteral("09350000000"), QStringLiteral("سلام"));
    t.refresh();
    ASSERT_TRUE(select_sender(t, QStringLiteral("09350000000")));
    bool stop_offered = true;
    seam.clear();
    when_shown<ApplyInboundDialog>([&](ApplyInboundDialog* d) {
        stop_offered = d->btn_stop != nullptr;
        d->reject();
    });
    click(t.btn_apply);
    EXPECT_FALSE(stop_offered);
}

TEST_F(InboxTabTest, TypedInReplyAndReject)
{
    driver(QStringLiteral("رضا"), QStringLiteral("09121234567"));
    InboxTab& t = open();
    when_shown<ManualInboundDialog>([](ManualInboundDialog* d) {
        EXPECT_EQ(d->mobile->maxLength(), 11);
        testing_support::type_text(d->mobile, QStringLiteral("09121234567"));
        testing_support::press(d->mobile, Qt::Key_Tab);
        EXPECT_TRUE(d->text->hasFocus());
        testing_support::type_text(d->text, QStringLiteral("کارتم ") + INBOX_CARD);
        testing_support::press(d->text, Qt::Key_Tab);
        EXPECT_TRUE(d->btn_save->hasFocus());
        testing_support::press(d->btn_save, Qt::Key_Space);
    });
    click(t.btn_manual);
    ASSERT_EQ(t.table->rows().size(), 1);
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("status")).toString(), QStringLiteral("applied"));

    ASSERT_TRUE(select_sender(t, QStringLiteral("09121234567")));
    seam.answer_next(QMessageBox::Yes);
    click(t.btn_ignore);
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("status")).toString(), QStringLiteral("ignored"));
    EXPECT_EQ(t.table->rows()[0].value(QStringLiteral("note")).toString(), sms::IGNORED_NOTE);
}

TEST_F(InboxTabTest, ReadButtonReadsTheLoopbackPanel)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    ASSERT_TRUE(panel.set_inbox(QStringLiteral("tab"),
                                {QJsonObject{{QStringLiteral("from"), QStringLiteral("09121234567")},
                                             {QStringLiteral("message"), QStringLiteral("کارت ") + INBOX_CARD},
                                             {QStringLiteral("messageid"), QStringLiteral("t1")}}}));
    driver(QStringLiteral("رضا"), QStringLiteral("09121234567"));
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    company.db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    company.db.set_setting(QStringLiteral("sms_inbox_url"), panel.url(QStringLiteral("/inbox/file/tab")));
    company.db.set_setting(QStringLiteral("sms_inbox_method"), QStringLiteral("GET"));
    InboxTab& t = open();
    click(t.btn_fetch);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].title, app::ui::pages::sms_pages::FETCH_TITLE);
    EXPECT_EQ(seam.boxes()[0].text,
              QStringLiteral("1 پیامک خوانده شد.\nتازه: 1\nخودکار در پرونده ثبت شد: 1\nنیاز به بررسی شما: 0"));
    ASSERT_EQ(t.table->rows().size(), 1);
    EXPECT_TRUE(t.banner->text->text().startsWith(QStringLiteral("آخرین بررسی صندوق ورودی: 1")));

    seam.clear();
    click(t.btn_fetch);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("1 پیامک خوانده شد.\nتازه: 0\nخودکار در پرونده ثبت شد: 0\nنیاز به بررسی شما: 0"));

    // A read that fails shows the panel's error and refreshes nothing.
    company.db.set_setting(QStringLiteral("sms_inbox_url"), panel.url(QStringLiteral("/inbox/notjson")));
    seam.clear();
    click(t.btn_fetch);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].title, app::ui::pages::sms_pages::FETCH_TITLE);
    EXPECT_NE(seam.boxes()[0].text.indexOf(QStringLiteral("JSON")), -1);
}

// «انصراف» during a read of a panel that does not answer ends the transfer
// itself: the window goes at once and no box speaks of a call left running.
TEST_F(InboxTabTest, StopEndsAReadThatGetsNoAnswer)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    company.db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    company.db.set_setting(QStringLiteral("sms_inbox_url"), panel.url(QStringLiteral("/inbox/slow")));
    company.db.set_setting(QStringLiteral("sms_inbox_method"), QStringLiteral("GET"));
    InboxTab& t = open();
    QTimer stopper;
    bool pressed = false;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        auto* button = window ? window->findChild<QPushButton*>() : nullptr;
        if (pressed || !button || !button->isVisible())
            return;
        pressed = true;
        button->setFocus();
        testing_support::press(button, Qt::Key_Space);
    });
    stopper.start(200);
    QElapsedTimer clock;
    clock.start();
    click(t.btn_fetch);
    stopper.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(seam.boxes().isEmpty()) << (seam.boxes().isEmpty() ? std::string() : seam.boxes()[0].text.toStdString());
    EXPECT_LT(clock.elapsed(), 5000);  // without the stop reaching the transfer: the 6 s grace, then a box
}

}  // namespace
