#pragma once
// The automatic update service: a silent check of the maker's signed manifest on
// a schedule, a silent download of the new version (or the staging of a small
// patch that the next start applies), and the record of what waits to be
// installed. Nothing is ever installed without the user's consent: `install`
// runs only on the user's click.
//
// All bookkeeping lives in the settings of the open company, one transaction
// per step and without audit entries (the switch alone is a user's change and is
// audited). A downloaded file goes once its version is installed or a newer
// download replaces it. Background runs own their
// own connection to the company file and never touch the user interface; their
// outcome is left in the settings and the log.
//
// Install kinds (`updater::install_kind`): "tree" (run from the build folder: no
// manifest address, never due), "user" (a whole-tree zip, or a patch staged by
// the background run, applied at the next start) and "deb" (a package started
// through the system's installer).

#include "app/services/base/base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::autoupdate {

using app::services::base::Context;

// Settings keys.
inline const QString ON = QStringLiteral("auto_update");
inline const QString LAST_CHECK = QStringLiteral("update_last_check");
inline const QString LAST_CHECK_TS = QStringLiteral("update_last_check_ts");
inline const QString LAST_ATTEMPT = QStringLiteral("update_last_attempt");
inline const QString FAIL_COUNT = QStringLiteral("update_fail_count");
inline const QString LAST_ERROR = QStringLiteral("update_last_error");
inline const QString READY_VERSION = QStringLiteral("update_ready_version");
inline const QString READY_FILE = QStringLiteral("update_ready_file");
inline const QString READY_NOTES = QStringLiteral("update_ready_notes");
inline const QString READY_AT = QStringLiteral("update_ready_at");
// The SHA-256 of the downloaded file, checked again before it is started.
inline const QString READY_SHA256 = QStringLiteral("update_ready_sha256");

inline constexpr int SUCCESS_VALID_SECONDS = 14400;
inline constexpr int RETRY_FIRST_SECONDS = 300;
inline constexpr int RETRY_SECONDS = 3600;
inline constexpr int ERROR_MAX = 300;
inline constexpr int NOTES_MAX = 2000;

inline const QString BUSY_TEXT = QStringLiteral("یک بررسی دیگر در حال انجام است.");
inline const QString DOWNLOAD_BUSY_TEXT =
    QStringLiteral("بررسی یا دانلود دیگری از به‌روزرسانی هنوز در حال انجام است؛ چند لحظه بعد دوباره امتحان کنید.");
inline const QString NO_ADDRESS_TEXT = QStringLiteral("آدرس به‌روزرسانی در این نسخه تنظیم نشده است.");
inline const QString NOTHING_READY_TEXT = QStringLiteral("فایل نصب آماده‌ای وجود ندارد.");
inline const QString ALTERED_TEXT = QStringLiteral(
    "فایل نصب با فایلی که دانلود شده بود یکی نیست (اثر انگشت فایل نمی‌خواند)؛ نصب انجام نمی‌شود. دوباره بررسی و دانلود "
    "کنید.");

// ---- schedule and ready state

// The switch: on when its row holds exactly "1", or when there is no row.
bool enabled(Context& ctx);
// Stores the switch (needs "settings.edit", audited); switching off also
// forgets the ready record, in the same transaction. The file stays on disk.
void set_enabled(Context& ctx, bool value);
int _fail_count(Context& ctx);
int _retry_delay(Context& ctx);
// Whether a silent check may start now: this build has a manifest address, the
// switch is on, the last success has expired and no retry pause is running.
bool due(Context& ctx);
// The downloaded update waiting to be installed: {version, file, notes, at}, all
// empty when there is none. A record whose version is not newer than the running
// one, whose file is not our own regular file in the updates folder, or that has
// no digest is cleared on the way.
QVariantMap ready(Context& ctx);
void clear_ready(Context& ctx);
// {on, current, channel, url, last_check, error, ready_version, ready_notes, ready_at}.
QVariantMap status(Context& ctx);
// Writes the ready record of a verified download in one transaction. The
// manifest as received is kept beside the file for a whole-tree install.
void store_ready(Context& ctx, const QString& version, const QString& path, const QString& notes,
                 const QString& sha256, const QByteArray& manifest = {});
// The folder downloads go to (created, private to the user).
QString updates_dir();

// ---- runs

// This build's manifest address ("" when it has none).
QString manifest_url();
// The updater's check of `url` and its download of the file `info` names into
// `updates_dir` (UpdateError, UpdateCancelled), as the dialog uses them. The
// download is one run of the process: while another download or a background
// run still goes on (one the user stopped too late included), it is refused
// with DOWNLOAD_BUSY_TEXT rather than writing into the same file.
QVariantMap check(const QString& url);
QString download(const QVariantMap& info, std::function<void(qint64, qint64)> progress = {},
                 std::function<bool()> cancelled = {});

// One check and, when a newer version fits, its silent download: a patch staged
// when one fits this version, else the whole file. Never raises for a network,
// manifest or download failure: {ok, available, version, notes, file, blocked,
// incompatible, error, cancelled, patch}.
QVariantMap run_now(Context& ctx, std::function<void(qint64, qint64)> progress = {},
                    std::function<bool()> cancelled = {}, bool download = true);
// Records a successful complete check (also the dialog's manual one).
void mark_checked(Context& ctx);
void _remember(Context& ctx, const QString& error, bool checked = false);
// Starts a run on the "auto-update" thread when one is due, nothing is ready, no
// patch is staged and no run is in flight; returns at once.
void check_in_background(Context& ctx);
// Asks every background run to stop its download; does not wait.
void stop_background();
// Waits up to `ms` for background runs to end; true when none is running.
bool wait_background(int ms);
// Installs the ready update after checking the file's digest and the signed
// manifest kept beside it again: a package is handed with that manifest to the
// installer (which checks both once more as root, on its own copy), a
// whole-tree zip is staged for the next start. `go_ahead` is asked once before
// that step; false leaves everything as it was and answers "". Answers the
// file. Raises UpdateError.
QString install(Context& ctx, const std::function<bool()>& go_ahead = {});
// Whether a successful `install` needs the program started again (the staged
// tree is applied at the next start) rather than only closed.
bool install_restarts();

// ---- test seams

// What the runs use of the updater and the patcher; tests put fakes in place.
struct Backend {
    std::function<QString()> manifest_url;
    std::function<QString()> install_kind;
    std::function<QVariantMap(const QString& url)> check;
    std::function<QString(const QVariantMap& info, const QString& dest, std::function<void(qint64, qint64)> progress,
                          std::function<bool()> cancelled)>
        download;
    // Starts the installer on a package; the real one hands it the manifest kept beside it.
    std::function<void(const QString& path)> run_installer;
    // The payload of a signed manifest as received (UpdateError when it is not the maker's).
    std::function<QVariantMap(const QByteArray& manifest)> verify_manifest;
    std::function<std::optional<QString>()> install_dir;
    std::function<void(const QString& zip, const QString& version, const QVariantMap& files, const QStringList& removes,
                       const QString& notes, const QByteArray& manifest)>
        stage;
    std::function<void(const QString& zip, const QString& version, const QString& notes, const QByteArray& manifest)>
        stage_full;
    std::function<std::optional<QVariantMap>()> pending;
    std::function<void()> discard;
};
// The real updater and patcher.
Backend real_backend();
// Replaces the entries that `replacement` fills for its lifetime.
class BackendOverride {
public:
    explicit BackendOverride(const Backend& replacement);
    ~BackendOverride();
    BackendOverride(const BackendOverride&) = delete;
    BackendOverride& operator=(const BackendOverride&) = delete;
};

}  // namespace app::services::autoupdate
