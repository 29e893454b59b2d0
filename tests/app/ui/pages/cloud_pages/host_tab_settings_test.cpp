// The connection tab's fields, driven by keys: the untick question of the
// secure connection and the banner of a host saved without it, the locks of
// each permission, the company folder and the port as typed and saved, the
// question about a server's key, the rule that a test records its outcome only
// for the saved settings, the path finding and the counter's set-up, against
// the loopback FTPS host.
#include "host_tab_fixture.h"

#include "app/ui/theme/theme.h"
#include "app/ui/widgets/forms.h"

#include <QFile>
#include <QLabel>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;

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
