/*
 * Keeps the update schedule and the record of the waiting download in the settings table, and
 * holds the backend entries that the runs call. due() weighs the stamps written by the runs,
 * store_ready saves a finished download, and ready() checks that record again on each read and
 * clears it when it no longer holds. Files are deleted only after a check that they are the user's
 * own and lie in the updates folder. Related rows are written in one transaction, so a reader does
 * not meet half a record.
 */
#include "app/config.h"
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/update/patcher.h"
#include "app/core/update/updater.h"
#include "app/services/admin/admin.h"
#include "app/services/autoupdate/internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <unistd.h>

namespace app::services::autoupdate {

namespace updater = app::core::updater;
namespace patcher = app::core::patcher;

app::core::log::Logger _log() { return app::core::log::get(QStringLiteral("app.services.autoupdate")); }

Backend real_backend()
{
    Backend real;
    real.manifest_url = [] { return updater::auto_manifest_url(); };
    real.install_kind = [] { return updater::install_kind(); };
    real.check = [](const QString& url) { return updater::check(url); };
    real.download = [](const QVariantMap& info, const QString& dest, std::function<void(qint64, qint64)> progress,
                       std::function<bool()> cancelled) {
        return updater::download(info, dest, std::move(progress), std::move(cancelled));
    };
    // The manifest path is derived from the package path, so this relies on store_ready having
    // written it under that same name.
    real.run_installer = [](const QString& path) { updater::run_installer(path, _manifest_path(path)); };
    real.verify_manifest = [](const QByteArray& manifest) { return updater::verify_manifest(manifest); };
    real.install_dir = [] { return patcher::install_dir(); };
    real.stage = [](const QString& zip, const QString& version, const QVariantMap& files, const QStringList& removes,
                    const QString& notes, const QByteArray& manifest) {
        patcher::stage(zip, version, files, removes, notes, manifest);
    };
    real.stage_full = [](const QString& zip, const QString& version, const QString& notes, const QByteArray& manifest) {
        patcher::stage_full(zip, version, notes, manifest);
    };
    real.pending = [] { return patcher::pending(); };
    real.discard = [] { patcher::discard(); };
    return real;
}

namespace {

// One set of entries for the whole process, filled with the real ones on first use. An override
// should be in place before a run starts and last until it ends.
Backend& backend_slot()
{
    static Backend entries = real_backend();
    return entries;
}

// Used as a stack, so overrides can be nested.
QList<Backend>& saved_backends()
{
    static QList<Backend> saved;
    return saved;
}

template <class F>
void replace_if(F& slot, const F& with)
{
    // An empty std::function tests as false, so a test fills only the entries it wants to fake and
    // the others keep their present target.
    if (with)
        slot = with;
}

QVariantMap empty_ready()
{
    return {{QStringLiteral("version"), QString()},
            {QStringLiteral("file"), QString()},
            {QStringLiteral("notes"), QString()},
            {QStringLiteral("at"), QString()}};
}

// The file of a ready record is one this program downloaded: a regular file of
// this user (not a link), right inside the updates folder.
bool our_download(const QString& file)
{
    const QFileInfo info(file);
    // isFile() follows links, so a link to a regular file would pass without the isSymLink() test.
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile() || info.ownerId() != ::getuid())
        return false;
    // Both sides are made canonical, since the folder itself may be reached through a link and the
    // path may hold "..". A file in a subfolder is refused: the parent of updates/old/a.zip is
    // updates/old, not updates. A missing folder gives an empty path and is refused too.
    const QString folder = QFileInfo(updates_dir()).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(info.canonicalFilePath()).absolutePath() == folder;
}

}  // namespace

Backend& _backend() { return backend_slot(); }

BackendOverride::BackendOverride(const Backend& replacement)
{
    // The entries are saved before the first replacement, so the destructor can put all of them
    // back at once.
    saved_backends().append(backend_slot());
    Backend& b = backend_slot();
    replace_if(b.manifest_url, replacement.manifest_url);
    replace_if(b.install_kind, replacement.install_kind);
    replace_if(b.check, replacement.check);
    replace_if(b.download, replacement.download);
    replace_if(b.run_installer, replacement.run_installer);
    replace_if(b.verify_manifest, replacement.verify_manifest);
    replace_if(b.install_dir, replacement.install_dir);
    replace_if(b.stage, replacement.stage);
    replace_if(b.stage_full, replacement.stage_full);
    replace_if(b.pending, replacement.pending);
    replace_if(b.discard, replacement.discard);
}

// Overrides must end in the reverse order of their creation, because each one takes the last saved
// set.
BackendOverride::~BackendOverride() { backend_slot() = saved_backends().takeLast(); }

QString _text(Context& ctx, const QString& key)
{
    const QVariant value = ctx.db.get_setting(key, QString());
    return value.isNull() ? QString() : value.toString();
}

qint64 _whole(Context& ctx, const QString& key)
{
    // Text such as "abc" or "12.5" counts as 0, so a damaged stamp is treated like one that was
    // never written.
    bool ok = false;
    const qint64 value = _text(ctx, key).trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

namespace {

// Bookkeeping rows stored as they are, without an audit entry or a notice: the
// schedule's stamps, the last error and the ready record are the program's own
// notes, not a user's change. An unchanged text is not written again.
void store_texts(app::core::db::Connection& c, const QMap<QString, QString>& texts)
{
    // Runs inside the caller's transaction. IS NOT also compares NULL, so a row holding NULL is
    // still replaced by an empty text, where <> would skip it.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value WHERE value IS NOT excluded.value"),
                  {{QStringLiteral("k"), it.key()}, {QStringLiteral("v"), it.value()}});
}

// Removes a downloaded file and the manifest kept beside it, when it is one of
// our downloads.
void remove_download(const QString& file)
{
    // The path comes from a settings row or a folder listing, so it is checked first: one that
    // points elsewhere deletes nothing.
    if (file.isEmpty() || !our_download(file))
        return;
    QFile::remove(_manifest_path(file));
    if (QFile::remove(file))
        _log().info(QStringLiteral("update file %1 removed").arg(QFileInfo(file).fileName()));
}

// Every earlier download in the updates folder but `keep` (and its manifest)
// and the part files of downloads still on their way: superseded by `keep`.
void remove_superseded(const QString& keep)
{
    const QString kept = QFileInfo(keep).fileName();
    const QDir folder(updates_dir());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // Part files are spared because a download still under way writes to them.
        if (name == kept || name == kept + QStringLiteral(".manifest.json") || name.endsWith(QLatin1String(".part")))
            continue;
        if (name.endsWith(QLatin1String(".manifest.json"))) {
            // For "a.deb.manifest.json" the last 14 characters go and "a.deb" is looked up. While
            // that file exists its manifest is left alone, as remove_download takes both together;
            // only an orphan is deleted here.
            const QString of = entry.absoluteFilePath().chopped(int(qstrlen(".manifest.json")));
            if (!QFileInfo::exists(of) && !entry.isSymLink() && entry.ownerId() == ::getuid())
                QFile::remove(entry.absoluteFilePath());
            continue;
        }
        remove_download(entry.absoluteFilePath());
    }
}

}  // namespace

void _write(Context& ctx, const QMap<QString, QString>& texts)
{
    ctx.db.write([&](app::core::db::Connection& c) { store_texts(c, texts); });
}

double _now_seconds() { return double(app::core::clock::now().toMSecsSinceEpoch()) / 1000.0; }

QString _manifest_path(const QString& file) { return file + QStringLiteral(".manifest.json"); }

QString updates_dir() { return updater::default_download_dir(); }

bool enabled(Context& ctx) { return ctx.db.get_bool(ON, true); }

void set_enabled(Context& ctx, bool value)
{
    // The right is checked before the transaction opens, so a refused user changes nothing.
    ctx.require_write(QStringLiteral("settings.edit"));
    // The switch is the user's change (audited); the ready record it forgets is
    // bookkeeping.
    ctx.db.write([&](app::core::db::Connection& c) {
        // Passing `c` makes the audited change part of this transaction, so the switch and the
        // cleared record are stored together or not at all.
        app::services::admin::write_settings(ctx, {{ON, value ? QStringLiteral("1") : QStringLiteral("0")}}, c);
        if (!value) {
            QMap<QString, QString> texts;
            for (const QString& key : {READY_VERSION, READY_FILE, READY_NOTES, READY_AT, READY_SHA256})
                texts.insert(key, QString());
            store_texts(c, texts);
        }
    });
}

// The upper bound keeps the value within int and leaves room for the + 1 in _remember; a stored -5
// counts as 0.
int _fail_count(Context& ctx) { return int(std::clamp<qint64>(_whole(ctx, FAIL_COUNT), 0, 1000000)); }

// Failures one and two are each followed by a pause of 300 seconds, the third and later ones by
// 3600.
int _retry_delay(Context& ctx) { return _fail_count(ctx) < 3 ? RETRY_FIRST_SECONDS : RETRY_SECONDS; }

bool due(Context& ctx)
{
    if (_backend().manifest_url().trimmed().isEmpty())
        return false;
    if (!enabled(ctx))
        return false;
    const double now = _now_seconds();
    const qint64 checked = _whole(ctx, LAST_CHECK_TS);
    // With a success stamped at 100000, a check at 114399 is still refused and one at 114400 may
    // go on. Without a usable stamp the date text decides: its first ten characters are compared
    // with today, which allows one check a day.
    if (checked != 0) {
        if (now - double(checked) < SUCCESS_VALID_SECONDS)
            return false;
    } else if (_text(ctx, LAST_CHECK).trimmed().left(10) == app::core::jalali::today()) {
        return false;
    }
    // The pause counts from the last failure: after a third one at 200000 the next check is due
    // from 203600.
    const qint64 attempted = _whole(ctx, LAST_ATTEMPT);
    return attempted == 0 || now - double(attempted) >= _retry_delay(ctx);
}

QVariantMap ready(Context& ctx)
{
    const QString version = _text(ctx, READY_VERSION).trimmed();
    const QString file = _text(ctx, READY_FILE).trimmed();
    // Staging a patch blanks the version and file but not the notes, so either of these two being
    // empty means that nothing waits.
    if (version.isEmpty() || file.isEmpty())
        return empty_ready();
    // Clearing the record does not always delete the file: it goes only when its version is no
    // longer newer. A file that is not ours, or one without a digest, stays where it is.
    if (!updater::is_newer(version) || !our_download(file) || _text(ctx, READY_SHA256).trimmed().isEmpty()) {
        // A version now installed (or older) leaves nothing behind.
        if (!updater::is_newer(version))
            remove_download(file);
        clear_ready(ctx);
        return empty_ready();
    }
    return {{QStringLiteral("version"), version},
            {QStringLiteral("file"), file},
            {QStringLiteral("notes"), _text(ctx, READY_NOTES)},
            {QStringLiteral("at"), _text(ctx, READY_AT)}};
}

void clear_ready(Context& ctx)
{
    // The rows are blanked, not deleted; _text gives "" for both, so readers see no difference.
    _write(ctx, {{READY_VERSION, QString()},
                 {READY_FILE, QString()},
                 {READY_NOTES, QString()},
                 {READY_AT, QString()},
                 {READY_SHA256, QString()}});
}

void store_ready(Context& ctx, const QString& version, const QString& path, const QString& notes,
                 const QString& sha256, const QByteArray& manifest)
{
    // The manifest is written before the record. If that fails, the throw comes before _write, and
    // no record points to a download whose manifest was not kept.
    if (!manifest.isEmpty()) {
        QFile kept(_manifest_path(path));
        if (!kept.open(QIODevice::WriteOnly | QIODevice::Truncate) || kept.write(manifest) != manifest.size())
            throw std::runtime_error("the manifest could not be kept beside the download");
    }
    // The digest is normalised here in the same way as install does when it compares.
    _write(ctx, {{READY_VERSION, version},
                 {READY_FILE, path},
                 {READY_NOTES, notes.left(NOTES_MAX)},
                 {READY_AT, app::core::jalali::now_str()},
                 {READY_SHA256, sha256.trimmed().toLower()}});
    try {
        // Older files go last, once the record names the new one. A failure here is only logged,
        // because the new download is already recorded.
        remove_superseded(path);
    } catch (const std::exception& failure) {
        _log().warning(QStringLiteral("superseded update files not removed: ") + QString::fromUtf8(failure.what()));
    }
}

QVariantMap status(Context& ctx)
{
    // Read once and first: ready() may clear a stale record, and the three ready fields below then
    // agree with each other.
    const QVariantMap record = ready(ctx);
    return {{QStringLiteral("on"), enabled(ctx)},
            {QStringLiteral("current"), app::config::APP_VERSION},
            {QStringLiteral("channel"), updater::variant()},
            {QStringLiteral("url"), _backend().manifest_url().trimmed()},
            {QStringLiteral("last_check"), _text(ctx, LAST_CHECK)},
            {QStringLiteral("error"), _text(ctx, LAST_ERROR)},
            {QStringLiteral("ready_version"), record.value(QStringLiteral("version"))},
            {QStringLiteral("ready_notes"), record.value(QStringLiteral("notes"))},
            {QStringLiteral("ready_at"), record.value(QStringLiteral("at"))}};
}

}  // namespace app::services::autoupdate
