#include "app/core/backup.h"

#include "app/config.h"
#include "app/core/db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app::core::backup {

namespace {

const QString UNREADABLE = QStringLiteral("فایل پشتیبان قابل خواندن نیست.");
const QString DAMAGED = QStringLiteral("فایل پشتیبان آسیب دیده است.");
const QString FOREIGN = QStringLiteral("این فایل، پشتیبان معتبر این نرمافزار نیست.");
const QString NEEDS_PASSWORD =
    QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.");

// The answer of `sql` on the read-only file; a SQLite failure is `fallback`'s rejection.
QVariant ask(db::Database& file, const QString& sql, const QString& fallback)
{
    try {
        return file.scalar(sql);
    } catch (const db::DatabaseError&) {
        throw InvalidBackup(fallback);
    }
}

BackupInfo check_plain(const QString& path)
{
    db::Database file = [&] {
        try {
            return db::Database::open_read_only(path);
        } catch (const db::DatabaseError&) {
            throw InvalidBackup(UNREADABLE);
        }
    }();
    if (ask(file, QStringLiteral("PRAGMA integrity_check"), UNREADABLE).toString() != QLatin1String("ok"))
        throw InvalidBackup(DAMAGED);
    const QString name = ask(file, QStringLiteral("SELECT name FROM company WHERE id=1"), FOREIGN).toString().trimmed();
    if (name.isEmpty())
        throw InvalidBackup(FOREIGN);
    QString uid;
    try {
        uid = file.company_uid().toString();
    } catch (const db::DatabaseError&) {
    }
    file.dispose();
    return {name, uid};
}

void check_not_encrypted(const QString& path, const std::optional<QString>& password)
{
    if (!is_encrypted(path))
        return;
    if (!password || password->isEmpty())
        throw InvalidBackup(NEEDS_PASSWORD);
    // Opening the encrypted container belongs to the backup writer's format.
    throw std::runtime_error("encrypted backups cannot be opened by this build yet");
}

}  // namespace

bool is_encrypted(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(sizeof(MAGIC) - 1) == QByteArray(MAGIC);
}

BackupInfo inspect_backup(const QString& path, const std::optional<QString>& password)
{
    check_not_encrypted(path, password);
    return check_plain(path);
}

QString validate_backup(const QString& path, const std::optional<QString>& password)
{
    return inspect_backup(path, password).name;
}

QString restore_backup(const QString& path, const QString& target, const std::optional<QString>& password)
{
    inspect_backup(path, password);
    const QString safety = QDir(config::backups_dir())
                               .filePath(QStringLiteral("before_restore_")
                                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                         + QStringLiteral(".vcb"));
    if (QFileInfo::exists(target)) {
        db::Database current(target);
        current.backup_to(safety);
        current.dispose();
    }
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(target + side);
    // Written beside the target first, so that a failed copy leaves it whole.
    const QString partial = target + QStringLiteral(".restoring");
    QFile::remove(partial);
    if (!QFile::copy(path, partial))
        throw config::FileSystemError("cannot copy the backup beside " + target.toStdString());
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw config::FileSystemError("cannot put the restored file in place: " + target.toStdString());
    }
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return safety;
}

}  // namespace app::core::backup
