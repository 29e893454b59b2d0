/*
 * Reads company names out of SQLite files, lists the readable ones and creates new files without
 * overwriting. Listing goes through read_company_name(), where a database error becomes a null
 * name, so one bad file drops out instead of ending the scan. Creation claims the path on disk
 * first, and the owning object deletes it on destruction unless it was told to keep it.
 */
#include "app/core/db_files.h"

#include "app/config.h"
#include "app/core/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace app::core::db {

namespace {

// NewOnly makes the existence test and the creation one step, so two processes cannot both claim a
// path. The handle closes on return and leaves an empty file.
bool create_exclusively(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

}  // namespace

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
    QFileInfoList files = folder.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    // Path order comes first, so that files with equal times keep it through the stable sort
    // below.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.absoluteFilePath() < b.absoluteFilePath(); });
    QList<QVariantMap> companies;
    for (const QFileInfo& file : files) {
        const QString name = read_company_name(file.absoluteFilePath()).toString();
        if (name.isEmpty())
            continue;
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        companies.append({{QStringLiteral("path"), file.absoluteFilePath()},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("mtime"), static_cast<double>(modified.toMSecsSinceEpoch()) / 1000.0}});
    }
    std::stable_sort(companies.begin(), companies.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("mtime")).toDouble() > b.value(QStringLiteral("mtime")).toDouble();
    });
    return companies;
}

QString new_company_path()
{
    return QDir(config::companies_dir()).filePath(QStringLiteral("company_") + new_uid().left(10) + QStringLiteral(".db"));
}

NewCompanyFile::NewCompanyFile()
{
    // A fresh random name is tried after each refusal, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = new_company_path();
        if (create_exclusively(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw config::FileSystemError("cannot create a new company file in " + config::companies_dir().toStdString());
}

NewCompanyFile::NewCompanyFile(const QString& path)
{
    if (!create_exclusively(path))
        throw config::FileSystemError("cannot create company file " + path.toStdString() + " (it exists or the folder refuses)");
    // Set only after success. A throwing constructor runs no destructor, so a file that already
    // existed is never removed.
    path_ = path;
}

NewCompanyFile::~NewCompanyFile()
{
    if (kept_ || path_.isEmpty())
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path_ + QLatin1String(suffix));
}

}  // namespace app::core::db
