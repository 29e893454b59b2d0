/*
 * Takes an update from the check to its installation: it asks the backend for the manifest,
 * fetches a patch or the whole file, and later hands the kept download on to be installed. run_now
 * does the work, check_in_background wraps it in a thread, and download serves a caller that wants
 * the file alone. run_now and download try the same process-wide lock without waiting, so a second
 * caller is turned away at once. Outcomes go through _remember and mark_checked into the settings,
 * where due() reads them to time the next check. install starts from the record that store_ready
 * left.
 */
#include "app/core/background.h"
#include "app/core/jalali.h"
#include "app/core/update/updater.h"
#include "app/services/autoupdate/internal.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace app::services::autoupdate {

namespace updater = app::core::updater;

namespace {

// One run at a time in the process.
std::mutex& run_lock()
{
    static std::mutex m;
    return m;
}

app::core::background::Runs& background_runs()
{
    // Never destroyed: a detached run may still be ending while the program exits.
    static auto* runs = new app::core::background::Runs("auto-update", QStringLiteral("auto update"), _log());
    return *runs;
}

// A UserError gives its own message, anything else its what() text read as UTF-8. The pointer form
// of dynamic_cast yields null for another type instead of throwing.
QString failure_text(const std::exception& failure)
{
    if (const auto* user = dynamic_cast<const app::core::UserError*>(&failure))
        return user->message();
    return QString::fromUtf8(failure.what());
}

// All keys run_now may fill are present from the start, so a caller can read them after an early
// return too.
QVariantMap fresh_result()
{
    return {{QStringLiteral("ok"), false},         {QStringLiteral("available"), false},
            {QStringLiteral("version"), QString()}, {QStringLiteral("notes"), QString()},
            {QStringLiteral("file"), QString()},    {QStringLiteral("blocked"), QString()},
            {QStringLiteral("incompatible"), QString()}, {QStringLiteral("error"), QString()},
            {QStringLiteral("cancelled"), false},   {QStringLiteral("patch"), false}};
}

// The patch road: true when the patch was staged; raises UpdateCancelled; any
// other failure is logged and answers false (the whole file is fetched instead).
bool stage_patch(Context& ctx, const QVariantMap& info, const QVariantMap& offer, QVariantMap& result,
                 const std::function<void(qint64, qint64)>& progress, const std::function<bool()>& cancelled)
{
    // `result` is touched only after the staging and the record update have both succeeded, so a
    // false answer leaves it fit for the whole-file download that follows.
    const QString version = info.value(QStringLiteral("version")).toString();
    try {
        const QString archive = _backend().download(offer, updates_dir(), progress, cancelled);
        try {
            _backend().stage(archive, version, offer.value(QStringLiteral("files")).toMap(),
                             offer.value(QStringLiteral("removes")).toStringList(),
                             info.value(QStringLiteral("notes")).toString(),
                             info.value(QStringLiteral("manifest")).toByteArray());
        } catch (...) {
            // The archive is deleted whether staging fails or succeeds; without this a failed
            // patch would leave it in the updates folder.
            QFile::remove(archive);
            throw;
        }
        QFile::remove(archive);
        // A staged patch replaces any installer that was waiting.
        _write(ctx, {{READY_VERSION, QString()}, {READY_FILE, QString()}, {READY_SHA256, QString()}});
        result[QStringLiteral("file")] = QStringLiteral("patch");
        result[QStringLiteral("patch")] = true;
        result[QStringLiteral("ok")] = true;
        _remember(ctx, {}, true);
        _log().info(QStringLiteral("patch for %1 staged").arg(version));
        return true;
    } catch (const updater::UpdateCancelled&) {
        // A cancel has to reach run_now as it is: handled as a failed patch, it would start the
        // larger whole-file download right after the user stopped this one.
        throw;
    } catch (const std::exception& failure) {
        _log().error(QStringLiteral("patch path failed; falling back to the full installer: ") + failure_text(failure));
    }
    try {
        // The failure may have come after stage(), for example from _write, so whatever is staged
        // is dropped before the whole file takes its place. A failing discard is only logged and
        // does not hold up the fallback.
        _backend().discard();
    } catch (const std::exception& failure) {
        _log().debug(QStringLiteral("discard failed: ") + QString::fromUtf8(failure.what()));
    }
    return false;
}

}  // namespace

QString manifest_url() { return _backend().manifest_url().trimmed(); }

QVariantMap check(const QString& url) { return _backend().check(url); }

QString download(const QVariantMap& info, std::function<void(qint64, qint64)> progress, std::function<bool()> cancelled)
{
    // The lock is held until the download returns, which keeps a background run out of the same
    // folder meanwhile. It is not recursive, so run_now, which already holds it, calls the
    // backend's download and not this function.
    const std::unique_lock<std::mutex> lock(run_lock(), std::try_to_lock);
    if (!lock.owns_lock())
        throw updater::UpdateError(DOWNLOAD_BUSY_TEXT);
    return _backend().download(info, updates_dir(), std::move(progress), std::move(cancelled));
}

void mark_checked(Context& ctx)
{
    // A failed write is logged and swallowed: the check itself succeeded, and the old stamps
    // merely let the next one come earlier.
    try {
        // An empty LAST_ATTEMPT reads as 0 through _whole, which due() takes as no retry pause, so
        // one success wipes out the earlier failures.
        _write(ctx, {{LAST_CHECK, app::core::jalali::now_str()},
                     {LAST_CHECK_TS, QString::number(qint64(_now_seconds()))},
                     {LAST_ATTEMPT, QString()},
                     {FAIL_COUNT, QStringLiteral("0")},
                     {LAST_ERROR, QString()}});
    } catch (const std::exception& failure) {
        _log().debug(QStringLiteral("update bookkeeping failed: ") + QString::fromUtf8(failure.what()));
    }
}

void _remember(Context& ctx, const QString& error, bool checked)
{
    // `checked` wins over `error`. A failure moves the retry pause on, and neither of the two only
    // clears the error text.
    try {
        if (checked) {
            mark_checked(ctx);
        } else if (!error.isEmpty()) {
            // The count decides the next pause: a stored 2 becomes 3 here, and _retry_delay goes
            // from 300 to 3600 seconds.
            _write(ctx, {{LAST_ATTEMPT, QString::number(qint64(_now_seconds()))},
                         {FAIL_COUNT, QString::number(_fail_count(ctx) + 1)},
                         {LAST_ERROR, error.left(ERROR_MAX)}});
        } else {
            // LAST_ATTEMPT and FAIL_COUNT stay as they are, because the run is not over yet.
            _write(ctx, {{LAST_ERROR, QString()}});
        }
    } catch (const std::exception& failure) {
        _log().debug(QStringLiteral("update bookkeeping failed: ") + QString::fromUtf8(failure.what()));
    }
}

QVariantMap run_now(Context& ctx, std::function<void(qint64, qint64)> progress, std::function<bool()> cancelled,
                    bool download)
{
    QVariantMap result = fresh_result();
    std::unique_lock<std::mutex> lock(run_lock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        result[QStringLiteral("error")] = BUSY_TEXT;
        return result;
    }
    const QString url = _backend().manifest_url().trimmed();
    if (url.isEmpty()) {
        // Neither this return nor the busy one above writes bookkeeping, so they do not count as
        // failed attempts.
        result[QStringLiteral("error")] = NO_ADDRESS_TEXT;
        return result;
    }
    QVariantMap info;
    try {
        info = _backend().check(url);
    } catch (const std::exception& failure) {
        const QString error = failure_text(failure);
        result[QStringLiteral("error")] = error;
        _remember(ctx, error);
        return result;
    }
    // The manifest was read, so an old error no longer applies. The fail count is kept: three runs
    // in a row whose check works but whose download fails still reach the longer pause.
    _remember(ctx, {});

    const QString version = info.value(QStringLiteral("version")).toString();
    const QString notes = info.value(QStringLiteral("notes")).toString();
    result[QStringLiteral("version")] = version;
    result[QStringLiteral("notes")] = notes;
    result[QStringLiteral("available")] = info.value(QStringLiteral("available")).toBool();
    result[QStringLiteral("incompatible")] = info.value(QStringLiteral("incompatible")).toString();
    if (info.value(QStringLiteral("blocked")).toBool())
        result[QStringLiteral("blocked")] = QStringLiteral("نسخه شما (") + info.value(QStringLiteral("current")).toString()
                                            + QStringLiteral(") قدیمی‌تر از ")
                                            + info.value(QStringLiteral("min_version")).toString()
                                            + QStringLiteral(" است و باید دستی نصب شود.");
    // Only an available version that is neither incompatible nor blocked goes on to the download,
    // and only if the caller asked for it. Every other answer is still a complete check, so it is
    // stamped as a success and silences the schedule for SUCCESS_VALID_SECONDS.
    if (!result.value(QStringLiteral("available")).toBool() || !result.value(QStringLiteral("incompatible")).toString().isEmpty()
        || !result.value(QStringLiteral("blocked")).toString().isEmpty() || !download) {
        _remember(ctx, {}, true);
        result[QStringLiteral("ok")] = true;
        return result;
    }

    try {
        const QVariantMap offer = info.value(QStringLiteral("patch")).toMap();
        // Without an install folder there is nothing to patch, so the whole file is fetched even
        // when a patch is offered.
        if (!offer.isEmpty() && _backend().install_dir()) {
            if (stage_patch(ctx, info, offer, result, progress, cancelled))
                return result;
        }
    } catch (const updater::UpdateCancelled&) {
        // A cancel is neither success nor failure: no stamp is written, so the time of the next
        // check does not move.
        result[QStringLiteral("cancelled")] = true;
        return result;
    }

    QString path;
    try {
        path = _backend().download(info, updates_dir(), progress, cancelled);
    } catch (const updater::UpdateCancelled&) {
        result[QStringLiteral("cancelled")] = true;
        return result;
    } catch (const std::exception& failure) {
        const QString error = failure_text(failure);
        result[QStringLiteral("error")] = error;
        _remember(ctx, error);
        return result;
    }
    // The record is written before the success stamp, so the run counts as complete only once
    // install can find the file.
    store_ready(ctx, version, path, notes, info.value(QStringLiteral("sha256")).toString(),
                info.value(QStringLiteral("manifest")).toByteArray());
    result[QStringLiteral("file")] = path;
    result[QStringLiteral("ok")] = true;
    _remember(ctx, {}, true);
    return result;
}

void check_in_background(Context& ctx)
{
    if (!due(ctx))
        return;
    // ready() may clear a stale record on the way, so this test can write to the settings.
    if (!ready(ctx).value(QStringLiteral("version")).toString().isEmpty())
        return;
    if (_backend().pending())
        return;
    app::core::background::Runs& runs = background_runs();
    // A run still in flight (a slow manifest, a long download) is left alone.
    if (runs.running() > 0)
        return;
    const QString path = ctx.db.path();
    // The path is captured by value because `ctx` belongs to the caller and may not outlive this
    // call.
    runs.start([path](const std::atomic_bool& stop) {
        // A connection of the thread's own: the window that started the run
        // may be gone, and its database with it, before the run ends.
        Context own(app::core::db::Database(path), app::services::base::system_session());
        // The stop flag is passed as the cancel test, which is how stop_background reaches a
        // download under way.
        const QVariantMap result = run_now(own, {}, [&stop] { return stop.load(); });
        const QString file = result.value(QStringLiteral("file")).toString();
        const QString error = result.value(QStringLiteral("error")).toString();
        const QString version = result.value(QStringLiteral("version")).toString();
        // A cancelled run matches none of these branches, having no file, no error and `ok` false,
        // so it logs nothing here.
        if (!file.isEmpty())
            _log().info(QStringLiteral("update %1 downloaded and ready").arg(version));
        else if (!error.isEmpty())
            _log().info(QStringLiteral("auto update check failed: %1").arg(error));
        else if (result.value(QStringLiteral("ok")).toBool())
            _log().info(QStringLiteral("auto update check ok: %1 is current").arg(version));
        own.db.dispose();
    });
}

void stop_background() { background_runs().stop_all(); }

bool wait_background(int ms) { return background_runs().wait(ms); }

QString install(Context& ctx, const std::function<bool()>& go_ahead)
{
    // The steps go from cheap to final: record, digest, the caller's consent, manifest, then
    // staging or the installer. A refusal by `go_ahead` therefore comes before anything is dropped
    // or started.
    const QVariantMap record = ready(ctx);
    const QString version = record.value(QStringLiteral("version")).toString();
    if (version.isEmpty())
        throw updater::UpdateError(NOTHING_READY_TEXT);
    const QString file = record.value(QStringLiteral("file")).toString();
    // Both sides must be lower-case hex for the plain comparison below.
    const QString expected = _text(ctx, READY_SHA256).trimmed().toLower();
    // The file waited on disk since its download: it is started only if it is
    // still the file whose digest the signed manifest named.
    if (updater::sha256_file(file) != expected) {
        _log().warning(QStringLiteral("ready update file does not match its digest; dropped"));
        QFile::remove(file);
        QFile::remove(_manifest_path(file));
        clear_ready(ctx);
        throw updater::UpdateError(ALTERED_TEXT);
    }
    if (go_ahead && !go_ahead())
        return {};
    // `drop` always ends in a throw, so the code after each call can rely on a verified and
    // matching payload.
    const auto drop = [&](const QString& why) {
        _log().warning(why);
        QFile::remove(file);
        QFile::remove(_manifest_path(file));
        clear_ready(ctx);
        throw updater::UpdateError(ALTERED_TEXT);
    };
    // The signed manifest kept beside the file is verified again: it must be
    // the maker's and name this version and this digest.
    QFile kept(_manifest_path(file));
    // The read is bounded, so an oversized file is not loaded whole. A file that cannot be opened
    // gives an empty array, which goes through the same verification.
    const QByteArray manifest = kept.open(QIODevice::ReadOnly) ? kept.read(65537) : QByteArray();
    QVariantMap payload;
    try {
        payload = _backend().verify_manifest(manifest);
    } catch (const std::exception&) {
        drop(QStringLiteral("the manifest kept with the ready update does not verify; dropped"));
    }
    // A valid signature alone is not enough: a genuine manifest of version 1.2 lying beside a 1.3
    // file would verify, yet it does not vouch for that file.
    if (payload.value(QStringLiteral("sha256")).toString().trimmed().toLower() != expected
        || payload.value(QStringLiteral("version")).toString().trimmed() != version)
        drop(QStringLiteral("the manifest kept with the ready update names another file; dropped"));
    if (_backend().install_kind() == QLatin1String("user")) {
        _backend().stage_full(file, version, record.value(QStringLiteral("notes")).toString(), manifest);
        // The ready record stays in place here. Once the new version is running, ready() sees that
        // it is no longer newer and removes both file and record.
        return file;
    }
    // The file in the downloads folder may still change after this check: the
    // installer checks the signed manifest and the digest again, as root, on a
    // copy of its own that the user cannot touch, and installs only that copy.
    _backend().run_installer(file);
    return file;
}

// Must stay the same test as the one in install, or the user would be told to restart when only
// closing is needed.
bool install_restarts() { return _backend().install_kind() == QLatin1String("user"); }

}  // namespace app::services::autoupdate
