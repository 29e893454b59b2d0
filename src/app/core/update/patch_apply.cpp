// Applying a staged update at start: the new version built beside the
// running one, probed, renamed into place and switched to in one rename.
#include "app/core/update/internal.h"

#include "app/core/child_process.h"
#include "app/core/platform.h"
#include "app/core/safe_file.h"
#include "app/core/update/updater.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace app::core::patcher {

namespace platform = app::core::platform;

using namespace detail;
using safe_file::sync_dir;

namespace {

// A record that says 0, 1 or 2 attempts is tried again; one that says 3 is dropped unread.
constexpr int MAX_ATTEMPTS = 3;
constexpr int PROBE_SECONDS = 20;
// Atomic because last_probe_ms reads it without taking g_mutex; 0 until a probe has run.
std::atomic<qint64> g_probe_ms {0};

// A failure of the apply: logged with its reason; the old version stays.
struct ApplyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const QString& why) { throw ApplyFailure(why.toStdString()); }

// ---- applying -----------------------------------------------------------------------

void link_or_copy(const QString& from, const QString& to)
{
    // A hard link costs no space but shares the file with the version it came from, so a carried
    // file must never be written in place: extract unlinks the name first.
    if (::link(local(from).c_str(), local(to).c_str()) == 0)
        return;
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy ") + from);
}

// Copies the tree of the current version into the new one: links for files
// (copies where linking is refused), skipping what the patch replaces or removes.
void carry_over(const QString& from, const QString& to, const QString& rel, const QSet<QString>& skip,
                const QStringList& removes)
{
    QDir dir(from);
    const QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& item : items) {
        const QString path = rel.isEmpty() ? item.fileName() : rel + QLatin1Char('/') + item.fileName();
        const QString key = path.toLower();
        bool removed = skip.contains(key);
        // Both sides are lower case here, as the caller lowers skip and removes. The added slash
        // keeps a removal to whole path steps: "lib/old" takes "lib/old/a.so" with it but leaves
        // "lib/older.so".
        for (const QString& r : removes)
            removed = removed || key == r || key.startsWith(r + QLatin1Char('/'));
        if (removed)
            continue;
        const QString target = to + QLatin1Char('/') + item.fileName();
        // Asked before isDir and isFile, which follow links: a link to a folder would otherwise be
        // copied as a folder. The link's text is kept as it stands, so a relative link resolves
        // inside the new tree.
        if (item.isSymLink()) {
            std::string buffer(4096, '\0');
            const ssize_t n = ::readlink(local(item.absoluteFilePath()).c_str(), buffer.data(), buffer.size() - 1);
            if (n <= 0 || ::symlink(buffer.substr(0, size_t(n)).c_str(), local(target).c_str()) != 0)
                fail(QStringLiteral("cannot copy link ") + path);
        } else if (item.isDir()) {
            if (::mkdir(local(target).c_str(), 0755) != 0 && errno != EEXIST)
                fail(QStringLiteral("cannot make ") + path);
            carry_over(item.absoluteFilePath(), target, path, skip, removes);
        } else if (item.isFile()) {
            link_or_copy(item.absoluteFilePath(), target);
        }
    }
}

// Makes the folders above the last step of rel, not that step itself: "a/b/c.txt" makes a and a/b
// under base.
void make_parents(const QString& base, const QString& rel)
{
    const QStringList steps = rel.split(QLatin1Char('/'));
    QString path = base;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        path += QLatin1Char('/') + steps[i];
        if (::mkdir(local(path).c_str(), 0755) != 0 && errno != EEXIST)
            fail(QStringLiteral("cannot make ") + path);
        // EEXIST also comes back for a file or a link of that name. lstat does not follow links,
        // so a carried link to a folder is refused here; files extracted through it would land
        // outside the new tree.
        struct stat st {};
        if (::lstat(local(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            fail(QStringLiteral("not a folder: ") + path);
    }
}

// Lays the archive's files over what carry_over brought, or into an empty folder for a full
// update. The caller has already checked that every entry has a digest in expected.
void extract(Archive& archive, const QString& to, const QVariantMap& expected)
{
    for (const QString& folder : archive.folders()) {
        // The made-up last step lets make_parents create the folder itself: "lib/x" makes lib.
        make_parents(to, folder + QStringLiteral("/x"));
    }
    for (const Entry& entry : archive.entries()) {
        make_parents(to, entry.path);
        const QString target = to + QLatin1Char('/') + entry.path;
        ::unlink(local(target).c_str());
        // The unlink above detaches a name that may be a hard link into the current version, so
        // the write cannot change that one. O_EXCL then insists on a new file, and fails if the
        // name is still taken.
        const int fd = ::open(local(target).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              entry.executable ? 0755 : 0644);
        if (fd < 0)
            fail(QStringLiteral("cannot create ") + entry.path + QStringLiteral(": ") + sys_error());
        bool ok = true;
        const QString digest = archive.read(entry, [&](const char* data, size_t size) {
            size_t done = 0;
            // A write may take fewer bytes than asked, so the loop goes on from where it stopped;
            // an interrupted call is repeated. After a failure the rest of the entry is still
            // read, but no longer written.
            while (ok && done < size) {
                const ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                if (ok)
                    done += size_t(n);
            }
        });
        // The mode given to open is cut by the umask, so it is set again exactly. The calls stand
        // before "&& ok" so that they run after a failed write too, and close can itself report a
        // write error.
        ok = ::fchmod(fd, entry.executable ? 0755 : 0644) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok)
            fail(QStringLiteral("cannot write ") + entry.path + QStringLiteral(": ") + sys_error());
        if (digest != expected.value(entry.path).toString())
            fail(QStringLiteral("digest of ") + entry.path + QStringLiteral(" does not match"));
    }
}

// Runs the new version's self-test with a private data folder; true when it
// ended by itself with status 0 within the time limit.
bool probe(const QString& folder, QString& why)
{
    // Declared first and so destroyed last: the time is stored on every return, early ones
    // included, and covers removing the probe's folder.
    const auto started = child_process::Clock::now();
    struct Timed {
        child_process::Clock::time_point started;
        ~Timed()
        {
            g_probe_ms = std::chrono::duration_cast<std::chrono::milliseconds>(child_process::Clock::now() - started).count();
        }
    } timed {started};
    const std::string temp_base = platform::private_temp_dir();
    if (temp_base.empty()) {
        why = QStringLiteral("no private temporary folder");
        return false;
    }
    // mkdtemp replaces the six X in place, so data holds the real folder name from here on.
    std::string data = temp_base + "/velcurin-probe-XXXXXX";
    if (!::mkdtemp(data.data())) {
        why = QStringLiteral("no probe folder");
        return false;
    }
    // The program's own variables are left out of the copy, so the values added below are the only
    // ones of their names; the install root is not set again.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view item(*e);
        if (item.starts_with("VELCURIN_DATA=") || item.starts_with("VELCURIN_NO_DIALOG=")
            || item.starts_with("VELCURIN_TEST_INSTALL_ROOT="))
            continue;
        env.emplace_back(item);
    }
    env.push_back("VELCURIN_DATA=" + data);
    env.push_back("VELCURIN_NO_DIALOG=1");
    bool ok = false;
    try {
        child_process::SpawnSpec spec;
        spec.program = local(folder + QLatin1Char('/') + PROGRAM);
        spec.args = {"--selftest"};
        spec.env = env;
        const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        spec.stdin_fd = null_fd;
        spec.stderr_to = child_process::Stream::Null;
        auto child = child_process::Child::spawn(spec);
        if (null_fd >= 0)
            ::close(null_fd);
        // One deadline serves both collecting the output and waiting for the end, so the two share
        // the 20 seconds instead of having 20 each.
        const auto deadline = child_process::Clock::now() + std::chrono::seconds(PROBE_SECONDS);
        const auto got = child_process::collect(child, deadline, 1 << 20, 0);
        // A child already reaped cannot be waited for again, so its stored status is used.
        std::optional<int> status = child.reaped() ? std::optional<int>(child.status()) : child.wait_until(deadline);
        if (!status) {
            child.kill_and_reap(std::chrono::milliseconds(2000));
            why = QStringLiteral("self-test of the new version did not end in time");
        } else if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
            ok = true;
        } else {
            // The number is the raw wait status, not the exit code: an exit with 3 reads 768, a
            // kill by signal 9 reads 9.
            why = QStringLiteral("self-test of the new version failed (status %1)").arg(*status);
        }
        (void)got;
    } catch (const std::exception& e) {
        why = QStringLiteral("self-test of the new version did not start: ") + QString::fromUtf8(e.what());
    }
    remove_tree(from_local(data));
    return ok;
}

// syncfs writes out the whole file system that holds the folder, which spares opening and syncing
// the files one by one.
void sync_tree(const QString& folder)
{
    const int fd = ::open(local(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("cannot sync ") + folder);
    }
    ::close(fd);
}

void finish(const QString& root, const QVariantMap& record)
{
    QVariantMap applied;
    applied.insert(QStringLiteral("version"), record.value(QStringLiteral("version")));
    applied.insert(QStringLiteral("notes"), record.value(QStringLiteral("notes")));
    applied.insert(QStringLiteral("applied_at"),
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The switch is already made when this runs, so a record that cannot be written is logged and
    // the staged update is discarded all the same.
    try {
        write_json(applied_file(root), applied);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("applied record not written: ") + QString::fromUtf8(e.what()));
    }
    discard();
}

// Needs g_mutex and the update folder's lock held. Counts the attempt, checks the staged archive
// against the manifest, builds and probes the version under a ".partial" name, then renames it and
// moves the "current" link. Returns the version switched to, or an empty string when nothing is to
// be reported.
QString apply_locked(const QString& root)
{
    auto staged = read_json(pending_file(root));
    if (!staged)
        return {};
    QVariantMap record = *staged;
    const QString version = record.value(QStringLiteral("version")).toString();
    const int attempts = record.value(QStringLiteral("attempts")).toInt();
    // The version becomes part of folder names below, so an unsafe one is dropped before a path is
    // made from it. A record without attempts counts as 0.
    if (attempts >= MAX_ATTEMPTS || !safe_version(version)) {
        logger().warning(QStringLiteral("staged update %1 dropped after %2 attempts").arg(version).arg(attempts));
        discard();
        return {};
    }
    const QString cur = current_version(root);
    if (!cur.isEmpty() && cur == version) {
        // An earlier start switched over and ended before its bookkeeping.
        finish(root, record);
        // Still names the version when this process runs from another folder, so the caller learns
        // that a newer one is in place; empty when the new version is the one running.
        return QFileInfo(running_dir()).fileName() == version ? QString() : version;
    }
    // Counted before anything else, so that a start killed in the middle still counts.
    record.insert(QStringLiteral("attempts"), attempts + 1);
    // Without a stored count, a version that kills the start would be tried without end, so
    // nothing is attempted if the record cannot be written.
    try {
        write_json(pending_file(root), record);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("staged update not applied: ") + QString::fromUtf8(e.what()));
        return {};
    }

    const QString versions = versions_dir(root);
    const QString partial = versions + QLatin1Char('/') + version + QStringLiteral(".partial");
    const QString final_dir = versions + QLatin1Char('/') + version;
    try {
        QFile manifest(manifest_file(root));
        if (!manifest.open(QIODevice::ReadOnly))
            fail(QStringLiteral("no stored manifest"));
        QVariantMap payload;
        try {
            // Verified again here, because the file has lain on disk since staging. At most 1 MiB
            // of it is read.
            payload = updater::verify_manifest(manifest.read(1 << 20));
        } catch (const UserError& e) {
            fail(QStringLiteral("stored manifest refused: ") + e.message());
        }
        if (payload.value(QStringLiteral("version")).toString() != version)
            fail(QStringLiteral("stored manifest names another version"));
        const bool full = record.value(QStringLiteral("kind")).toString() == QLatin1String("full");
        const QVariantMap offer = payload.value(QStringLiteral("patch")).toMap();
        const QString zip_digest = file_sha256(staged_zip(root));
        const QString expected_zip = (full ? payload.value(QStringLiteral("sha256")) : offer.value(QStringLiteral("sha256")))
                                         .toString()
                                         .toLower();
        // The empty check matters: an unreadable archive gives "" and so does a manifest without a
        // digest, and the two would otherwise match.
        if (zip_digest.isEmpty() || zip_digest != expected_zip)
            fail(QStringLiteral("staged archive does not match the manifest"));
        QVariantMap files;
        QStringList removes;
        if (full) {
            // A whole tree's digests were taken from the archive when it was
            // staged; the archive itself is the one the manifest signs.
            files = record.value(QStringLiteral("files")).toMap();
        } else {
            try {
                files = normalised_files(offer.value(QStringLiteral("files")).toMap());
            } catch (const UserError& e) {
                fail(e.message());
            }
            for (const QVariant& r : offer.value(QStringLiteral("removes")).toList()) {
                const QString path = safe_path(r.toString());
                if (path.isEmpty())
                    fail(QStringLiteral("unsafe removal path"));
                // Lower case, as carry_over compares against lowered paths.
                removes << path.toLower();
            }
        }
        if (!full && cur.isEmpty())
            fail(QStringLiteral("no current version to patch"));

        // Clears what an earlier start may have left: a half-built tree, or a finished one whose
        // link was never switched. The rename below would fail on a final folder that is not
        // empty.
        remove_tree(partial);
        if (cur != version)
            remove_tree(final_dir);
        if (!platform::make_dirs(local(partial)))
            fail(QStringLiteral("cannot make ") + partial);
        Archive archive(staged_zip(root));
        if (!full) {
            QSet<QString> skip;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                skip.insert(it.key().toLower());
            // The files the patch brings are skipped, whatever the case of their names, so an old
            // "Lib/A.so" does not stay beside a new "lib/a.so".
            carry_over(versions + QLatin1Char('/') + cur, partial, {}, skip, removes);
        }
        // The whole archive is checked before the first file is extracted.
        for (const Entry& entry : archive.entries())
            if (!files.contains(entry.path))
                fail(QStringLiteral("unlisted file ") + entry.path);
        extract(archive, partial, files);
        QString why;
        if (!probe(partial, why))
            fail(why);
        // The order guards against a power cut: the files reach the disk before the folder gets
        // its final name, and that name before the link points to it.
        sync_tree(partial);
        if (::rename(local(partial).c_str(), local(final_dir).c_str()) != 0)
            fail(QStringLiteral("cannot rename the new version: ") + sys_error());
        sync_dir(versions);
        // symlink cannot replace an existing name, so the link is made aside and renamed over
        // "current", which thus names either the old version or the new one at any moment. A
        // leftover temporary link is removed first, and the relative target still holds if the
        // root is moved.
        const QString link_tmp = root + QStringLiteral("/current.tmp");
        ::unlink(local(link_tmp).c_str());
        if (::symlink(local(QStringLiteral("versions/") + version).c_str(), local(link_tmp).c_str()) != 0
            || ::rename(local(link_tmp).c_str(), local(root + QStringLiteral("/current")).c_str()) != 0)
            fail(QStringLiteral("cannot switch to the new version: ") + sys_error());
        sync_dir(root);
    } catch (const std::exception& e) {
        remove_tree(partial);
        const QString why = QString::fromUtf8(e.what());
        logger().warning(QStringLiteral("staged update %1 not applied: ").arg(version) + why);
        // With 2 attempts in the record read above, this was the third: the update is discarded
        // now, not at the next start.
        if (attempts + 1 >= MAX_ATTEMPTS) {
            discard();
        } else {
            record.insert(QStringLiteral("last_error"), why);
            // Losing the reason is harmless, since the raised count was stored before the work
            // began.
            try {
                write_json(pending_file(root), record);
            } catch (...) {
            }
        }
        return {};
    }
    // A start that ends before this is done finds "current" already on the version next time and
    // finishes the bookkeeping then.
    finish(root, record);
    logger().info(QStringLiteral("update %1 applied").arg(version));
    return version;
}

}  // namespace

// Returns the version switched to, or an empty string. Exceptions stop here, so a failed update
// does not keep the program from starting.
QString apply_pending()
{
    try {
        const auto root = install_root();
        if (!root)
            return {};
        // The mutex keeps out this process's other threads, the file lock other processes. The
        // lock is tried after the check for a pending record, and a start that cannot get it goes
        // on without applying.
        std::lock_guard guard(g_mutex);
        if (!QFileInfo::exists(pending_file(*root)))
            return {};
        std::unique_ptr<platform::FileLock> lock;
        if (platform::FileLock::try_acquire(local(update_dir(*root) + QStringLiteral("/.lock")), lock)
            != platform::FileLock::Outcome::Acquired)
            return {};
        return apply_locked(*root);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("staged update not applied: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return {};
}

// Milliseconds of the latest probe, failed ones included.
qint64 last_probe_ms() { return g_probe_ms; }

}  // namespace app::core::patcher
