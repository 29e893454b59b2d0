// The rules an update archive is held to before anything of it is used.
#include "app/core/update/internal.h"

#include <sys/stat.h>

#include <algorithm>

namespace app::core::patcher {

namespace {

// Limits of an archive: its number of entries, its unpacked size and how far
// one entry may expand.
constexpr qint64 MAX_ENTRIES_DEFAULT = 20000;
constexpr qint64 MAX_UNPACKED_DEFAULT = qint64(400) << 20;
qint64 MAX_ENTRIES = MAX_ENTRIES_DEFAULT;
qint64 MAX_UNPACKED = MAX_UNPACKED_DEFAULT;
constexpr qint64 MAX_RATIO = 200;

}  // namespace

namespace detail {

// Turns backslashes into slashes before any other test, so that a step hidden behind one is still
// split off and judged. For example, " \lib\a.so " becomes "lib/a.so", while "\data\x" becomes
// "data/x" and yields an empty string. Callers take the empty result as a refusal.
QString safe_path(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = path.trimmed();
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // One trailing slash is dropped because folder entries end in one; a second would leave an
    // empty step and fail below.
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
    // Compared in lower case, so "Data/x" is refused like "data/x". Just the first step counts:
    // "lib/data/x" passes.
    const QString first = steps.first().toLower();
    if (first == QLatin1String("data") || first == QLatin1String("backups") || first == QLatin1String("_update")
        || first == QLatin1String("config.json"))
        return {};
    return path;
}

Archive::Archive(const QString& path)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive while opening it and
    // fail if they do not hold.
    zip_ = zip_open(local(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip_)
        refuse(BAD_ARCHIVE);
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0)
        refuse(BAD_ARCHIVE);
    // Checked before the loop, so an oversized archive costs no per-entry work. A count equal to
    // the limit passes.
    if (count > MAX_ENTRIES)
        refuse(QStringLiteral("بستهٔ به‌روزرسانی بیش از حد فایل دارد و پذیرفته نمی‌شود."));
    qint64 total = 0;
    QSet<QString> seen;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The valid bits tell which fields libzip filled in. Name and both sizes are used below,
        // so an entry lacking one of them cannot be judged.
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
        // Read from the raw name, because safe_path has already dropped the trailing slash from
        // path.
        bool folder = raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\'));
        bool executable = false;
        if (opsys == ZIP_OPSYS_UNIX) {
            // For Unix entries the upper 16 bits of the external attributes hold the file mode. A
            // type of 0 means none was recorded, and the entry is then treated as a regular file,
            // unless its name marks it as a folder.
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
        // Lower-cased, so "Lib/a" and "lib/A" count as the same file. A folder may be listed
        // repeatedly; a file may not reuse a name already seen, whether that was a file or a
        // folder.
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
        // With a ratio of 200, an entry packed into 10 bytes may unpack to 2000 bytes but not
        // 2001. A packed size of 0 counts as 1, which also keeps an empty file acceptable.
        if (size < 0 || packed < 0 || (size > 0 && size > MAX_RATIO * std::max<qint64>(packed, 1)))
            refuse(QStringLiteral("فایل «%1» در بستهٔ به‌روزرسانی بیش از حد فشرده شده و پذیرفته نمی‌شود.").arg(path));
        // The sum is tested after each entry, so it stops growing at the first one that passes the
        // limit.
        total += size;
        if (total > MAX_UNPACKED)
            refuse(QStringLiteral("بستهٔ به‌روزرسانی باز شده بیش از حد بزرگ است و پذیرفته نمی‌شود."));
        entries_.append(Entry {i, path, size, executable});
    }
    // A file may not stand where the archive also has a folder.
    for (const QString& folder : std::as_const(folders_))
        parents_.insert(folder.toLower());
    // Collects the folders a file's path implies, even if the archive has no entry for them:
    // "a/b/c.txt" adds "a" and "a/b". The last step is left out because it is the file itself.
    for (const Entry& entry : entries_) {
        const QStringList steps = entry.path.toLower().split(QLatin1Char('/'));
        QString prefix;
        for (qsizetype s = 0; s + 1 < steps.size(); ++s) {
            prefix += (s ? QStringLiteral("/") : QString()) + steps[s];
            parents_.insert(prefix);
        }
    }
    // Needs the finished set, since a folder or a deeper path may come after the file it collides
    // with.
    for (const Entry& entry : entries_)
        if (parents_.contains(entry.path.toLower()))
            refuse(QStringLiteral("بستهٔ به‌روزرسانی فایل و پوشهٔ هم‌نام «%1» دارد.").arg(entry.path));
}

Archive::~Archive()
{
    if (zip_)
        zip_discard(zip_);
}

}  // namespace detail

QString safe_relative_path(const QString& path) { return detail::safe_path(path); }

void set_archive_limits_for_tests(qint64 max_entries, qint64 max_unpacked)
{
    // Zero or a negative value brings the default back. The limits are shared by the whole process
    // and apply to archives opened afterwards.
    MAX_ENTRIES = max_entries > 0 ? max_entries : MAX_ENTRIES_DEFAULT;
    MAX_UNPACKED = max_unpacked > 0 ? max_unpacked : MAX_UNPACKED_DEFAULT;
}

}  // namespace app::core::patcher
