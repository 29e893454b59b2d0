#pragma once
// What the patcher's parts share (staging in patcher.cpp, the archive's rules
// in patch_archive.cpp, applying in patch_apply.cpp): the install's places,
// small file helpers and the checked archive.

#include "app/core/log.h"
#include "app/core/security.h"
#include "app/core/update/patcher.h"
#include "app/core/user_error.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace app::core::patcher::detail {

inline constexpr qint64 CHUNK = qint64(1) << 18;
inline const QString PROGRAM = QStringLiteral("velcurin");

// Held by staging, applying and reading the records, so that one process
// never does two of them at once.
inline std::mutex g_mutex;

inline log::Logger logger() { return log::get(QStringLiteral("app.core.patcher")); }

inline std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }
inline QString from_local(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

inline QString sys_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] inline void refuse(const QString& text) { throw UserError(text); }

inline QString update_dir(const QString& root) { return root + QStringLiteral("/_update"); }
inline QString staged_dir(const QString& root) { return update_dir(root) + QStringLiteral("/staged"); }
inline QString staged_zip(const QString& root) { return staged_dir(root) + QStringLiteral("/archive.zip"); }
inline QString pending_file(const QString& root) { return update_dir(root) + QStringLiteral("/pending.json"); }
inline QString manifest_file(const QString& root) { return update_dir(root) + QStringLiteral("/manifest.json"); }
inline QString applied_file(const QString& root) { return update_dir(root) + QStringLiteral("/applied.json"); }
inline QString versions_dir(const QString& root) { return root + QStringLiteral("/versions"); }

// The folder of the running version ("" when the program's path is unknown).
QString running_dir();
// The version folder the "current" link names ("" when it names none).
QString current_version(const QString& root);
void write_json(const QString& path, const QVariantMap& record);
std::optional<QVariantMap> read_json(const QString& path);
void remove_tree(const QString& path);

bool safe_version(const QString& version);
// The listed files by their normalised paths, their digests in lower case;
// refuses an unsafe path.
QVariantMap normalised_files(const QVariantMap& files);

// ---- archives

// The normalised form of a path inside an install, or "" when it is not a safe
// relative path there.
QString safe_path(QString path);

using app::core::security::Sha256;

// Lower-case SHA-256 of a file; "" when it cannot be read.
inline QString file_sha256(const QString& path) { return app::core::security::sha256_file(path).value_or(QString()); }

inline const QString BAD_ARCHIVE = QStringLiteral("بستهٔ به‌روزرسانی خراب است یا خوانده نمی‌شود.");

struct Entry {
    zip_uint64_t index = 0;
    QString path;
    qint64 size = 0;
    bool executable = false;
};

// An archive opened for reading, its entries checked against the rules: safe
// paths, regular files and folders only, bounded number, size and expansion.
class Archive {
public:
    explicit Archive(const QString& path);
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    const QList<Entry>& entries() const { return entries_; }
    const QStringList& folders() const { return folders_; }

    // Streams an entry's bytes to `sink` (which may be null) and answers their
    // SHA-256; refuses an entry that holds more than it declared.
    template <typename Sink>
    QString read(const Entry& entry, Sink&& sink)
    {
        zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
        if (!file)
            refuse(BAD_ARCHIVE);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(file, zip_fclose);
        Sha256 hash;
        std::string buffer(size_t(CHUNK), '\0');
        qint64 done = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                refuse(BAD_ARCHIVE);
            if (n == 0)
                break;
            done += n;
            if (done > entry.size)
                refuse(BAD_ARCHIVE);
            hash.add(buffer.data(), size_t(n));
            sink(buffer.data(), size_t(n));
        }
        if (done != entry.size)
            refuse(BAD_ARCHIVE);
        return hash.hex();
    }

private:
    zip_t* zip_ = nullptr;
    QList<Entry> entries_;
    QStringList folders_;
    QSet<QString> parents_;
};

}  // namespace app::core::patcher::detail
