// The SMS panel settings tab, driven by key presses and clicks: presets filling
// the request fields, loading the stored settings, address completion, secrets
// kept encrypted, the right to save, a secret this computer cannot open, and
// the test send against the loopback panel.
#include "app/core/db/constants.h"
#include "app/core/secretbox.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/sms_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::SECRET_LOST_TEXT;
using app::ui::pages::sms_pages::SmsSettingsTab;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace gw = app::core::sms_gateway;

namespace {

class SmsSettingsTabTest : public ::testing::Test {
protected:
    SmsSettingsTab& open(const QString& role = QStringLiteral("admin"))
    {
        const qint64 uid = company.add_user(QStringLiteral("sara"), role);
        ctx = std::make_unique<Context>(company.db, TestCompany::session(role, uid, QStringLiteral("sara")));
        tab = std::make_unique<SmsSettingsTab>(*ctx);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1200, 900);
        tab->refresh();
        tab->show();
        QApplication::setActiveWindow(tab.get());
        QCoreApplication::processEvents();
        return *tab;
    }
    QString stored(const QString& key) { return company.db.get_setting(key).toString(); }
    // Replaces a one-line field's text the way a user does: select all, type.
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
        testing_support::press(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    }
    static void retype(QPlainTextEdit* edit, const QString& text)
    {
        edit->setFocus();
        testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
        testing_support::press(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    }
    // Moves the preset choice to entry `index` with the arrow keys.
    static void pick_provider(SmsSettingsTab& t, int index)
    {
        t.provider->setFocus();
        while (t.provider->currentIndex() < index)
            testing_support::press(t.provider, Qt::Key_Down);
        while (t.provider->currentIndex() > index)
            testing_support::press(t.provider, Qt::Key_Up);
    }
    // Presses a button or ticks a box from the keyboard, as a user tabbing does.
    static void click(QAbstractButton* button)
    {
        button->setFocus();
        testing_support::press(button, Qt::Key_Space);
    }
    // Switches sending on against the loopback panel and sends the test to `number`.
    static void test_send(SmsSettingsTab& t, const testing_support::SmsPanel& panel, const QString& number)
    {
        click(t.enabled);
        retype(t.url, panel.url(QStringLiteral("/send?to={to}&text={text}")));
        retype(t.test_no, number);
        click(t.btn_test);
    }
    static QString default_of(const QString& key)
    {
        for (const auto& [name, text] : app::core::db::DEFAULT_SETTINGS())
            if (name == key)
                return text;
        return {};
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<SmsSettingsTab> tab;
    DialogSeam seam;
};

// Picking a preset replaces the request fields, typed values too, and empties
// those the preset lacks; credentials, line, rate and switches stay. Picking
// "custom" afterwards changes only the hint.
TEST_F(SmsSettingsTabTest, PresetsFillTheRequestFieldsAndKeepTheCredentials)
{
    SmsSettingsTab& t = open();
    ASSERT_EQ(t.provider->count(), gw::PROVIDERS().size());
    retype(t.username, QStringLiteral("office"));
    retype(t.password, QStringLiteral("p@ss"));
    retype(t.api_key, QStringLiteral("KEY-1"));
    retype(t.sender, QStringLiteral("3000123"));
    t.rate->setFocus();
    testing_support::press(t.rate, Qt::Key_Up);
    const int rate = t.rate->value();
    for (int i = 1; i < gw::PROVIDERS().size(); ++i) {
        const gw::Preset& p = gw::PROVIDERS()[i];
        SCOPED_TRACE(p.key.toStdString());
        for (QLineEdit* e : {t.url, t.success, t.inbox_url, t.inbox_body, t.inbox_headers})
            retype(e, QStringLiteral("typed"));
        retype(t.body, QStringLiteral("typed body"));
        retype(t.headers, QStringLiteral("X-Typed: 1"));
        pick_provider(t, 0);
        pick_provider(t, i);
        EXPECT_EQ(t.provider->currentData().toString(), p.key);
        EXPECT_EQ(t.hint->text(), p.hint);
        EXPECT_EQ(t.url->text(), p.url);
        EXPECT_EQ(t.body->toPlainText(), p.body);
        EXPECT_EQ(t.headers->toPlainText(), p.headers);
        EXPECT_EQ(t.success->text(), p.success);
        EXPECT_EQ(t.method->currentData().toString(), p.method.isEmpty() ? QStringLiteral("GET") : p.method);
        EXPECT_EQ(t.inbox_url->text(), p.inbox_url);
        EXPECT_EQ(t.inbox_body->text(), p.inbox_body);
        EXPECT_EQ(t.inbox_headers->text(), p.inbox_headers);
        EXPECT_EQ(t.inbox_method->currentData().toString(),
                  p.inbox_method.isEmpty() ? QStringLiteral("GET") : p.inbox_method);
        EXPECT_EQ(t.username->text(), QStringLiteral("office"));
        EXPECT_EQ(t.password->text(), QStringLiteral("p@ss"));
        EXPECT_EQ(t.api_key->text(), QStringLiteral("KEY-1"));
        EXPECT_EQ(t.sender->text(), QStringLiteral("3000123"));
        EXPECT_EQ(t.rate->value(), rate);

        // Straight back to the first entry, past no other preset.
        testing_support::press(t.provider, Qt::Key_Home);
        ASSERT_EQ(t.provider->currentIndex(), 0);
        EXPECT_EQ(t.hint->text(), gw::PROVIDERS()[0].hint);
        EXPECT_EQ(t.url->text(), p.url);
        EXPECT_EQ(t.body->toPlainText(), p.body);
    }
}

// Addresses, credentials, templates and numbers read left to right inside the
// right-to-left tab; the password and key are masked.
TEST_F(SmsSettingsTabTest, RequestFieldsAreLeftToRightAndSecretsMasked)
{
    SmsSettingsTab& t = open();
    for (QWidget* w : std::initializer_list<QWidget*>{t.url, t.username, t.password, t.api_key, t.sender, t.body,
                                                      t.headers, t.success, t.inbox_url, t.inbox_body,
                                                      t.inbox_headers, t.test_no, t.test_out})
        EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight) << w->metaObject()->className();
    EXPECT_EQ(t.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.api_key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.layoutDirection(), Qt::RightToLeft);
}

// Loading shows the stored values, never the preset's; unknown choices fall
// back to the first entry and numbers are held within the spin boxes' ranges.
TEST_F(SmsSettingsTabTest, RefreshShowsStoredValuesWithinTheChoices)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> settings;
        std::function<void(SmsSettingsTab&)> check;
    };
    const QList<Case> cases{
        {"unknown preset, method and empty inbox method",
         {{"sms_provider", "nosuch"}, {"sms_method", "PUT"}, {"sms_inbox_method", ""}},
         [](SmsSettingsTab& t) {
             EXPECT_EQ(t.provider->currentData().toString(), QStringLiteral("custom"));
             EXPECT_EQ(t.hint->text(), gw::PROVIDERS()[0].hint);
             EXPECT_EQ(t.method->currentData().toString(), QStringLiteral("GET"));
             EXPECT_EQ(t.inbox_method->currentData().toString(), QStringLiteral("GET"));
         }},
        {"a preset with an address of its own",
         {{"sms_provider", "smsir"}, {"sms_url", "https://my.example/send?to={to}"}, {"sms_method", "POST"},
          {"sms_body", ""}, {"sms_inbox_method", "POST_JSON"}},
         [](SmsSettingsTab& t) {
             EXPECT_EQ(t.provider->currentData().toString(), QStringLiteral("smsir"));
             EXPECT_EQ(t.url->text(), QStringLiteral("https://my.example/send?to={to}"));
             EXPECT_EQ(t.method->currentData().toString(), QStringLiteral("POST"));
             EXPECT_EQ(t.body->toPlainText(), QString());
             EXPECT_EQ(t.inbox_method->currentData().toString(), QStringLiteral("POST_JSON"));
             EXPECT_EQ(t.hint->text(), gw::provider_preset(QStringLiteral("smsir"))->hint);
         }},
        {"numbers out of range", {{"sms_rate_per_min", "1000"}, {"sms_inbox_minutes", "500"}},
         [](SmsSettingsTab& t) {
             EXPECT_EQ(t.rate->value(), 600);
             EXPECT_EQ(t.inbox_minutes->value(), 240);
         }},
        {"numbers that are none", {{"sms_rate_per_min", "abc"}, {"sms_inbox_minutes", "-3.7"}},
         [](SmsSettingsTab& t) {
             EXPECT_EQ(t.rate->value(), 60);
             EXPECT_EQ(t.inbox_minutes->value(), 0);
         }},
        {"switches", {{"sms_enabled", "1"}, {"sms_confirm", "0"}, {"sms_inbox_enabled", "true"}, {"sms_inbox_autofill", "0"}},
         [](SmsSettingsTab& t) {
             EXPECT_TRUE(t.enabled->isChecked());
             EXPECT_FALSE(t.confirm->isChecked());
             EXPECT_FALSE(t.inbox_enabled->isChecked());
             EXPECT_FALSE(t.inbox_autofill->isChecked());
         }},
        {"an old plain password", {{"sms_password", "old-plain"}},
         [](SmsSettingsTab& t) {
             EXPECT_EQ(t.password->text(), QStringLiteral("old-plain"));
             EXPECT_FALSE(t.secret_lost->isVisibleTo(&t));
         }},
    };
    SmsSettingsTab& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.settings)
            company.db.set_setting(key, value);
        t.refresh();
        c.check(t);
        for (const auto& [key, value] : c.settings)
            company.db.set_setting(key, default_of(key));
    }
}

// Coming back to the tab discards edits that were not saved.
TEST_F(SmsSettingsTabTest, RefreshDropsUnsavedEdits)
{
    company.db.set_setting(QStringLiteral("sms_sender"), QStringLiteral("3000555"));
    SmsSettingsTab& t = open();
    retype(t.sender, QStringLiteral("999"));
    pick_provider(t, 2);
    t.refresh();
    EXPECT_EQ(t.sender->text(), QStringLiteral("3000555"));
    EXPECT_EQ(t.provider->currentData().toString(), QStringLiteral("custom"));
    EXPECT_EQ(t.url->text(), QString());
}

// A stored password or key this computer cannot open (its key file lost or
// replaced) shows empty with the sentence asking for it again.
TEST_F(SmsSettingsTabTest, UnreadableSecretShowsEmptyWithTheSentence)
{
    company.db.set_setting(QStringLiteral("sms_password"),
                           QStringLiteral("enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    SmsSettingsTab& t = open();
    EXPECT_EQ(t.password->text(), QString());
    EXPECT_TRUE(t.secret_lost->isVisible());
    EXPECT_EQ(t.secret_lost->text->text(), SECRET_LOST_TEXT);
}

// Without "sms.edit" the Save button is off and a test stores nothing: the
// service's refusal is the one message the user sees.
TEST_F(SmsSettingsTabTest, SaveIsOffWithoutTheRight)
{
    SmsSettingsTab& t = open(QStringLiteral("operator"));
    EXPECT_FALSE(t.btn_save->isEnabled());
    retype(t.sender, QStringLiteral("3000123"));
    retype(t.test_no, QStringLiteral("09120000001"));
    click(t.btn_test);
    EXPECT_EQ(stored(QStringLiteral("sms_sender")), QString());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش ارسال"));
}

// Save stores the password and key encrypted (an empty one stays empty) and
// every other value as shown, trimmed.
TEST_F(SmsSettingsTabTest, SaveStoresSecretsEncrypted)
{
    SmsSettingsTab& t = open();
    retype(t.password, QStringLiteral("  s3cret "));
    retype(t.url, QStringLiteral(" https://panel.example/send?to={to}&text={text} "));
    retype(t.headers, QStringLiteral("X-A: 1\n"));
    click(t.enabled);
    click(t.btn_save);
    const QString pass = stored(QStringLiteral("sms_password"));
    EXPECT_TRUE(pass.startsWith(QStringLiteral("enc:v1:"))) << pass.toStdString();
    EXPECT_EQ(app::core::secretbox::decrypt(pass), QStringLiteral("s3cret"));
    EXPECT_EQ(stored(QStringLiteral("sms_api_key")), QString());
    EXPECT_EQ(stored(QStringLiteral("sms_url")), QStringLiteral("https://panel.example/send?to={to}&text={text}"));
    EXPECT_EQ(stored(QStringLiteral("sms_headers")), QStringLiteral("X-A: 1"));
    EXPECT_EQ(stored(QStringLiteral("sms_enabled")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("sms_rate_per_min")), QStringLiteral("60"));
    EXPECT_TRUE(seam.boxes().isEmpty());

    t.refresh();
    EXPECT_EQ(t.password->text(), QStringLiteral("s3cret"));
    EXPECT_FALSE(t.secret_lost->isVisible());
}

// Ctrl+S in a field of the tab saves, as «ذخیره تنظیمات پیامک» does.
TEST_F(SmsSettingsTabTest, CtrlSSaves)
{
    SmsSettingsTab& t = open();
    retype(t.sender, QStringLiteral("3000123"));
    testing_support::press(t.sender, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(QStringLiteral("sms_sender")), QStringLiteral("3000123"));
}

// Saving a "custom" address cut short on a known panel's host switches to that
// panel's preset and its whole address; an address with "{to}", on an unknown
// host, or under another preset is saved as typed.
TEST_F(SmsSettingsTabTest, AddressCompletion)
{
    const gw::Preset& raygan = *gw::provider_preset(QStringLiteral("raygansms"));
    struct Case {
        const char* name;
        int provider;  // index of the preset picked
        QString typed;
        QString provider_saved;
        QString url_saved;
        bool box;
    };
    const QString cut = QStringLiteral("https://raygansms.com/SendMessageWithUrl.ashx");
    const QList<Case> cases{
        {"cut short", 0, cut, QStringLiteral("raygansms"), raygan.url, true},
        {"with {to}", 0, cut + QStringLiteral("?RecNumber={to}"), QStringLiteral("custom"),
         cut + QStringLiteral("?RecNumber={to}"), false},
        {"unknown host", 0, QStringLiteral("https://panel.example/api"), QStringLiteral("custom"),
         QStringLiteral("https://panel.example/api"), false},
        {"another preset", 1, cut, QStringLiteral("kavenegar"), cut, false},
    };
    SmsSettingsTab& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        pick_provider(t, c.provider);
        retype(t.username, QStringLiteral("office"));
        retype(t.url, c.typed);
        click(t.btn_save);
        EXPECT_EQ(stored(QStringLiteral("sms_provider")), c.provider_saved);
        EXPECT_EQ(stored(QStringLiteral("sms_url")), c.url_saved);
        EXPECT_EQ(stored(QStringLiteral("sms_username")), QStringLiteral("office"));
        EXPECT_EQ(t.provider->currentData().toString(), c.provider_saved);
        EXPECT_EQ(t.url->text(), c.url_saved);
        ASSERT_EQ(seam.boxes().size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آدرس پنل درست شد"));
            EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("«") + raygan.title + QStringLiteral("»")));
            EXPECT_EQ(stored(QStringLiteral("sms_method")), raygan.method);
            EXPECT_EQ(stored(QStringLiteral("sms_body")), raygan.body);
        }
        pick_provider(t, 0);
    }
}

// The test send with an empty number still saves, then asks for the number.
TEST_F(SmsSettingsTabTest, TestSendWithoutNumberSavesThenAsks)
{
    SmsSettingsTab& t = open();
    retype(t.sender, QStringLiteral("3000123"));
    click(t.btn_test);
    EXPECT_EQ(stored(QStringLiteral("sms_sender")), QStringLiteral("3000123"));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شماره موبایل آزمایشی را وارد کنید."));
    EXPECT_TRUE(t.test_out->toPlainText().isEmpty());
}

// The test send reaches the panel over HTTPS on loopback: the panel gets one
// request for the number, the verdict and the masked request land in the output
// box, and the password never shows.
TEST_F(SmsSettingsTabTest, TestSendReachesThePanel)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    SmsSettingsTab& t = open();
    click(t.enabled);
    retype(t.url, panel.url(QStringLiteral("/send?to={to}&text={text}&password={password}")));
    retype(t.password, QStringLiteral("hidden-9"));
    const QString number = QStringLiteral("09120000001");
    retype(t.test_no, number);
    click(t.btn_test);
    EXPECT_EQ(panel.count(number), 1);
    const QString out = t.test_out->toPlainText();
    EXPECT_TRUE(out.startsWith(QStringLiteral("✔ پنل ارسال را پذیرفت\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("درخواست فرستاده‌شده:\nGET "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("hidden-9")));
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes().last().title, QStringLiteral("آزمایش ارسال"));
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("پنل ارسال را پذیرفت.")));
}

// «انصراف» on a test send the panel answers only after the runner gave up on
// it: the box says the message may have been sent and where its result will
// show, never that it was not sent; the send goes on and its row in the
// history tells what the panel said.
TEST_F(SmsSettingsTabTest, TestSendGivenUpMayHaveBeenSent)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    SmsSettingsTab& t = open();
    const QString number = QStringLiteral("09120000022");  // accepted after five seconds
    {
        app::ui::jobs::DetachSeam deaf;
        QObject body;
        QTimer::singleShot(300, &body, [] {
            if (auto* job = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
                QTest::keyClick(job, Qt::Key_Escape);
        });
        test_send(t, panel, number);
    }
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, app::ui::pages::sms_pages::NET_MAYBE_SENT);
    EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش ارسال"));
    EXPECT_TRUE(t.test_out->toPlainText().isEmpty());
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    EXPECT_EQ(panel.count(number), 1);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT status FROM sms_log WHERE kind = 'test'")).toString(),
              QStringLiteral("sent"));
}

// The panel refusing: the verdict line, the error line and the panel's words
// in the error box.
TEST_F(SmsSettingsTabTest, TestSendRefusedByThePanel)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    SmsSettingsTab& t = open();
    test_send(t, panel, QStringLiteral("09120000002"));
    EXPECT_EQ(panel.count(QStringLiteral("09120000002")), 1);
    const QString out = t.test_out->toPlainText();
    EXPECT_TRUE(out.startsWith(QStringLiteral("✘ پنل ارسال را نپذیرفت\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\n\nخطا: "))) << out.toStdString();
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes().last().icon, QMessageBox::Warning);
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("پنل ارسال را نپذیرفت.\n\n")));
    EXPECT_TRUE(seam.boxes().last().text.endsWith(QStringLiteral("\n\nمتن کامل تشخیص در کادر پایین است.")));
}

// A save that fails (here the key file is damaged, so the password cannot be
// sealed) stops the test: it would otherwise run with the old settings.
TEST_F(SmsSettingsTabTest, TestSendStopsWhenTheSaveFails)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    QFile key(app::core::secretbox::_key_path());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("short");
    key.close();
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    company.db.set_setting(QStringLiteral("sms_url"), panel.url(QStringLiteral("/send?to={to}&text={text}")));
    SmsSettingsTab& t = open();
    retype(t.password, QStringLiteral("new-pass"));
    retype(t.test_no, QStringLiteral("09120000001"));
    click(t.btn_test);
    EXPECT_EQ(panel.count(QStringLiteral("09120000001")), 0);
    EXPECT_EQ(stored(QStringLiteral("sms_password")), QString());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_NE(seam.boxes()[0].title, QStringLiteral("آزمایش ارسال"));
    EXPECT_TRUE(t.test_out->toPlainText().isEmpty());
}

// The inbox test writes the four counts, the nothing-read line, the request and
// the raw reply, and tells the counts in a box, zero counts too.
TEST_F(SmsSettingsTabTest, InboxTestReportsTheCounts)
{
    SmsSettingsTab& t = open();
    t.inbox_reader = [](Context&) {
        return QVariantMap{{QStringLiteral("read"), 0}, {QStringLiteral("added"), 0}, {QStringLiteral("applied"), 0},
                           {QStringLiteral("review"), 0}, {QStringLiteral("request"), QStringLiteral("GET https://x/")}};
    };
    click(t.btn_inbox);
    EXPECT_EQ(t.test_out->toPlainText(),
              QStringLiteral("خوانده‌شده: 0\nتازه: 0\nخودکار ثبت شد: 0\nنیاز به بررسی: 0\n\nهیچ پیامکی خوانده نشد. پاسخ "
                             "خام پنل را پایین ببینید — اگر پنل خطایی داده باشد، همان‌جا نوشته است.\n\nدرخواست "
                             "فرستاده‌شده:\nGET https://x/\n\nپاسخ خام پنل:\n— چیزی برنگشت —"));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش دریافت"));
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("0 پیامک در صندوق ورودی پنل بود.\n0 مورد تازه ثبت شد.\n\nنتیجه را "
                                                   "در تب «پاسخ راننده‌ها» ببینید."));
}

// What the panel was sent and said reads left to right as it was written,
// line by line, whatever letters it holds; the Persian captions around it read
// right to left.
TEST_F(SmsSettingsTabTest, InboxTestShowsThePanelsWordsLeftToRight)
{
    SmsSettingsTab& t = open();
    const QString request = QStringLiteral("POST https://panel.example/inbox\nbody: {\"متن\": \"پیام\", \"line\": 3000}");
    const QString response = QStringLiteral("[{\"متن\": \"سلام\", \"from\": \"09120000001\"},\n{\"پیام\": 12}\n]");
    t.inbox_reader = [request, response](Context&) {
        return QVariantMap{{QStringLiteral("read"), 2}, {QStringLiteral("added"), 0}, {QStringLiteral("applied"), 0},
                           {QStringLiteral("review"), 0}, {QStringLiteral("request"), request},
                           {QStringLiteral("response"), response}};
    };
    click(t.btn_inbox);
    QStringList machine = request.split(QLatin1Char('\n')) + response.split(QLatin1Char('\n'));
    QStringList wrong;
    bool caption_seen = false;
    for (QTextBlock b = t.test_out->document()->begin(); b.isValid(); b = b.next()) {
        if (machine.contains(b.text()) && b.textDirection() != Qt::LeftToRight)
            wrong << b.text();
        if (b.text() == QStringLiteral("پاسخ خام پنل:")) {
            caption_seen = true;
            EXPECT_EQ(b.textDirection(), Qt::RightToLeft);
        }
    }
    EXPECT_TRUE(caption_seen);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// The panel's JSON reply, quoted in the report's Persian line, keeps its
// order: it is one left-to-right run after the caption.
TEST_F(SmsSettingsTabTest, TestSendQuotesTheReplyInItsOrder)
{
    testing_support::SmsPanel panel;
    ASSERT_TRUE(panel.running());
    SmsSettingsTab& t = open();
    test_send(t, panel, QStringLiteral("09120000001"));
    const QString caption = QStringLiteral("پاسخ خام: ");
    QString quoted;
    for (QTextBlock b = t.test_out->document()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(caption))
            quoted = b.text().mid(caption.size());
    ASSERT_TRUE(quoted.contains(QStringLiteral("تایید شد"))) << quoted.toStdString();
    EXPECT_TRUE(quoted.startsWith(app::ui::widgets::LRI) && quoted.endsWith(app::ui::widgets::PDI))
        << quoted.toStdString();
}

}  // namespace
