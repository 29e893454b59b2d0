// The status packet: what it holds (counts only, this company's backups), the
// switch and the day mark, and the exchange with a stand-in endpoint on
// loopback: acceptance, refusals, 503, replies that are no object, an
// oversize reply and a time-out.

#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/services/health/health.h"
#include "support/company.h"
#include "support/status_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace vp = app::services::vendor_ping;
using app::services::base::Context;
using testing_support::StatusHost;
using testing_support::TestCompany;

namespace {

// Points the packet at `url` for the test's lifetime.
struct Address {
    explicit Address(const QString& url) { vp::_set_default_url(url); }
    ~Address()
    {
        vp::_set_default_url(QString());
        vp::_set_timeout(0);
    }
};

// The stand-in's path that answers with `body` as the whole reply.
QString said(const QByteArray& body)
{
    return QStringLiteral("/say?body=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(body)));
}

// The program log written to `path` for the test's lifetime.
struct LogFile {
    explicit LogFile(const QString& path) { app::core::log::setup_file(path); }
    ~LogFile() { close(); }
    void close() { app::core::log::shutdown(); }
};

}  // namespace

// The packet's keys, in order, and nothing but counts and technical state.
TEST(VendorPacket, KeysAndPreview)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const auto packet = vp::payload(ctx);
    EXPECT_EQ(packet.keys(), (QStringList{"v", "uid", "app", "os", "sent", "health", "backup", "counts", "last_run", "host_share"}));
    EXPECT_EQ(packet.value(QStringLiteral("sent")), packet.value(QStringLiteral("last_run")));
    const auto counts = packet.value(QStringLiteral("counts")).value<app::core::json::OrderedMap>();
    EXPECT_EQ(counts.keys(), (QStringList{"bills_month", "bills_total", "drivers", "users", "companies", "days_month"}));
    EXPECT_EQ(counts.value(QStringLiteral("companies")).toLongLong(), 1);
    const auto backup = packet.value(QStringLiteral("backup")).value<app::core::json::OrderedMap>();
    EXPECT_EQ(backup.keys(), (QStringList{"last", "age_days", "count", "cloud"}));
    EXPECT_TRUE(backup.value(QStringLiteral("age_days")).isNull());
    const QString text = vp::preview(ctx);
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"v\": 1,\n  \"uid\": ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  \"backup\": {\n    \"last\": \"\",\n    \"age_days\": null,\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n  \"host_share\": false\n}")));
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().size(), 10);
}

// The packet's `os` is the system's name, one space and its release, as uname
// gives them, and the health check's line starts with the same text.
TEST(VendorPacket, OsIsTheSystemNameAndRelease)
{
    utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    const QString expected = QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release);
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    EXPECT_EQ(vp::payload(ctx).value(QStringLiteral("os")).toString(), expected);
    QString detail;
    for (const auto& check : app::services::health::_env_checks(ctx))
        if (check.key == QLatin1String("os"))
            detail = check.detail;
    EXPECT_EQ(detail, expected + QStringLiteral(" · Qt ") + QString::fromLatin1(qVersion()));
}

// The packet's id is the installation's own: random, made once, kept in the
// data folder and the same for every company there; never the company file's
// identifier that its backup names show.
TEST(VendorPacket, UidIsTheInstallationsOwn)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QString uid = vp::payload(ctx).value(QStringLiteral("uid")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uid).hasMatch()) << uid.toStdString();
    EXPECT_NE(uid, co.db.company_uid().toString());
    const QString kept = QDir(app::config::data_dir()).filePath(vp::INSTALLATION_ID_FILE);
    EXPECT_EQ(QString::fromLatin1(testing_support::read_bytes(kept)).trimmed(), uid);
    EXPECT_EQ(vp::payload(ctx).value(QStringLiteral("uid")).toString(), uid);
    EXPECT_TRUE(vp::preview(ctx).contains(QStringLiteral("\"uid\": \"") + uid + QLatin1Char('"')));
    // A damaged file is replaced by a new id.
    ASSERT_TRUE(testing_support::write_text(kept, "not an id"));
    const QString fresh = vp::installation_id();
    EXPECT_NE(fresh, uid);
    EXPECT_EQ(vp::installation_id(), fresh);
}

// Another company's backups in the same folder are not this company's;
// `cloud` is the cloud folder switched on with backups copied there.
TEST(VendorPacket, BackupPartTable)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QString folder = app::config::backups_dir();
    QFile other(QDir(folder).filePath(QStringLiteral("Velcurin_other_0123456789abcdef0123456789abcdef_20240101_101010_auto.vcb")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    auto part = vp::_backup_part(ctx);
    EXPECT_EQ(part.value(QStringLiteral("count")).toLongLong(), 0);
    // The backup's age comes from its file's time: made "now" by the program's
    // clock, which a run on another day has moved away from the file system's.
    QFile made(app::core::backup::make_backup(co.db, {}, QStringLiteral("manual")));
    ASSERT_TRUE(made.open(QIODevice::ReadWrite));
    ASSERT_TRUE(made.setFileTime(app::core::clock::now(), QFileDevice::FileModificationTime));
    made.close();
    part = vp::_backup_part(ctx);
    EXPECT_EQ(part.value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_EQ(part.value(QStringLiteral("age_days")).toLongLong(), 0);
    EXPECT_EQ(part.value(QStringLiteral("last")).toString(), app::core::jalali::today());

    struct Case {
        QString enabled;
        QString automatic;
        bool cloud;
    };
    for (const Case& c : QList<Case>{{"0", "1", false}, {"1", "1", true}, {"1", "0", false}}) {
        co.db.set_setting(QStringLiteral("cloud_enabled"), c.enabled);
        co.db.set_setting(QStringLiteral("cloud_backup_auto"), c.automatic);
        EXPECT_EQ(vp::_backup_part(ctx).value(QStringLiteral("cloud")).toBool(), c.cloud) << c.enabled.toStdString();
    }
}

// The switch reads "1" only; the stored address setting is never read.
TEST(VendorSwitch, EnabledAndDueTable)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    struct Case {
        QString address;
        QVariant stored;  // null: no row
        QString last;
        bool enabled;
        bool due;
    };
    const QString today = app::core::jalali::today();
    const QList<Case> cases{
        {"https://s.example/status.php", QVariant(), "", true, true},
        {" https://s.example/status.php ", "1", "1399/01/01", true, true},
        {"https://s.example/status.php", "1", today, true, false},
        {"https://s.example/status.php", "0", "", false, false},
        {"https://s.example/status.php", "true", "", false, false},
        {"https://s.example/status.php", "yes", "", false, false},
        {"", "1", "", false, false},
        {"   ", "1", "", false, false},
    };
    // A stored address would send the packet elsewhere; it is not read.
    co.db.set_setting(QStringLiteral("vendor_ping_url"), QStringLiteral("https://collector.invalid/take"));
    for (const Case& c : cases) {
        Address address(c.address);
        co.db.write([&](app::core::db::Connection& conn) {
            conn.execute(QStringLiteral("DELETE FROM settings WHERE key = 'vendor_ping'"));
            if (!c.stored.isNull())
                conn.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('vendor_ping', :v)"),
                             {{QStringLiteral("v"), c.stored}});
        });
        co.db.set_setting(QStringLiteral("vendor_ping_last"), c.last);
        EXPECT_EQ(vp::enabled(ctx), c.enabled) << c.stored.toString().toStdString() << " " << c.address.toStdString();
        EXPECT_EQ(vp::due(ctx), c.due) << c.stored.toString().toStdString();
        EXPECT_EQ(vp::endpoint(ctx), c.address.trimmed());
    }
}

// Switching needs the settings right and is audited; a forced send with the
// switch off is refused, and so is one by a user without the right.
TEST(VendorSwitch, GuardedAndAudited)
{
    TestCompany co;
    Address address(QStringLiteral("https://127.0.0.1:9/status.php"));
    Context viewer(co.db, TestCompany::session(QStringLiteral("viewer")));
    EXPECT_THROW(vp::set_enabled(viewer, false), app::services::base::ServiceError);
    EXPECT_THROW(vp::send(viewer, true), app::services::base::ServiceError);
    Context admin(co.db, TestCompany::session(QStringLiteral("admin")));
    const qint64 before = co.audit_count();
    vp::set_enabled(admin, false);
    EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping")).toString(), QStringLiteral("0"));
    EXPECT_EQ(co.audit_count(), before + 1);
    vp::set_enabled(admin, false);  // unchanged: no second entry
    EXPECT_EQ(co.audit_count(), before + 1);
    try {
        vp::send(admin, true);
        FAIL() << "no refusal";
    } catch (const app::services::base::ServiceError& e) {
        EXPECT_EQ(e.message(), vp::OFF_TEXT);
    }
    const QVariantMap skipped = vp::send(admin);
    EXPECT_EQ(skipped.value(QStringLiteral("skipped")).toString(), QStringLiteral("خاموش است"));
    EXPECT_EQ(co.audit_count(), before + 1);
}

// The exchange with the endpoint: each reply and what is recorded.
TEST(VendorSend, LoopbackRepliesTable)
{
    StatusHost host;
    ASSERT_TRUE(host.running());
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    struct Case {
        QString path;
        bool ok;
        QString error;  // exact, or the start when it ends in "*"
    };
    const QList<Case> cases{
        {"/ok", true, ""},
        {"/refuse", false, "بسته قدیمی است"},
        {"/refuse-bare", false, "هاست سازنده بسته را نپذیرفت."},
        {"/empty", false, "هاست سازنده بسته را نپذیرفت."},
        {"/503", false, "هاست سازنده پاسخ 503 داد."},
        {"/missing", false, "هاست سازنده پاسخ 404 داد."},
        {"/list", false, "پاسخ هاست خوانده نشد."},
        // A bare value is JSON all the same, only no object; blanks around it count for nothing.
        {said("42"), false, "پاسخ هاست خوانده نشد."},
        {said("\"ok\""), false, "پاسخ هاست خوانده نشد."},
        {said("true"), false, "پاسخ هاست خوانده نشد."},
        {said("false"), false, "پاسخ هاست خوانده نشد."},
        {said("null"), false, "پاسخ هاست خوانده نشد."},
        {said(" \r\n 42 \t"), false, "پاسخ هاست خوانده نشد."},
        // Two values, or one with more text after it, is no JSON at all.
        {said("1, 2"), false, "ارسال انجام نشد: پاسخ هاست سازنده JSON درست نبود."},
        {said("42 garbage"), false, "ارسال انجام نشد: پاسخ هاست سازنده JSON درست نبود."},
        {"/garbage", false, "ارسال انجام نشد: *"},
        {"/big", false, "ارسال انجام نشد: *"},
        {"/slow", false, "ارسال انجام نشد: *"},
        {"/redirect-other", false, "*"},
        {"/redirect-same", true, ""},
    };
    for (const Case& c : cases) {
        Address address(host.url(c.path));
        vp::_set_timeout(2);
        co.db.set_setting(QStringLiteral("vendor_ping_last"), QStringLiteral("1399/01/01"));
        co.db.set_setting(QStringLiteral("vendor_ping_error"), QString());
        const QVariantMap r = vp::send(ctx);
        EXPECT_EQ(r.value(QStringLiteral("ok")).toBool(), c.ok) << c.path.toStdString();
        const QString error = r.value(QStringLiteral("error")).toString();
        if (c.error.endsWith(QLatin1Char('*')))
            EXPECT_TRUE(error.startsWith(c.error.chopped(1)) && error.size() > c.error.size() - 1)
                << c.path.toStdString() << " " << error.toStdString();
        else
            EXPECT_EQ(error, c.error) << c.path.toStdString() << " " << error.toStdString();
        const QString last = co.db.get_setting(QStringLiteral("vendor_ping_last")).toString();
        EXPECT_EQ(last == app::core::jalali::today(), c.ok) << c.path.toStdString();
        EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_error")).toString(), c.ok ? QString() : error);
        EXPECT_EQ(vp::due(ctx), !c.ok);
    }
    // The request: one POST of one-line JSON, with its content type and agent.
    const QList<QJsonObject> seen = host.requests();
    ASSERT_FALSE(seen.isEmpty());
    const QJsonObject first = seen.first();
    const QJsonObject headers = first.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("Content-Type")).toString(), QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(headers.value(QStringLiteral("User-Agent")).toString(), QStringLiteral("Velcurin/") + app::config::APP_VERSION);
    const QString body = first.value(QStringLiteral("body")).toString();
    EXPECT_FALSE(body.contains(QLatin1Char('\n')));
    EXPECT_TRUE(body.startsWith(QStringLiteral("{\"v\": 1, \"uid\": ")));
    for (const QJsonObject& request : seen)
        EXPECT_NE(request.value(QStringLiteral("path")).toString(), QStringLiteral("/status.php"));
}

// A transfer that failed is recorded, and shown on the health page, as a
// Persian sentence: no library text such as "getaddrinfo failed" reaches it.
TEST(VendorSend, TransferFailuresAreRecordedInPersian)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("https://no-such-host.invalid/status.php"),
         QStringLiteral("ارسال انجام نشد: نام سرور سازنده پیدا نشد؛ اینترنت این رایانه را بررسی کنید.")},
        {QStringLiteral("https://127.0.0.1:9/status.php"),
         QStringLiteral("ارسال انجام نشد: اتصال به سرور سازنده برقرار نشد.")},
        {QStringLiteral("http://127.0.0.1:9/status.php"),
         QStringLiteral("ارسال انجام نشد: نشانی گیرنده وضعیت باید با https آغاز شود.")},
    };
    for (const auto& [url, text] : cases) {
        Address address(url);
        vp::_set_timeout(5);
        const QVariantMap r = vp::send(ctx);
        EXPECT_FALSE(r.value(QStringLiteral("ok")).toBool()) << url.toStdString();
        EXPECT_EQ(r.value(QStringLiteral("error")).toString(), text) << url.toStdString();
        EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_error")).toString(), text);
    }
}

// A reply that is not JSON, or a JSON object cut off at the 8,192 bytes read,
// is a send that failed, told apart from a reply that parses but is no object;
// the page reads a Persian sentence and the parser's own words go to the log.
TEST(VendorSend, UnreadableReplyFailsTheSendAndLogsTheParser)
{
    StatusHost host;
    ASSERT_TRUE(host.running());
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QString log_path = co.env.root() + QStringLiteral("/app.log");
    LogFile logging(log_path);
    // The parser's words for the two bodies the stand-in sends.
    const auto parser_words = [](const QByteArray& body) {
        QJsonParseError parse{};
        QJsonDocument::fromJson(body, &parse);
        return parse.errorString();
    };
    QByteArray big = "{\"ok\": true, \"pad\": \"" + QByteArray(9000, 'p') + "\"}";
    big.truncate(8192);
    struct Case {
        QString path;
        QString error;
        QString logged;
    };
    const QList<Case> cases{
        {"/garbage", "ارسال انجام نشد: پاسخ هاست سازنده JSON درست نبود.", parser_words("<html>login</html>")},
        {"/big", "ارسال انجام نشد: پاسخ هاست سازنده به سقف ۸ کیلوبایت رسید و JSON کامل نبود.", parser_words(big)},
    };
    for (const Case& c : cases) {
        Address address(host.url(c.path));
        const QVariantMap r = vp::send(ctx);
        EXPECT_FALSE(r.value(QStringLiteral("ok")).toBool()) << c.path.toStdString();
        EXPECT_EQ(r.value(QStringLiteral("error")).toString(), c.error) << c.path.toStdString();
        EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_error")).toString(), c.error) << c.path.toStdString();
        EXPECT_TRUE(vp::due(ctx)) << c.path.toStdString();
        ASSERT_FALSE(c.logged.isEmpty());
        EXPECT_FALSE(c.error.contains(c.logged)) << c.path.toStdString();
    }
    logging.close();
    const QString log = QString::fromUtf8(testing_support::read_bytes(log_path));
    for (const Case& c : cases)
        EXPECT_TRUE(log.contains(QStringLiteral("status packet reply not read: ") + c.logged))
            << c.path.toStdString() << "\n" << log.toStdString();
}

// An accepted reply's version and notice are cut to 20 and 300 characters and
// stored as they are; a true-counting text "false" still accepts.
TEST(VendorSend, NoticeAndLatestAreCut)
{
    StatusHost host;
    ASSERT_TRUE(host.running());
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    Address address(host.url(QStringLiteral("/notice")));
    const QVariantMap r = vp::send(ctx, true);
    EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(r.value(QStringLiteral("latest")).toString().size(), 20);
    EXPECT_EQ(r.value(QStringLiteral("notice")).toString().size(), 300);
    EXPECT_EQ(r.value(QStringLiteral("skipped")).toString(), QStringLiteral("duplicate"));
    const QVariantMap state = vp::status(ctx);
    EXPECT_TRUE(state.value(QStringLiteral("notice")).toString().startsWith(QStringLiteral("<b>تمدید</b>")));
    EXPECT_FALSE(state.value(QStringLiteral("due")).toBool());
    EXPECT_FALSE(state.value(QStringLiteral("at")).toString().isEmpty());
}

// The background send owns its context: it lands after the caller's is gone.
TEST(VendorSend, BackgroundOwnsItsContext)
{
    StatusHost host;
    ASSERT_TRUE(host.running());
    TestCompany co;
    Address address(host.url(QStringLiteral("/ok")));
    {
        Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
        vp::send_in_background(ctx);
    }
    ASSERT_TRUE(vp::_wait_background(20000));
    EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_last")).toString(), app::core::jalali::today());
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    vp::send_in_background(ctx);  // sent today: not due, nothing starts
    EXPECT_TRUE(vp::_wait_background(100));
    EXPECT_EQ(host.requests().size(), 1);
}
