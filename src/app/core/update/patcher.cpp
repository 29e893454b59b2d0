// The places of a user-kind install, the staging of an update there and the
// records of what is staged and what was applied; old versions' clean-up.
#include "app/core/update/patcher.h"

#include "app/config.h"
#include "app/core/json.h"
#include "app/core/platform.h"
#include "app/core/safe_file.h"
#include "app/core/update/internal.h"
#include "app/core/update/updater.h"
#include "app/core/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <algorithm>

namespace app::core::patcher {

namespace platform = app::core::platform;
namespace config = app::config;

using namespace detail;
using safe_file::sync_dir;

namespace {

QString g_test_root;
// Set by the first consume_applied call of the process, so later calls return an empty map without
// touching the disk.
bool g_consumed = false;

QString test_root()
{
    if (!g_test_root.isEmpty())
        return g_test_root;
    // A build run from its own build folder can be pointed at a test install;
    // an installed program never reads this.
    if (config::reads_test_settings())
        return qEnvironmentVariable("VELCURIN_TEST_INSTALL_ROOT");
    return {};
}

// ---- staging ------------------------------------------------------------------------

QString require_root()
{
    // The dereference below relies on refuse not returning when there is no root.
    const auto root = install_root();
    if (!root)
        refuse(QStringLiteral("این نسخهٔ برنامه از راه بسته‌های کوچک به‌روزرسانی نمی‌شود."));
    return *root;
}

// What stage and stage_full hand to stage_archive. For a patch, files holds the caller's
// normalised list; for a full archive it starts empty and is filled with the digests computed from
// the archive.
struct Staging {
    QString root;
    QString version;
    QString kind;
    QVariantMap files;
    QStringList removes;
    QString notes;
    QByteArray manifest;
};

// Checks every file of the archive against the listed digests without
// writing anything, then keeps the archive and the manifest as received.
void stage_archive(const QString& zip_path, Staging staging)
{
    // The version names a folder under versions/, so it must be one plain path step before
    // anything else uses it.
    if (!safe_version(staging.version))
        refuse(QStringLiteral("شمارهٔ نسخهٔ به‌روزرسانی نامعتبر است."));
    // From here on the payload is the reference: the version, the digest of the zip and, for a
    // patch, the file list given by the caller must agree with it.
    const QVariantMap payload = updater::verify_manifest(staging.manifest);
    if (payload.value(QStringLiteral("version")).toString() != staging.version)
        refuse(QStringLiteral("نسخهٔ بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند."));
    const QString zip_digest = file_sha256(zip_path);
    if (zip_digest.isEmpty())
        refuse(QStringLiteral("بستهٔ به‌روزرسانی پیدا نشد یا خوانده نمی‌شود."));
    // A full archive has its digest at the top level of the payload, a patch has it inside the
    // "patch" object. A missing field gives an empty string, which cannot equal the non-empty
    // digest of the zip and so ends in a refusal.
    const QString expected = staging.kind == QLatin1String("full")
        ? payload.value(QStringLiteral("sha256")).toString().toLower()
        : payload.value(QStringLiteral("patch")).toMap().value(QStringLiteral("sha256")).toString().toLower();
    if (zip_digest != expected)
        refuse(QStringLiteral("بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند (اثر انگشت)."));

    // The constructor applies the path, size and duplicate rules, so the entries walked below have
    // already passed them.
    Archive archive(zip_path);
    QVariantMap listed = staging.files;
    if (staging.kind == QLatin1String("patch")) {
        // Both sides go through normalised_files, so differences in slashes or in the letter case
        // of the digests do not count as a mismatch.
        const QVariantMap signed_files = normalised_files(
            payload.value(QStringLiteral("patch")).toMap().value(QStringLiteral("files")).toMap());
        if (signed_files != listed)
            refuse(QStringLiteral("فهرست فایل‌های بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند."));
        QSet<QString> inside;
        // The two loops check both directions: first that the archive has nothing outside the
        // list, then that nothing listed is absent from it.
        for (const Entry& entry : archive.entries()) {
            if (!listed.contains(entry.path))
                refuse(QStringLiteral("بستهٔ به‌روزرسانی فایل «%1» را دارد که در فهرست نیست.").arg(entry.path));
            inside.insert(entry.path);
        }
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            if (!inside.contains(it.key()))
                refuse(QStringLiteral("فایل «%1» در بستهٔ به‌روزرسانی نیست.").arg(it.key()));
    }
    bool has_program = false;
    QVariantMap digests;
    for (const Entry& entry : archive.entries()) {
        // The sink throws the unpacked bytes away, because just the digest is wanted here. Reading
        // each entry to its end also shows that it can be unpacked before the staging folder is
        // touched.
        const QString digest = archive.read(entry, [](const char*, size_t) {});
        if (staging.kind == QLatin1String("patch") && digest != listed.value(entry.path).toString())
            refuse(QStringLiteral("فایل «%1» در بستهٔ به‌روزرسانی سالم نیست (اثر انگشت نمی‌خواند).").arg(entry.path));
        digests.insert(entry.path, digest);
        has_program = has_program || entry.path == PROGRAM;
    }
    if (staging.kind == QLatin1String("full")) {
        if (!has_program)
            refuse(QStringLiteral("بستهٔ کامل به‌روزرسانی برنامه را ندارد."));
        // The record of a full archive thus has the same path-to-digest form as that of a patch.
        staging.files = digests;
    }

    // The staging folder is emptied first so that no earlier patch mixes in.
    const QString root = staging.root;
    platform::make_dirs(local(update_dir(root)));
    // The callers hold g_mutex against other threads; this file lock keeps out other processes. It
    // lives until the function returns, so it covers the emptying, the copy and the record.
    std::unique_ptr<platform::FileLock> lock;
    if (platform::FileLock::try_acquire(local(update_dir(root) + QStringLiteral("/.lock")), lock)
        != platform::FileLock::Outcome::Acquired)
        refuse(QStringLiteral("به‌روزرسانی دیگری هم‌اکنون در کار است؛ بعداً دوباره تلاش کنید."));
    discard();
    if (!platform::make_dirs(local(staged_dir(root))))
        refuse(QStringLiteral("پوشهٔ به‌روزرسانی ساخته نشد: ") + sys_error());
    try {
        const QString temp = staged_zip(root) + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a leftover .part file would make the copy fail.
        QFile::remove(temp);
        if (!QFile::copy(zip_path, temp) || !platform::write_file_atomic(local(manifest_file(root)), staging.manifest.toStdString()))
            throw std::runtime_error("copy");
        // The copy is hashed again because the source could have changed since it was checked, or
        // been copied badly. It is flushed before the rename, so that the final name does not
        // appear on disk ahead of its contents.
        if (file_sha256(temp) != zip_digest || !safe_file::sync_file(temp))
            throw std::runtime_error("copy changed");
        // Source and target are in the same folder, so the rename is a single step and the final
        // name never stands for a half-written zip.
        if (::rename(local(temp).c_str(), local(staged_zip(root)).c_str()) != 0)
            throw std::runtime_error("rename");
        // Flushes the folder itself, as the rename is a change to the folder and not to the file.
        sync_dir(staged_dir(root));
        QVariantMap record;
        record.insert(QStringLiteral("version"), staging.version);
        record.insert(QStringLiteral("kind"), staging.kind);
        record.insert(QStringLiteral("files"), staging.files);
        record.insert(QStringLiteral("removes"), staging.removes);
        record.insert(QStringLiteral("notes"), staging.notes);
        record.insert(QStringLiteral("attempts"), 0);
        record.insert(QStringLiteral("sha256"), zip_digest);
        record.insert(QStringLiteral("staged_at"),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Written last: pending() goes by this record, so it must not exist before the zip and the
        // manifest are in place.
        write_json(pending_file(root), record);
    } catch (const std::exception&) {
        // Clears whatever part was written, so a failed staging leaves neither a record nor a
        // partial zip behind. The earlier staged update is already gone by then.
        discard();
        refuse(QStringLiteral("بستهٔ به‌روزرسانی در پوشهٔ برنامه نوشته نشد: ") + sys_error());
    }
}

}  // namespace

namespace detail {

QString running_dir()
{
    const std::string exe = platform::executable_path();
    if (exe.empty())
        return {};
    return QFileInfo(from_local(exe)).absolutePath();
}

// Reports failure with std::runtime_error and not a text for the user; stage_archive catches it
// and turns it into a refusal.
void write_json(const QString& path, const QVariantMap& record)
{
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact);
    if (!platform::write_file_atomic(local(path), bytes.toStdString()))
        throw std::runtime_error("cannot write " + local(path) + ": " + std::strerror(errno));
}

std::optional<QVariantMap> read_json(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error {};
    // Reads at most 1 MiB. Malformed text and JSON that is not an object give the same nullopt as
    // a file that cannot be opened, so callers cannot tell these cases apart.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

void remove_tree(const QString& path)
{
    QFileInfo info(path);
    // The link test comes first because isDir follows links: a link to a folder must lose just the
    // link, not the contents of its target.
    if (info.isSymLink() || info.isFile()) {
        QFile::remove(path);
        return;
    }
    if (info.isDir())
        QDir(path).removeRecursively();
}

// Answers the folder name behind the "current" link, or an empty string if there is no link or its
// target is not a folder directly inside versions/. A link to versions/1.4.0 gives "1.4.0"; one to
// other/1.4.0 gives an empty string.
QString current_version(const QString& root)
{
    const QString target = QFile::symLinkTarget(root + QStringLiteral("/current"));
    if (target.isEmpty())
        return {};
    const QFileInfo info(target);
    // Canonical paths are compared, so an install reached through a symlinked parent folder still
    // matches.
    if (!info.isDir() || QFileInfo(info.absolutePath()).canonicalFilePath()
                             != QFileInfo(versions_dir(root)).canonicalFilePath())
        return {};
    return info.fileName();
}

bool safe_version(const QString& version)
{
    if (version.isEmpty() || version.size() > 64 || version == QLatin1String(".") || version == QLatin1String(".."))
        return false;
    for (const QChar c : version)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter()) || c == QLatin1Char('.') || c == QLatin1Char('-')
              || c == QLatin1Char('_')))
            return false;
    // The ".partial" ending is reserved for versions still being built, which cleanup deletes.
    // "1.4.0-rc1" passes, "1.4.0.partial" does not.
    return !version.endsWith(QStringLiteral(".partial"));
}

// Brings paths and digests into the one form that stage_archive compares. Keys that differ just in
// their slashes, such as "lib\a" and "lib/a", collapse into one entry; a single refused path
// refuses the whole map.
QVariantMap normalised_files(const QVariantMap& files)
{
    QVariantMap out;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = safe_path(it.key());
        if (path.isEmpty())
            refuse(QStringLiteral("بستهٔ به‌روزرسانی مسیر ناامن «%1» دارد و پذیرفته نمی‌شود.").arg(it.key()));
        out.insert(path, it.value().toString().trimmed().toLower());
    }
    return out;
}

}  // namespace detail

std::optional<QString> install_root()
{
    // A test root wins over the install kind, so tests can work on a folder while running from a
    // build tree.
    const QString test = test_root();
    if (!test.isEmpty())
        return QFileInfo(test).absoluteFilePath();
    if (updater::install_kind() != QLatin1String("user"))
        return std::nullopt;
    // <root>/versions/<v>/velcurin
    const QString dir = running_dir();
    if (dir.isEmpty())
        return std::nullopt;
    // Steps up twice from the program's folder: <root>/versions/1.4.0 leads to <root>/versions and
    // then to <root>. If the middle folder has another name, the layout is not the expected one
    // and no root is given.
    const QFileInfo versions(QFileInfo(dir).absolutePath());
    if (versions.fileName() != QLatin1String("versions"))
        return std::nullopt;
    return versions.absolutePath();
}

std::optional<QString> install_dir()
{
    const auto root = install_root();
    if (!root)
        return std::nullopt;
    const QString dir = running_dir();
    // The running program may be older than what "current" points to, so its own folder is
    // preferred. The link is consulted when the program runs from elsewhere, as with a test root.
    if (QFileInfo(QFileInfo(dir).absolutePath()).canonicalFilePath() == QFileInfo(versions_dir(*root)).canonicalFilePath())
        return dir;
    const QString cur = current_version(*root);
    if (cur.isEmpty())
        return std::nullopt;
    return versions_dir(*root) + QLatin1Char('/') + cur;
}

void stage(const QString& zip_path, const QString& version, const QVariantMap& files, const QStringList& removes,
           const QString& notes, const QByteArray& manifest_bytes)
{
    Staging staging;
    staging.root = require_root();
    staging.version = version;
    staging.kind = QStringLiteral("patch");
    // A patch that only removes files is refused too, since its file list is empty.
    if (files.isEmpty())
        refuse(QStringLiteral("بستهٔ به‌روزرسانی هیچ فایلی ندارد."));
    staging.files = normalised_files(files);
    for (const QString& r : removes) {
        const QString path = safe_path(r);
        if (path.isEmpty())
            refuse(QStringLiteral("بستهٔ به‌روزرسانی مسیر ناامن «%1» دارد و پذیرفته نمی‌شود.").arg(r));
        staging.removes << path;
    }
    staging.notes = notes;
    staging.manifest = manifest_bytes;
    // Taken after the arguments are normalised, so a bad list is refused without waiting for
    // another staging. It is held through the whole of stage_archive.
    std::lock_guard guard(g_mutex);
    stage_archive(zip_path, staging);
}

void stage_full(const QString& zip_path, const QString& version, const QString& notes, const QByteArray& manifest_bytes)
{
    Staging staging;
    staging.root = require_root();
    staging.version = version;
    staging.kind = QStringLiteral("full");
    staging.notes = notes;
    staging.manifest = manifest_bytes;
    std::lock_guard guard(g_mutex);
    stage_archive(zip_path, staging);
}

// Exceptions become nullopt, so a caller sees a failed lookup as nothing staged.
std::optional<QVariantMap> pending()
{
    try {
        const auto root = install_root();
        if (!root)
            return std::nullopt;
        return read_json(pending_file(*root));
    } catch (...) {
        return std::nullopt;
    }
}

// Takes no lock itself: stage_archive calls it while already holding g_mutex and the lock file.
// That file lies beside staged/ and not in it, so emptying the staging folder leaves it in place.
void discard()
{
    try {
        const auto root = install_root();
        if (!root)
            return;
        remove_tree(staged_dir(*root));
        QFile::remove(pending_file(*root));
        QFile::remove(manifest_file(*root));
        sync_dir(update_dir(*root));
    } catch (...) {
    }
}

void cleanup()
{
    try {
        const auto root = install_root();
        if (!root)
            return;
        std::unique_ptr<platform::FileLock> lock;
        platform::make_dirs(local(update_dir(*root)));
        // If the lock is held elsewhere, a staging may be under way, so the clean-up is skipped
        // and not waited for.
        if (platform::FileLock::try_acquire(local(update_dir(*root) + QStringLiteral("/.lock")), lock)
            != platform::FileLock::Outcome::Acquired)
            return;
        const QString versions = versions_dir(*root);
        const QString cur = current_version(*root);
        // Kept apart from cur, because after an update the link can name a newer version while
        // this process still runs from the older folder.
        const QString running = QFileInfo(running_dir()).fileName();
        QFile::remove(*root + QStringLiteral("/current.tmp"));
        for (const QString& name : QDir(update_dir(*root)).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden))
            QFile::remove(update_dir(*root) + QLatin1Char('/') + name);
        if (cur.isEmpty())
            return;  // nothing is known to be in use: keep everything
        // The newest version other than the current one is kept as the previous.
        QStringList others;
        // Hidden folders are listed as well, since a version name may begin with a dot.
        for (const QString& name : QDir(versions).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (name.endsWith(QStringLiteral(".partial"))) {
                remove_tree(versions + QLatin1Char('/') + name);
                continue;
            }
            if (name != cur)
                others << name;
        }
        // Sorts newest first, so index 0 is the version to keep.
        std::sort(others.begin(), others.end(),
                  [](const QString& a, const QString& b) { return updater::is_newer(a, b); });
        // Starts at 1 to spare the previous version, and skips the running one, whose files may
        // still be needed. With 1.5 current, 1.3 running and 1.4, 1.3 and 1.2 beside it, only 1.2
        // goes.
        for (qsizetype i = 1; i < others.size(); ++i)
            if (others[i] != running)
                remove_tree(versions + QLatin1Char('/') + others[i]);
    } catch (...) {
    }
}

int sweep_stale_temp_folders(qint64 older_than_seconds)
{
    int removed = 0;
    try {
        const std::string base = platform::private_temp_dir();
        if (base.empty())
            return 0;
        // The latest modification time that still counts as stale: with 120 seconds, a folder
        // changed 2 minutes ago or earlier goes, one changed 30 seconds ago stays.
        const QDateTime stale = QDateTime::currentDateTime().addSecs(-older_than_seconds);
        const QDir folder(from_local(base));
        for (const QFileInfo& entry :
             folder.entryInfoList({QStringLiteral("velcurin-probe-*"), QStringLiteral("velcurin-install-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            // A probe of another start may still run: only a folder left alone
            // for longer than any self-test lasts goes.
            if (entry.isSymLink() || entry.ownerId() != ::getuid() || entry.lastModified() > stale)
                continue;
            remove_tree(entry.absoluteFilePath());
            // Removal reports no result, so the folder is looked up again and counted only if it
            // is really gone.
            if (!QFileInfo::exists(entry.absoluteFilePath()))
                ++removed;
        }
    } catch (...) {
    }
    if (removed > 0)
        logger().info(QStringLiteral("%1 stale self-test or install folders removed").arg(removed));
    return removed;
}

QStringList relaunch_arguments(const QStringList& arguments)
{
    QStringList out;
    // Starts at 1 to leave out the program's own path. The match is exact: {"velcurin",
    // "--no-update", "-x"} gives {"-x"}, while a longer argument that merely begins with
    // "--no-update" is passed on.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) != QLatin1String("--no-update"))
            out << arguments.at(i);
    return out;
}

QVariantMap consume_applied()
{
    std::lock_guard guard(g_mutex);
    if (g_consumed)
        return {};
    // Set before the file is read, so a failed or empty read also uses up the one chance of this
    // process.
    g_consumed = true;
    try {
        const auto root = install_root();
        if (!root)
            return {};
        const QString path = applied_file(*root);
        auto record = read_json(path);
        // Deleted even if it could not be parsed, so a damaged record is not met again at the next
        // start.
        QFile::remove(path);
        return record.value_or(QVariantMap());
    } catch (...) {
        return {};
    }
}

void set_install_root_for_tests(const QString& root)
{
    std::lock_guard guard(g_mutex);
    g_test_root = root;
    // Lets a test read the applied record of its new root, though an earlier one was consumed in
    // the same process.
    g_consumed = false;
}

}  // namespace app::core::patcher
