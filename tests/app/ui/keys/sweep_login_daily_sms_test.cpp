// Return in every box of the windows before the main window, of the cash
// page's dialogs, of the SMS dialogs and of the after-receipt dialogs, the
// pay dialog among them.
#include "app/ui/keys/sweep_table.h"

#include "app/core/db/schema.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/login/login.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/widgets/date_edit.h"
#include "support/ftp_host.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using testing_support::ReturnSweep;

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;
using testing_support::kept_window;
using testing_support::over_parent;
namespace login = app::ui::login;
namespace sms = app::ui::pages::sms_pages;
namespace after = app::ui::pages::after_receipt_page;

QList<QVariantMap> two_drivers()
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= 2; ++i)
        rows << QVariantMap{{"kind", "driver"}, {"id", i}, {"name", QStringLiteral("راننده %1").arg(i)},
                            {"mobile", QStringLiteral("0912000000%1").arg(i)}, {"valid", true}};
    return rows;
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

// The dialog after a day's close, its send enabled: a host on loopback, set
// up for publishing, and one customer account. A key that sent would publish.
QWidget* post_close(SweepFixture& f)
{
    auto* host = f.kept(std::make_shared<testing_support::FtpHost>());
    QVariantMap fields = host->portal_fields(QStringLiteral("acme"), host->web_url());
    fields.insert(QStringLiteral("enabled"), true);
    app::services::portal::save_host(f.ctx, fields);
    namespace site = app::services::portal_site;
    site::save_account(f.ctx, QStringLiteral("cust0"), QStringLiteral("alpha-pass-01"), site::KIND_CUSTOMER,
                       QStringLiteral("0012345678"));
    auto* dialog = static_cast<app::ui::pages::daily::PostCloseDialog*>(
        over_parent<app::ui::pages::daily::PostCloseDialog>(f, f.ctx, QStringLiteral("1403/05/10")));
    return dialog->btn_send->isEnabled() ? dialog : nullptr;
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

QWidget* bank_info(SweepFixture& f) { return over_parent<after::BankInfoDialog>(f, f.ctx, pending_bill(f)); }

// The pay dialog, as the page opens it for a bill of a plate with no bank
// numbers; its pay button pays only when the keyboard was put on it.
QWidget* pay(SweepFixture& f)
{
    return over_parent<after::PayDialog>(f, f.ctx, QList<QVariantMap>{pending_bill(f)}, QStringLiteral("bill"));
}

QWidget* driver_mobile(SweepFixture& f) { return over_parent<after::DriverMobileDialog>(f, f.ctx, pending_bill(f)); }

// A driver's reply with a card number, not yet put into his file: Return in
// the value writes it (the inbox tab's own tests).
QWidget* apply_inbound(SweepFixture& f)
{
    const QVariantMap bill = pending_bill(f);
    return over_parent<sms::ApplyInboundDialog>(
        f, f.ctx,
        QVariantMap{{"id", 1}, {"mobile", "09121234567"}, {"date", "1403/05/10"}, {"time", "10:20"},
                    {"text", "6037991234567890"}, {"kind", "card"}, {"value", "6037991234567890"},
                    {"driver_id", bill.value("driver_id")}});
}

QSet<QWidget*> apply_inbound_named(QWidget* w) { return {static_cast<sms::ApplyInboundDialog*>(w)->value}; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    LoginDailySms, ReturnSweep,
    testing::Values(                    SweptWindow{"password change", change_password, change_password_named},
                    SweptWindow{"administrator password reset", forgot_password, forgot_password_named},
                    SweptWindow{"cash receipt", manual_receive},
                    SweptWindow{"cash sheet closed: send to the host", post_close},
                    SweptWindow{"SMS send", send_sms}, SweptWindow{"SMS pick people", pick_people},
                    SweptWindow{"SMS manual inbound", manual_inbound},
                    SweptWindow{"after receipt: pay", pay},
                    SweptWindow{"after receipt: bank numbers", bank_info},
                    SweptWindow{"after receipt: driver mobile", driver_mobile},
                    SweptWindow{"SMS reply into the driver file", apply_inbound, apply_inbound_named}));
