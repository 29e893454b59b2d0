#pragma once
// Backup files of a company: telling an encrypted backup from a plain copy,
// checking a backup, and restoring one over (or beside) the company files.
#include <QString>

#include <optional>
#include <stdexcept>

namespace app::core::backup {

// First bytes of every encrypted backup.
inline constexpr char MAGIC[] = "VCBENC1";

// A backup file that cannot be restored; the message is a Persian sentence for the user.
class InvalidBackup : public std::runtime_error {
public:
    explicit InvalidBackup(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// True when the file begins with the encrypted-backup mark; false for any
// other file and for a file that cannot be opened.
bool is_encrypted(const QString& path);

// What a sound backup holds about its company.
struct BackupInfo {
    QString name;
    QString uid;  // the company's identity; empty when the file has none
};

// Checks a backup and answers its company. Raises InvalidBackup for a file that
// is not a sound backup of this program.
BackupInfo inspect_backup(const QString& path, const std::optional<QString>& password = std::nullopt);
// The company name stored in a sound backup (see `inspect_backup`).
QString validate_backup(const QString& path, const std::optional<QString>& password = std::nullopt);

// Replaces (or creates) `target` with the backup's content after checking it
// again. An existing target is first copied online to "before_restore_<time>.vcb"
// in the backups folder; that path is answered also when no copy was needed.
QString restore_backup(const QString& path, const QString& target,
                       const std::optional<QString>& password = std::nullopt);

}  // namespace app::core::backup
