#pragma once
// The cloud-sync folder: a local folder that a desktop sync client keeps in step
// with the user's account. Files are only written into it; the client uploads.
// Layout: <root>/Velcurin/<company folder>/{backups,customers}, the company
// folder named by the company's slug and its identity.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <stdexcept>

namespace app::core::cloud {

// A cloud-folder step failed; the message is a Persian sentence for the user.
class CloudError : public std::runtime_error {
public:
    explicit CloudError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

inline constexpr int DEFAULT_KEEP = 20;

// Folder name of a company: the nine characters \ / : * ? " < > | (runs of
// them) become "_", white space and dots trimmed, first 60 characters; "company" when empty.
QString slug(const QString& name);

struct CloudTarget {
    QString root;
    QString company;
    // The company's identity; two companies whose names give one slug still
    // get folders of their own. Empty for a folder named by the slug alone.
    QString uid = {};
    bool operator==(const CloudTarget&) const = default;
    // <root>/Velcurin/<slug>_<uid> (<slug> without an identity); touches no disk.
    QString base() const;
    // <base>/<kind>, created with its parents.
    QString folder(const QString& kind) const;
    // True when `root` is an existing folder.
    bool exists() const;
};

// (title, path) of the sync folders found on this computer: ~/Dropbox,
// ~/OneDrive*, ~/Google Drive, ~/GoogleDrive, ~/Insync/*, other home folders
// named after a client, rclone and gvfs Google Drive mounts. Each once, in that order.
QList<QPair<QString, QString>> detect_cloud_folders();
// The same over a given home folder and mount table (tests).
QList<QPair<QString, QString>> _detect(const QString& home, const QString& mounts_text, const QStringList& env_paths);

// Creates `folder` when missing and proves it can be written; answers it resolved.
QString validate(const QString& folder);
// Copies `src` into the target's `kind` folder (as `new_name` when given),
// through a temporary name, synced and renamed; keeps the modification time.
QString put(const CloudTarget& target, const QString& src, const QString& kind = QStringLiteral("backups"),
            const QString& new_name = {});
// Keeps the newest max(keep, 1) entries matching `pattern` (any case) of the kind folder.
int prune(const CloudTarget& target, const QString& kind = QStringLiteral("backups"), int keep = DEFAULT_KEEP,
          const QString& pattern = QStringLiteral("*.vcb"));
// "ok", "message", "backups", "customers", "size", "path" and, when present, "last_backup_ts".
QVariantMap status(const CloudTarget& target);

}  // namespace app::core::cloud
