// Return in every box of the windows before the main window, of the cash
// page's dialogs, of the SMS dialogs and of the after-receipt dialogs.
#include "app/ui/keys/sweep_table.h"

#include "app/ui/login/login.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/pages/sms_pages/send_dialog.h"

#include <QComboBox>
#include <QLineEdit>

using testing_support::ReturnSweep;

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;
namespace login = app::ui::login;
namespace sms = app::ui::pages::sms_pages;
namespace after = app::ui::pages::after_receipt_page;

// A window with no parent of its own, kept by the fixture.
template <class D, class... Args>
QWidget* kept_window(SweepFixture& f, Args&&... args)
{
    return f.kept(std::make_shared<D>(std::forward<Args>(args)...));
}

// A dialog over a plain parent window, both kept by the fixture.
template <class D, class... Args>
QWidget* over_parent(SweepFixture& f, Args&&... args)
{
    auto parent = std::make_shared<QWidget>();
    parent->setLayoutDirection(Qt::RightToLeft);
    // The dialog is kept before its parent and so released first.
    QWidget* dialog = f.kept(std::make_shared<D>(parent.get(), std::forward<Args>(args)...));
    f.kept(parent);
    return dialog;
}

QList<QVariantMap> two_drivers()
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= 2; ++i)
        rows << QVariantMap{{"kind", "driver"}, {"id", i}, {"name", QStringLiteral("راننده %1").arg(i)},
                            {"mobile", QStringLiteral("0912000000%1").arg(i)}, {"valid", true}};
    return rows;
}

QWidget* login_window(SweepFixture& f)
{
    Q_UNUSED(f);
    return kept_window<login::LoginDialog>(f);
}

QSet<QWidget*> login_named(QWidget* w)
{
    auto* d = static_cast<login::LoginDialog*>(w);
    return {d->username, d->password};
}

QWidget* change_password(SweepFixture& f) { return kept_window<login::ChangePasswordDialog>(f, f.ctx); }

QSet<QWidget*> change_password_named(QWidget* w) { return {static_cast<login::ChangePasswordDialog*>(w)->rep}; }

QWidget* forgot_password(SweepFixture& f)
{
    return kept_window<login::ForgotPasswordDialog>(f, nullptr, f.company.path);
}

QSet<QWidget*> forgot_password_named(QWidget* w) { return {static_cast<login::ForgotPasswordDialog*>(w)->pw2}; }

QWidget* manual_receive(SweepFixture& f)
{
    return over_parent<app::ui::pages::daily_receive_dialog::ManualReceiveDialog>(f, f.ctx,
                                                                                  QStringLiteral("1403/05/10"));
}

QWidget* post_close(SweepFixture& f)
{
    return over_parent<app::ui::pages::daily::PostCloseDialog>(f, f.ctx, QStringLiteral("1403/05/10"));
}

QWidget* send_sms(SweepFixture& f)
{
    f.company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    f.company.db.set_setting(QStringLiteral("sms_url"), QStringLiteral("http://127.0.0.1:9/send?to={to}&text={text}"));
    return over_parent<sms::SendSmsDialog>(f, f.ctx, two_drivers(), QString(), QStringLiteral("bulk"),
                                           QStringLiteral("ارسال گروهی پیامک"));
}

QWidget* pick_people(SweepFixture& f) { return over_parent<sms::_PickPeopleDialog>(f, f.ctx, QStringLiteral("driver")); }

QWidget* manual_inbound(SweepFixture& f) { return over_parent<sms::ManualInboundDialog>(f, f.ctx); }

QWidget* ask_plate_bank(SweepFixture& f) { return over_parent<after::AskPlateBankDialog>(f, f.ctx); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    LoginDailySms, ReturnSweep,
    testing::Values(SweptWindow{"login", login_window, login_named},
                    SweptWindow{"password change", change_password, change_password_named},
                    SweptWindow{"administrator password reset", forgot_password, forgot_password_named},
                    SweptWindow{"cash receipt", manual_receive}, SweptWindow{"after the day's close", post_close},
                    SweptWindow{"SMS send", send_sms}, SweptWindow{"SMS pick people", pick_people},
                    SweptWindow{"SMS manual inbound", manual_inbound},
                    SweptWindow{"after receipt: plate bank", ask_plate_bank}));
