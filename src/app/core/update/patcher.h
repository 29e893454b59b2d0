#pragma once
// Small updates of a user-kind install: a patch (the changed files) or a whole
// tree, downloaded and checked by the update run, staged in "<root>/_update" and
// applied by the next start before any window opens.
//
// Layout of a user-kind install (root = <prefix>/lib/velcurin):
//   versions/<v>/      one whole version (the program "velcurin" and its files)
//   current            symlink to versions/<v>, the version that starts
//   _update/           staged/, pending.json, manifest.json, applied.json
// A running version's folder is never written to: an apply builds the new
// version beside it ("versions/<v>.partial"), probes it, renames it into place
// and then swaps the "current" link in one rename. A tree build (run from the
// build folder) and a packaged (deb) install are never patched.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace app::core::patcher {

// Folder of the running version (versions/<v>) in a user-kind install; nullopt
// for a tree build and a packaged install.
std::optional<QString> install_dir();
// The install root (<prefix>/lib/velcurin) of a user-kind install; nullopt otherwise.
std::optional<QString> install_root();

// Stages a patch: `files` maps each relative path to its lower-case SHA-256 (from
// the signed manifest), `removes` lists paths the new version drops, and
// `manifest_bytes` is the signed manifest as received (checked again at apply).
// Raises app::core::UserError with a Persian text on any problem.
void stage(const QString& zip_path, const QString& version, const QVariantMap& files,
           const QStringList& removes, const QString& notes, const QByteArray& manifest_bytes);
// Stages a whole-tree zip: the new version is built from the zip alone.
void stage_full(const QString& zip_path, const QString& version, const QString& notes,
                const QByteArray& manifest_bytes);

// The staged patch record, or nullopt when nothing is staged (or it is unreadable).
std::optional<QVariantMap> pending();
// Drops the staged patch (staging folder and record); errors ignored.
void discard();
// Keeps the current and the previous version; removes older versions and
// leftovers of interrupted applies. Errors ignored.
void cleanup();
// Removes from the private temporary folder what earlier runs left there,
// untouched for `older_than_seconds`: the new versions' self-test folders
// ("velcurin-probe-*", left by a start killed during a self-test) and the
// package copies of older installs ("velcurin-install-*", left when the
// program quit for the update before its installer ended). Answers how many
// went. Errors ignored.
inline constexpr qint64 STALE_TEMP_SECONDS = 120;
int sweep_stale_temp_folders(qint64 older_than_seconds = STALE_TEMP_SECONDS);
// Applies the staged patch: returns the version now current, or "" when nothing
// was staged or the apply failed (the old version is kept, and after the third
// failed attempt the staged patch is dropped).
QString apply_pending();
// The record of the last apply ({version, notes}) once per process, deleted once
// read; an empty map when there is none.
QVariantMap consume_applied();
// The arguments a program started anew for an update is given: `arguments`
// less the program itself (the first) and every "--no-update", so the new
// start may apply what is staged.
QStringList relaunch_arguments(const QStringList& arguments);

// The normalised form of a path inside a version folder ("/" for "\\",
// surrounding blanks and leading "/" dropped), or "" when it is not a safe
// relative path there: empty, a "." or ".." step, an empty step, a colon, a
// control character, or the data folder, backups, config.json or the update folder.
QString safe_relative_path(const QString& path);

// Test seam: treat `root` as the install root of a user-kind install ("" to undo).
void set_install_root_for_tests(const QString& root);
// Milliseconds the last apply of this process spent in the new version's self-test.
qint64 last_probe_ms();

// Test seam: lower the archive limits (entries, unpacked bytes); 0 restores a limit.
void set_archive_limits_for_tests(qint64 max_entries, qint64 max_unpacked);

}  // namespace app::core::patcher
