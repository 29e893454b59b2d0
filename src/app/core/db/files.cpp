/*
 * Lists, judges, creates, cleans up and locks the files of the companies folder. The full listing
 * and the sweep share one read-only look at a file and decide from its findings, while the short
 * listing only reads the company name. A new company is built under a temporary name that carries
 * the process id and gets its final name in `keep()`; what a crash leaves behind is recognised
 * later by that id. Holds are shared within the process through a static map, so one path has one
 * lock here.
 */
#include "app/core/db/files.h"
#include "app/core/db/internal.h"

#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/log.h"
#include "app/core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <mutex>

#include <sqlite3.h>
#include <unistd.h>

namespace app::core::db {

namespace {


// The pattern in `sweep_unfinished_companies` spells this mark out again, so both must change
// together. A name with the mark no longer ends in ".db", which keeps unfinished files out of the
// listings.
const QLatin1String CREATING_MARK(".creating-");

double mtime_of(const QFileInfo& file)
{
    return static_cast<double>(file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()) / 1000.0;
}

// Stable, so files with equal times keep the path order that `db_files_in` gave them.
void sort_newest_first(QList<QVariantMap>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("mtime")).toDouble() > b.value(QStringLiteral("mtime")).toDouble();
    });
}

QFileInfoList db_files_in(const QDir& folder)
{
    QFileInfoList files = folder.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.absoluteFilePath() < b.absoluteFilePath(); });
    return files;
}

// Takes the extended code and compares its primary part, as `user_message` does, but the sentences
// describe the listed file and not an operation that failed.
QString damage_reason(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("این فایل پایگاه داده سالمی نیست (محتوای آن از بین رفته است).");
    case SQLITE_CORRUPT:
        return QStringLiteral("ساختار این فایل آسیب دیده است.");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("این فایل خوانده نمی‌شود (اجازه دسترسی ندارد یا در دسترس نیست).");
    default:
        return QStringLiteral("خواندن این فایل ناموفق بود.");
    }
}

// What a read-only look at a file finds.
struct Inspection {
    bool foreign = false;      // an SQLite file of another program
    bool incomplete = false;   // company tables without the company row (or its name)
    bool no_users = false;
    bool no_entries = false;   // no driver, bill or debt entered
    // Stays false, meaning not checked, while a "-wal" file lies beside the database.
    bool cut_short = false;
    // 0 when the meta table or its row is missing, which never counts as newer.
    int schema_version = 0;
    QString name;
};

// Throws DatabaseError when the file cannot be read, so callers need a catch. For a foreign file
// the name, the version and the other company findings keep their defaults.
Inspection inspect(const QString& path)
{
    Inspection found;
    Database file = Database::open_read_only(path);
    {
        Lease lease = file.connect();
        Connection& c = lease.conn();
        const auto has_table = [&c](const char* name) {
            return !c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=:n"),
                             {{QStringLiteral("n"), QString::fromLatin1(name)}})
                        .isNull();
        };
        const bool has_meta = has_table("meta");
        const bool has_company = has_table("company");
        // One of the two tables is enough to count as a company file. A creation that stopped
        // between them is therefore incomplete, which the sweep can act on, and not foreign.
        if (!has_meta && !has_company) {
            found.foreign = true;
        } else {
            if (has_meta)
                found.schema_version =
                    c.scalar(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'")).toInt();
            if (has_company)
                found.name = c.scalar(QStringLiteral("SELECT name FROM company WHERE id=1")).toString();
            // Covers a missing table, a missing row 1 and a blank name alike, since each of them
            // leaves the name empty.
            found.incomplete = found.name.trimmed().isEmpty();
            found.no_users = !has_table("users") || c.scalar(QStringLiteral("SELECT 1 FROM users LIMIT 1")).isNull();
            found.no_entries = true;
            // A table name cannot be a bound parameter, so it is put into the text; the names come
            // only from this fixed list. A missing table counts as having no entries.
            for (const char* entered : {"drivers", "bills", "debts"})
                if (has_table(entered)
                    && !c.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(entered))).isNull())
                    found.no_entries = false;
        }
        // A file cut short ends before the pages its header counts. (With a
        // write-ahead log beside it the newest pages may live there instead.)
        if (!QFile::exists(path + QStringLiteral("-wal"))) {
            // Example: 10 pages of 4096 bytes need 40960 bytes, so a file of 36864 bytes is cut
            // short. A file longer than that is not reported.
            const qint64 pages = c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
            const qint64 page_size = c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            found.cut_short = pages * page_size > QFileInfo(path).size();
        }
        // The count itself is dropped; the query runs for the error it raises when the schema
        // cannot be read. A file already found short skips it, so that finding is not replaced by
        // an exception.
        if (!found.foreign && !found.cut_short)
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    }
    // The lease ended with the block above, so its connection is idle and closes now.
    file.dispose();
    return found;
}

QVariantMap problem_entry(const QFileInfo& file, const QString& name, const QString& state, const QString& problem)
{
    return {{QStringLiteral("path"), file.absoluteFilePath()},
            {QStringLiteral("name"), name},
            {QStringLiteral("mtime"), mtime_of(file)},
            {QStringLiteral("state"), state},
            {QStringLiteral("problem"), problem}};
}

// A company file is for this user alone; SQLite gives its log files the same mode.
bool create_exclusively(const QString& path)
{
    return platform::create_private_file(QFile::encodeName(path).toStdString());
}

}  // namespace

// Null both when there is no company row and when the file cannot be read; a caller cannot tell
// the two apart.
QVariant read_company_name(const QString& path)
{
    try {
        Database file = Database::open_read_only(path);
        const QVariant name = file.scalar(QStringLiteral("SELECT name FROM company WHERE id=1"));
        file.dispose();
        return name.isNull() ? QVariant() : QVariant(name.toString());
    } catch (const DatabaseError&) {
        return {};
    }
}

QList<QVariantMap> list_companies()
{
    const QDir folder(config::companies_dir());
    if (!folder.exists())
        throw config::FileSystemError("companies folder is missing: " + folder.path().toStdString());
    QList<QVariantMap> companies;
    for (const QFileInfo& file : db_files_in(folder)) {
        const QString name = read_company_name(file.absoluteFilePath()).toString();
        // A null name converts to an empty string, so unreadable files and those of other programs
        // drop out here too, without a log line.
        if (name.isEmpty())
            continue;
        companies.append({{QStringLiteral("path"), file.absoluteFilePath()},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("mtime"), mtime_of(file)}});
    }
    sort_newest_first(companies);
    return companies;
}

// Every ".db" file gets one entry, except those of other programs. The order of the tests matters,
// because the first that applies decides the state; "problem" is present only when the state is
// not "ok".
QList<QVariantMap> list_company_files()
{
    const QDir folder(config::companies_dir());
    if (!folder.exists())
        throw config::FileSystemError("companies folder is missing: " + folder.path().toStdString());
    QList<QVariantMap> entries;
    for (const QFileInfo& file : db_files_in(folder)) {
        const QString path = file.absoluteFilePath();
        const QString file_name = file.fileName();
        // Shown under the file name, as a damaged file may have no usable company name. The
        // Persian text goes to the entry, the English cause to the log.
        const auto damaged = [&](const QString& problem, const QString& cause) {
            logger().warning(QStringLiteral("company file %1 is damaged: %2").arg(path, cause));
            entries.append(problem_entry(file, file_name, QStringLiteral("damaged"), problem));
        };
        // SQLite opens a file of zero bytes as a valid empty database, so `inspect` would call it
        // foreign and it would vanish from the list.
        if (file.size() == 0) {
            damaged(QStringLiteral("این فایل خالی است."), QStringLiteral("the file is empty"));
            continue;
        }
        Inspection found;
        try {
            found = inspect(path);
        } catch (const DatabaseError& failure) {
            damaged(damage_reason(failure.code()), QString::fromUtf8(failure.what()));
            continue;
        }
        if (found.foreign) {
            logger().info(QStringLiteral("%1 is not a company file; not listed").arg(path));
            continue;
        }
        if (found.cut_short) {
            damaged(QStringLiteral("این فایل ناقص است (بخشی از انتهای آن از بین رفته است)."),
                    QStringLiteral("the file is shorter than its header says (cut short)"));
            continue;
        }
        // Comes before the incomplete test, so a newer file in which no name is found is still
        // reported as newer, under its file name. An equal version passes.
        if (found.schema_version > config::SCHEMA_VERSION) {
            logger().warning(QStringLiteral("company file %1 has schema version %2, newer than %3; not opened")
                                 .arg(path)
                                 .arg(found.schema_version)
                                 .arg(config::SCHEMA_VERSION));
            entries.append(problem_entry(file, found.incomplete ? file_name : found.name, QStringLiteral("newer"),
                                         newer_file_message()));
            continue;
        }
        if (found.incomplete) {
            damaged(QStringLiteral("اطلاعات شرکت در این فایل نیست (ساخت آن نیمه‌کاره مانده یا آسیب دیده است)."),
                    QStringLiteral("no company row 1 with a name"));
            continue;
        }
        entries.append({{QStringLiteral("path"), path},
                        {QStringLiteral("name"), found.name},
                        {QStringLiteral("mtime"), mtime_of(file)},
                        {QStringLiteral("state"), QStringLiteral("ok")}});
    }
    sort_newest_first(entries);
    return entries;
}

QStringList sweep_unfinished_companies()
{
    const QDir folder(config::companies_dir());
    QStringList removed;
    const auto remove_with_side_files = [&](const QString& path) {
        // The side files go too: a log left behind could be taken for that of a later database
        // with the same name.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        removed << path;
        logger().warning(QStringLiteral("removed the remains of an interrupted company creation: ") + path);
    };
    // "company_ab.db.creating-4711" yields 4711. With "-wal" after the digits the name does not
    // match; such a file goes together with its main file.
    static const QRegularExpression temporary(QStringLiteral(R"(^(.+\.db)\.creating-(\d+)$)"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
        const auto match = temporary.match(file.fileName());
        // While a process with that id runs, the file may still be being filled, so it stays for a
        // later sweep.
        if (!match.hasMatch() || platform::process_alive(match.captured(2).toLong()))
            continue;
        remove_with_side_files(file.absoluteFilePath());
    }
    // Files made before creation used a temporary name: the schema without the
    // company row, without any user and without any driver, bill or debt holds
    // nothing anybody entered.
    for (const QFileInfo& file : db_files_in(folder)) {
        if (file.size() == 0)
            continue;
        try {
            const Inspection found = inspect(file.absoluteFilePath());
            // Deletion needs all of these together. A newer schema may keep entries in tables not
            // looked at here, and a file that raises an error is left alone, because nothing is
            // known about its content.
            if (!found.foreign && !found.cut_short && found.incomplete && found.no_users && found.no_entries
                && found.schema_version <= config::SCHEMA_VERSION)
                remove_with_side_files(file.absoluteFilePath());
        } catch (const DatabaseError&) {
        }
    }
    return removed;
}

// Owns the file lock for as long as any shared pointer to it lives. The lock is null when no lock
// file could be made.
class CompanyHold {
public:
    explicit CompanyHold(std::unique_ptr<platform::FileLock> lock) : lock_(std::move(lock)) {}

private:
    std::unique_ptr<platform::FileLock> lock_;
};

// The flag in the result is true only when the lock is held elsewhere, and then the hold is null.
// Asking again for a path already held in this process returns the same hold.
HoldResult hold_company(const QString& path)
{
    static std::mutex mutex;
    // Weak pointers, so the map does not keep a lock alive after its last user; an expired entry
    // simply leads to a new attempt.
    static std::map<QString, std::weak_ptr<CompanyHold>> holds;
    const QString key = QFileInfo(path).absoluteFilePath();
    // Held across lookup and acquisition; otherwise two threads could both miss the entry and
    // compete for the same lock file.
    std::lock_guard guard(mutex);
    if (auto held = holds[key].lock())
        return {held, false};
    std::unique_ptr<platform::FileLock> lock;
    const auto outcome = platform::FileLock::try_acquire(QFile::encodeName(key + QStringLiteral(".lock")).toStdString(), lock);
    if (outcome == platform::FileLock::Outcome::HeldElsewhere)
        return {nullptr, true};
    // Not a refusal: the company still opens, with a hold that has no lock but is shared in the
    // same way.
    if (outcome == platform::FileLock::Outcome::Unavailable)
        logger().warning(QStringLiteral("no lock file can be made beside %1; opened without one").arg(key));
    auto hold = std::make_shared<CompanyHold>(std::move(lock));
    holds[key] = hold;
    return {hold, false};
}

QString creating_path(const QString& final_path)
{
    // In the same folder as the final file, so the later rename stays within one file system.
    return final_path + CREATING_MARK + QString::number(::getpid());
}

QString new_company_path()
{
    return QDir(config::companies_dir()).filePath(QStringLiteral("company_") + new_uid().left(10) + QStringLiteral(".db"));
}

NewCompanyFile::NewCompanyFile()
{
    // A taken name and a folder that refuses look the same here, so the number of attempts is
    // limited.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = new_company_path();
        if (QFileInfo::exists(candidate))
            continue;
        if (create_exclusively(creating_path(candidate))) {
            path_ = creating_path(candidate);
            final_path_ = candidate;
            return;
        }
    }
    throw config::FileSystemError("cannot create a new company file in " + config::companies_dir().toStdString());
}

NewCompanyFile::NewCompanyFile(const QString& path)
{
    // A throw here means the object was never built, so its destructor does not run and the
    // existing file is untouched.
    if (QFileInfo::exists(path) || !create_exclusively(creating_path(path)))
        throw config::FileSystemError("cannot create company file " + path.toStdString() + " (it exists or the folder refuses)");
    path_ = creating_path(path);
    final_path_ = path;
}

// Call it after every connection to the file is closed. A second call does nothing; when it throws
// before the rename is done, the destructor still removes the temporary file.
void NewCompanyFile::keep()
{
    if (kept_)
        return;
    // A log with content may hold pages the main file lacks, and SQLite finds the log by the
    // database's name, so renaming now would lose them. A missing log has size 0 and passes.
    if (QFileInfo(path_ + QStringLiteral("-wal")).size() > 0)
        throw config::FileSystemError("the new company file " + path_.toStdString() + " is still open");
    if (!platform::rename_no_replace(QFile::encodeName(path_).toStdString(), QFile::encodeName(final_path_).toStdString()))
        throw config::FileSystemError("cannot give the new company file its name " + final_path_.toStdString());
    kept_ = true;
    // From here the destructor does nothing, so leftovers under the temporary name are removed
    // now.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path_ + QLatin1String(suffix));
}

// Without a successful `keep()`, an early return or an exception in the creating code takes the
// half-made file away with it.
NewCompanyFile::~NewCompanyFile()
{
    if (kept_ || path_.isEmpty())
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path_ + QLatin1String(suffix));
}

}  // namespace app::core::db
