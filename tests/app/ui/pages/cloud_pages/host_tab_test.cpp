// The connection tab, driven by keys: the untick question of the secure
// connection and the banner of a host saved without it, the locks of each
// permission, the question about the folder the public address really serves,
// the rule that a test records its outcome only for the saved settings (against
// the loopback FTPS host), and host errors shown as text.
#include "tabs_fixture.h"

#include "app/ui/theme/theme.h"

#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "support/display_order.h"
#include "support/ftp_host.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace cloud_pages = app::ui::pages::cloud_pages;

namespace {

class HostTabTest : public CloudTabTest {
protected:
    HostTab& open(const std::optional<QSet<QString>>& perms = std::nullopt)
    {
        tab = std::make_unique<HostTab>(context(perms));
        return show(tab);
    }
    void save_complete_host(bool tls = true)
    {
        auto& db = company.db;
        db.set_setting("host_server", "ftp.example.ir");
        db.set_setting("host_user", "office");
        db.set_setting("host_url", "https://r.example.ir");
        db.set_setting("host_enabled", "1");
        db.set_setting("host_tls", tls ? "1" : "0");
    }
    // The loopback host's server as the server box holds it: with its port.
    static QString server_of(const app::core::webhost::WebHost& cfg)
    {
        return cfg.host + u':' + QString::number(cfg.port);
    }
    // Types the loopback host's settings into the tab, the server as `server`.
    static void type_host(HostTab& t, const testing_support::FtpHost& host, const QString& server,
                          const QString& public_url)
    {
        const app::core::webhost::WebHost cfg = host.settings("/", "acme");
        retype(t.server, server);
        retype(t.user, cfg.user);
        retype(t.password, cfg.password);
        retype(t.url, public_url);
        retype(t.slug, "acme");
        if (!t.enabled->isChecked())
            click(t.enabled);
    }
    // Types the loopback host's settings into the tab and saves them.
    void save_typed_host(HostTab& t, const testing_support::FtpHost& host, const QString& public_url)
    {
        const app::core::webhost::WebHost cfg = host.settings("/", "acme");
        company.db.set_setting("host_port", cfg.port);
        t.refresh();
        type_host(t, host, server_of(cfg), public_url);
        DialogSeam seam;
        click(t.btn_save);
        ASSERT_TRUE(portal::host_of(*ctx));
    }
    // Presses «آزمایش اتصال» twice, answering the question about the server's
    // key No, then Yes: the question holds `shown` and the key's fingerprint;
    // No keeps `pin_before`, Yes keeps the key and the test runs again and
    // passes.
    void answer_key_question(HostTab& t, const testing_support::FtpHost& host, const QStringList& shown,
                             const QString& pin_before = {})
    {
        const QString key = app::core::webhost::_peer_certificate("127.0.0.1", host.ftp_port()).key;
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            DialogSeam seam;
            seam.answer_next(answer);
            click(t.btn_test);
            ASSERT_GE(seam.boxes().size(), 1) << answer;
            const QString asked = seam.boxes().at(0).text;
            EXPECT_TRUE(asked.endsWith(HostTab::ACCEPT_KEY_QUESTION)) << asked.toStdString();
            for (const QString& part : shown + QStringList{app::core::webhost::key_fingerprint(key)})
                EXPECT_TRUE(asked.contains(part)) << asked.toStdString();
            if (answer == QMessageBox::No) {
                EXPECT_EQ(seam.boxes().size(), 1);
                EXPECT_EQ(stored("host_pin"), pin_before);
            } else {
                ASSERT_EQ(seam.boxes().size(), 2);
                EXPECT_EQ(seam.boxes().at(1).icon, QMessageBox::Information) << seam.boxes().at(1).text.toStdString();
                EXPECT_TRUE(stored("host_pin").endsWith(" " + key)) << stored("host_pin").toStdString();
            }
        }
    }
    // The host's web folder and one customer account, for a rebuild to publish.
    void add_site(const testing_support::FtpHost& host)
    {
        QDir().mkpath(host.root() + QStringLiteral("/public_html"));
        app::services::portal_site::save_account(context(), "cement", "customer-pass-1",
                                                 app::services::portal_site::KIND_CUSTOMER, "0012345678",
                                                 "کارخانه سیمان");
    }
    std::unique_ptr<HostTab> tab;
};


// The line of a box that holds `part`, laid out as the box lays it out; null
// when no line holds it.
std::unique_ptr<QTextDocument> box_line(const app::ui::widgets::ShownBox& box, const QString& part, const QFont& font)
{
    for (const QString& line : box.shown_text.split(QLatin1Char('\n'))) {
        if (!app::ui::widgets::strip_isolates(line).contains(part))
            continue;
        return box.latin_runs ? testing_support::rtl_html(app::ui::widgets::latin_runs_html(line), font)
                              : testing_support::rtl_plain(line, font);
    }
    return nullptr;
}

// Puts the real publishing service back whatever a test did to it.
struct ShareGuard {
    ~ShareGuard() { cloud_pages::_reset_share(); }
};

}  // namespace

// Unticking the secure connection asks first, with No as the default: No keeps
// it ticked, Yes unticks it. Ticking it again asks nothing.
TEST_F(HostTabTest, UntickingTlsAsks)
{
    const QList<QPair<QMessageBox::StandardButton, bool>> cases{{QMessageBox::No, true}, {QMessageBox::Yes, false}};
    for (const auto& [answer, ticked] : cases) {
        HostTab& t = open();
        ASSERT_TRUE(t.tls->isChecked());
        DialogSeam seam;
        seam.answer_next(answer);
        click(t.tls);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, HostTab::TLS_OFF_QUESTION);
        EXPECT_EQ(seam.boxes().at(0).default_button, QMessageBox::No);
        EXPECT_EQ(t.tls->isChecked(), ticked) << answer;
        if (!ticked) {
            click(t.tls);
            EXPECT_TRUE(t.tls->isChecked());
            EXPECT_EQ(seam.boxes().size(), 1);
        }
    }
}

// The danger banner follows the saved host, not the tick box.
TEST_F(HostTabTest, BannerWhileTheSavedHostHasNoTls)
{
    save_complete_host(false);
    HostTab& t = open();
    EXPECT_FALSE(t.tls->isChecked());
    EXPECT_TRUE(t.tls_warn->isVisibleTo(&t));
    EXPECT_EQ(t.tls_warn->text->text(), HostTab::TLS_OFF_BANNER);
    company.db.set_setting("host_tls", "1");
    t.refresh();
    EXPECT_FALSE(t.tls_warn->isVisibleTo(&t));
}

// Each permission unlocks its own part: the fields, save, test, path finding
// and the counter need `settings.edit`; the rebuild, a publish, `bills.view`.
TEST_F(HostTabTest, LocksPerPermission)
{
    struct Case {
        const char* name;
        std::optional<QSet<QString>> perms;
        bool edit;
        bool rebuild;
    };
    const QList<Case> cases{
        {"admin", std::nullopt, true, true},
        {"bills.view only", QSet<QString>{"bills.view", "backup.view"}, false, true},
        {"settings.edit only", QSet<QString>{"settings.edit", "backup.view"}, true, false},
    };
    for (const Case& c : cases) {
        HostTab& t = open(c.perms);
        for (QWidget* w : std::initializer_list<QWidget*>{t.enabled, t.server, t.user, t.password, t.path, t.url,
                                                          t.slug, t.tls, t.verify, t.btn_save, t.btn_detect,
                                                          t.btn_test, t.btn_counter})
            EXPECT_EQ(w->isEnabled(), c.edit) << c.name << " " << w->metaObject()->className();
        EXPECT_EQ(t.btn_rebuild->isEnabled(), c.rebuild) << c.name;
        EXPECT_TRUE(t.btn_sample->isEnabled()) << c.name;
    }
}

// A rebuild answered with another folder asks to take it. Yes (allowed to
// edit) saves the folder and publishes in full again; No, or a user who may not
// edit, shows the error.
TEST_F(HostTabTest, FoundPathQuestion)
{
    struct Case {
        const char* name;
        std::optional<QSet<QString>> perms;
        QMessageBox::StandardButton answer;
        bool asked;
        int publishes;
        QString path;
    };
    const QList<Case> cases{
        {"yes", std::nullopt, QMessageBox::Yes, true, 2, "/www"},
        {"no", std::nullopt, QMessageBox::No, true, 1, "/pub"},
        {"not allowed", QSet<QString>{"bills.view", "backup.view"}, QMessageBox::Yes, false, 1, "/pub"},
    };
    for (const Case& c : cases) {
        save_complete_host();
        company.db.set_setting("host_path", "/pub");
        HostTab& t = open(c.perms);
        const ShareGuard guard;
        QList<bool> fulls;
        cloud_pages::_share().publish_now = [&](auto&, const auto& progress, bool full, int, bool, const auto&, auto) {
            fulls << full;
            if (progress)
                progress(1, 1, QStringLiteral("index.html"));
            if (fulls.size() == 1)
                return QVariantMap{{"ok", false}, {"error", "صفحه دیده نشد"}, {"suggested_path", "/www"}};
            return QVariantMap{{"ok", true}, {"accounts", 2}};
        };
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);  // the rebuild's own question
        seam.answer_next(c.answer);
        click(t.btn_rebuild);
        ASSERT_EQ(fulls.size(), c.publishes) << c.name;
        for (const bool full : fulls)
            EXPECT_TRUE(full) << c.name;
        EXPECT_EQ(stored("host_path"), c.path) << c.name;
        const QString question = QStringLiteral("آدرس عمومی صفحه را از پوشه «/www» می‌خواند، نه «/pub». «مسیر روی "
                                                "هاست» عوض شود و همه فایل‌ها دوباره فرستاده شوند؟");
        bool was_asked = false;
        for (const auto& box : seam.boxes())
            was_asked = was_asked || box.text == question;
        EXPECT_EQ(was_asked, c.asked) << c.name;
        const QString last = seam.boxes().last().text;
        if (c.publishes == 2) {
            EXPECT_TRUE(last.startsWith(QStringLiteral("صفحه با 2 حساب"))) << c.name << last.toStdString();
        } else {
            EXPECT_EQ(last, QStringLiteral("بازسازی کامل نشد:\n\nصفحه دیده نشد")) << c.name;
        }
    }
}

// A test records its outcome only when what was tested is what is saved, and
// otherwise says so at the end of its report; neither outcome reloads the
// typed fields.
TEST_F(HostTabTest, TestRecordsOnlyTheSavedHost)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    const app::core::webhost::WebHost cfg = host.settings("/", "acme");
    struct Case {
        const char* name;
        QString typed_password;  // empty: as saved
        QString typed_slug;
        bool passes;
        bool recorded;
    };
    const QList<Case> cases{
        {"saved, passes", {}, "acme", true, true},
        {"other folder, passes", {}, "beta", true, false},
        {"wrong password typed", "wrong-pass", "acme", false, false},
    };
    for (const Case& c : cases) {
        auto& db = company.db;
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try"})
            db.set_setting(key, QString());
        db.set_setting("host_port", cfg.port);
        HostTab& t = open();
        retype(t.server, server_of(cfg));
        retype(t.user, cfg.user);
        retype(t.password, cfg.password);
        retype(t.url, host.web_url());
        retype(t.slug, "acme");
        if (!t.enabled->isChecked())
            click(t.enabled);
        DialogSeam seam;
        click(t.btn_save);
        ASSERT_TRUE(portal::host_of(*ctx)) << c.name;
        if (!c.typed_password.isEmpty())
            retype(t.password, c.typed_password);
        retype(t.slug, c.typed_slug);
        seam.clear();
        click(t.btn_test);
        ASSERT_EQ(seam.boxes().size(), 1) << c.name;
        const QString text = seam.boxes().at(0).text;
        EXPECT_EQ(seam.boxes().at(0).icon == QMessageBox::Information, c.passes) << c.name;
        EXPECT_EQ(text.endsWith(HostTab::NOT_RECORDED), !c.recorded) << c.name << text.toStdString();
        EXPECT_EQ(!stored("host_last_try").isEmpty(), c.recorded) << c.name;
        if (c.recorded) {
            EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), "ok") << c.name;
        }
        EXPECT_EQ(t.slug->text(), c.typed_slug) << c.name;
        if (!c.typed_password.isEmpty()) {
            EXPECT_EQ(t.password->text(), c.typed_password) << c.name;
        }
    }
}

// A company folder that is not one plain folder name is refused by «ذخیره
// تنظیمات» and by «آزمایش اتصال», with the reason, and nothing is stored or
// contacted.
TEST_F(HostTabTest, CompanyFolderMustBeOnePlainName)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    host.clear_commands();
    for (const char* typed : {"/", "..", "a/.."}) {
        retype(t.slug, typed);
        DialogSeam seam;
        click(t.btn_save);
        ASSERT_EQ(seam.boxes().size(), 1) << typed;
        EXPECT_EQ(seam.boxes().at(0).text, app::core::webhost::slug_problem(typed)) << typed;
        EXPECT_EQ(stored("host_slug"), "acme") << typed;
        seam.clear();
        click(t.btn_test);
        ASSERT_EQ(seam.boxes().size(), 1) << typed;
        EXPECT_EQ(seam.boxes().at(0).text, app::core::webhost::slug_problem(typed)) << typed;
    }
    EXPECT_EQ(host.sessions(), 0);
}

// A server typed with its port after it is tested on that port, and saved
// with the port apart: no English failure of the FTP library.
TEST_F(HostTabTest, PortTypedAfterTheServerIsTaken)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    company.db.set_setting("host_port", 21);
    HostTab& t = open();
    type_host(t, host, QStringLiteral("127.0.0.1:%1").arg(host.ftp_port()), host.web_url());
    DialogSeam seam;
    click(t.btn_test);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information) << seam.boxes().at(0).text.toStdString();
    seam.clear();
    click(t.btn_save);
    EXPECT_EQ(stored("host_server"), "127.0.0.1");
    EXPECT_EQ(stored("host_port").toInt(), host.ftp_port());
    // The sample address is typed back as shown: the Latin-digit face.
    EXPECT_TRUE(t.sample->text().contains("font-family:'" + app::ui::theme::latin_family() + "'"))
        << t.sample->text().toStdString();
}

// The saved port stands in the server box as it was typed, after the save and
// in a tab made again, so it can be seen and changed; taken out of the box, it
// is the usual port again. The usual port is not shown.
TEST_F(HostTabTest, TheSavedPortShowsInTheServerBox)
{
    retype(open().user, "office");
    retype(tab->url, "https://r.example.ir");
    struct Step {
        const char* typed;
        int port;  // saved
        const char* shown;
    };
    const Step steps[] = {
        {"127.0.0.1:43121", 43121, "127.0.0.1:43121"},
        {"127.0.0.1:2121", 2121, "127.0.0.1:2121"},
        {"127.0.0.1", 21, "127.0.0.1"},
        {"ftp.example.ir:21", 21, "ftp.example.ir"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        HostTab& t = *tab;  // the tab made again at the step before
        retype(t.server, step.typed);
        DialogSeam seam;
        click(t.btn_save);
        EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
        EXPECT_EQ(stored("host_port").toInt(), step.port);
        EXPECT_EQ(t.server->text().toStdString(), step.shown);
        HostTab& again = open();
        EXPECT_EQ(again.server->text().toStdString(), step.shown);
        EXPECT_EQ(portal::host_of(*ctx)->port, step.port);
    }
}

// With «تطبیق نام روی گواهی» unticked, a certificate for other names is shown
// with its key's fingerprint and the user is asked once: No keeps nothing, Yes
// keeps the key for this server and the test runs again and passes.
TEST_F(HostTabTest, NameCheckOffAsksOnceForTheServerKey)
{
    testing_support::HostOptions options;
    options.cert = testing_support::HostCert::SevenNames;
    testing_support::FtpHost host(options);
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    click(t.verify);
    ASSERT_FALSE(t.verify->isChecked());
    answer_key_question(t, host, {QStringLiteral("  • *.a.example")});
}

// A key accepted earlier that the server no longer shows (a renewed
// certificate): the test shows both fingerprints and asks again; No keeps the
// old key, Yes takes the new one and the test runs again and passes.
TEST_F(HostTabTest, ChangedServerKeyIsAskedAgain)
{
    testing_support::HostOptions options;
    options.cert = testing_support::HostCert::SevenNames;
    testing_support::FtpHost host(options);
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    click(t.verify);
    ASSERT_FALSE(t.verify->isChecked());
    const QString old_key = QStringLiteral("sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    const QString old_pin = app::core::webhost::_server_key(host.settings("/", "acme")) + " " + old_key;
    company.db.set_setting("host_pin", old_pin);
    answer_key_question(t, host, {app::core::webhost::key_fingerprint(old_key)}, old_pin);
}

// A company last contacted before the publish date was kept on its own: its
// last success shows as the last send, connected or failed.
TEST_F(HostTabTest, OlderLastSuccessShowsAsTheLastSend)
{
    for (const char* error : {"", "530 Login incorrect."}) {
        save_complete_host();
        company.db.set_setting("host_last_ok", "1402/01/15");
        company.db.set_setting("host_last_error", error);
        HostTab& t = open();
        const QString plain = QTextDocumentFragment::fromHtml(t.status->text()).toPlainText();
        EXPECT_TRUE(plain.contains(QStringLiteral("آخرین ارسال موفق: 1402/01/15"))) << plain.toStdString();
    }
}

// A host error holding markup shows as text on the status line.
TEST_F(HostTabTest, HostErrorShowsAsText)
{
    save_complete_host();
    company.db.set_setting("host_last_try", "1403/01/01 10:00");
    company.db.set_setting("host_last_error", "550 <b>denied</b> & <img src=x>");
    HostTab& t = open();
    ASSERT_EQ(portal::host_state(*ctx).value("state").toString(), "failed");
    const QString shown = t.status->text();
    EXPECT_FALSE(shown.contains("<b>denied")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("<img")) << shown.toStdString();
    QString plain = QTextDocumentFragment::fromHtml(shown).toPlainText();
    plain = app::ui::widgets::strip_isolates(plain);
    plain.remove(QChar(0x200B));
    EXPECT_TRUE(plain.contains("550 <b>denied</b> & <img src=x>")) << plain.toStdString();
}

// The host's reply under our sentence reads as the host wrote it.
TEST_F(HostTabTest, TheHostsReplyReadsAsItCame)
{
    save_complete_host();
    company.db.set_setting("host_last_try", "1403/01/01 10:00");
    company.db.set_setting("host_last_error", "نام کاربری یا رمز هاست پذیرفته نشد.\n530 Login incorrect.");
    HostTab& t = open();
    EXPECT_TRUE(testing_support::reply_reads_as_it_came(t.status->text(), t.status->font(),
                                                        QStringLiteral("پذیرفته نشد."),
                                                        QStringLiteral("530 Login incorrect.")));
}

// With no host built into the program the fields start empty, each showing an
// example, and the card says nothing of a pre-filled server.
TEST_F(HostTabTest, EmptyDefaultsShowExamples)
{
    if (!app::core::webhost::DEFAULT_HOST_SERVER().isEmpty() || !app::core::webhost::DEFAULT_HOST_PUBLIC_URL().isEmpty())
        GTEST_SKIP() << "this build has a host built in";
    HostTab& t = open();
    const QList<QPair<QLineEdit*, QString>> cases{
        {t.server, "ftp.example.com"}, {t.url, "https://reports.example.com"}, {t.slug, "acme"}};
    for (const auto& [edit, example] : cases) {
        EXPECT_TRUE(edit->text().isEmpty()) << example.toStdString();
        EXPECT_EQ(edit->placeholderText(), example);
    }
    for (const QLabel* label : t.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("از پیش پر شده"))) << label->text().toStdString();
}

// The full rebuild's result box lists the first six accounts left out, no more.
TEST_F(HostTabTest, RebuildBoxListsSixSkippedAccounts)
{
    save_complete_host();
    HostTab& t = open();
    const ShareGuard guard;
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("حساب %1: رمز ندارد").arg(i);
    cloud_pages::_share().publish_now = [&](auto&, const auto&, bool, int, bool, const auto&, auto) {
        return QVariantMap{{"ok", true}, {"accounts", 3}, {"removed", 0}, {"skipped", eleven}};
    };
    DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);
    click(t.btn_rebuild);
    ASSERT_EQ(seam.boxes().size(), 2);
    const QString text = seam.boxes().last().text;
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nاین حساب‌ها ساخته نشدند:\n") + eleven.mid(0, 6).join('\n')))
        << text.toStdString();
    EXPECT_FALSE(text.contains(eleven.at(6)));
}

// A full rebuild with no account left is the one that takes down the reports
// of the accounts no longer served: its box says so as the customers tab does,
// never that a page of 0 accounts was sent, and names a report the clean-up
// left on the host and the reports kept whose password cannot be read here.
TEST_F(HostTabTest, RebuildThatTakesReportsDownSaysSo)
{
    save_complete_host();
    HostTab& t = open();
    const ShareGuard guard;
    using app::services::share::OnHost;
    struct Case {
        const char* name;
        OnHost before;  // what the host holds of account packages before it
        OnHost after;   // and after it
        QString taken;
    };
    const QList<Case> cases{
        {"taken down", {1, 1, 0}, {0, 0, 0},
         QStringLiteral("گزارش حساب‌هایی که دیگر منتشر نمی‌شوند از روی هاست برداشته شد و با نام کاربری و رمز قبلی باز "
                        "نمی‌شود.")},
        {"left by the clean-up", {1, 1, 0}, {1, 1, 0},
         app::services::share::REMOVED_ON_HOST_TEXT.arg(1)
             + QStringLiteral(" پاک کردن فایل‌های جامانده تمام نشد؛ یک بار دیگر «ارسال به هاست» را بزنید.")},
        // Reports whose password cannot be read here, kept (no question was
        // answered «بله»): named as still there.
        {"unreadable kept", {3, 1, 2}, {2, 0, 2},
         QStringLiteral("گزارش حساب‌هایی که دیگر منتشر نمی‌شوند از روی هاست برداشته شد و با نام کاربری و رمز قبلی باز "
                        "نمی‌شود.\n\n")
             + app::services::share::UNREADABLE_ON_HOST_TEXT.arg(2)},
    };
    cloud_pages::_share().publish_now = [](auto&, const auto&, bool, int, bool, const auto&, auto) {
        return QVariantMap{{"ok", true}, {"accounts", 0}, {"removed", 1}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reads = std::make_shared<int>(0);
        cloud_pages::_share().on_host = [reads, c](auto&) { return (*reads)++ == 0 ? c.before : c.after; };
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);
        click(t.btn_rebuild);
        ASSERT_EQ(seam.boxes().size(), 2);
        EXPECT_EQ(seam.boxes().last().text,
                  QStringLiteral("صفحه بدون هیچ حسابی از نو ساخته و کامل فرستاده شد، و از روی اینترنت هم بررسی شد که "
                                 "باز می‌شود.\n1 فایل جامانده پاک شد.\n")
                      + c.taken);
    }
}

// Path finding against the loopback host puts the folder the public address
// serves into the path field for the user to save; it saves nothing and leaves
// the other typed fields as typed.
TEST_F(HostTabTest, PathFindingFillsOnlyThePath)
{
    testing_support::HostOptions options;
    options.web_subdir = QStringLiteral("www/127.0.0.1");
    testing_support::FtpHost host(options);
    ASSERT_TRUE(host.running());
    QDir().mkpath(host.root() + QStringLiteral("/www/127.0.0.1"));
    const app::core::webhost::WebHost cfg = host.settings();
    company.db.set_setting("host_port", cfg.port);
    HostTab& t = open();
    retype(t.server, server_of(cfg));
    retype(t.user, cfg.user);
    retype(t.password, cfg.password);
    retype(t.url, host.web_url());
    retype(t.path, "/");
    retype(t.slug, "acme");
    if (!t.enabled->isChecked())
        click(t.enabled);
    DialogSeam seam;
    click(t.btn_save);
    ASSERT_EQ(stored("host_path"), "/");
    retype(t.slug, "beta");
    seam.clear();
    click(t.btn_detect);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information) << seam.boxes().at(0).text.toStdString();
    EXPECT_EQ(t.path->text(), "/www/127.0.0.1");
    EXPECT_EQ(t.slug->text(), "beta");
    EXPECT_EQ(t.password->text(), cfg.password);
    EXPECT_EQ(stored("host_path"), "/");
    EXPECT_EQ(stored("host_slug"), "acme");
}

// «توقف» during the connection test, the counter set-up, the path finding or
// the full rebuild, pressed while the host leaves an upload unanswered (or,
// for the path finding, reads a probe back slowly): the host client ends the
// step it is in, so the dialog closes at once rather than after the runner's
// grace, no work is left running, nothing is recorded, and the tab tells the
// stop as information under the work's own title: nothing failed.
TEST_F(HostTabTest, StopEndsHostWorkAtOnce)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    add_site(host);
    struct Case {
        const char* name;
        QPushButton* HostTab::*button;
        bool by_key;
        QString text;
        QString title;
    };
    const QString test_stopped = QStringLiteral("آزمایش اتصال متوقف شد؛ نتیجه‌ای ثبت نشد.");
    const QString counter_stopped = QStringLiteral("راه‌اندازی آمار بازدید متوقف شد؛ چیزی ثبت نشد.");
    const QString test_title = QStringLiteral("آزمایش اتصال");
    const QString counter_title = QStringLiteral("آمار بازدید");
    const QList<Case> cases{
        {"test, Escape", &HostTab::btn_test, true, test_stopped, test_title},
        {"test, click", &HostTab::btn_test, false, test_stopped, test_title},
        {"counter, Escape", &HostTab::btn_counter, true, counter_stopped, counter_title},
        {"counter, click", &HostTab::btn_counter, false, counter_stopped, counter_title},
        {"path finding", &HostTab::btn_detect, false, QStringLiteral("پیدا کردن مسیر متوقف شد."),
         QStringLiteral("پیدا کردن مسیر")},
        {"rebuild", &HostTab::btn_rebuild, false, app::core::webhost::STOPPED_TEXT, QStringLiteral("بازسازی کامل")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTab& t = open();
        save_typed_host(t, host, host.web_url());
        const QString typed_path = t.path->text();
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_php"})
            company.db.set_setting(key, QString());
        const bool finding = c.button == &HostTab::btn_detect;
        host.set_faults(finding ? QJsonObject{{"web_delay", 1}} : QJsonObject{{"silent", QJsonArray{"STOR"}}});
        host.clear_commands();
        StopPresser stopper(c.by_key, [&] { return !host.commands_of("STOR").isEmpty(); });
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);  // the rebuild's question
        click(t.*c.button);
        ASSERT_TRUE(stopper.pressed());
        // The runner's grace is six seconds; the host client ends its step
        // within about one.
        EXPECT_LT(stopper.since_press(), 3000);
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
        ASSERT_FALSE(seam.boxes().isEmpty());
        const app::ui::widgets::ShownBox& box = seam.boxes().last();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.title, c.title);
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_php"})
            EXPECT_EQ(stored(key), QString()) << key;
        EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), "untested");
        EXPECT_EQ(t.path->text(), typed_path);
        host.set_faults({});
    }
}

// «توقف» while the connection test reads its probe back, on a host that will
// not let the probe be deleted: the box says the test was stopped, then which
// file stays on the host and in which folder.
TEST_F(HostTabTest, StoppedTestNamesTheProbeItLeaves)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    host.set_faults(QJsonObject{{"web_delay", 3}, {"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}});
    host.clear_commands();
    StopPresser stopper(false, [&] { return !host.web_requests().isEmpty(); });
    DialogSeam seam;
    click(t.btn_test);
    ASSERT_TRUE(stopper.pressed());
    EXPECT_LT(stopper.since_press(), 6000);
    EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
    host.set_faults({});
    ASSERT_EQ(seam.boxes().size(), 1);
    const app::ui::widgets::ShownBox& box = seam.boxes().at(0);
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, QStringLiteral("آزمایش اتصال"));
    EXPECT_EQ(app::ui::widgets::strip_isolates(box.text),
              QStringLiteral("آزمایش اتصال متوقف شد؛ نتیجه‌ای ثبت نشد.\n\n")
                  + app::ui::widgets::strip_isolates(app::core::webhost::PROBE_LEFT_TEXT.arg(QStringLiteral("/acme"))));
    const QString folder = QStringLiteral("«") + app::ui::widgets::isolate_whole(QStringLiteral("/acme")) + QStringLiteral("»");
    EXPECT_TRUE(box.text.contains(folder)) << box.text.toStdString();
    EXPECT_TRUE(host.exists(QStringLiteral("acme/velcurin_check.txt")));
    EXPECT_EQ(stored("host_last_error"), QString());
}

// «توقف» during a connection test that does not hear it (the host's web answer
// comes five seconds late): after the grace the tab says that the test goes on
// by itself and that its result will be neither shown nor recorded; every host
// work asked for meanwhile is refused with one sentence, for they share the
// host's probe file; once the first ends nothing is recorded and no box shows,
// and a test afterwards records as ever.
TEST_F(HostTabTest, DetachedTestIsToldAndKeepsItsResultToItself)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    for (const char* key : {"host_last_ok", "host_last_error", "host_last_try"})
        company.db.set_setting(key, QString());
    host.set_faults(QJsonObject{{"web_delay", 5}});
    host.clear_commands();
    DialogSeam seam;
    {
        app::ui::jobs::DetachSeam deaf;
        StopPresser stopper(false, [&] { return !host.commands_of("STOR").isEmpty(); });
        click(t.btn_test);
        ASSERT_TRUE(stopper.pressed());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes()[0].text.toStdString();
        EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("نه نشان داده می‌شود و نه ثبت")));
        EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Information);
        EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش اتصال"));
        ASSERT_TRUE(app::ui::jobs::busy());
        for (QPushButton* HostTab::*button : {&HostTab::btn_test, &HostTab::btn_detect, &HostTab::btn_counter,
                                              &HostTab::btn_rebuild}) {
            seam.clear();
            click(t.*button);
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes()[0].text,
                      QStringLiteral("کار قبلی روی هاست هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنید."));
        }
        seam.clear();
    }
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seam.boxes().isEmpty());
    for (const char* key : {"host_last_ok", "host_last_error", "host_last_try"})
        EXPECT_EQ(stored(key), QString()) << key;
    host.set_faults({});
    click(t.btn_test);
    EXPECT_FALSE(stored("host_last_ok").isEmpty());
    EXPECT_EQ(stored("host_last_error"), QString());
}

// «توقف» during the counter's set-up, and what the tab then says of it. Not
// heard in time (the host reads the probe back late): whether the host runs
// PHP is neither shown nor recorded, and once the set-up hears the stop it
// ends recording nothing. Heard only after the set-up has come to its end:
// the answer it recorded is told, never that nothing was.
TEST_F(HostTabTest, CounterAfterAStopSaysWhatItRecorded)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    struct Case {
        const char* name;
        int grace_ms;  // the runner's wait for the stop, deaf meanwhile
        QJsonObject faults;
        QString said;  // a part of the one box
        QString php;   // host_php once the set-up has ended
    };
    const QList<Case> cases{
        {"not heard in time", 1000, {{"web_delay", 3}},
         QStringLiteral("اینکه هاست PHP را اجرا می‌کند یا نه، نه نشان داده می‌شود و نه ثبت؛ وقتی تمام شد، دوباره "
                        "«راه‌اندازی آمار بازدید» را بزنید."),
         QString()},
        // The read-back held a second, so the stop is surely pressed while
        // the set-up runs; deaf all that time, it ends with its answer.
        {"heard after the end", 60000, {{"web_delay", 1}}, QStringLiteral("این هاست PHP را اجرا نمی‌کند، پس شمارنده بازدید نصب نشد."),
         QStringLiteral("no")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        company.db.set_setting("host_php", QString());
        host.set_faults(c.faults);
        host.clear_commands();
        DialogSeam seam;
        {
            app::ui::jobs::DetachSeam deaf(c.grace_ms);
            StopPresser stopper(false, [&] { return !host.commands_of("STOR").isEmpty(); });
            click(t.btn_counter);
            ASSERT_TRUE(stopper.pressed());
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_TRUE(seam.boxes()[0].text.contains(c.said)) << seam.boxes()[0].text.toStdString();
            EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آمار بازدید"));
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(stored("host_php"), c.php);
        host.set_faults({});
    }
}

// Each host work stopped too late, held back until its tab and the context the
// tab was given are gone (the page taken down meanwhile), then let go, never
// hearing the stop: it runs to its end on what it owns, and what it was to
// record is recorded: the counter's verdict, the rebuild's success; the
// connection test and the path finding record nothing. (A set-up that hears
// the stop, as every one does once the runner lets it, records nothing.)
TEST_F(HostTabTest, DetachedWorkOutlivesItsTabAndContext)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    add_site(host);
    struct Case {
        const char* name;
        QPushButton* HostTab::*button;
        QString title;
        QString php;    // host_php once the work has ended
        bool published; // host_last_ok and host_last_publish set, no error
    };
    const QList<Case> cases{
        {"test", &HostTab::btn_test, QStringLiteral("آزمایش اتصال"), QString(), false},
        {"path finding", &HostTab::btn_detect, QStringLiteral("پیدا کردن مسیر"), QString(), false},
        {"counter", &HostTab::btn_counter, QStringLiteral("آمار بازدید"), QStringLiteral("no"), false},
        {"rebuild", &HostTab::btn_rebuild, QStringLiteral("بازسازی کامل"), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            HostTab& t = open();
            save_typed_host(t, host, host.web_url());
        }
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_last_publish", "host_php"})
            company.db.set_setting(key, QString());
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);  // the rebuild's question
        app::ui::jobs::DetachSeam late(1000, true);
        {
            StopPresser stopper(false, [] { return true; });
            click(tab.get()->*c.button);
            ASSERT_TRUE(stopper.pressed());
        }
        ASSERT_FALSE(seam.boxes().isEmpty());
        EXPECT_TRUE(seam.boxes().last().text.startsWith(app::ui::jobs::DETACHED_TEXT))
            << seam.boxes().last().text.toStdString();
        EXPECT_EQ(seam.boxes().last().title, c.title);
        ASSERT_TRUE(app::ui::jobs::busy());
        tab.reset();
        ctx.reset();
        late.release();
        ASSERT_TRUE(app::ui::jobs::wait_all(60000));
        EXPECT_EQ(stored("host_php"), c.php);
        EXPECT_EQ(stored("host_last_error"), QString());
        EXPECT_EQ(!stored("host_last_ok").isEmpty(), c.published);
        EXPECT_EQ(!stored("host_last_publish").isEmpty(), c.published);
        if (c.published) {
            EXPECT_TRUE(host.exists("acme/index.html"));
        }
    }
}

// The counter set-up needs `settings.edit`: without it the button is locked
// and a press installs nothing; with it the counter goes onto the loopback
// host that runs PHP, and the tab says so.
TEST_F(HostTabTest, CounterSetUpOnTheHost)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    testing_support::PhpServer php(host.root());
    ASSERT_TRUE(php.running());
    struct Case {
        const char* name;
        std::optional<QSet<QString>> perms;
        bool installed;
    };
    const QList<Case> cases{
        {"bills.view only", QSet<QString>{"bills.view", "backup.view"}, false},
        {"settings.edit", QSet<QString>{"settings.edit", "backup.view"}, true},
    };
    {
        HostTab& admin = open();
        save_typed_host(admin, host, php.url());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        company.db.set_setting("host_php", QString());
        QFile::remove(host.root() + "/acme/" + app::core::webhost::COUNTER_NAME);
        HostTab& t = open(c.perms);
        EXPECT_EQ(t.btn_counter->isEnabled(), c.installed);
        DialogSeam seam;
        click(t.btn_counter);
        EXPECT_EQ(host.exists("acme/" + app::core::webhost::COUNTER_NAME), c.installed);
        EXPECT_EQ(stored("host_php"), c.installed ? "yes" : "");
        if (c.installed) {
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information);
            EXPECT_TRUE(seam.boxes().at(0).text.startsWith(QStringLiteral("آمار بازدید راه افتاد.")))
                << seam.boxes().at(0).text.toStdString();
            EXPECT_EQ(host.read("acme/" + app::core::webhost::COUNTER_NAME),
                      app::core::webhost::COUNTER_PHP().toUtf8());
        } else {
            EXPECT_TRUE(seam.boxes().isEmpty());
        }
    }
}

// The connection test's report as its box shows it: each step keeps its
// number inside its brackets, and the folder written to reads left to right
// as a whole.
TEST_F(HostTabTest, TestReportKeepsItsStepNumbersAndFolder)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    DialogSeam seam;
    click(t.btn_test);
    ASSERT_EQ(seam.boxes().size(), 1);
    const QStringList lines = seam.boxes().at(0).shown_text.split(QLatin1Char('\n'));
    const QString folder = portal::host_of(*ctx)->remote_root();
    ASSERT_FALSE(lines.isEmpty());
    // The number is a run of its own between the brackets of the sentence.
    const auto step = [](const char* n) {
        return QStringLiteral("[") + app::ui::widgets::isolate_whole(QString::fromUtf8(n)) + QStringLiteral("] ");
    };
    EXPECT_TRUE(lines.first().startsWith(step("۱") + QStringLiteral("آپلود: "))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("«") + app::ui::widgets::isolate_whole(folder) + QStringLiteral("»")))
        << lines.first().toStdString();
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('['))) {
            EXPECT_TRUE(line.startsWith(step("۱")) || line.startsWith(step("۲")))
                << line.toStdString();
        }
    }
}

// The folder and the address set into the connection test's sentences read as
// they are written, "/acme" and not "acme/", in the report of a test that
// passes, of one the web server answers 404, and in the box of a stop that
// leaves the probe behind.
TEST_F(HostTabTest, FoldersInTheTestsBoxesReadLeftToRight)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    struct Case {
        const char* name;
        QJsonObject faults;
        bool stop;
        QStringList lines;  // a part of each line to read
    };
    const QList<Case> cases{
        {"passes", {}, false, {QStringLiteral("[۱] آپلود")}},
        {"404", {{"web", "404"}}, false, {QStringLiteral("[۱] آپلود"), QStringLiteral("الان مسیر")}},
        {"stopped, probe left",
         {{"web_delay", 3}, {"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}},
         true,
         {QStringLiteral("روی هاست پاک نشد")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.set_faults(c.faults);
        host.clear_commands();
        std::optional<StopPresser> stopper;
        if (c.stop)
            stopper.emplace(false, [&host] { return !host.web_requests().isEmpty(); });
        DialogSeam seam;
        click(t.btn_test);
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 6000));
        host.set_faults({});
        ASSERT_EQ(seam.boxes().size(), 1);
        const app::ui::widgets::ShownBox& box = seam.boxes().at(0);
        for (const QString& part : c.lines) {
            SCOPED_TRACE(part.toStdString());
            const std::unique_ptr<QTextDocument> line = box_line(box, part, t.font());
            ASSERT_TRUE(line) << box.shown_text.toStdString();
            EXPECT_TRUE(testing_support::stand_in_order(*line, {QStringLiteral("/"), QStringLiteral("acme")}, false));
        }
        if (c.faults.contains("web")) {
            const std::unique_ptr<QTextDocument> address = box_line(box, QStringLiteral("الان آدرس"), t.font());
            ASSERT_TRUE(address);
            EXPECT_TRUE(testing_support::stand_in_order(
                *address, {QStringLiteral("http://"), QStringLiteral("/acme/"), app::core::webhost::PROBE_NAME}, false));
        }
        QFile::remove(host.root() + QStringLiteral("/acme/velcurin_check.txt"));
    }
}

// The same sentences on the status line, where the failed test's report is
// told as the last contact: its step number keeps its brackets around it, and
// the folder and the address read as they are written.
TEST_F(HostTabTest, TheFailedTestsReportReadsInOrderOnTheStatusLine)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    host.set_faults({{"web", "404"}});
    {
        DialogSeam seam;
        click(t.btn_test);
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 6000));
    }
    host.set_faults({});
    ASSERT_EQ(portal::host_state(*ctx).value("state").toString(), "failed");
    const std::unique_ptr<QTextDocument> line = testing_support::rtl_html(t.status->text(), t.status->font());
    EXPECT_TRUE(testing_support::stand_in_order(
        *line, {QStringLiteral("["), QStringLiteral("۱"), QStringLiteral("]"), QStringLiteral("آپلود")}, true));
    EXPECT_TRUE(testing_support::stand_in_order(*line, {QStringLiteral("/"), QStringLiteral("acme")}, false));
    EXPECT_TRUE(testing_support::stand_in_order(
        *line, {QStringLiteral("["), QStringLiteral("۲"), QStringLiteral("]"), QStringLiteral("آدرس")}, true));
    EXPECT_TRUE(testing_support::stand_in_order(
        *line, {QStringLiteral("http://"), QStringLiteral("/acme/"), app::core::webhost::PROBE_NAME}, false));
    QFile::remove(host.root() + QStringLiteral("/acme/velcurin_check.txt"));
}
