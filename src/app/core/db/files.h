#pragma once
// Company files: the SQLite files of the companies folder, listed and named
// without opening a `Database` on them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace app::core::db {

// The `name` of `company` row 1 of a file, read without changing the file or
// creating anything beside it; null when the file cannot be read as a company file.
QVariant read_company_name(const QString& path);

// One map per readable company file ("*.db" directly in the companies folder
// with a non-empty name): "path", "name", "mtime" (seconds, with a fraction),
// most recently modified first. Throws config::FileSystemError when the folder
// cannot be had or listed.
QList<QVariantMap> list_companies();

// Every "*.db" file of the companies folder that is or was a company file, as
// `list_companies` gives them, each with "state": "ok"; plus the files that
// cannot be used, with "state" "newer" (written by a newer program; its name is
// read) or "damaged" (unreadable, empty, cut short, or without its company row;
// "name" is then the file name), and "problem", the reason as a Persian sentence.
// The English cause of every problem goes to the log. Files that are SQLite
// databases of some other program are left out. Most recently modified first.
QList<QVariantMap> list_company_files();

// Removes what an interrupted company creation left in the companies folder:
// files still under their temporary name whose creating process is gone, and
// company files with no company row, no user and no driver, bill or debt (the
// creation was cut off before it finished). Answers the paths removed.
QStringList sweep_unfinished_companies();

// This process's hold on a company file: an flock on "<file>.lock" beside it,
// shared by every caller in the process and released when the last copy goes
// (by the kernel when the process ends).
class CompanyHold;
struct HoldResult {
    std::shared_ptr<CompanyHold> hold;  // null when another program instance holds the file
    bool held_elsewhere = false;
};
HoldResult hold_company(const QString& path);

// A path for a new company file in the companies folder: "company_" followed
// by 10 hexadecimal digits and ".db". The file is not created.
QString new_company_path();

// A company file made by this process. It is built under a temporary name
// beside its final one ("<final>.creating-<pid>", never listed as a company),
// created empty and exclusively; `keep()` gives it its final name once it is
// complete, never replacing an existing file. Unless kept, the temporary file
// is removed (with its side files) when the object goes away; after a kill the
// start-up sweep removes it.
class NewCompanyFile {
public:
    // A new file to become `new_company_path()`.
    NewCompanyFile();
    // A new file to become `path`; throws config::FileSystemError when it exists already.
    explicit NewCompanyFile(const QString& path);
    NewCompanyFile(const NewCompanyFile&) = delete;
    NewCompanyFile& operator=(const NewCompanyFile&) = delete;
    ~NewCompanyFile();

    // Where the file is built until `keep()`.
    const QString& path() const { return path_; }
    const QString& final_path() const { return final_path_; }
    // Every connection to `path()` must be closed first. Throws
    // config::FileSystemError when the final name is taken or the rename fails.
    void keep();

private:
    void start(const QString& final_path);
    QString path_;
    QString final_path_;
    bool kept_ = false;
};

// The temporary name a company file is built under by this process.
QString creating_path(const QString& final_path);

}  // namespace app::core::db
