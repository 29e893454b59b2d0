/*
 * Finds local folders that belong to a sync client, checks a chosen one, and copies, prunes and
 * counts files below it. `detect_cloud_folders` gathers what the system says and `_detect` turns
 * it into a list. `put`, `prune` and `status` reach their files through `CloudTarget::folder`,
 * which creates the kind folder on the way, so even counting can make folders. A failed check or
 * copy is thrown as `CloudError`; a kind folder that cannot be made is thrown as a plain
 * `std::runtime_error`.
 */
#include "app/core/cloud.h"

#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/safe_file.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace app::core::cloud {

namespace {

const QString NOT_ABSOLUTE = QStringLiteral("مسیر باید کامل باشد (با / شروع شود).");
const QString OTHER_TITLE = QStringLiteral("پوشه ابری");

struct KnownCloud {
    QString title;
    QStringList markers;
};

const QList<KnownCloud>& known_clouds()
{
    static const QList<KnownCloud> rows{
        {QStringLiteral("گوگل درایو"),
         {QStringLiteral("Google Drive"), QStringLiteral("My Drive"), QStringLiteral("GoogleDrive"),
          QStringLiteral("google-drive"), QStringLiteral("درایو")}},
        {QStringLiteral("واندرایو"), {QStringLiteral("OneDrive")}},
        {QStringLiteral("دراپباکس"), {QStringLiteral("Dropbox")}},
    };
    return rows;
}

// The first row with a marker anywhere in the path wins, so the order of the rows matters:
// "/home/u/Dropbox/OneDrive" gets the title of the OneDrive row, which stands before Dropbox. A
// path without a marker gets the general title.
QString title_of(const QString& path)
{
    for (const KnownCloud& row : known_clouds())
        for (const QString& marker : row.markers)
            if (path.contains(marker, Qt::CaseSensitive))
                return row.title;
    return OTHER_TITLE;
}

bool has_marker(const QString& name)
{
    for (const KnownCloud& row : known_clouds())
        for (const QString& marker : row.markers)
            if (name.contains(marker, Qt::CaseSensitive))
                return true;
    return false;
}

QString expanded(const QString& folder)
{
    const QString text = folder.trimmed();
    // With the home folder /home/u, "~/Sync" becomes "/home/u/Sync", as `mid(1)` keeps the slash.
    // "~name/x" is left as it is, and `validate` then refuses it as not absolute.
    if (text == QLatin1String("~") || text.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + text.mid(1);
    return text;
}

// A field of the mount table, with its octal escapes (\040 for a space) undone.
QString mount_field(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash. In "/mnt/My\040Drive" the
        // digits 040 are octal for 32, a space; a backslash without three octal digits after it is
        // kept as an ordinary character.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only once all bytes are gathered, since a character of several bytes may be made up
    // of several escapes.
    return QString::fromUtf8(out);
}

QStringList subfolders(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QList<QFileInfo> matching(const QString& folder, const QString& pattern)
{
    // QDir matches name filters without regard to case unless told otherwise.
    return QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

// For example, " ..A/B::C. " becomes " ..A_B_C. " after the replacement, "..A_B_C." after trimming
// and "A_B_C" once the outer dots are gone. A name of dots alone ends up empty and gives
// "company".
QString slug(const QString& name)
{
    static const QRegularExpression reserved(QStringLiteral(R"([\\/:*?"<>|]+)"));
    QString text = name;
    text.replace(reserved, QStringLiteral("_"));
    text = text.trimmed();
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Counted and cut in code points, not UTF-16 units, so that the cut cannot split a surrogate
    // pair.
    const QList<uint> points = text.toUcs4();
    if (points.size() > 60)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 60);
    return text.isEmpty() ? QStringLiteral("company") : text;
}

QString CloudTarget::base() const
{
    const QString name = uid.isEmpty() ? slug(company) : slug(company) + QLatin1Char('_') + uid;
    return QDir(QDir(root).filePath(config::APP_NAME_EN)).filePath(name);
}

QString CloudTarget::folder(const QString& kind) const
{
    const QString path = QDir(base()).filePath(kind);
    // `mkpath` also succeeds when the folder is already there, so repeated calls do no harm.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create folder " + path.toStdString());
    return path;
}

bool CloudTarget::exists() const { return !root.isEmpty() && QFileInfo(root).isDir(); }

QList<QPair<QString, QString>> _detect(const QString& home, const QString& mounts_text, const QStringList& env_paths)
{
    QStringList candidates;
    const QDir h(home);
    // These names are added without a look at the disk; the last loop drops the ones that are not
    // folders.
    for (const char* name : {"Dropbox", "OneDrive", "Google Drive", "GoogleDrive"})
        candidates << h.filePath(QString::fromLatin1(name));
    candidates << env_paths;
    if (!home.isEmpty() && QFileInfo(home).isDir()) {
        // Finds names such as "Dropbox (Work)" that the fixed list lacks. A plain "Dropbox" comes
        // up a second time here and is dropped later through `taken`. The match regards case, so a
        // hidden ".dropbox" is not taken.
        for (const QString& name : h.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            if (has_marker(name))
                candidates << h.filePath(name);
        // Insync keeps one folder per account, each holding the synced drives.
        for (const QString& account : subfolders(h.filePath(QStringLiteral("Insync")))) {
            const QStringList drives = subfolders(account);
            // An account folder without subfolders is offered itself.
            candidates << (drives.isEmpty() ? QStringList{account} : drives);
        }
    }
    for (const QString& line : mounts_text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The fields are device, mount point and type, in that order. Splitting at single spaces
        // works because a space inside a field is written as an escape in the table.
        const QList<QByteArray> fields = line.toUtf8().split(' ');
        if (fields.size() < 3)
            continue;
        const QString point = mount_field(fields[1]);
        const QString type = QString::fromUtf8(fields[2]);
        // An rclone mount point is itself the candidate, whatever service is behind it. The gvfs
        // mount instead holds a folder for each mounted share, so only its Google Drive entries
        // are picked.
        if (type == QLatin1String("fuse.rclone")) {
            candidates << point;
        } else if (type == QLatin1String("fuse.gvfsd-fuse")) {
            const QDir gvfs(point);
            for (const QString& name : gvfs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                if (name.startsWith(QStringLiteral("google-drive:")))
                    candidates << gvfs.filePath(name);
        }
    }

    QList<QPair<QString, QString>> found;
    QStringList taken;
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isDir())
            continue;
        // Cleaning makes "/a/b/" and "/a/b" one entry, and the first one found keeps its place.
        // Links are not resolved, so a link and the folder it points to are both listed.
        const QString text = QDir::cleanPath(info.absoluteFilePath());
        if (taken.contains(text))
            continue;
        taken << text;
        found.append({title_of(text), text});
    }
    return found;
}

QList<QPair<QString, QString>> detect_cloud_folders()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    QString table;
    // When the table cannot be opened it stays empty, and detection goes on with the home folder
    // and the environment.
    if (mounts.open(QIODevice::ReadOnly))
        table = QString::fromUtf8(mounts.readAll());
    QStringList env_paths;
    for (const char* name : {"OneDrive", "OneDriveCommercial", "OneDriveConsumer"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            env_paths << value;
    }
    return _detect(QDir::homePath(), table, env_paths);
}

QString validate(const QString& folder)
{
    const QString path = expanded(folder);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        throw CloudError(NOT_ABSOLUTE);
    QString reason;
    if (!QDir().mkpath(path)) {
        reason = QStringLiteral("ساختن پوشه ممکن نشد");
    } else {
        // A new file of our own, never through a link that stands in the folder;
        // removed again when the test is done.
        try {
            safe_file::Held probe(QDir(path).filePath(QStringLiteral(".velcurin_write_test_") + db::new_uid().left(12)));
            probe.write("ok", 2);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    if (!reason.isEmpty())
        throw CloudError(QStringLiteral("در این پوشه اجازه نوشتن نیست:\n") + path + QStringLiteral("\n(") + reason
                         + QStringLiteral(")"));
    // Has to come after the folder was made: `canonicalFilePath` answers an empty string for a
    // path that does not exist.
    return QFileInfo(path).canonicalFilePath();
}

QString put(const CloudTarget& target, const QString& src, const QString& kind, const QString& new_name)
{
    const QFileInfo source(src);
    if (!source.exists())
        throw CloudError(QStringLiteral("فایل پیدا نشد: ") + src);
    const QString folder = target.folder(kind);
    const QString name = new_name.isEmpty() ? source.fileName() : new_name;
    const QString dest = QDir(folder).filePath(name);
    try {
        QFile in(src);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(in.errorString().toStdString());
        // Written under a hidden name first: the sync client never uploads half a file as the backup.
        safe_file::Held out(QDir(folder).filePath(QStringLiteral(".") + name + QStringLiteral(".part-")
                                                  + db::new_uid().left(8)));
        QByteArray chunk;
        // An empty chunk means either the end of the file or a read error, so the error state is
        // checked after the loop; without that check a file cut short would be committed as
        // complete. Reading 1 MiB at a time keeps memory use level for large files.
        while (!(chunk = in.read(qint64(1) << 20)).isEmpty())
            out.write(chunk.constData(), chunk.size());
        if (in.error() != QFileDevice::NoError)
            throw std::runtime_error(in.errorString().toStdString());
        struct stat st {};
        // Set after the last write, which would move the time again, and before the rename, so the
        // file has its source's time when it appears under its final name. `prune` orders by this
        // time, so an old backup copied today still counts as old. A failure here is ignored and
        // does not stop the copy.
        if (::stat(QFile::encodeName(src).constData(), &st) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out.fd(), times);
        }
        // The content is synced before the final name exists, so that name does not stand for data
        // still waiting to be written.
        out.sync();
        out.commit_as(dest);
    } catch (const std::exception& e) {
        throw CloudError(QStringLiteral("کپی در پوشه ابری ناموفق بود:\n") + QString::fromUtf8(e.what()));
    }
    return dest;
}

int prune(const CloudTarget& target, const QString& kind, int keep, const QString& pattern)
{
    const QString folder = target.folder(kind);
    QList<QFileInfo> entries = matching(folder, pattern);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    int deleted = 0;
    // The list is newest first, so deletion starts at index `keep`: with 23 matches and keep 20,
    // entries 20 to 22 go and the answer is 3. A keep of 0 or less still spares the newest entry.
    // A file that cannot be removed is passed over and not counted.
    for (qsizetype i = std::max(keep, 1); i < entries.size(); ++i)
        if (QFile::remove(entries[i].absoluteFilePath()))
            ++deleted;
    return deleted;
}

QVariantMap status(const CloudTarget& target)
{
    // Asked before any call of `folder`, which would create a missing root with its parents and
    // make a detached drive look like an empty, working folder.
    if (!target.exists())
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("message"),
                 QStringLiteral("پوشه ابری در دسترس نیست (درایو وصل نیست یا مسیر عوض شده).")},
                {QStringLiteral("backups"), 0},
                {QStringLiteral("customers"), 0},
                {QStringLiteral("size"), qint64(0)},
                {QStringLiteral("path"), target.root}};
    const QList<QFileInfo> backups = matching(target.folder(QStringLiteral("backups")), QStringLiteral("*.vcb"));
    const QString customers = target.folder(QStringLiteral("customers"));
    const QDir top(customers);
    // Counts the folders directly in "customers" plus the loose pages beside them, so three
    // folders and two pages give 5.
    const int customer_count = int(top.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()
                                   + matching(customers, QStringLiteral("*.html")).size());
    qint64 size = 0;
    double last = 0;
    for (const QFileInfo& entry : backups) {
        size += entry.size();
        // Seconds since the epoch with the milliseconds as a fraction; stays 0 when there is no
        // backup.
        last = std::max(last, entry.lastModified().toMSecsSinceEpoch() / 1000.0);
    }
    // Unlike the count above, the size takes in pages at every depth. Files of other types in the
    // customer folders are not added.
    QDirIterator pages(customers, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        pages.next();
        size += pages.fileInfo().size();
    }
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("message"), QString()},
            {QStringLiteral("backups"), int(backups.size())},
            {QStringLiteral("customers"), customer_count},
            {QStringLiteral("size"), size},
            {QStringLiteral("path"), target.base()},
            {QStringLiteral("last_backup_ts"), last}};
}

}  // namespace app::core::cloud
