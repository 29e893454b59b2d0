// The self-checks: the report's verdict, the run's guard around each group,
// the environment checks on Linux, the data counts, which backups count, the
// connection checks, and the support report that must never carry a secret.

#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/services/health/health.h"
#include "support/company.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace health = app::services::health;
using app::services::base::Context;
using health::Check;
using health::Report;
using testing_support::TestCompany;

namespace {

Report report_of(const QStringList& statuses)
{
    Report r;
    for (const QString& s : statuses)
        r.checks << Check{QStringLiteral("k"), health::GROUP_PROGRAM, QStringLiteral("t"), s};
    return r;
}

Check find(const QList<Check>& checks, const QString& key)
{
    for (const Check& c : checks)
        if (c.key == key)
            return c;
    return {};
}

// Probes that never depend on the test machine.
health::Probes steady_probes()
{
    health::Probes p = health::probes();
    p.has_avx = [] { return std::optional<bool>(true); };
    p.variant = [] { return QStringLiteral("full"); };
    p.build_needs_avx = [] { return false; };
    p.os_name = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
    p.free_bytes = [](const QString&) { return qint64(50) * 1024 * 1024 * 1024; };
    p.fs_type = [](const QString&) { return QStringLiteral("ext4"); };
    return p;
}

void touch(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

qint64 add_driver(TestCompany& co, const QString& plate, bool active = true, const QString& retired = {},
                  const QString& card = {})
{
    co.db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO drivers (full_name, is_active, plate_key, plate_retired_on, card_no) "
                                 "VALUES ('d', :a, :p, :r, :c)"),
                  {{QStringLiteral("a"), active ? 1 : 0},
                   {QStringLiteral("p"), plate.isEmpty() ? QVariant() : QVariant(plate)},
                   {QStringLiteral("r"), retired.isEmpty() ? QVariant() : QVariant(retired)},
                   {QStringLiteral("c"), card.isEmpty() ? QVariant() : QVariant(card)}});
    });
    return co.db.scalar(QStringLiteral("SELECT MAX(id) FROM drivers")).toLongLong();
}

void add_bill(TestCompany& co, const QString& date, const QVariant& driver)
{
    co.db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO bills (date, driver_id, freight_amount, commission_amount, company_share, "
                                 "terminal_share, insurance_amount, fixed_fees, is_debtor, is_after_receipt, ar_status, "
                                 "ar_paid_amount, ar_offset_amount) VALUES (:d, :drv, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 0)"),
                  {{QStringLiteral("d"), date}, {QStringLiteral("drv"), driver}});
    });
}

}  // namespace

// The verdict: worst status, errors and warnings, and the one-line summary.
TEST(HealthReport, VerdictTable)
{
    struct Case {
        QStringList statuses;
        QString worst;
        int errors;
        int warnings;
        QString summary;
    };
    const QList<Case> cases{
        {{}, health::OK, 0, 0, QStringLiteral("همه‌چیز سالم است.")},
        {{health::OK, health::INFO}, health::INFO, 0, 0, QStringLiteral("همه‌چیز سالم است.")},
        {{health::WARN, health::ERROR, health::WARN, health::WARN}, health::ERROR, 1, 3,
         QStringLiteral("1 ایراد جدی پیدا شد که باید برطرف شود.")},
        {{health::OK, QStringLiteral("odd")}, health::OK, 0, 0, QStringLiteral("همه‌چیز سالم است.")},
        {{health::INFO, health::WARN, health::WARN}, health::WARN, 0, 2,
         QStringLiteral("2 نکته برای بررسی هست؛ ولی برنامه کار می‌کند.")},
    };
    for (const Case& c : cases) {
        const Report r = report_of(c.statuses);
        EXPECT_EQ(r.worst(), c.worst) << c.statuses.join(',').toStdString();
        EXPECT_EQ(r.errors().size(), c.errors);
        EXPECT_EQ(r.warnings().size(), c.warnings);
        EXPECT_EQ(r.summary(), c.summary);
    }
    EXPECT_TRUE((Check{"k", "g", "t", health::ERROR}.is_problem()));
    EXPECT_TRUE((Check{"k", "g", "t", health::WARN}.is_problem()));
    EXPECT_FALSE((Check{"k", "g", "t", health::INFO}.is_problem()));
    EXPECT_FALSE((Check{"k", "g", "t", health::OK}.is_problem()));
}

// Half-megabytes go to the even neighbour.
TEST(HealthEnv, MegabytesTable)
{
    const QList<QPair<qint64, QString>> cases{{524288, "0 مگابایت"},
                                              {1572864, "2 مگابایت"},
                                              {qint64(5) * 1024 * 1024 * 1024, "5120 مگابایت"},
                                              {2621440, "2 مگابایت"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(health::_mb(bytes), text) << bytes;
}

// A failing operating-system query leaves one incomplete record in place of
// the whole group, and the later groups still run.
TEST(HealthRun, FailingGroupBecomesOneRecord)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::Probes p = steady_probes();
    p.os_name = []() -> QString { throw std::runtime_error("uname failed"); };
    health::ProbesOverride guard(p);
    const Report r = health::run(ctx, true);
    ASSERT_FALSE(r.checks.isEmpty());
    EXPECT_EQ(r.checks.first().key, QStringLiteral("_env_checks"));
    EXPECT_EQ(r.checks.first().status, health::WARN);
    EXPECT_EQ(r.checks.first().title, QStringLiteral("بررسی ناتمام"));
    EXPECT_EQ(r.checks.first().detail, QStringLiteral("uname failed"));
    EXPECT_EQ(find(r.checks, QStringLiteral("version")).key, QString());
    EXPECT_EQ(r.checks.at(1).key, QStringLiteral("backup"));
    EXPECT_FALSE(r.ran_at.isEmpty());
}

// The quick run has no data checks; the full run has all six; both share the
// six environment checks.
TEST(HealthRun, QuickAndFullRuns)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride guard(steady_probes());
    const Report quick = health::run(ctx, true);
    const Report full = health::run(ctx, false);
    QStringList quick_keys, full_keys;
    for (const Check& c : quick.checks)
        quick_keys << c.key;
    for (const Check& c : full.checks)
        full_keys << c.key;
    EXPECT_EQ(quick_keys.mid(0, 6), (QStringList{"version", "os", "cpu", "data_dir", "disk", "font"}));
    EXPECT_EQ(full_keys.mid(0, 6), quick_keys.mid(0, 6));
    EXPECT_FALSE(quick_keys.contains(QStringLiteral("db_integrity")));
    EXPECT_EQ(full_keys.mid(6, 6),
              (QStringList{"db_integrity", "schema", "orphan_bills", "dup_plates", "open_days", "bank_info"}));
    EXPECT_EQ(find(full.checks, QStringLiteral("db_integrity")).value, QStringLiteral("ok"));
    EXPECT_EQ(find(full.checks, QStringLiteral("schema")).status, health::OK);
    EXPECT_EQ(find(quick.checks, QStringLiteral("os")).detail.left(30), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // A company whose only problems are warnings starts without a warning box.
    EXPECT_TRUE(health::startup_problems(ctx).isEmpty());
}

// Processor: a build for every x86-64 processor never errs for lacking AVX;
// an AVX build on such a processor names Linux's «Illegal instruction».
TEST(HealthEnv, ProcessorTable)
{
    struct Case {
        std::optional<bool> avx;
        QString variant;
        bool build_needs_avx;
        QString status;
        QString value;
        QString detail_part;
    };
    const QList<Case> cases{
        {true, "full", false, health::OK, "AVX", "AVX دارد"},
        {true, "compat", false, health::OK, "AVX", "AVX دارد"},
        {false, "full", false, health::OK, "no-AVX", "x86-64"},
        {false, "compat", false, health::OK, "no-AVX", "نسخه سازگار درست نصب شده"},
        {false, "full", true, health::ERROR, "no-AVX", "AVX ندارد ولی نسخه «معمولی» نصب شده است."},
        {std::nullopt, "full", true, health::INFO, "unknown", "تشخیص داده نشد"},
    };
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    for (const Case& c : cases) {
        health::Probes p = steady_probes();
        p.has_avx = [c] { return c.avx; };
        p.variant = [c] { return c.variant; };
        p.build_needs_avx = [c] { return c.build_needs_avx; };
        health::ProbesOverride guard(p);
        const Check cpu = find(health::_env_checks(ctx), QStringLiteral("cpu"));
        EXPECT_EQ(cpu.status, c.status) << c.value.toStdString();
        EXPECT_EQ(cpu.value, c.value);
        EXPECT_TRUE(cpu.detail.contains(c.detail_part)) << cpu.detail.toStdString();
        if (c.status == health::ERROR) {
            EXPECT_TRUE(cpu.fix.contains(QStringLiteral("«Illegal instruction»"))) << cpu.fix.toStdString();
            EXPECT_FALSE(cpu.fix.contains(QStringLiteral("0xC000001D")));
        }
    }
    // A failing variant lookup reads as the standard build.
    health::Probes p = steady_probes();
    p.variant = []() -> QString { throw std::runtime_error("no"); };
    health::ProbesOverride guard(p);
    EXPECT_EQ(health::_variant(), QStringLiteral("full"));
    EXPECT_TRUE(find(health::_env_checks(ctx), QStringLiteral("version")).detail.endsWith(QStringLiteral("معمولی")));
}

// Free space: the limits are strict (exactly 200 MiB warns, exactly 1 GiB is fine).
TEST(HealthEnv, DiskTable)
{
    const QList<QPair<qint64, QString>> cases{{209715199, health::ERROR},
                                              {209715200, health::WARN},
                                              {1073741823, health::WARN},
                                              {1073741824, health::OK}};
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    for (const auto& [bytes, status] : cases) {
        health::Probes p = steady_probes();
        p.free_bytes = [bytes](const QString&) { return bytes; };
        health::ProbesOverride guard(p);
        const Check disk = find(health::_env_checks(ctx), QStringLiteral("disk"));
        EXPECT_EQ(disk.status, status) << bytes;
        EXPECT_EQ(disk.detail, health::_mb(bytes) + QStringLiteral(" خالی"));
    }
    health::Probes p = steady_probes();
    p.free_bytes = [](const QString&) -> qint64 { throw std::runtime_error("statvfs failed"); };
    health::ProbesOverride guard(p);
    const Check disk = find(health::_env_checks(ctx), QStringLiteral("disk"));
    EXPECT_EQ(disk.status, health::INFO);
    EXPECT_EQ(disk.detail, QStringLiteral("statvfs failed"));
}

// The data folder: a folder the program cannot write is an error with the
// Linux fix; a folder on tmpfs (lost at every restart) warns; a fonts folder
// without fonts warns.
TEST(HealthEnv, DataFolderAndFonts)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    {
        health::Probes p = steady_probes();
        p.fs_type = [](const QString&) { return QStringLiteral("tmpfs"); };
        health::ProbesOverride guard(p);
        const Check dir = find(health::_env_checks(ctx), QStringLiteral("data_dir"));
        EXPECT_EQ(dir.status, health::WARN);
        EXPECT_TRUE(dir.fix.contains(QStringLiteral("tmpfs")));
        EXPECT_EQ(dir.value, app::config::data_dir());
    }
    {
        health::ProbesOverride guard(steady_probes());
        const Check dir = find(health::_env_checks(ctx), QStringLiteral("data_dir"));
        EXPECT_EQ(dir.status, health::OK);
        EXPECT_FALSE(QFile::exists(QDir(dir.value).filePath(QStringLiteral(".vc_write_test"))));
        EXPECT_EQ(find(health::_env_checks(ctx), QStringLiteral("font")).status, health::OK);
    }
    if (::geteuid() != 0) {
        health::Probes p = steady_probes();
        p.fs_type = [](const QString&) { return QStringLiteral("tmpfs"); };
        health::ProbesOverride guard(p);
        const QString folder = app::config::data_dir();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
        const Check dir = find(health::_env_checks(ctx), QStringLiteral("data_dir"));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        EXPECT_EQ(dir.status, health::ERROR);
        EXPECT_TRUE(dir.detail.startsWith(folder + QStringLiteral("  —  قابل نوشتن نیست ("))) << dir.detail.toStdString();
        EXPECT_FALSE(dir.fix.contains(QStringLiteral("administrator")));
        EXPECT_FALSE(dir.fix.contains(QStringLiteral("tmpfs")));
    }
}

// The four counts, on rows made for each rule.
TEST(HealthData, CountsOnFixture)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const qint64 a = add_driver(co, QStringLiteral("P1"));
    add_driver(co, QStringLiteral("P1"), false);                       // same plate, inactive: still a duplicate
    add_driver(co, QStringLiteral("P2"), true, QStringLiteral("1400/01/01"));
    add_driver(co, QStringLiteral("P2"));                               // the other holder retired the plate
    add_driver(co, QStringLiteral("P3"), true, {}, QStringLiteral("6037991234567890"));
    add_driver(co, QStringLiteral("P3"));                               // second duplicate key
    add_driver(co, QStringLiteral("P3"), false);
    const QString today = app::core::jalali::today();
    add_bill(co, app::core::jalali::add_days(today, -7), a);            // the cut-off day is not counted
    add_bill(co, app::core::jalali::add_days(today, -8), QVariant());   // open, no driver
    add_bill(co, app::core::jalali::add_days(today, -9), QVariant());   // open, no driver either
    add_bill(co, app::core::jalali::add_days(today, -10), a);
    co.db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO bill_days (date, status) VALUES (:d, 'final')"),
                  {{QStringLiteral("d"), app::core::jalali::add_days(today, -10)}});
        c.execute(QStringLiteral("INSERT INTO bill_days (date, status) VALUES (:d, 'open')"),
                  {{QStringLiteral("d"), app::core::jalali::add_days(today, -9)}});
    });
    const QList<Check> checks = health::_data_checks(ctx);
    ASSERT_EQ(checks.size(), 6);
    const Check orphan = find(checks, QStringLiteral("orphan_bills"));
    EXPECT_EQ(orphan.value, QStringLiteral("2"));
    EXPECT_EQ(orphan.status, health::WARN);
    EXPECT_EQ(find(checks, QStringLiteral("dup_plates")).value, QStringLiteral("2"));
    const Check open = find(checks, QStringLiteral("open_days"));
    EXPECT_EQ(open.value, QStringLiteral("2"));
    EXPECT_EQ(open.status, health::OK);
    EXPECT_EQ(open.detail, QStringLiteral("2 روز باز (طبیعی است)."));
    // Active drivers without any bank number: P1, the P2 pair and one P3.
    EXPECT_EQ(find(checks, QStringLiteral("bank_info")).value, QStringLiteral("4"));
    EXPECT_TRUE(health::_data_checks(ctx, true).isEmpty());
}

// A damaged file: the integrity check reports it, and the other checks still come.
TEST(HealthData, DamagedFileIsAnError)
{
    TestCompany co;
    for (int i = 0; i < 300; ++i)
        add_driver(co, QStringLiteral("P%1").arg(i));
    co.db.dispose();
    {
        QFile f(co.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrite a page in the middle of the file with noise.
        f.seek(f.size() / 2);
        f.write(QByteArray(4096, '\x5a'));
    }
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QList<Check> checks = health::_data_checks(ctx);
    ASSERT_EQ(checks.size(), 6);
    const Check integrity = find(checks, QStringLiteral("db_integrity"));
    EXPECT_EQ(integrity.status, health::ERROR);
    EXPECT_FALSE(integrity.detail.isEmpty());
}

// Only this company's backups count: another company's backups and safety
// copies in the shared folder do not make it look safe.
TEST(HealthBackup, OnlyOwnBackupsTable)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QDateTime now = QDateTime::currentDateTime();
    app::core::clock::FixedClock clock(now);
    const QString folder = app::config::backups_dir();
    const QString uid = app::core::backup::_identity(co.db);
    ASSERT_FALSE(uid.isEmpty());
    // Another company's fresh backup and a fresh safety copy.
    touch(QDir(folder).filePath(QStringLiteral("Velcurin_other_0123456789abcdef0123456789abcdef_20240101_101010_manual.vcb")), now);
    touch(QDir(folder).filePath(QStringLiteral("before_restore_20240101_101010.vcb")), now);
    add_bill(co, QStringLiteral("1403/01/01"), QVariant());
    Check backup = find(health::_backup_checks(ctx), QStringLiteral("backup"));
    EXPECT_EQ(backup.status, health::ERROR);
    EXPECT_EQ(backup.value, QStringLiteral("0"));

    struct Case {
        qint64 age_seconds;
        QString status;
        QString value;
    };
    const QList<Case> cases{{2 * 86400 + 23 * 3600, health::OK, "1 / 2d"},
                            {3 * 86400, health::WARN, "1 / 3d"},
                            {7 * 86400, health::WARN, "1 / 7d"},
                            {8 * 86400, health::ERROR, "1 / 8d"},
                            {-3600, health::OK, "1 / -1d"}};
    const QString own = QDir(folder).filePath(QStringLiteral("Velcurin_x_") + uid + QStringLiteral("_20240101_101010_auto.vcb"));
    for (const Case& c : cases) {
        touch(own, now.addSecs(-c.age_seconds));
        backup = find(health::_backup_checks(ctx), QStringLiteral("backup"));
        EXPECT_EQ(backup.status, c.status) << c.age_seconds;
        EXPECT_EQ(backup.value, c.value);
    }
    QFile::remove(own);
    // A company without bills and without backups is new, not in danger.
    co.db.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("DELETE FROM bills")); });
    backup = find(health::_backup_checks(ctx), QStringLiteral("backup"));
    EXPECT_EQ(backup.status, health::INFO);
    EXPECT_TRUE(backup.detail.endsWith(QStringLiteral("(شرکت تازه است و هنوز بارنامه‌ای ندارد.)")));
    EXPECT_EQ(find(health::_backup_checks(ctx), QStringLiteral("backup_auto")).value, QStringLiteral("on"));
}

// Connections: the host, the packet and the maker's notice, which comes third.
TEST(HealthServices, ConnectionChecks)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    app::services::vendor_ping::_set_default_url(QStringLiteral("https://127.0.0.1:9/status.php"));
    co.db.set_setting(QStringLiteral("host_enabled"), QStringLiteral("1"));
    co.db.set_setting(QStringLiteral("host_server"), QStringLiteral("   "));
    QList<Check> checks = health::_service_checks(ctx);
    ASSERT_EQ(checks.size(), 3);
    EXPECT_EQ(checks.at(0).status, health::WARN);
    EXPECT_EQ(checks.at(1).status, health::INFO);  // on, nothing sent yet
    co.db.set_setting(QStringLiteral("vendor_ping_last"), QStringLiteral("1403/01/01"));
    co.db.set_setting(QStringLiteral("vendor_ping_error"), QStringLiteral("هاست سازنده پاسخ 503 داد."));
    co.db.set_setting(QStringLiteral("vendor_ping_notice"), QStringLiteral("<b>تمدید</b>"));
    checks = health::_service_checks(ctx);
    ASSERT_EQ(checks.size(), 4);
    EXPECT_EQ(checks.at(1).status, health::WARN);
    EXPECT_EQ(checks.at(1).detail, QStringLiteral("آخرین تلاش نشد: هاست سازنده پاسخ 503 داد."));
    EXPECT_EQ(checks.at(2).key, QStringLiteral("vendor_notice"));
    EXPECT_EQ(checks.at(2).detail, QStringLiteral("<b>تمدید</b>"));
    co.db.set_setting(QStringLiteral("vendor_ping_error"), QString());
    checks = health::_service_checks(ctx);
    EXPECT_EQ(checks.at(1).detail, QStringLiteral("روشن — آخرین ارسال: 1403/01/01"));
    app::services::vendor_ping::_set_default_url(QString());
}

// No secret, address, header, body, contact or sealed value in a support
// report, whatever the settings hold; lines end in LF only.
TEST(SupportReport, NoSecretInTheText)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QList<QPair<QString, QString>> secrets{
        {"sms_password", "Panel-Pass-4411"},
        {"sms_api_key", "KEY9f8e7d6c5b4a3921"},
        {"host_password", "HostPass-0099"},
        {"sms_url", "https://panel.example/api/Abcdef0123456789Abcdef0123/send"},
        {"sms_headers", "Authorization: Bearer tok-777-secret"},
        {"sms_body", "user=alborz&pwd=Pw-55667788"},
        {"sms_username", "alborz-login-3321"},
        {"portal_customer_phones", "09121112233,09351112244"},
        {"sms_blocked_numbers", "09190001122"},
        {"cloud_folder", "/home/karimi/Dropbox/velcurin"},
        {"host_server", "ftp.private-host.example"},
        {"initial_capital", "987654321000"},
        {"SMS_TOKEN_X", "TokenValue-123"},
    };
    for (const auto& [key, value] : secrets)
        co.db.set_setting(key, value);
    // Allow-listed keys whose values still carry credentials or sealed text.
    co.db.set_setting(QStringLiteral("vendor_ping_error"),
                      QStringLiteral("ارسال انجام نشد: https://user:Leak-Pw-1@status.example/status.php?token=Leak-Tok-2"));
    co.db.set_setting(QStringLiteral("vendor_ping_latest"), QStringLiteral("enc:v1:SealedSealedSealed"));
    co.db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom\r\n  fake = line"));
    const QString text = health::support_text(ctx, nullptr, QStringLiteral("\r\n  برنامه بسته شد\r\nدوباره  \n\n"));
    for (const auto& [key, value] : secrets)
        EXPECT_FALSE(text.contains(value)) << key.toStdString();
    for (const QString& leak : {QStringLiteral("Leak-Pw-1"), QStringLiteral("Leak-Tok-2"), QStringLiteral("status.example"),
                                QStringLiteral("enc:v1:"), QStringLiteral("Sealed")})
        EXPECT_FALSE(text.contains(leak)) << leak.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(text.contains(QStringLiteral("شرح مشکل از زبان کاربر:\nبرنامه بسته شد\nدوباره\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  vendor_ping_error = ارسال انجام نشد: [address]")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  sms_provider = custom    fake = line\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("\n  fake")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  auto_backup_on_exit = 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  bills: 0\n")));
    EXPECT_TRUE(text.startsWith(QString(58, QLatin1Char('='))));
    EXPECT_TRUE(text.endsWith(QStringLiteral("بفرستید: ") + app::config::SUPPORT_PHONE));
}

// The layout: groups in code point order, errors first within a group, two
// empty lines after the summary, no fix line for an empty fix.
TEST(SupportReport, LayoutOfChecks)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    Report r;
    r.ran_at = QStringLiteral("1403/05/12 10:00:00");
    r.checks << Check{"a", health::GROUP_BACKUP, "پ۱", health::OK, "خوب"}
             << Check{"b", health::GROUP_PROGRAM, "ب۱", health::OK, ""}
             << Check{"c", health::GROUP_PROGRAM, "ب۲", health::ERROR, "بد", "درستش کنید"}
             << Check{"d", health::GROUP_CONNECTIONS, "ا۱", health::INFO, "خبر"};
    const QString text = health::support_text(ctx, &r);
    EXPECT_TRUE(text.contains(QStringLiteral("خلاصه: 1 ایراد جدی پیدا شد که باید برطرف شود.\n\n\n--- اتصالات ---\n[i]   ا۱: خبر\n\n"
                                             "--- برنامه ---\n[X]   ب۲: بد\n       راه‌حل: درستش کنید\n[ok]  ب۱: \n\n"
                                             "--- پشتیبان ---\n[ok]  پ۱: خوب\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("تاریخ: 1403/05/12 10:00:00")));
}

// Saving a support report needs the settings right and leaves an audit entry;
// a folder that cannot be written is told with the system's reason.
TEST(SupportReport, SavingIsGuardedAndAudited)
{
    TestCompany co;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.txt"));
    Context viewer(co.db, TestCompany::session(QStringLiteral("viewer")));
    EXPECT_THROW(health::save_support_report(viewer, path, QStringLiteral("x")), app::services::base::ServiceError);
    EXPECT_FALSE(QFile::exists(path));
    Context admin(co.db, TestCompany::session(QStringLiteral("admin")));
    const qint64 before = co.audit_count();
    health::save_support_report(admin, path, QStringLiteral("الف\r\nب"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QStringLiteral("الف\nب").toUtf8());
    EXPECT_EQ(co.audit_count(), before + 1);
    try {
        health::save_support_report(admin, out.filePath(QStringLiteral("missing/dir/report.txt")), QStringLiteral("x"));
        FAIL() << "no refusal";
    } catch (const app::services::base::ServiceError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ذخیره نشد:\n")));
    }
}
