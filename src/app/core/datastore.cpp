#include "app/core/datastore.h"

#include "app/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace app::core::datastore {

namespace {

QStringList backup_names(const QDir& folder)
{
    return folder.entryList({QStringLiteral("*.vcb"), QStringLiteral("*.db")}, QDir::Files);
}

QString expanded(const QString& folder)
{
    if (folder == QLatin1String("~") || folder.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

int copy_files(const QDir& from, const QDir& to, const QStringList& names)
{
    int copied = 0;
    for (const QString& name : names) {
        if (QFileInfo::exists(to.filePath(name)))
            continue;
        if (QFile::copy(from.filePath(name), to.filePath(name)))
            ++copied;
    }
    return copied;
}

}  // namespace

QVariantMap describe(const QString& folder)
{
    const QString path = folder.isEmpty() ? config::data_dir() : folder;
    const QDir companies(path + QStringLiteral("/companies"));
    const QDir backups(path + QStringLiteral("/backups"));
    const QFileInfoList company_files = companies.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    qint64 size = 0;
    for (const QFileInfo& file : company_files)
        size += file.size();
    const QStringList backup_files = backup_names(backups);
    for (const QString& name : backup_files)
        size += QFileInfo(backups.filePath(name)).size();
    return {{QStringLiteral("path"), path},
            {QStringLiteral("companies"), static_cast<int>(company_files.size())},
            {QStringLiteral("backups"), static_cast<int>(backup_files.size())},
            {QStringLiteral("size"), size},
            {QStringLiteral("custom"), config::data_dir_is_custom()},
            {QStringLiteral("has_data"), !company_files.isEmpty()}};
}

QVariantMap switch_to(const QString& chosen, bool copy_existing)
{
    const QString folder = QDir::cleanPath(expanded(chosen.trimmed()));
    if (chosen.trimmed().isEmpty() || !QDir::isAbsolutePath(folder))
        throw DataStoreError(QStringLiteral("مسیر باید کامل (شامل نام درایو) باشد."));
    QString reason;
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("cannot create folder");
    } else {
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
    const QString target = QFileInfo(folder).canonicalFilePath();
    int companies = 0;
    int backups = 0;
    if (copy_existing && QFileInfo(from).canonicalFilePath() != target) {
        QDir().mkpath(folder + QStringLiteral("/companies"));
        QDir().mkpath(folder + QStringLiteral("/backups"));
        const QDir old_companies(from + QStringLiteral("/companies"));
        companies = copy_files(old_companies, QDir(folder + QStringLiteral("/companies")),
                               old_companies.entryList({QStringLiteral("*.db")}, QDir::Files));
        const QDir old_backups(from + QStringLiteral("/backups"));
        backups = copy_files(old_backups, QDir(folder + QStringLiteral("/backups")), backup_names(old_backups));
    }
    const bool is_default = QFileInfo(config::default_data_dir()).canonicalFilePath() == target;
    config::write_pointer(is_default ? QString() : folder);
    QDir().mkpath(folder + QStringLiteral("/companies"));
    QDir().mkpath(folder + QStringLiteral("/backups"));
    return {{QStringLiteral("from"), from},
            {QStringLiteral("to"), folder},
            {QStringLiteral("copied"), QVariantMap{{QStringLiteral("companies"), companies},
                                                   {QStringLiteral("backups"), backups}}}};
}

QString reset_to_default()
{
    config::write_pointer(QString());
    return config::default_data_dir();
}

}  // namespace app::core::datastore
