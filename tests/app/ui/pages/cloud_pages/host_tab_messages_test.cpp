// What the connection tab tells: the question about the folder the public
// address really serves, the full rebuild's result box, the status line with
// the last send and host errors shown as text, and the connection test's
// report with its step numbers, folders and addresses reading as written.
#include "host_tab_fixture.h"

#include "app/core/json.h"
#include "app/core/secretbox.h"

#include "app/services/portal/share.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/widgets/bidi.h"
#include "support/display_order.h"
#include "support/pages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace cloud_pages = app::ui::pages::cloud_pages;

namespace {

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

// A saved password that cannot be read here (the secret box's key made
// anew): no connection can be made until it is typed again, so the status
// line never says «متصل», after a publish or before any contact; the date of
// the page that stands is still told.
TEST_F(HostTabTest, UnreadablePasswordIsNeverConnected)
{
    for (const char* last_ok : {"1402/01/15", ""}) {
        SCOPED_TRACE(last_ok);
        save_complete_host();
        company.db.set_setting("host_password", app::core::secretbox::encrypt("host-secret"));
        ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
        company.db.set_setting("host_last_ok", last_ok);
        company.db.set_setting("host_last_publish", last_ok);
        company.db.set_setting("host_last_error", "");
        HostTab& t = open();
        const QString plain = QTextDocumentFragment::fromHtml(t.status->text()).toPlainText();
        EXPECT_FALSE(plain.contains(QStringLiteral("متصل"))) << plain.toStdString();
        EXPECT_TRUE(plain.contains(QStringLiteral("رمز هاست روی این رایانه خوانده نمی‌شود"))) << plain.toStdString();
        if (*last_ok) {
            EXPECT_TRUE(plain.contains(QStringLiteral("آخرین ارسال موفق: 1402/01/15"))) << plain.toStdString();
        }
        EXPECT_FALSE(t.pw_warn->isHidden());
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
// left on the host and the reports kept whose password cannot be read here,
// which the first line does not call a page without any account.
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
        // The page that stands: none sealed anew, yet the kept reports open.
        QString page = QStringLiteral("صفحه بدون هیچ حسابی از نو ساخته و کامل فرستاده شد، و از روی اینترنت هم بررسی "
                                      "شد که باز می‌شود.");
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
             + app::services::share::UNREADABLE_ON_HOST_TEXT.arg(2),
         QStringLiteral("صفحه از نو ساخته و کامل فرستاده شد، و از روی اینترنت هم بررسی شد که باز می‌شود. گزارش هیچ "
                        "حسابی تازه نشد و گزارش قبلی 2 حساب همان‌طور روی هاست ماند.")},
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
        EXPECT_EQ(seam.boxes().last().text, c.page + QStringLiteral("\n1 فایل جامانده پاک شد.\n") + c.taken);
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

// Saving another place while this computer has put the site at the saved one
// says, in its box, that the earlier site stays there and still opens; the
// place's name (a user name with signs of markup in it) shows as typed, as
// one left-to-right run. Where nothing was put, the save is only a toast.
TEST_F(HostTabTest, SavingAnotherPlaceSaysTheEarlierSiteStays)
{
    HostTab& t = open();
    type_fields(t, "ftp.example.ir", "<b>office</b>", "host-secret", "https://r.example.ir", "acme");
    {
        DialogSeam seam;
        click(t.btn_save);
        EXPECT_TRUE(seam.boxes().isEmpty());
    }
    const auto saved = portal::host_of(*ctx);
    ASSERT_TRUE(saved);
    const QString place = app::core::webhost::_target_of(*saved);
    ASSERT_EQ(place, "<b>office</b>@ftp.example.ir:21/acme");
    // Nothing put at the saved place yet: another folder saved says nothing of it.
    {
        DialogSeam seam;
        retype(t.slug, "beta");
        click(t.btn_save);
        EXPECT_TRUE(seam.boxes().isEmpty());
        retype(t.slug, "acme");
        click(t.btn_save);
        EXPECT_TRUE(seam.boxes().isEmpty());
    }
    app::core::webhost::_save_state(app::services::share::site_dir(*ctx, true),
                                    {{QStringLiteral("index.html"), QStringLiteral("ab12")}}, place);
    DialogSeam seam;
    retype(t.slug, "beta");
    click(t.btn_save);
    ASSERT_EQ(stored("host_slug"), "beta");
    ASSERT_EQ(seam.boxes().size(), 1);
    const app::ui::widgets::ShownBox& box = seam.boxes().at(0);
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_TRUE(box.text.contains(QStringLiteral("«") + app::ui::widgets::isolate_whole(place)
                                  + QStringLiteral("» گذاشت همان‌جا می‌ماند")))
        << box.text.toStdString();
    const auto line = box_line(box, place, t.font());
    ASSERT_TRUE(line);
    EXPECT_TRUE(testing_support::stand_in_order(
        *line, {QStringLiteral("<b>office</b>@ftp.example.ir:21"), QStringLiteral("/acme")}, false));
}

// Another host saved while the counter's set-up runs: what the set-up found
// was of a host no longer saved, so nothing is recorded, and the box says
// that rather than that the counter was set up.
TEST_F(HostTabTest, CounterOutdatedByAnotherSaveSaysNothingWasRecorded)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    testing_support::PhpServer php(host.root());
    ASSERT_TRUE(php.running());
    HostTab& t = open();
    save_typed_host(t, host, php.url());
    company.db.set_setting("host_php", QString());
    struct HookReset {
        ~HookReset() { portal::_set_record_hook({}); }
    } reset;
    const app::core::db::Database worker_db = company.db;
    const std::optional<app::services::base::Session> session = ctx->session;
    portal::_set_record_hook([worker_db, session] {
        portal::_set_record_hook({});
        app::services::base::Context other(worker_db, session);
        portal::save_host(other, {{"slug", "beta"}});
    });
    DialogSeam seam;
    click(t.btn_counter);
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("آمار بازدید"));
    EXPECT_TRUE(seam.boxes().at(0).text.startsWith(
        QStringLiteral("تنظیمات هاست در این میان عوض شد؛ نتیجه راه‌اندازی آمار بازدید ثبت نشد.")))
        << seam.boxes().at(0).text.toStdString();
    EXPECT_FALSE(seam.boxes().at(0).text.contains(QStringLiteral("راه افتاد")));
    EXPECT_EQ(stored("host_php"), QString());
    EXPECT_EQ(stored("host_slug"), "beta");
}

// The rebuild and the counter's set-up work on the saved host only; refused
// before any work, each says what stands: no complete host saved, or a saved
// host whose publishing is switched off, which saving it again would not mend.
TEST_F(HostTabTest, WorksOnTheSavedHostSayWhatStopsThem)
{
    struct Case {
        const char* name;
        bool saved;  // a complete host saved, publishing switched off
        QString text;
    };
    const QList<Case> cases{
        {"nothing saved", false, QStringLiteral("اول هاست را تنظیم و ذخیره کنید.")},
        {"publishing off", true,
         QStringLiteral("انتشار روی هاست خاموش است. در تب «اتصال و تنظیمات» تیک «گزارش‌ها روی هاست اختصاصی منتشر "
                        "شوند» را بزنید.")},
    };
    const ShareGuard guard;
    int publishes = 0;
    cloud_pages::_share().publish_now = [&publishes](auto&, const auto&, bool, int, bool, const auto&, auto) {
        ++publishes;
        return QVariantMap{{"ok", true}, {"accounts", 1}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved) {
            save_complete_host();
            company.db.set_setting("host_enabled", "0");
            ASSERT_TRUE(portal::host_of(*ctx));
        }
        HostTab& t = open();
        for (QPushButton* button : {t.btn_counter, t.btn_rebuild}) {
            SCOPED_TRACE(button->text().toStdString());
            DialogSeam seam;
            click(button);
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Warning);
            EXPECT_EQ(seam.boxes().at(0).text, c.text);
        }
        EXPECT_EQ(stored("host_php"), QString());
    }
    EXPECT_EQ(publishes, 0);
}

// The rebuild's box names each account the build left out as its user name
// reads when typed, whatever signs it holds, beside the reason, and a name
// that looks like markup stays its own characters.
TEST_F(HostTabTest, RebuildBoxNamesSkippedAccountsAsTyped)
{
    namespace site = app::services::portal_site;
    save_complete_host();
    struct Name {
        QString user;
        QStringList parts;  // left to right within the name
    };
    const QList<Name> names{
        {QStringLiteral("ali reza"), {QStringLiteral("ali"), QStringLiteral("reza")}},
        {QStringLiteral("_boss"), {QStringLiteral("_"), QStringLiteral("boss")}},
        {QStringLiteral("<b>x</b>"), {QStringLiteral("<b>"), QStringLiteral("x"), QStringLiteral("</b>")}},
        {QStringLiteral("ali - 2"), {QStringLiteral("ali"), QStringLiteral("-"), QStringLiteral("2")}},
    };
    for (qsizetype i = 0; i < names.size(); ++i)
        site::save_account(context(), names[i].user, "customer-pass-1", site::KIND_CUSTOMER,
                           QStringLiteral("00%1").arg(i, 8, 10, QLatin1Char('0')));
    QString raw = stored(site::ACCOUNTS_KEY);
    for (const Name& name : names)
        raw.replace(site::_load(context()).entries.value(site::user_id(name.user)).value<app::core::json::OrderedMap>()
                        .value(QStringLiteral("pw")).toString(),
                    QString());
    company.db.set_setting(site::ACCOUNTS_KEY, raw);
    QTemporaryDir cache;
    const QStringList skipped
        = site::build_site(context(), {}, {}, cache.path(), {}, true).summary.value(QStringLiteral("skipped")).toStringList();
    ASSERT_EQ(skipped.size(), names.size());
    HostTab& t = open();
    const ShareGuard guard;
    cloud_pages::_share().publish_now = [skipped](auto&, const auto&, bool, int, bool, const auto&, auto) {
        return QVariantMap{{"ok", true}, {"accounts", 1}, {"removed", 0}, {"skipped", skipped}};
    };
    DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);
    click(t.btn_rebuild);
    ASSERT_EQ(seam.boxes().size(), 2);
    const app::ui::widgets::ShownBox& box = seam.boxes().last();
    for (const Name& name : names) {
        SCOPED_TRACE(name.user.toStdString());
        EXPECT_TRUE(box.text.contains(name.user + QStringLiteral("\u2069 (رمز ندارد)"))) << box.text.toStdString();
        const std::unique_ptr<QTextDocument> line = box_line(box, name.user, t.font());
        ASSERT_TRUE(line) << box.shown_text.toStdString();
        EXPECT_TRUE(line->toPlainText().contains(name.user)) << line->toPlainText().toStdString();
        EXPECT_TRUE(testing_support::stand_in_order(*line, name.parts, false));
        EXPECT_TRUE(testing_support::stand_in_order(*line, {name.parts.last(), QStringLiteral("رمز ندارد")}, true));
    }
}
