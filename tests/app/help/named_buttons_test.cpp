// The manual, the tour and the daily page's notice name buttons and options by
// the text the pages show, read from the real widgets.
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/help_content/help_content.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/tour.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using app::ui::pages::daily::DailyPage;
using app::ui::pages::debt_import_dialog::DebtImportDialog;
using testing_support::TestCompany;

namespace {

QString named(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

QString article_body(const QString& key)
{
    for (const auto& a : app::ui::help_content::articles())
        if (a.key == key)
            return a.body;
    ADD_FAILURE() << "no article " << key.toStdString();
    return {};
}

class NamedButtons : public ::testing::Test {
protected:
    void TearDown() override { app::ui::widgets::wait_veiled(10000); }
    TestCompany company;
    app::services::base::Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
    app::ui::widgets::DialogSeam seam;
};

}  // namespace

// The daily step of the tour and the page's own notice of debtor bills not yet
// pulled name the pull button as the page shows it.
TEST_F(NamedButtons, DailyPullButton)
{
    const QString day = QStringLiteral("1403/05/10");
    const qint64 reza = app::services::drivers::save(
        ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "513"},
              {"plate_iran", "45"}, {"is_active", true}});
    // A sheet saved before the debtor bill was keyed in: the bill waits to be pulled.
    app::services::daily::save_sheet(ctx, day, {{"commission_source", "manual"}, {"cash_total", 0}}, {});
    app::services::bills::save(ctx, {{"date", day}, {"bill_no", "A1"}, {"driver_id", reza}, {"freight_amount", 1500000},
                                     {"is_debtor", true}});
    DailyPage page(ctx);
    page.resize(1300, 820);
    page.show();
    page.date->setValue(day);
    ASSERT_TRUE(testing_support::until([&] { return !page.loading(); }));
    const QString pull = page.btn_pull->text();
    ASSERT_FALSE(pull.isEmpty());

    const QList<app::ui::tour::Step> steps = app::ui::tour::default_steps(nullptr);
    const auto daily = std::find_if(steps.begin(), steps.end(),
                                    [](const app::ui::tour::Step& s) { return s.page == QStringLiteral("daily"); });
    ASSERT_NE(daily, steps.end());
    EXPECT_TRUE(daily->body.contains(named(pull))) << daily->body.toStdString();

    ASSERT_TRUE(page.banner->isVisibleTo(&page));
    EXPECT_TRUE(page.banner->text->text().contains(named(pull))) << page.banner->text->text().toStdString();
}

// The opening-debts article names the sample-file button and the bill-number
// way as the import window shows them.
TEST_F(NamedButtons, OpeningDebtsWindow)
{
    DebtImportDialog dialog(nullptr, ctx);
    const QString body = article_body(QStringLiteral("opening_debts"));
    EXPECT_TRUE(body.contains(named(dialog.btn_template->text()))) << dialog.btn_template->text().toStdString();
    const int by_number = dialog.mode_combo->findData(QStringLiteral("by_bill_no"));
    ASSERT_GE(by_number, 0);
    EXPECT_TRUE(body.contains(named(dialog.mode_combo->itemText(by_number))));
}

// The publishing article names the close options' one choice as the dialog
// shows it, and says nothing is sent at the close by itself.
TEST_F(NamedButtons, CloseOptionsDialog)
{
    DailyPage page(ctx);
    page.show();
    ASSERT_TRUE(testing_support::until([&] { return !page.loading(); }));
    QString choice;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("pdf_on")))
                choice = box->text();
            dialog->reject();
        }
    });
    poll.start();
    page.close_options();
    ASSERT_FALSE(choice.isEmpty());
    const QString body = article_body(QStringLiteral("sendhost"));
    EXPECT_TRUE(body.contains(named(choice))) << choice.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("این دو کار را هم انجام می‌دهد")));
}

// The SMS article names the panel's tab, its switch and its test send as the
// SMS page builds them, and each use of SMS by the sidebar's title of its page;
// the sharing article names the customers tab's link button as it shows.
TEST_F(NamedButtons, SmsSettingsAndLinkButtons)
{
    const QString sms = article_body(QStringLiteral("sms"));
    const auto title = [](const QString& key) {
        for (const auto& row : app::ui::main_window::NAV())
            if (row.key == key)
                return row.title;
        ADD_FAILURE() << "no page " << key.toStdString();
        return QString();
    };
    const QString panel_tab = app::ui::pages::sms_pages::SMS_TABS().last().title;
    EXPECT_TRUE(sms.contains(named(title(QStringLiteral("sms")) + QStringLiteral(" ← ") + panel_tab)))
        << panel_tab.toStdString();
    app::ui::pages::sms_pages::SmsSettingsTab settings(ctx);
    EXPECT_TRUE(sms.contains(named(settings.btn_test->text()))) << settings.btn_test->text().toStdString();
    EXPECT_TRUE(sms.contains(named(settings.enabled->text()))) << settings.enabled->text().toStdString();
    for (const char* key : {"debts", "after_receipt", "drivers", "cloud", "sms"})
        EXPECT_TRUE(sms.contains(QStringLiteral("<li><b>") + title(QString::fromLatin1(key)) + QStringLiteral(":</b>")))
            << key;

    app::ui::pages::cloud_pages::PortalTab customers(ctx);
    const QString link = customers.btn_sms->text();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(article_body(QStringLiteral("cloud")).contains(named(link))) << link.toStdString();
    EXPECT_TRUE(sms.contains(named(link))) << link.toStdString();
}
