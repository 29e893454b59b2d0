#pragma once
// Company files: the SQLite files of the companies folder, listed and named
// without opening a `Database` on them.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::core::db {

// The `name` of `company` row 1 of a file, read without changing the file or
// creating anything beside it; null when the file cannot be read as a company file.
QVariant read_company_name(const QString& path);

// One map per readable company file ("*.db" directly in the companies folder
// with a non-empty name): "path", "name", "mtime" (seconds, with a fraction),
// most recently modified first. Throws config::FileSystemError when the folder
// cannot be had or listed.
QList<QVariantMap> list_companies();

// A path for a new company file in the companies folder: "company_" followed
// by 10 hexadecimal digits and ".db". The file is not created.
QString new_company_path();

// A company file made by this process. The file is created empty and
// exclusively, so it never replaces an existing file; unless `keep()` is
// called, it is removed again (with its side files) when the object goes away,
// which undoes a creation that failed half way.
class NewCompanyFile {
public:
    // A new file at `new_company_path()`.
    NewCompanyFile();
    // A new file at `path`; throws config::FileSystemError when it exists already.
    explicit NewCompanyFile(const QString& path);
    NewCompanyFile(const NewCompanyFile&) = delete;
    NewCompanyFile& operator=(const NewCompanyFile&) = delete;
    ~NewCompanyFile();

    const QString& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

}  // namespace app::core::db
