/*
 * Describes the data folder and moves the program to another one. `switch_to` tries out the new
 * folder, copies company files, backups and the key into it if asked, runs the caller's hook and
 * only then records the choice with `config::write_pointer`, so a failure in an earlier step
 * leaves the recorded choice as it was. The old folder keeps its files, and names already present
 * in the new one are skipped, so a move that stopped halfway can be run again.
 */
#include "app/core/datastore.h"

#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/copy.h"
#include "app/core/platform.h"
#include "app/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace app::core::datastore {

namespace {

// What a move of the data folder brings along from the backups folder: the
// backups, and any plain company file kept beside them (a restore takes those
// too).
QStringList moved_backup_names(const QDir& folder)
{
    return folder.entryList({QStringLiteral("*.vcb"), QStringLiteral("*.db")}, QDir::Files);
}

void make_private_folder(const QString& folder) { platform::make_private_dir(QFile::encodeName(folder).toStdString()); }

QString expanded(const QString& folder)
{
    if (folder == QLatin1String("~") || folder.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

// Copies one file under a temporary name beside the destination, synced and
// renamed into place: a company file by SQLite's online copy (consistent while in
// use, the log's content included), any other file byte for byte with its time.
void copy_one(const QString& source, const QString& dest)
{
    // The temporary file stands in the destination's own folder, so the final rename stays within
    // one file system. The random part keeps it apart from leftovers of an earlier attempt.
    safe_file::Held out(dest + QStringLiteral(".moving-") + db::new_uid().left(8));
    if (source.endsWith(QStringLiteral(".db"))) {
        db::backup_into(source, out.path());
        // SQLite may leave side files named after the database it wrote. They are cleared before
        // the rename, which would leave them behind under the temporary name.
        safe_file::remove_companions(out.path());
    } else {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(in.errorString().toStdString());
        QByteArray chunk;
        while (!(chunk = in.read(qint64(1) << 20)).isEmpty())
            out.write(chunk.constData(), chunk.size());
        // `read` answers an empty chunk at the end and on an error alike; only this check tells a
        // full copy from a broken one.
        if (in.error() != QFileDevice::NoError)
            throw std::runtime_error(in.errorString().toStdString());
    }
    out.sync();
    out.commit_as(dest);
    // Both kinds of file need this, as writing the copy gave it the present time.
    safe_file::set_mtime(dest, QFileInfo(source).lastModified());
}

int copy_files(const QDir& from, const QDir& to, const QStringList& names)
{
    int copied = 0;
    for (const QString& name : names) {
        // Whatever already has the name in the new folder stays, without comparing contents, and
        // is not counted: of three names with one present, the answer is 2. When a later file
        // fails, the ones already copied remain and are skipped on the next run.
        if (QFileInfo::exists(to.filePath(name)))
            continue;
        try {
            copy_one(from.filePath(name), to.filePath(name));
        } catch (const std::exception& e) {
            throw DataStoreError(QStringLiteral("کپی فایل «") + name + QStringLiteral("» ناموفق بود:\n")
                                 + QString::fromUtf8(e.what()));
        }
        ++copied;
    }
    return copied;
}

// Brings the key of the sealed passwords along; a different key already there
// is never replaced. Answers "copied", "same", "conflict" or "none".
QString copy_key(const QString& from, const QString& to)
{
    const QString source = QDir(from).filePath(QStringLiteral("secret.key"));
    const QString dest = QDir(to).filePath(QStringLiteral("secret.key"));
    QFile in(source);
    // "none" covers a key that is missing as well as one that cannot be opened.
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return QStringLiteral("none");
    const QByteArray key = in.readAll();
    // `exists` follows links and is false for one that leads nowhere, so links are asked for
    // separately. Such a link, or a key that cannot be read, ends as "conflict", and nothing is
    // written over it.
    if (QFileInfo(dest).exists() || QFileInfo(dest).isSymLink()) {
        QFile there(dest);
        return there.open(QIODevice::ReadOnly) && there.readAll() == key ? QStringLiteral("same")
                                                                         : QStringLiteral("conflict");
    }
    try {
        safe_file::Held out(dest + QStringLiteral(".moving-") + db::new_uid().left(8));
        out.write(key.constData(), key.size());
        out.sync();
        out.commit_as(dest);
    } catch (const std::exception& e) {
        throw DataStoreError(QStringLiteral("کپی فایل «secret.key» ناموفق بود:\n") + QString::fromUtf8(e.what()));
    }
    return QStringLiteral("copied");
}

}  // namespace

// An empty `folder` means the one in use. A folder that does not exist gives empty lists and so
// zero counts. "custom" tells about the configured data folder even when another one is described.
QVariantMap describe(const QString& folder)
{
    const QString path = folder.isEmpty() ? config::data_dir() : folder;
    const QDir companies(path + QStringLiteral("/companies"));
    const QDir backups(path + QStringLiteral("/backups"));
    const QFileInfoList company_files = companies.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    qint64 size = 0;
    for (const QFileInfo& file : company_files)
        size += file.size();
    // Only backup files count as backups; a company copy beside them is no backup.
    const QFileInfoList backup_files = backups.entryInfoList({QStringLiteral("*.vcb")}, QDir::Files);
    for (const QFileInfo& file : backup_files)
        size += file.size();
    return {{QStringLiteral("path"), path},
            {QStringLiteral("companies"), static_cast<int>(company_files.size())},
            {QStringLiteral("backups"), static_cast<int>(backup_files.size())},
            {QStringLiteral("size"), size},
            {QStringLiteral("custom"), config::data_dir_is_custom()},
            {QStringLiteral("has_data"), !company_files.isEmpty()}};
}

QVariantMap switch_to(const QString& chosen, bool copy_existing, const std::function<void()>& before_pointer)
{
    const QString folder = QDir::cleanPath(expanded(chosen.trimmed()));
    if (chosen.trimmed().isEmpty() || !QDir::isAbsolutePath(folder))
        throw DataStoreError(QStringLiteral("مسیر باید کامل باشد (با / شروع شود)."));
    QString reason;
    if (!platform::make_private_dir(QFile::encodeName(folder).toStdString())) {
        reason = QStringLiteral("cannot create folder");
    } else {
        // The random name keeps the probe from touching a file that is already in the chosen
        // folder.
        QFile probe(folder + QStringLiteral("/.write_probe_") + QUuid::createUuid().toString(QUuid::Id128));
        if (!probe.open(QIODevice::WriteOnly) || probe.write("ok") != 2)
            reason = probe.errorString();
        probe.close();
        probe.remove();
    }
    if (!reason.isEmpty())
        throw DataStoreError(QStringLiteral("در این مسیر اجازه نوشتن وجود ندارد:\n") + folder + QStringLiteral("\n(")
                             + reason + QStringLiteral(")"));

    // The folder in use may be unavailable (a drive not mounted) when the user
    // picks another one: it is only needed for copying.
    const QString missing = copy_existing ? QString() : config::unavailable_data_dir();
    const QString from = missing.isEmpty() ? config::data_dir() : missing;
    // Resolved only now that the folder exists, since a missing path would give an empty string.
    // The resolved form shows when another spelling or a link leads to the folder already in use;
    // copying is then skipped, with both counts 0 and the key "none".
    const QString target = QFileInfo(folder).canonicalFilePath();
    int companies = 0;
    int backups = 0;
    QString key = QStringLiteral("none");
    if (copy_existing && QFileInfo(from).canonicalFilePath() != target) {
        make_private_folder(folder + QStringLiteral("/companies"));
        make_private_folder(folder + QStringLiteral("/backups"));
        const QDir old_companies(from + QStringLiteral("/companies"));
        companies = copy_files(old_companies, QDir(folder + QStringLiteral("/companies")),
                               old_companies.entryList({QStringLiteral("*.db")}, QDir::Files));
        const QDir old_backups(from + QStringLiteral("/backups"));
        backups = copy_files(old_backups, QDir(folder + QStringLiteral("/backups")), moved_backup_names(old_backups));
        key = copy_key(from, folder);
    }
    // Runs after the copies are complete and before the choice is recorded; if it throws, the
    // pointer is not written.
    if (before_pointer)
        before_pointer();
    // The default folder is recorded as an empty pointer, not as a path. If the default folder
    // does not exist, its resolved path is empty and cannot equal `target`, which was created
    // above.
    const bool is_default = QFileInfo(config::default_data_dir()).canonicalFilePath() == target;
    config::write_pointer(is_default ? QString() : folder);
    // Repeated for the case without copying, where the block above did not make these two folders.
    make_private_folder(folder + QStringLiteral("/companies"));
    make_private_folder(folder + QStringLiteral("/backups"));
    return {{QStringLiteral("from"), from},
            {QStringLiteral("to"), folder},
            {QStringLiteral("copied"), QVariantMap{{QStringLiteral("companies"), companies},
                                                   {QStringLiteral("backups"), backups},
                                                   {QStringLiteral("key"), key}}}};
}

// Changes only the pointer: no file is copied or removed, so data in the folder used until now
// stays there.
QString reset_to_default()
{
    config::write_pointer(QString());
    return config::default_data_dir();
}

}  // namespace app::core::datastore
