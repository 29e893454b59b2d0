/*
 * Lists and deletes a company's folders on the web host over FTP. The entry points open a
 * connection of their own, and deletion recurses through it: a folder is listed, its files go
 * first, then its subfolders, then the folder itself. One Removal is passed down by reference and
 * gathers counts and refused paths, so a refusal does not end the run, while a stop is thrown
 * through all levels.
 */
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace app::core::webhost {

using detail::join;
using detail::last_piece;

QStringList list_customers(const WebHost& cfg)
{
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    QStringList names;
    for (const QString& folder : _walk_remote(*ftp, cfg.remote_root()).second)
        names << last_piece(folder);
    // By character code, as the host would sort them: upper case before lower.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return names;
}

Removal delete_folders(const WebHost& cfg, const QVariantList& names)
{
    const QString root = cfg.remote_root();
    Removal removed;
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    for (const QVariant& element : names) {
        // Outer blanks and slashes are dropped, so " /ali/ " becomes "ali", while "ali/x" keeps
        // its inner slash and is skipped below.
        QString name = element.isNull() ? QString() : element.toString().trimmed();
        while (name.startsWith(u'/'))
            name.remove(0, 1);
        while (name.endsWith(u'/'))
            name.chop(1);
        // The connection refuses a path with a control character by throwing, which would end the
        // whole batch; skipping the name here lets the others go on.
        const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
        // An empty name or "." would mean the root itself and ".." its parent, so their whole
        // contents would be deleted.
        if (name.isEmpty() || control || name.contains(u'/') || name == QLatin1String(".")
            || name == QLatin1String(".."))
            continue;
        _delete_tree(*ftp, join(root, name), removed);
    }
    return removed;
}

Removal delete_all(const WebHost& cfg)
{
    if (!cfg.own_folder())
        throw WebHostError(QStringLiteral("برای حذف گروهی، «پوشه این شرکت» باید تعیین شده باشد تا "
                                          "فقط اطلاعات همین شرکت پاک شود."));
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    Removal removed;
    // Only the contents go; the company's folder itself stays.
    detail::delete_contents(*ftp, cfg.remote_root(), removed);
    return removed;
}

QPair<QStringList, QStringList> _walk_remote(Connection& ftp, const QString& path)
{
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QStringList files, folders;
    QList<ListEntry> entries;
    bool listed = true;
    try {
        entries = ftp.mlsd(folder);
    } catch (const FtpError& e) {
        // A permanent refusal or an unreadable reply may only mean that the server lacks MLSD, so
        // NLST is tried; other failures are passed on.
        if (e.kind() != FtpError::Kind::Permanent && e.kind() != FtpError::Kind::Malformed)
            throw;
        listed = false;
    }
    if (listed) {
        for (const ListEntry& entry : entries) {
            if (entry.name == QLatin1String(".") || entry.name == QLatin1String("..") || entry.name.contains(u'/')
                || entry.name.isEmpty())
                continue;
            (entry.type == QLatin1String("dir") ? folders : files) << join(folder, entry.name);
        }
        return {files, folders};
    }
    QStringList names;
    try {
        names = ftp.nlst(folder);
    } catch (const FtpError& e) {
        // Any failure but a stop reads as an empty folder here.
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        return {};
    }
    // For "/www/ali" the full name "/www/ali/a.txt" is kept and "/www/b/a.txt" is dropped.
    const QString own_prefix = join(folder, QString());
    for (const QString& name : names) {
        const QString piece = last_piece(name);
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            continue;
        // A full path from the server counts only when it lies directly in the
        // listed folder: anything else would be deleted outside the company folder.
        if (name.startsWith(u'/') && name != own_prefix + piece)
            continue;
        const QString full = join(folder, piece);
        // NLST gives names without types, so entering each one tells them apart: success means a
        // folder, a permanent refusal a file.
        try {
            ftp.cwd(full);
            folders << full;
        } catch (const FtpError& e) {
            if (e.kind() != FtpError::Kind::Permanent)
                throw;
            files << full;
        }
    }
    return {files, folders};
}

std::function<bool()> detail::clean_up_stop(const std::function<bool()>& stop)
{
    if (!stop)
        return {};
    // Started the first time the stop is seen; the clean-up runs on one thread.
    auto since = std::make_shared<QElapsedTimer>();
    // Copies of the returned function share one timer. It answers false until the stop is first
    // seen, and from then on asks only the clock, turning true once the allowed time has passed.
    return [stop, since] {
        if (!since->isValid()) {
            if (!stop())
                return false;
            since->start();
        }
        return since->elapsed() > CLEAN_UP_AFTER_STOP_MS;
    };
}

void detail::delete_file(Connection& ftp, const QString& file, Removal& removed)
{
    try {
        ftp.dele(file);
        ++removed.files;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        removed.failed << file;
    }
}

void detail::delete_contents(Connection& ftp, const QString& path, Removal& removed)
{
    const auto [files, folders] = _walk_remote(ftp, path);
    for (const QString& file : files)
        delete_file(ftp, file, removed);
    for (const QString& folder : folders)
        _delete_tree(ftp, folder, removed);
}

void _delete_tree(Connection& ftp, const QString& path, Removal& removed)
{
    detail::delete_contents(ftp, path, removed);
    // Servers commonly refuse to remove a folder that still holds something, so one undeletable
    // "/r/a/x" can also put "/r/a/" among the failures; the final slash marks a folder.
    try {
        ftp.rmd(path);
        ++removed.folders;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        removed.failed << path + QLatin1Char('/');
    }
}

}  // namespace app::core::webhost
