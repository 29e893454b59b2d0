// Return in the dialogs a clerk fills all day, keys sent through the X server
// as a clerk's are: it walks the boxes, stays in the last one, and presses no
// button the keyboard was not put on; no Return typed in a box pays. A dialog
// of buttons alone opens with the keyboard on one that nothing marks, and
// neither Return nor Space presses it.
#include "desktop/desktop.h"
#include "support/return_sweep.h"

#include "app/core/jalali.h"
#include "app/services/bills/bills.h"
#include "app/services/debts/debts.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/login/login.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "support/ftp_host.h"
#include "support/layout_checks.h"
#include "support/login_company.h"
#include "support/temp_env.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <functional>

using desktop_testing::click;
using desktop_testing::in_modal_dialog;
using desktop_testing::Desktop;
using desktop_testing::key;
using desktop_testing::type;
using desktop_testing::type_persian;
using testing_support::until;
namespace bills = app::services::bills;

// The cash receipt filled by typing and Return alone: the driver's piece
// taken, each Return on to the next box, and two Returns in the last box (the
// note) that keep the keyboard there. No button is pressed (the theme marks
// no button that holds the keyboard, so a Return that reached «انصراف» would
// cancel, unseen, with the next), and every typed value stays.
TEST_F(Desktop, ReturnWalksTheReceiptDialogAndPressesNothing)
{
    namespace W = app::ui::widgets;
    using app::ui::pages::daily_receive_dialog::ManualReceiveDialog;
    auto* daily = open<app::ui::pages::daily::DailyPage>(QStringLiteral("daily"));
    ASSERT_TRUE(daily);
    past_the_start();
    if (window->_smart_popup)
        window->_smart_popup->close();
    const QString found = in_modal_dialog([&] { click(daily->btn_manual_receive); }, [&](QDialog* dialog) {
        auto* d = qobject_cast<ManualReceiveDialog*>(dialog);
        if (!d)
            return QStringLiteral("not the receipt dialog");
        const auto pressed = testing_support::watch_presses(d);
        click(d->driver->lineEdit());
        if (!until([&] { return QApplication::focusWidget() == d->driver; }, 3000))
            return QStringLiteral("the driver box did not take the keyboard");
        if (!type_persian(QStringLiteral("سعید")))
            return QStringLiteral("the driver's piece did not go in");
        key(QStringLiteral("Return"));
        if (!until([&] { return d->driver_id() == QVariant(saeed); }, 3000))
            return QStringLiteral("Return took no driver");
        // What a clerk types in each box the keyboard reaches; the rest are
        // passed by Return alone.
        const QList<std::pair<QWidget*, QString>> typed{
            {d->new_date->edit, QStringLiteral("1403/04/01")}, {d->new_amount, QStringLiteral("90000")},
            {d->new_dest, QStringLiteral("تبریز")},           {d->new_desc, QStringLiteral("کمیسیون تیر")},
            {d->notes, QStringLiteral("نقد")},
        };
        QStringList walked;
        QSet<QWidget*> filled;
        int in_the_note = 0;
        for (int i = 0; i < 16 && in_the_note < 3 && d->isVisible(); ++i) {
            QWidget* at = QApplication::focusWidget();
            walked << (at ? QString::fromLatin1(at->metaObject()->className()) : QStringLiteral("nowhere"));
            for (const auto& [box, text] : typed)
                if (box == at && !filled.contains(box)) {
                    filled.insert(box);
                    key(QStringLiteral("ctrl+a"));
                    key(QStringLiteral("BackSpace"));
                    // Digits go in at once; Persian letters are checked.
                    if (text.front().isDigit())
                        type(text);
                    else if (!type_persian(text))
                        return QStringLiteral("\"%1\" did not go in").arg(text);
                }
            in_the_note += at == d->notes;
            key(QStringLiteral("Return"));
        }
        QStringList wrong;
        if (!d->isVisible())
            wrong << QStringLiteral("Return closed the dialog");
        if (!pressed->isEmpty())
            wrong << QStringLiteral("Return pressed ") + pressed->join(QStringLiteral(", "));
        if (QApplication::focusWidget() != d->notes)
            wrong << QStringLiteral("the keyboard left the note");
        if (d->driver_id() != QVariant(saeed) || d->new_date->value() != QStringLiteral("1403/04/01")
            || d->new_amount->value() != 90000 || d->new_dest->text() != QStringLiteral("تبریز")
            || d->new_desc->text() != QStringLiteral("کمیسیون تیر") || d->amount->value() != 90000
            || d->notes->text() != QStringLiteral("نقد"))
            wrong << QStringLiteral("a typed value was lost");
        if (!wrong.isEmpty())
            wrong << QStringLiteral("walked: ") + walked.join(QStringLiteral(" → "));
        return wrong.join(QStringLiteral("; "));
    });
    EXPECT_EQ(found.toStdString(), "");
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debt_payments").toLongLong(), 0);
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The pay dialog with «ثبت پرداخت» enabled (the missing-account gate
// ticked): a pay date retyped and Return pays nothing and closes nothing;
// the date is taken and the preview follows it, and a second Return only
// moves on. The freight stays unpaid.
TEST_F(Desktop, ReturnInThePayDatePaysNothing)
{
    const QString today = app::core::jalali::today();
    const QString earlier = app::core::jalali::add_days(today, -30);
    app::services::debts::save(*ctx, {{"driver_id", saeed}, {"date", app::core::jalali::add_days(today, -20)},
                                      {"debit", 3000000}});
    const qint64 bill = bills::save(*ctx, {{"date", today},
                                           {"bill_no", "P-1"},
                                           {"driver_id", saeed},
                                           {"destination", "بندرعباس"},
                                           {"weight", 24500},
                                           {"freight_amount", 50000000},
                                           {"commission_amount", 0},
                                           {"is_debtor", 0},
                                           {"is_after_receipt", 1}});
    auto* page = open<app::ui::pages::after_receipt_page::AfterReceiptPage>(QStringLiteral("after_receipt"));
    ASSERT_TRUE(page);
    past_the_start();
    if (window->_smart_popup)
        window->_smart_popup->close();
    page->select_all_checks();
    ASSERT_TRUE(page->btn_pay->isEnabled());
    const QString found = in_modal_dialog([&] { click(page->btn_pay); }, [&](QDialog* dialog) {
        auto* d = qobject_cast<app::ui::pages::after_receipt_page::PayDialog*>(dialog);
        if (!d || !d->gate)
            return QStringLiteral("not the pay dialog with its gate");
        // On its box, at the right end in a right-to-left dialog.
        click(d->gate, QPoint(d->gate->width() - 8, d->gate->height() / 2));
        if (!until([&] { return d->btn_ok->isEnabled(); }, 3000))
            return QStringLiteral("the gate did not let it pay (ticked: %1, the day's sheet asked for: %2)")
                .arg(d->gate->isChecked())
                .arg(d->unsaved_banner != nullptr);
        click(d->date->edit);
        if (!until([&] { return QApplication::focusWidget() == d->date->edit; }, 3000))
            return QStringLiteral("the pay date did not take the keyboard");
        const auto pressed = testing_support::watch_presses(d);
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        type(earlier);
        key(QStringLiteral("Return"));
        QStringList wrong;
        if (!d->isVisible())
            return QStringLiteral("Return in the pay date closed the dialog (pressed: %1)")
                .arg(pressed->join(QStringLiteral(", ")));
        if (d->date->value() != earlier)
            wrong << QStringLiteral("the date is \"%1\"").arg(d->date->text());
        if (!app::ui::widgets::strip_isolates(d->summary->text()).contains(QStringLiteral("تاریخشان بعد از ") + earlier))
            wrong << QStringLiteral("the preview did not follow the date");
        key(QStringLiteral("Return"));
        if (!d->isVisible())
            wrong << QStringLiteral("the second Return closed the dialog");
        if (!pressed->isEmpty())
            wrong << QStringLiteral("Return pressed ") + pressed->join(QStringLiteral(", "));
        return wrong.join(QStringLiteral("; "));
    });
    EXPECT_EQ(found.toStdString(), "");
    EXPECT_EQ(company.db.scalar("SELECT ar_status FROM bills WHERE id = :i", {{"i", bill}}).toString(),
              QStringLiteral("pending"));
}

namespace {

// `keys` pressed one by one where `dialog` put the keyboard as it opened;
// answers what they did that they must not (empty when nothing).
QString keys_as_opened(QDialog* dialog, const QStringList& keys)
{
    const auto pressed = testing_support::watch_presses(dialog);
    QWidget* at = QApplication::focusWidget();
    const QString where = at ? testing_support::describe_widget(at) : QStringLiteral("nowhere");
    for (const QString& one : keys)
        if (dialog->isVisible())
            key(one);
    QStringList wrong;
    if (!dialog->isVisible())
        wrong << QStringLiteral("a key closed the dialog");
    if (!pressed->isEmpty())
        wrong << QStringLiteral("a key pressed ") + pressed->join(QStringLiteral(", "));
    if (!wrong.isEmpty())
        wrong << QStringLiteral("the keyboard was on ") + where;
    return wrong.join(QStringLiteral("; "));
}

// Publishing to `host` set up and switched on, with one customer account, so
// that nothing stands in the way of a send.
void set_up_publishing(app::services::base::Context& ctx, testing_support::FtpHost& host)
{
    QVariantMap fields = host.portal_fields(QStringLiteral("acme"), host.web_url());
    fields.insert(QStringLiteral("enabled"), true);
    app::services::portal::save_host(ctx, fields);
    namespace site = app::services::portal_site;
    site::save_account(ctx, QStringLiteral("cust0"), QStringLiteral("alpha-pass-01"), site::KIND_CUSTOMER,
                       QStringLiteral("0012345678"));
}

}  // namespace

// The dialog after a day's close, its send enabled (a host on loopback set up
// for publishing, one customer account): it opens with the keyboard on
// «ارسال گزارش به هاست», which nothing marks, and neither Return nor Space
// publishes or closes anything.
TEST_F(Desktop, PostCloseDialogSendsNothingOnItsOpeningKeys)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    set_up_publishing(*ctx, host);
    past_the_start();
    if (window->_smart_popup)
        window->_smart_popup->close();
    bool send_enabled = false;
    const QString found = in_modal_dialog(
        [&] {
            app::ui::pages::daily::PostCloseDialog dialog(window.get(), *ctx, app::core::jalali::today());
            send_enabled = dialog.btn_send->isEnabled();
            dialog.exec();
        },
        [&](QDialog* dialog) {
            if (!qobject_cast<app::ui::pages::daily::PostCloseDialog*>(dialog))
                return QStringLiteral("not the post-close dialog");
            return keys_as_opened(dialog, {QStringLiteral("Return"), QStringLiteral("space")});
        });
    EXPECT_TRUE(send_enabled);
    EXPECT_EQ(found.toStdString(), "");
    EXPECT_TRUE(host.read(QStringLiteral("index.html")).isEmpty()) << "the page was published";
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The dialog after a day's close with «بستن» the one button left: in an
// office with no host (the send disabled from the start), and after a send to
// the loopback host went through (the send disabled by it). Return and Space
// as it opens, or as the send ends, press nothing; Tab, which finds no other
// stop and leaves the keyboard where it is, reaches «بستن», and Space or
// Return then closes the dialog.
TEST_F(Desktop, PostCloseDialogsLoneCloseIsReachedByTab)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    past_the_start();
    if (window->_smart_popup)
        window->_smart_popup->close();
    namespace daily = app::ui::pages::daily;
    struct Case {
        const char* name;
        bool send_first;
        QString press;
    };
    for (const Case& c : {Case{"no host, Tab and Space", false, QStringLiteral("space")},
                          Case{"no host, Tab and Return", false, QStringLiteral("Return")},
                          Case{"after a send, Tab and Space", true, QStringLiteral("space")}}) {
        SCOPED_TRACE(c.name);
        if (c.send_first) {
            set_up_publishing(*ctx, host);
        }
        int result = -1;
        const QString found = in_modal_dialog(
            [&] {
                daily::PostCloseDialog dialog(window.get(), *ctx, app::core::jalali::today());
                result = dialog.exec();
            },
            [&](QDialog* dialog) {
                auto* d = qobject_cast<daily::PostCloseDialog*>(dialog);
                if (!d)
                    return QStringLiteral("not the post-close dialog");
                if (d->btn_send->isEnabled() != c.send_first)
                    return QStringLiteral("the send is %1").arg(d->btn_send->isEnabled() ? "enabled" : "disabled");
                if (c.send_first) {
                    click(d->btn_send);
                    if (!until([&] { return !d->btn_send->isEnabled() && QApplication::activeWindow() == d; }, 60000))
                        return QStringLiteral("the send did not go through: ") + d->status->text();
                    QTest::qWait(300);
                }
                if (const QString wrong = keys_as_opened(d, {QStringLiteral("Return"), QStringLiteral("space")});
                    !wrong.isEmpty())
                    return wrong;
                key(QStringLiteral("Tab"));
                key(c.press);
                if (!until([&] { return !d->isVisible(); }, 3000))
                    return QStringLiteral("Tab and %1 left it open; the keyboard is on %2")
                        .arg(c.press, testing_support::describe_widget(QApplication::focusWidget()));
                return QString();
            });
        EXPECT_EQ(found.toStdString(), "");
        EXPECT_EQ(result, QDialog::Accepted);
    }
    EXPECT_FALSE(host.read(QStringLiteral("index.html")).isEmpty()) << "the send did not publish";
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The hidden smart checks, one of them hidden: Space and Return as the
// dialog opens show no check again (for every user of the company) and close
// nothing.
TEST_F(Desktop, HiddenChecksDialogRestoresNothingOnItsOpeningKeys)
{
    namespace checks = app::services::smart_checks;
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    const QVariant hidden = company.db.get_setting(checks::DISMISSED_SETTING);
    past_the_start();
    if (window->_smart_popup)
        window->_smart_popup->close();
    const QString found = in_modal_dialog(
        [&] {
            app::ui::smart_flags::HiddenChecksDialog dialog(*ctx, window.get());
            dialog.exec();
        },
        [&](QDialog* dialog) { return keys_as_opened(dialog, {QStringLiteral("space"), QStringLiteral("Return")}); });
    EXPECT_EQ(found.toStdString(), "");
    EXPECT_EQ(company.db.get_setting(checks::DISMISSED_SETTING), hidden) << "a check was shown again";
}

// At the login «فراموشی رمز مدیر» clicked and its dialog closed unused: the
// keyboard goes back to the password, so the password typed next goes in and
// Return logs in (not the reset dialog again).
TEST_F(Desktop, LoginAfterAResetClosedUnused)
{
    const testing_support::TempEnv env;
    testing_support::make_company(QStringLiteral("البرز"));
    app::ui::login::LoginDialog dialog;
    dialog.username->setCurrentText(QStringLiteral("boss"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(until([&] { return QApplication::activeWindow() == &dialog; }));
    const QString found = in_modal_dialog([&] { click(dialog.btn_forgot); }, [&](QDialog* reset) {
        if (!qobject_cast<app::ui::login::ForgotPasswordDialog*>(reset))
            return QStringLiteral("not the reset dialog");
        key(QStringLiteral("Escape"));
        return until([&] { return !reset->isVisible(); }, 3000) ? QString() : QStringLiteral("Escape kept it open");
    });
    ASSERT_EQ(found.toStdString(), "");
    ASSERT_TRUE(until([&] { return QApplication::activeWindow() == &dialog; }));
    // A reset dialog that comes up again is told and closed, so the test goes on.
    int reopened = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&reopened] {
        if (auto* again = qobject_cast<app::ui::login::ForgotPasswordDialog*>(QApplication::activeModalWidget())) {
            ++reopened;
            again->reject();
        }
    });
    watch.start(100);
    type(testing_support::company_password());
    EXPECT_TRUE(until([&] { return dialog.password->text() == testing_support::company_password(); }, 3000))
        << "the keyboard is on " << testing_support::describe_widget(QApplication::focusWidget()).toStdString();
    key(QStringLiteral("Return"));
    EXPECT_TRUE(until([&] { return dialog.result() == QDialog::Accepted; }, 5000)) << "Return did not log in";
    watch.stop();
    EXPECT_EQ(reopened, 0) << "Return opened the reset dialog again";
    EXPECT_TRUE(dialog.session.has_value());
    if (dialog.db)
        dialog.db->dispose();
    dialog.hide();
}
