#include "app/core/update/patcher.h"

#include "app/config.h"
#include "app/core/child_process.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/safe_file.h"
#include "app/core/security.h"
#include "app/core/update/updater.h"
#include "app/core/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace app::core::patcher {

namespace platform = app::core::platform;
namespace config = app::config;

namespace {

// Limits of an archive: its number of entries, its unpacked size and how far
// one entry may expand.
constexpr qint64 MAX_ENTRIES_DEFAULT = 20000;
constexpr qint64 MAX_UNPACKED_DEFAULT = qint64(400) << 20;
qint64 MAX_ENTRIES = MAX_ENTRIES_DEFAULT;
qint64 MAX_UNPACKED = MAX_UNPACKED_DEFAULT;
constexpr qint64 MAX_RATIO = 200;
constexpr int MAX_ATTEMPTS = 3;
constexpr int PROBE_SECONDS = 20;
constexpr qint64 CHUNK = qint64(1) << 18;

const QString PROGRAM = QStringLiteral("velcurin");

std::mutex g_mutex;
QString g_test_root;
bool g_consumed = false;
std::atomic<qint64> g_probe_ms {0};

log::Logger logger() { return log::get(QStringLiteral("app.core.patcher")); }

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString from_local(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString sys_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void refuse(const QString& text) { throw UserError(text); }

// A failure of the apply: logged with its reason; the old version stays.
struct ApplyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const QString& why) { throw ApplyFailure(why.toStdString()); }

QString test_root()
{
    if (!g_test_root.isEmpty())
        return g_test_root;
    // A build run from its own build folder can be pointed at a test install;
    // an installed program never reads this.
    if (config::install_kind() == QLatin1String("tree"))
        return qEnvironmentVariable("VELCURIN_TEST_INSTALL_ROOT");
    return {};
}

QString running_dir()
{
    const std::string exe = platform::executable_path();
    if (exe.empty())
        return {};
    return QFileInfo(from_local(exe)).absolutePath();
}

QString update_dir(const QString& root) { return root + QStringLiteral("/_update"); }
QString staged_dir(const QString& root) { return update_dir(root) + QStringLiteral("/staged"); }
QString staged_zip(const QString& root) { return staged_dir(root) + QStringLiteral("/archive.zip"); }
QString pending_file(const QString& root) { return update_dir(root) + QStringLiteral("/pending.json"); }
QString manifest_file(const QString& root) { return update_dir(root) + QStringLiteral("/manifest.json"); }
QString applied_file(const QString& root) { return update_dir(root) + QStringLiteral("/applied.json"); }
QString versions_dir(const QString& root) { return root + QStringLiteral("/versions"); }

using safe_file::sync_dir;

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
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

void remove_tree(const QString& path)
{
    QFileInfo info(path);
    if (info.isSymLink() || info.isFile()) {
        QFile::remove(path);
        return;
    }
    if (info.isDir())
        QDir(path).removeRecursively();
}

// The version folder the "current" link names ("" when it names none).
QString current_version(const QString& root)
{
    const QString target = QFile::symLinkTarget(root + QStringLiteral("/current"));
    if (target.isEmpty())
        return {};
    const QFileInfo info(target);
    if (!info.isDir() || QFileInfo(info.absolutePath()).canonicalFilePath()
                             != QFileInfo(versions_dir(root)).canonicalFilePath())
        return {};
    return info.fileName();
}

// ---- paths and archives -------------------------------------------------------------

// The normalised form of a path inside an install, or "" when it is not a safe
// relative path there.
QString safe_path(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = path.trimmed();
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path.contains(QLatin1Char(':')))
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    const QStringList steps = path.split(QLatin1Char('/'));
    for (const QString& step : steps)
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return {};
    const QString first = steps.first().toLower();
    if (first == QLatin1String("data") || first == QLatin1String("backups") || first == QLatin1String("_update")
        || first == QLatin1String("config.json"))
        return {};
    return path;
}

using app::core::security::Sha256;

// Lower-case SHA-256 of a file; "" when it cannot be read.
QString file_sha256(const QString& path) { return app::core::security::sha256_file(path).value_or(QString()); }

const QString BAD_ARCHIVE = QStringLiteral("بستهٔ به‌روزرسانی خراب است یا خوانده نمی‌شود.");

struct Entry {
    zip_uint64_t index = 0;
    QString path;
    qint64 size = 0;
    bool executable = false;
};

// An archive opened for reading, its entries checked against the rules: safe
// paths, regular files and folders only, bounded number, size and expansion.
class Archive {
public:
    explicit Archive(const QString& path)
    {
        int error = 0;
        zip_ = zip_open(local(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip_)
            refuse(BAD_ARCHIVE);
        const zip_int64_t count = zip_get_num_entries(zip_, 0);
        if (count < 0)
            refuse(BAD_ARCHIVE);
        if (count > MAX_ENTRIES)
            refuse(QStringLiteral("بستهٔ به‌روزرسانی بیش از حد فایل دارد و پذیرفته نمی‌شود."));
        qint64 total = 0;
        QSet<QString> seen;
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)
                || !(st.valid & ZIP_STAT_COMP_SIZE))
                refuse(BAD_ARCHIVE);
            const QString raw = QString::fromUtf8(st.name);
            const QString path = safe_path(raw);
            if (path.isEmpty())
                refuse(QStringLiteral("بستهٔ به‌روزرسانی مسیر ناامن «%1» دارد و پذیرفته نمی‌شود.").arg(raw));
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(zip_, i, 0, &opsys, &attributes) != 0)
                refuse(BAD_ARCHIVE);
            bool folder = raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\'));
            bool executable = false;
            if (opsys == ZIP_OPSYS_UNIX) {
                const mode_t mode = mode_t(attributes >> 16);
                const mode_t type = mode & S_IFMT;
                if (type == S_IFDIR)
                    folder = true;
                else if (type != 0 && type != S_IFREG)
                    refuse(QStringLiteral("بستهٔ به‌روزرسانی پیوند یا فایل ویژهٔ «%1» دارد و پذیرفته نمی‌شود.").arg(path));
                executable = (mode & 0111) != 0;
            } else if (attributes & 0x10) {
                folder = true;  // the folder attribute of other systems
            }
            const QString key = path.toLower();
            if (seen.contains(key) && !folder)
                refuse(QStringLiteral("بستهٔ به‌روزرسانی فایل «%1» را دو بار دارد.").arg(path));
            seen.insert(key);
            if (folder) {
                folders_ << path;
                continue;
            }
            const qint64 size = qint64(st.size);
            const qint64 packed = qint64(st.comp_size);
            if (size < 0 || packed < 0 || (size > 0 && size > MAX_RATIO * std::max<qint64>(packed, 1)))
                refuse(QStringLiteral("فایل «%1» در بستهٔ به‌روزرسانی بیش از حد فشرده شده و پذیرفته نمی‌شود.").arg(path));
            total += size;
            if (total > MAX_UNPACKED)
                refuse(QStringLiteral("بستهٔ به‌روزرسانی باز شده بیش از حد بزرگ است و پذیرفته نمی‌شود."));
            entries_.append(Entry {i, path, size, executable});
        }
        // A file may not stand where the archive also has a folder.
        for (const QString& folder : std::as_const(folders_))
            parents_.insert(folder.toLower());
        for (const Entry& entry : entries_) {
            const QStringList steps = entry.path.toLower().split(QLatin1Char('/'));
            QString prefix;
            for (qsizetype s = 0; s + 1 < steps.size(); ++s) {
                prefix += (s ? QStringLiteral("/") : QString()) + steps[s];
                parents_.insert(prefix);
            }
        }
        for (const Entry& entry : entries_)
            if (parents_.contains(entry.path.toLower()))
                refuse(QStringLiteral("بستهٔ به‌روزرسانی فایل و پوشهٔ هم‌نام «%1» دارد.").arg(entry.path));
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive()
    {
        if (zip_)
            zip_discard(zip_);
    }

    const QList<Entry>& entries() const { return entries_; }
    const QStringList& folders() const { return folders_; }

    // Streams an entry's bytes to `sink` (which may be null) and answers their
    // SHA-256; refuses an entry that holds more than it declared.
    template <typename Sink>
    QString read(const Entry& entry, Sink&& sink)
    {
        zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
        if (!file)
            refuse(BAD_ARCHIVE);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(file, zip_fclose);
        Sha256 hash;
        std::string buffer(size_t(CHUNK), '\0');
        qint64 done = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                refuse(BAD_ARCHIVE);
            if (n == 0)
                break;
            done += n;
            if (done > entry.size)
                refuse(BAD_ARCHIVE);
            hash.add(buffer.data(), size_t(n));
            sink(buffer.data(), size_t(n));
        }
        if (done != entry.size)
            refuse(BAD_ARCHIVE);
        return hash.hex();
    }

private:
    zip_t* zip_ = nullptr;
    QList<Entry> entries_;
    QStringList folders_;
    QSet<QString> parents_;
};

// ---- staging ------------------------------------------------------------------------

QString require_root()
{
    const auto root = install_root();
    if (!root)
        refuse(QStringLiteral("این نسخهٔ برنامه از راه بسته‌های کوچک به‌روزرسانی نمی‌شود."));
    return *root;
}

bool safe_version(const QString& version)
{
    if (version.isEmpty() || version.size() > 64 || version == QLatin1String(".") || version == QLatin1String(".."))
        return false;
    for (const QChar c : version)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter()) || c == QLatin1Char('.') || c == QLatin1Char('-')
              || c == QLatin1Char('_')))
            return false;
    return !version.endsWith(QStringLiteral(".partial"));
}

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
    if (!safe_version(staging.version))
        refuse(QStringLiteral("شمارهٔ نسخهٔ به‌روزرسانی نامعتبر است."));
    const QVariantMap payload = updater::verify_manifest(staging.manifest);
    if (payload.value(QStringLiteral("version")).toString() != staging.version)
        refuse(QStringLiteral("نسخهٔ بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند."));
    const QString zip_digest = file_sha256(zip_path);
    if (zip_digest.isEmpty())
        refuse(QStringLiteral("بستهٔ به‌روزرسانی پیدا نشد یا خوانده نمی‌شود."));
    const QString expected = staging.kind == QLatin1String("full")
        ? payload.value(QStringLiteral("sha256")).toString().toLower()
        : payload.value(QStringLiteral("patch")).toMap().value(QStringLiteral("sha256")).toString().toLower();
    if (zip_digest != expected)
        refuse(QStringLiteral("بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند (اثر انگشت)."));

    Archive archive(zip_path);
    QVariantMap listed = staging.files;
    if (staging.kind == QLatin1String("patch")) {
        const QVariantMap signed_files = normalised_files(
            payload.value(QStringLiteral("patch")).toMap().value(QStringLiteral("files")).toMap());
        if (signed_files != listed)
            refuse(QStringLiteral("فهرست فایل‌های بستهٔ به‌روزرسانی با فایل امضاشده نمی‌خواند."));
        QSet<QString> inside;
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
        const QString digest = archive.read(entry, [](const char*, size_t) {});
        if (staging.kind == QLatin1String("patch") && digest != listed.value(entry.path).toString())
            refuse(QStringLiteral("فایل «%1» در بستهٔ به‌روزرسانی سالم نیست (اثر انگشت نمی‌خواند).").arg(entry.path));
        digests.insert(entry.path, digest);
        has_program = has_program || entry.path == PROGRAM;
    }
    if (staging.kind == QLatin1String("full")) {
        if (!has_program)
            refuse(QStringLiteral("بستهٔ کامل به‌روزرسانی برنامه را ندارد."));
        staging.files = digests;
    }

    // The staging folder is emptied first so that no earlier patch mixes in.
    const QString root = staging.root;
    platform::make_dirs(local(update_dir(root)));
    std::unique_ptr<platform::FileLock> lock;
    if (platform::FileLock::try_acquire(local(update_dir(root) + QStringLiteral("/.lock")), lock)
        != platform::FileLock::Outcome::Acquired)
        refuse(QStringLiteral("به‌روزرسانی دیگری هم‌اکنون در کار است؛ بعداً دوباره تلاش کنید."));
    discard();
    if (!platform::make_dirs(local(staged_dir(root))))
        refuse(QStringLiteral("پوشهٔ به‌روزرسانی ساخته نشد: ") + sys_error());
    try {
        const QString temp = staged_zip(root) + QStringLiteral(".part");
        QFile::remove(temp);
        if (!QFile::copy(zip_path, temp) || !platform::write_file_atomic(local(manifest_file(root)), staging.manifest.toStdString()))
            throw std::runtime_error("copy");
        if (file_sha256(temp) != zip_digest || !safe_file::sync_file(temp))
            throw std::runtime_error("copy changed");
        if (::rename(local(temp).c_str(), local(staged_zip(root)).c_str()) != 0)
            throw std::runtime_error("rename");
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
        write_json(pending_file(root), record);
    } catch (const std::exception&) {
        discard();
        refuse(QStringLiteral("بستهٔ به‌روزرسانی در پوشهٔ برنامه نوشته نشد: ") + sys_error());
    }
}

// ---- applying -----------------------------------------------------------------------

void link_or_copy(const QString& from, const QString& to)
{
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
        for (const QString& r : removes)
            removed = removed || key == r || key.startsWith(r + QLatin1Char('/'));
        if (removed)
            continue;
        const QString target = to + QLatin1Char('/') + item.fileName();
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

void make_parents(const QString& base, const QString& rel)
{
    const QStringList steps = rel.split(QLatin1Char('/'));
    QString path = base;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        path += QLatin1Char('/') + steps[i];
        if (::mkdir(local(path).c_str(), 0755) != 0 && errno != EEXIST)
            fail(QStringLiteral("cannot make ") + path);
        struct stat st {};
        if (::lstat(local(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            fail(QStringLiteral("not a folder: ") + path);
    }
}

void extract(Archive& archive, const QString& to, const QVariantMap& expected)
{
    for (const QString& folder : archive.folders()) {
        make_parents(to, folder + QStringLiteral("/x"));
    }
    for (const Entry& entry : archive.entries()) {
        make_parents(to, entry.path);
        const QString target = to + QLatin1Char('/') + entry.path;
        ::unlink(local(target).c_str());
        const int fd = ::open(local(target).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              entry.executable ? 0755 : 0644);
        if (fd < 0)
            fail(QStringLiteral("cannot create ") + entry.path + QStringLiteral(": ") + sys_error());
        bool ok = true;
        const QString digest = archive.read(entry, [&](const char* data, size_t size) {
            size_t done = 0;
            while (ok && done < size) {
                const ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                if (ok)
                    done += size_t(n);
            }
        });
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
    std::string data = temp_base + "/velcurin-probe-XXXXXX";
    if (!::mkdtemp(data.data())) {
        why = QStringLiteral("no probe folder");
        return false;
    }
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
        const auto deadline = child_process::Clock::now() + std::chrono::seconds(PROBE_SECONDS);
        const auto got = child_process::collect(child, deadline, 1 << 20, 0);
        std::optional<int> status = child.reaped() ? std::optional<int>(child.status()) : child.wait_until(deadline);
        if (!status) {
            child.kill_and_reap(std::chrono::milliseconds(2000));
            why = QStringLiteral("self-test of the new version did not end in time");
        } else if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
            ok = true;
        } else {
            why = QStringLiteral("self-test of the new version failed (status %1)").arg(*status);
        }
        (void)got;
    } catch (const std::exception& e) {
        why = QStringLiteral("self-test of the new version did not start: ") + QString::fromUtf8(e.what());
    }
    remove_tree(from_local(data));
    return ok;
}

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
    try {
        write_json(applied_file(root), applied);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("applied record not written: ") + QString::fromUtf8(e.what()));
    }
    discard();
}

QString apply_locked(const QString& root)
{
    auto staged = read_json(pending_file(root));
    if (!staged)
        return {};
    QVariantMap record = *staged;
    const QString version = record.value(QStringLiteral("version")).toString();
    const int attempts = record.value(QStringLiteral("attempts")).toInt();
    if (attempts >= MAX_ATTEMPTS || !safe_version(version)) {
        logger().warning(QStringLiteral("staged update %1 dropped after %2 attempts").arg(version).arg(attempts));
        discard();
        return {};
    }
    const QString cur = current_version(root);
    if (!cur.isEmpty() && cur == version) {
        // An earlier start switched over and ended before its bookkeeping.
        finish(root, record);
        return QFileInfo(running_dir()).fileName() == version ? QString() : version;
    }
    // Counted before anything else, so that a start killed in the middle still counts.
    record.insert(QStringLiteral("attempts"), attempts + 1);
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
                removes << path.toLower();
            }
        }
        if (!full && cur.isEmpty())
            fail(QStringLiteral("no current version to patch"));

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
            carry_over(versions + QLatin1Char('/') + cur, partial, {}, skip, removes);
        }
        for (const Entry& entry : archive.entries())
            if (!files.contains(entry.path))
                fail(QStringLiteral("unlisted file ") + entry.path);
        extract(archive, partial, files);
        QString why;
        if (!probe(partial, why))
            fail(why);
        sync_tree(partial);
        if (::rename(local(partial).c_str(), local(final_dir).c_str()) != 0)
            fail(QStringLiteral("cannot rename the new version: ") + sys_error());
        sync_dir(versions);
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
        if (attempts + 1 >= MAX_ATTEMPTS) {
            discard();
        } else {
            record.insert(QStringLiteral("last_error"), why);
            try {
                write_json(pending_file(root), record);
            } catch (...) {
            }
        }
        return {};
    }
    finish(root, record);
    logger().info(QStringLiteral("update %1 applied").arg(version));
    return version;
}

}  // namespace

std::optional<QString> install_root()
{
    const QString test = test_root();
    if (!test.isEmpty())
        return QFileInfo(test).absoluteFilePath();
    if (updater::install_kind() != QLatin1String("user"))
        return std::nullopt;
    // <root>/versions/<v>/velcurin
    const QString dir = running_dir();
    if (dir.isEmpty())
        return std::nullopt;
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
        if (platform::FileLock::try_acquire(local(update_dir(*root) + QStringLiteral("/.lock")), lock)
            != platform::FileLock::Outcome::Acquired)
            return;
        const QString versions = versions_dir(*root);
        const QString cur = current_version(*root);
        const QString running = QFileInfo(running_dir()).fileName();
        QFile::remove(*root + QStringLiteral("/current.tmp"));
        for (const QString& name : QDir(update_dir(*root)).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden))
            QFile::remove(update_dir(*root) + QLatin1Char('/') + name);
        if (cur.isEmpty())
            return;  // nothing is known to be in use: keep everything
        // The newest version other than the current one is kept as the previous.
        QStringList others;
        for (const QString& name : QDir(versions).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (name.endsWith(QStringLiteral(".partial"))) {
                remove_tree(versions + QLatin1Char('/') + name);
                continue;
            }
            if (name != cur)
                others << name;
        }
        std::sort(others.begin(), others.end(),
                  [](const QString& a, const QString& b) { return updater::is_newer(a, b); });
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
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) != QLatin1String("--no-update"))
            out << arguments.at(i);
    return out;
}

QString apply_pending()
{
    try {
        const auto root = install_root();
        if (!root)
            return {};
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

QVariantMap consume_applied()
{
    std::lock_guard guard(g_mutex);
    if (g_consumed)
        return {};
    g_consumed = true;
    try {
        const auto root = install_root();
        if (!root)
            return {};
        const QString path = applied_file(*root);
        auto record = read_json(path);
        QFile::remove(path);
        return record.value_or(QVariantMap());
    } catch (...) {
        return {};
    }
}

QString safe_relative_path(const QString& path) { return safe_path(path); }

qint64 last_probe_ms() { return g_probe_ms; }

void set_archive_limits_for_tests(qint64 max_entries, qint64 max_unpacked)
{
    MAX_ENTRIES = max_entries > 0 ? max_entries : MAX_ENTRIES_DEFAULT;
    MAX_UNPACKED = max_unpacked > 0 ? max_unpacked : MAX_UNPACKED_DEFAULT;
}

void set_install_root_for_tests(const QString& root)
{
    std::lock_guard guard(g_mutex);
    g_test_root = root;
    g_consumed = false;
}

}  // namespace app::core::patcher
