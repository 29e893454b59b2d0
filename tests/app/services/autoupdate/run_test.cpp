// One update run against a fake updater and patcher: what each outcome leaves in
// the run result and the settings, the patch road and its fall-back, one run at
// a time, the background thread (its own connection, stop at the download, the
// wait at exit) and the installation of a ready file.

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/platform.h"
#include "app/core/update/updater.h"
#include "app/core/user_error.h"
#include "app/config.h"
#include "app/services/admin/admin.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/services/data_safety.h"
#include "support/company.h"
#include "support/temp_env.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <type_traits>

namespace au = app::services::autoupdate;
namespace updater = app::core::updater;
using app::services::base::Context;
using testing_support::TestCompany;

static_assert(std::is_base_of_v<app::core::UserError, updater::UpdateError>,
              "update failures reach users as their own sentence");

namespace {

const QDateTime RUN_NOW(QDate(2024, 5, 20), QTime(15, 30, 0));

QString digest_of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QVariantMap offer(const QVariantMap& extra = {})
{
    QVariantMap info{{QStringLiteral("available"), true},
                     {QStringLiteral("version"), QStringLiteral("99.0")},
                     {QStringLiteral("current"), QStringLiteral("3.9.5")},
                     {QStringLiteral("notes"), QStringLiteral("بهتر شد")},
                     {QStringLiteral("url"), QStringLiteral("https://update.example/velcurin_99.0.deb")},
                     {QStringLiteral("sha256"), digest_of("payload")},
                     {QStringLiteral("blocked"), false},
                     {QStringLiteral("min_version"), QString()},
                     {QStringLiteral("incompatible"), QString()},
                     {QStringLiteral("patch"), QVariantMap()},
                     {QStringLiteral("manifest"), QByteArray("{\"payload\":{}}")}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

// A fake updater: the check answers `info` (or raises `check_error`), the
// download writes "payload" into the destination (or raises `download_error`).
struct FakeUpdater {
    QVariantMap info = offer();
    QString check_error;
    QString download_error;
    QString stage_error;
    bool patchable = false;
    int checks = 0;
    int downloads = 0;
    int discards = 0;
    QStringList staged;
    QStringList installed;
    QString staged_full_manifest;

    au::Backend backend(const QString& kind = QStringLiteral("deb"))
    {
        au::Backend b;
        b.manifest_url = [] { return QStringLiteral(" https://update.example/manifest.json "); };
        b.install_kind = [kind] { return kind; };
        b.check = [this](const QString& url) {
            ++checks;
            EXPECT_EQ(url, QStringLiteral("https://update.example/manifest.json"));
            if (!check_error.isEmpty())
                throw updater::UpdateError(check_error);
            return info;
        };
        b.download = [this](const QVariantMap& what, const QString& dest, auto, auto) {
            ++downloads;
            if (!download_error.isEmpty())
                throw updater::UpdateError(download_error);
            const QString name = what.value(QStringLiteral("url")).toString().section(QLatin1Char('/'), -1);
            const QString path = dest + QLatin1Char('/') + name;
            testing_support::write_text(path, "payload");
            return path;
        };
        b.install_dir = [this]() -> std::optional<QString> {
            return patchable ? std::optional<QString>(QStringLiteral("/opt/v")) : std::nullopt;
        };
        b.stage = [this](const QString& zip, const QString& version, const QVariantMap& files, const QStringList&,
                         const QString&, const QByteArray& manifest) {
            if (!stage_error.isEmpty())
                throw app::core::UserError(stage_error);
            EXPECT_TRUE(QFile::exists(zip));
            EXPECT_FALSE(files.isEmpty());
            EXPECT_FALSE(manifest.isEmpty());
            staged << version;
        };
        b.stage_full = [this](const QString& zip, const QString& version, const QString&, const QByteArray& manifest) {
            staged << QStringLiteral("full:") + version + QLatin1Char(':') + QFileInfo(zip).fileName();
            staged_full_manifest = QString::fromUtf8(manifest);
        };
        b.run_installer = [this](const QString& path) { installed << path; };
        b.verify_manifest = [](const QByteArray& manifest) {
            if (manifest.isEmpty())
                throw updater::UpdateError(QStringLiteral("unsigned"));
            return QVariantMap{{QStringLiteral("version"), QStringLiteral("99.0")}, {QStringLiteral("sha256"), digest_of("payload")}};
        };
        b.pending = [] { return std::optional<QVariantMap>(); };
        b.discard = [this] { ++discards; };
        return b;
    }
};

QVariantMap patch_offer()
{
    return {{QStringLiteral("url"), QStringLiteral("https://update.example/patch_99.0.zip")},
            {QStringLiteral("sha256"), digest_of("payload")},
            {QStringLiteral("files"), QVariantMap{{QStringLiteral("velcurin"), QStringLiteral("ab")}}},
            {QStringLiteral("removes"), QStringList{}}};
}

QString setting(TestCompany& co, const QString& key) { return co.db.get_setting(key).toString(); }

bool spin_until(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

struct RunCase {
    const char* name;
    QVariantMap extra;
    bool download;
    bool ok;
    int downloads;
    const char* blocked;
};

class AutoupdateRun : public ::testing::TestWithParam<RunCase> {};

// A check that succeeds with nothing to fetch counts as a successful check.
TEST_P(AutoupdateRun, CheckedNothingFetched)
{
    const RunCase& c = GetParam();
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    app::core::clock::FixedClock clock(RUN_NOW);
    co.db.set_setting(au::FAIL_COUNT, QStringLiteral("2"));
    co.db.set_setting(au::LAST_ERROR, QStringLiteral("old"));
    co.db.set_setting(au::LAST_ATTEMPT, QStringLiteral("5"));
    FakeUpdater fake;
    fake.info = offer(c.extra);
    au::BackendOverride seam(fake.backend());
    const QVariantMap r = au::run_now(ctx, {}, {}, c.download);
    EXPECT_EQ(r.size(), 10);
    EXPECT_EQ(r.value(QStringLiteral("ok")).toBool(), c.ok);
    EXPECT_EQ(fake.downloads, c.downloads);
    EXPECT_EQ(r.value(QStringLiteral("blocked")).toString(), QString::fromUtf8(c.blocked));
    EXPECT_EQ(r.value(QStringLiteral("version")).toString(), QStringLiteral("99.0"));
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("0"));
    EXPECT_EQ(setting(co, au::LAST_ERROR), QString());
    EXPECT_EQ(setting(co, au::LAST_ATTEMPT), QString());
    EXPECT_EQ(setting(co, au::LAST_CHECK_TS), QString::number(RUN_NOW.toSecsSinceEpoch()));
    EXPECT_TRUE(setting(co, au::LAST_CHECK).startsWith(app::core::jalali::today()));
    EXPECT_EQ(setting(co, au::READY_VERSION), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AutoupdateRun,
    ::testing::Values(RunCase{"current", {{QStringLiteral("available"), false}}, true, true, 0, ""},
                      RunCase{"blocked",
                              {{QStringLiteral("blocked"), true}, {QStringLiteral("min_version"), QStringLiteral("4.0")}},
                              true, true, 0, "نسخه شما (3.9.5) قدیمی‌تر از 4.0 است و باید دستی نصب شود."},
                      RunCase{"incompatible", {{QStringLiteral("incompatible"), QStringLiteral("AVX")}}, true, true, 0, ""},
                      RunCase{"no_download", {}, false, true, 0, ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A failed check: its whole text in the result, 300 characters stored, the
// count raised, the success stamps untouched.
TEST(AutoupdateRunFailures, CheckFailureBookkeeping)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    app::core::clock::FixedClock clock(RUN_NOW);
    co.db.set_setting(au::LAST_CHECK_TS, QStringLiteral("1000"));
    FakeUpdater fake;
    fake.check_error = QString(500, QChar(0x0628));
    au::BackendOverride seam(fake.backend());
    const QVariantMap r = au::run_now(ctx);
    EXPECT_FALSE(r.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(r.value(QStringLiteral("error")).toString().size(), 500);
    EXPECT_EQ(setting(co, au::LAST_ERROR).size(), 300);
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("1"));
    EXPECT_EQ(setting(co, au::LAST_ATTEMPT), QString::number(RUN_NOW.toSecsSinceEpoch()));
    EXPECT_EQ(setting(co, au::LAST_CHECK_TS), QStringLiteral("1000"));
    au::run_now(ctx);
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("2"));
}

// A failed download is a failed attempt; a build without an address stores nothing.
TEST(AutoupdateRunFailures, DownloadFailureAndNoAddress)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    fake.download_error = QStringLiteral("فایل دانلودشده سالم نیست");
    {
        au::BackendOverride seam(fake.backend());
        const QVariantMap r = au::run_now(ctx);
        EXPECT_EQ(r.value(QStringLiteral("error")).toString(), QStringLiteral("فایل دانلودشده سالم نیست"));
        EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("1"));
        EXPECT_EQ(setting(co, au::READY_VERSION), QString());
    }
    au::Backend none = fake.backend();
    none.manifest_url = [] { return QString(); };
    au::BackendOverride seam(none);
    const qint64 audits = co.audit_count();
    const QVariantMap r = au::run_now(ctx);
    EXPECT_EQ(r.value(QStringLiteral("error")).toString(), au::NO_ADDRESS_TEXT);
    EXPECT_EQ(fake.checks, 1);
    EXPECT_EQ(co.audit_count(), audits);
}

// A downloaded file: the ready record in one write with its digest, the notes
// cut to 2000 in the record and whole in the result, the manifest kept beside.
TEST(AutoupdateRunDownload, ReadyRecord)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    fake.info = offer({{QStringLiteral("notes"), QString(2500, QLatin1Char('n'))}});
    au::BackendOverride seam(fake.backend());
    const qint64 audits = co.audit_count();
    const QVariantMap r = au::run_now(ctx);
    ASSERT_TRUE(r.value(QStringLiteral("ok")).toBool()) << r.value(QStringLiteral("error")).toString().toStdString();
    const QString file = r.value(QStringLiteral("file")).toString();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(au::updates_dir()).absoluteFilePath());
    EXPECT_EQ(r.value(QStringLiteral("notes")).toString().size(), 2500);
    EXPECT_EQ(setting(co, au::READY_NOTES).size(), 2000);
    EXPECT_EQ(setting(co, au::READY_SHA256), digest_of("payload"));
    EXPECT_EQ(testing_support::read_bytes(file + QStringLiteral(".manifest.json")), QByteArray("{\"payload\":{}}"));
    // The error emptied after the check, the record and the success stamps are
    // bookkeeping: no audit entry.
    EXPECT_EQ(co.audit_count() - audits, 0);
    EXPECT_EQ(au::ready(ctx).value(QStringLiteral("version")).toString(), QStringLiteral("99.0"));
}

// Checks that find nothing, fail, or download leave no audit entry; nor does a
// settings write or a cloud save that changes nothing (a row made for an empty
// text included), while a real change still leaves its one entry.
TEST(AutoupdateBookkeeping, NoAuditEntryForChecksOrUnchangedValues)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    fake.info = offer({{QStringLiteral("available"), false}});
    au::BackendOverride seam(fake.backend());
    const qint64 audits = co.audit_count();
    EXPECT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
    fake.check_error = QStringLiteral("وصل نشد");
    au::run_now(ctx);
    au::run_now(ctx);
    fake.check_error.clear();
    fake.info = offer();
    ASSERT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
    au::status(ctx);
    au::clear_ready(ctx);
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("0"));
    EXPECT_EQ(co.audit_count(), audits);

    namespace admin = app::services::admin;
    ASSERT_TRUE(co.db.get_setting(QStringLiteral("portal_keep_note")).isNull());
    co.db.write([&](app::core::db::Connection& c) { admin::write_settings(ctx, {{QStringLiteral("portal_keep_note"), QString()}}, c); });
    EXPECT_EQ(co.audit_count(), audits);
    co.db.write([&](app::core::db::Connection& c) { admin::write_settings(ctx, {{QStringLiteral("portal_keep_note"), QStringLiteral("5")}}, c); });
    co.db.write([&](app::core::db::Connection& c) { admin::write_settings(ctx, {{QStringLiteral("portal_keep_note"), QStringLiteral("5")}}, c); });
    EXPECT_EQ(co.audit_count(), audits + 1);
    app::services::data_safety::save_cloud(ctx, false, QString(), false, 7, std::nullopt);
    app::services::data_safety::save_cloud(ctx, false, QString(), false, 7, std::nullopt);
    EXPECT_EQ(co.audit_count(), audits + 2);
}

// A download replaced by a newer one goes with its manifest (a part file on its
// way stays); a version now installed goes with its record.
TEST(AutoupdateFiles, InstalledOrSupersededDownloadsAreRemoved)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    const QString dir = au::updates_dir();
    const QString first = dir + QStringLiteral("/velcurin-99.0.zip");
    const QString second = dir + QStringLiteral("/velcurin-99.1.zip");
    const QString part = dir + QStringLiteral("/velcurin-99.2.zip.part");
    ASSERT_TRUE(testing_support::write_text(first, "first"));
    ASSERT_TRUE(testing_support::write_text(part, "on its way"));
    au::store_ready(ctx, QStringLiteral("99.0"), first, {}, digest_of("first"), "{\"m\": 1}");
    EXPECT_TRUE(QFile::exists(first + QStringLiteral(".manifest.json")));
    ASSERT_TRUE(testing_support::write_text(second, "second"));
    au::store_ready(ctx, QStringLiteral("99.1"), second, {}, digest_of("second"), "{\"m\": 2}");
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(first + QStringLiteral(".manifest.json")));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(second + QStringLiteral(".manifest.json")));
    EXPECT_TRUE(QFile::exists(part));
    EXPECT_EQ(au::ready(ctx).value(QStringLiteral("version")).toString(), QStringLiteral("99.1"));

    // The version of the ready file is the one now running: installed.
    au::store_ready(ctx, app::config::APP_VERSION, second, {}, digest_of("second"), "{\"m\": 2}");
    EXPECT_EQ(au::ready(ctx).value(QStringLiteral("version")).toString(), QString());
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(second + QStringLiteral(".manifest.json")));
    EXPECT_EQ(setting(co, au::READY_FILE), QString());
}

// The patch road: staged when the install can take one, else ignored; a staging
// failure discards and falls back to the whole file.
TEST(AutoupdateRunDownload, PatchRoad)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    co.db.set_setting(au::READY_NOTES, QStringLiteral("kept"));
    FakeUpdater fake;
    fake.info = offer({{QStringLiteral("patch"), patch_offer()}});
    au::Backend backend = fake.backend(QStringLiteral("user"));
    {
        au::BackendOverride seam(backend);
        const QVariantMap r = au::run_now(ctx);
        EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool());
        EXPECT_FALSE(r.value(QStringLiteral("patch")).toBool());  // no install folder: whole file
        EXPECT_EQ(fake.staged, QStringList());
        au::clear_ready(ctx);
    }
    fake.patchable = true;
    fake.stage_error = QStringLiteral("بسته ناقص است");
    {
        au::BackendOverride seam(backend);
        const QVariantMap r = au::run_now(ctx);
        EXPECT_FALSE(r.value(QStringLiteral("patch")).toBool());
        EXPECT_EQ(fake.discards, 1);
        EXPECT_TRUE(r.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("velcurin_99.0.deb")));
        EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/patch_99.0.zip")));
    }
    fake.stage_error.clear();
    co.db.set_setting(au::READY_NOTES, QStringLiteral("kept"));
    au::BackendOverride seam(backend);
    const QVariantMap r = au::run_now(ctx);
    EXPECT_TRUE(r.value(QStringLiteral("patch")).toBool());
    EXPECT_EQ(r.value(QStringLiteral("file")).toString(), QStringLiteral("patch"));
    EXPECT_EQ(fake.staged, QStringList{QStringLiteral("99.0")});
    EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/patch_99.0.zip")));
    EXPECT_EQ(setting(co, au::READY_VERSION), QString());
    EXPECT_EQ(setting(co, au::READY_FILE), QString());
    EXPECT_EQ(setting(co, au::READY_NOTES), QStringLiteral("kept"));
}

// One run at a time: a second caller gets the busy text at once and stores nothing.
TEST(AutoupdateRunLock, SecondRunIsBusy)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    std::atomic_bool inside{false};
    std::atomic_bool release{false};
    au::Backend backend = fake.backend();
    backend.check = [&](const QString&) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return offer({{QStringLiteral("available"), false}});
    };
    au::BackendOverride seam(backend);
    std::thread first([&] {
        Context own(app::core::db::Database(co.path), app::services::base::system_session());
        au::run_now(own);
    });
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 audits = co.audit_count();
    const QVariantMap second = au::run_now(ctx);
    EXPECT_EQ(second.value(QStringLiteral("error")).toString(), au::BUSY_TEXT);
    EXPECT_FALSE(second.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("version")).toString(), QString());
    EXPECT_EQ(co.audit_count(), audits);
    release = true;
    first.join();
}

// The background run: not started unless due and nothing waits; its writes are
// the system's on its own connection; a stop reaches the download, which
// leaves nothing behind, and the exit's wait ends within its bound.
TEST(AutoupdateBackground, StartStopAndWait)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    au::Backend backend = fake.backend();
    std::atomic_bool downloading{false};
    backend.download = [&](const QVariantMap&, const QString& dest, auto, std::function<bool()> cancelled) -> QString {
        const QString part = dest + QStringLiteral("/velcurin_99.0.deb.part");
        testing_support::write_text(part, "partial");
        downloading = true;
        for (int i = 0; i < 2000 && !(cancelled && cancelled()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QFile::remove(part);
        throw updater::UpdateCancelled();
    };
    au::BackendOverride seam(backend);

    co.db.set_setting(au::ON, QStringLiteral("0"));
    au::check_in_background(ctx);
    EXPECT_TRUE(au::wait_background(0));
    EXPECT_EQ(fake.checks, 0);
    co.db.set_setting(au::ON, QStringLiteral("1"));

    au::check_in_background(ctx);
    ASSERT_TRUE(spin_until([&] { return downloading.load(); }, 5000));
    au::check_in_background(ctx);  // one in flight: no second run
    au::stop_background();
    EXPECT_TRUE(au::wait_background(3000));
    EXPECT_EQ(fake.checks, 1);
    EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/velcurin_99.0.deb.part")));
    EXPECT_EQ(setting(co, au::LAST_ERROR), QString());
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QString());
    EXPECT_EQ(setting(co, au::READY_VERSION), QString());
    // The run's bookkeeping went through its own connection, without an audit entry.
    EXPECT_FALSE(co.db.get_setting(au::LAST_ERROR).isNull());
    for (const auto& row : co.audit_rows())
        EXPECT_NE(row.value(QStringLiteral("username")).toString(), QStringLiteral("system"));
}

// A run stuck in its manifest request is waited for only as long as asked.
TEST(AutoupdateBackground, WaitIsBounded)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    std::atomic_bool release{false};
    au::Backend backend = fake.backend();
    backend.check = [&](const QString&) -> QVariantMap {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw updater::UpdateError(QStringLiteral("به سرور به‌روزرسانی وصل نشد."));
    };
    au::BackendOverride seam(backend);
    au::check_in_background(ctx);
    au::stop_background();
    EXPECT_FALSE(au::wait_background(300));
    release = true;
    EXPECT_TRUE(au::wait_background(3000));
    EXPECT_EQ(setting(co, au::FAIL_COUNT), QStringLiteral("1"));
}

// Installing: nothing ready is refused; an altered file is dropped and never
// started; a package goes to the installer, a whole tree is staged with the
// manifest kept at its download; a stop before the step starts nothing.
TEST(AutoupdateInstall, DispatchAndDigest)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    {
        au::BackendOverride seam(fake.backend(QStringLiteral("deb")));
        try {
            au::install(ctx);
            ADD_FAILURE() << "installed nothing";
        } catch (const updater::UpdateError& e) {
            EXPECT_EQ(e.message(), au::NOTHING_READY_TEXT);
        }
        ASSERT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
        const QString file = au::ready(ctx).value(QStringLiteral("file")).toString();
        EXPECT_EQ(au::install(ctx, [] { return false; }), QString());
        EXPECT_TRUE(fake.installed.isEmpty());
        EXPECT_EQ(au::install(ctx), file);
        // The checked file itself (the installer checks it again on its own
        // copy as root); no copy of it is left in the temporary folder.
        ASSERT_EQ(fake.installed.size(), 1);
        EXPECT_EQ(fake.installed.first(), file);
        EXPECT_TRUE(QDir(QString::fromStdString(app::core::platform::private_temp_dir()))
                        .entryList({QStringLiteral("velcurin-install-*")}, QDir::Dirs)
                        .isEmpty());
        EXPECT_FALSE(au::install_restarts());

        testing_support::write_text(file, "tampered");
        try {
            au::install(ctx);
            ADD_FAILURE() << "an altered file was started";
        } catch (const updater::UpdateError& e) {
            EXPECT_EQ(e.message(), au::ALTERED_TEXT);
        }
        EXPECT_EQ(fake.installed.size(), 1);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(setting(co, au::READY_VERSION), QString());
    }
    fake.info = offer({{QStringLiteral("url"), QStringLiteral("https://update.example/velcurin-99.0.zip")}});
    au::BackendOverride seam(fake.backend(QStringLiteral("user")));
    ASSERT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
    au::install(ctx);
    EXPECT_EQ(fake.staged, QStringList{QStringLiteral("full:99.0:velcurin-99.0.zip")});
    EXPECT_EQ(fake.staged_full_manifest, QStringLiteral("{\"payload\":{}}"));
    EXPECT_TRUE(au::install_restarts());
}

// An installer that cannot start (no pkexec) tells the command for the file
// that stays in the downloads folder.
TEST(AutoupdateInstall, RefusalNamesTheDownloadedFile)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    FakeUpdater fake;
    au::Backend backend = fake.backend(QStringLiteral("deb"));
    QString handed;
    backend.run_installer = [&handed](const QString& path) {
        handed = path;
        throw updater::UpdateError(QStringLiteral("sudo apt install ") + path);
    };
    au::BackendOverride seam(backend);
    ASSERT_TRUE(au::run_now(ctx).value(QStringLiteral("ok")).toBool());
    const QString file = au::ready(ctx).value(QStringLiteral("file")).toString();
    try {
        au::install(ctx);
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const updater::UpdateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("sudo apt install ") + file);
    }
    EXPECT_EQ(handed, file);
    EXPECT_TRUE(QFile::exists(file));
}

namespace {

// The real updater against the stand-in update server: a package build with
// the test key, its manifest published as the build's address names it.
struct LoopbackUpdates {
    testing_support::UpdateHost host;
    LoopbackUpdates()
    {
        updater::set_public_key_for_tests(testing_support::update_test_public_key());
        updater::set_install_kind_for_tests(QStringLiteral("deb"));
        updater::set_update_url_for_tests(host.url(QStringLiteral("/files/manifest.json")));
    }
    ~LoopbackUpdates()
    {
        updater::set_public_key_for_tests({});
        updater::set_install_kind_for_tests({});
        updater::set_update_url_for_tests(std::nullopt);
        updater::set_pkexec_for_tests({});
        updater::set_deb_helper_for_tests({});
    }
    // Serves `body` as `name` and a signed manifest offering it at `file`.
    bool publish(const QString& file, const QString& name, const QByteArray& body)
    {
        host.put(name, body);
        const QByteArray payload = QStringLiteral("{\"version\": \"99.0\", \"file\": \"%1\", \"sha256\": \"%2\", "
                                                  "\"notes\": \"<b>n</b>\", \"size\": %3}")
                                       .arg(file, digest_of(body))
                                       .arg(body.size())
                                       .toUtf8();
        const QByteArray manifest = testing_support::signed_manifest(payload);
        host.put(QStringLiteral("manifest-deb.json"), manifest);
        return !manifest.isEmpty();
    }
};

QStringList update_folder_names()
{
    return QDir(au::updates_dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// A whole run on the real updater: the signed manifest read, the package
// downloaded into the updates folder (no part file left), recorded, and handed
// with its manifest to the install helper through pkexec after its digest was
// checked again.
TEST(AutoupdateLoopback, DownloadRecordAndInstall)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    LoopbackUpdates updates;
    ASSERT_TRUE(updates.host.running());
    ASSERT_TRUE(updates.publish(QStringLiteral("velcurin_99.0_amd64.deb"), QStringLiteral("velcurin_99.0_amd64.deb"),
                                QByteArray(70000, 'd')));
    EXPECT_TRUE(au::due(ctx));
    const QVariantMap r = au::run_now(ctx);
    ASSERT_TRUE(r.value(QStringLiteral("ok")).toBool()) << r.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(update_folder_names(),
              (QStringList{QStringLiteral("velcurin_99.0_amd64.deb"), QStringLiteral("velcurin_99.0_amd64.deb.manifest.json")}));
    const QVariantMap record = au::ready(ctx);
    EXPECT_EQ(record.value(QStringLiteral("version")).toString(), QStringLiteral("99.0"));
    EXPECT_EQ(record.value(QStringLiteral("notes")).toString(), QStringLiteral("<b>n</b>"));
    EXPECT_FALSE(au::due(ctx));

    QTemporaryDir dir;
    const QString argv = dir.path() + QStringLiteral("/argv.txt");
    const QString pkexec = dir.path() + QStringLiteral("/pkexec");
    ASSERT_TRUE(testing_support::write_text(pkexec, "#!/bin/sh\ncat \"$2\" > '" + argv.toUtf8() + ".body' && echo \"$1|$2|$3\" > '"
                                                        + argv.toUtf8() + ".tmp' && mv '" + argv.toUtf8() + ".tmp' '"
                                                        + argv.toUtf8() + "'\n"));
    QFile::setPermissions(pkexec, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    updater::set_pkexec_for_tests(pkexec);
    updater::set_deb_helper_for_tests(testing_support::deb_install_twin());
    EXPECT_EQ(au::install(ctx), record.value(QStringLiteral("file")).toString());
    ASSERT_TRUE(spin_until([&] { return QFile::exists(argv); }, 5000));
    // The helper is handed the file and the signed manifest kept beside it.
    const QString file_path = record.value(QStringLiteral("file")).toString();
    EXPECT_EQ(QString::fromUtf8(testing_support::read_bytes(argv).trimmed()),
              testing_support::deb_install_twin() + u'|' + file_path + u'|' + file_path + QStringLiteral(".manifest.json"));
    EXPECT_EQ(testing_support::read_bytes(argv + QStringLiteral(".body")), QByteArray(70000, 'd'));

    // A manifest kept beside the file that is not the maker's stops the install.
    const QString file = record.value(QStringLiteral("file")).toString();
    QFile::remove(argv);
    const QByteArray forged = testing_support::read_bytes(file + QStringLiteral(".manifest.json")).replace("99.0", "99.1");
    ASSERT_TRUE(testing_support::write_text(file + QStringLiteral(".manifest.json"), forged));
    try {
        au::install(ctx);
        ADD_FAILURE() << "a forged manifest was accepted";
    } catch (const updater::UpdateError& e) {
        EXPECT_EQ(e.message(), au::ALTERED_TEXT);
    }
    EXPECT_FALSE(spin_until([&] { return QFile::exists(argv); }, 500));
    EXPECT_EQ(co.db.get_setting(au::READY_VERSION).toString(), QString());
}

// A background download from a server gone silent stops at the request to stop:
// the part file is removed and the exit's wait ends in time.
TEST(AutoupdateLoopback, StopReachesStalledDownload)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    LoopbackUpdates updates;
    ASSERT_TRUE(updates.host.running());
    ASSERT_TRUE(updates.publish(updates.host.url(QStringLiteral("/slow/velcurin_99.0_amd64.deb")),
                                QStringLiteral("velcurin_99.0_amd64.deb"), QByteArray(600000, 's')));
    au::check_in_background(ctx);
    const QString part = au::updates_dir() + QStringLiteral("/velcurin_99.0_amd64.deb.part");
    ASSERT_TRUE(spin_until([&] { return QFileInfo(part).size() > 0; }, 15000));
    au::stop_background();
    EXPECT_TRUE(au::wait_background(3000));
    EXPECT_EQ(update_folder_names(), QStringList());
    EXPECT_EQ(co.db.get_setting(au::LAST_ERROR).toString(), QString());
    EXPECT_EQ(co.db.get_setting(au::READY_VERSION).toString(), QString());
}
