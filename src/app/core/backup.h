#pragma once
// Backup files of a company: making them (a plain online copy, or that copy
// sealed with a password), mirroring them into the cloud-sync folder, pruning
// old ones, checking a backup and restoring one over (or beside) a company file.
//
// Encrypted container, byte for byte: "VCBENC1" (7 bytes), a 16-byte salt, a
// 12-byte nonce, then AES-256-GCM over the whole plain copy (no associated data)
// followed by its 16-byte tag. The key is PBKDF2-HMAC-SHA256 of the password's
// UTF-8 bytes, 200000 rounds. Files are streamed in 1 MiB pieces; decrypted
// bytes are used only after the tag has been checked.
//
// Every file is written under a temporary name, synced and renamed into place;
// plain content of an encrypted backup exists only in this user's private
// temporary folder. Temporaries a killed process left behind are removed by
// `sweep_temps` at start-up.
#include "app/core/cloud.h"
#include "app/core/db/db.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace app::core::backup {

// First bytes of every encrypted backup.
inline constexpr char MAGIC[] = "VCBENC1";
inline constexpr int _MAGIC_LEN = 7;
inline constexpr int _SALT_LEN = 16;
inline constexpr int _NONCE_LEN = 12;
inline constexpr int _TAG_LEN = 16;
inline constexpr int _HEADER_LEN = _MAGIC_LEN + _SALT_LEN + _NONCE_LEN;
inline constexpr int _PBKDF2_ITER = 200000;
inline constexpr qint64 _CHUNK = qint64(1) << 20;

// A backup file that cannot be read or restored; the message is a Persian sentence for the user.
class InvalidBackup : public std::runtime_error {
public:
    explicit InvalidBackup(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// A file-system step of making or restoring a backup failed; the message is a
// Persian sentence with the system's reason.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Bytes done of a total; called between pieces of a long copy.
using Progress = std::function<void(qint64 done, qint64 total)>;

// True when the file begins with the encrypted-backup mark; false for any
// other file and for a file that cannot be opened.
bool is_encrypted(const QString& path);

// Tries at the password of an encrypted backup before a restore gives up.
inline constexpr int PASSWORD_TRIES = 3;

// True when `refusal` (the message of an InvalidBackup) is about the password
// of an encrypted backup, so that another password may get past it.
bool password_refused(const QString& refusal);

// What a sound backup holds about its company.
struct BackupInfo {
    QString name;
    QString uid;  // the company's identity; empty when the file has none
};

// Checks a backup and answers its company. Raises InvalidBackup for a file that
// is not a sound backup of this program, and for one a newer program wrote
// (with the newer-program sentence).
BackupInfo inspect_backup(const QString& path, const std::optional<QString>& password = std::nullopt);
// The company name stored in a sound backup (see `inspect_backup`).
QString validate_backup(const QString& path, const std::optional<QString>& password = std::nullopt);

// Replaces (or creates) `target` with the backup's content. The backup is
// decrypted or copied into "<target>.restoring", synced and checked there; an
// existing target is then copied online to "before_restore_<time>.vcb" in the
// backups folder, and the checked file is renamed over it, so the target is at
// every moment wholly old or wholly new. Answers the safety copy's path, or
// an empty text when there was no file to copy (a copy of the same second gets
// a numbered name of its own). The caller's connections to `target` must be
// closed by the time `before_replacing` returns: it is called once the backup
// is staged and checked, before the target is touched, and an exception from
// it abandons the restore with the target as it was and nothing staged left.
//
// `watch.checking` follows the check of the staged file (an estimate of the
// bytes gone through, and the file's size); `watch.stop_requested` is asked
// while the backup is staged and checked, and a true answer ends the restore
// there with `RestoreStopped`, the target untouched and nothing staged left.
struct RestoreWatch {
    Progress checking;
    std::function<bool()> stop_requested;
};
class RestoreStopped : public std::exception {
public:
    const char* what() const noexcept override { return "restore stopped before the company file was touched"; }
};
QString restore_backup(const QString& path, const QString& target,
                       const std::optional<QString>& password = std::nullopt, const Progress& progress = {},
                       const std::function<void()>& before_replacing = {}, const RestoreWatch& watch = {});

// The company slug used in backup names.
QString _slug(const QString& name);
// The company's identity as backup names and cloud folders carry it; empty when
// the file has none that can stand in a name.
QString _identity(db::Database& db);
// "Velcurin_<slug>_<identity>_<stamp>_<tag>.vcb" for the company of `db` at
// this moment ("Velcurin_<slug>_<stamp>_<tag>.vcb" when it has no identity).
QString _file_name(db::Database& db, const QString& tag);

// Writes a backup of the open company and answers its path: into `dest_dir`
// (the backups folder when empty), named with `tag`, sealed with `password`
// when it is not empty, then mirrored to the cloud folder when that is on.
// A later backup of the same second is numbered before its tag
// ("..._<stamp>_2_<tag>.vcb"), so each backup keeps a file of its own.
QString make_backup(db::Database& db, const QString& dest_dir = {}, const QString& tag = QStringLiteral("manual"),
                    const std::optional<QString>& password = std::nullopt, const Progress& progress = {});

// Copies a new backup into the company's cloud folder when mirroring is on and
// answers the copy's path; nullopt when off or when anything failed. When the
// company keeps a cloud password a plain backup travels as a container sealed
// with it; a password this computer cannot open stops mirroring.
std::optional<QString> mirror_to_cloud(db::Database& db, const QString& path);

// "none", "set" or "lost" (stored but not openable here) for the company's
// cloud backup password; `secret` gets the password when set.
QString cloud_password_state(db::Database& db, QString* secret = nullptr);
// The company's cloud folder under `root`: named by its name and its identity.
cloud::CloudTarget cloud_target(db::Database& db, const QString& root);
// Thins out the target's backups folder to the newest max(keep, 1); nothing is
// deleted from a folder not named by a company identity, which namesakes may
// share. Answers the count deleted.
int prune_cloud(const cloud::CloudTarget& target, int keep);
// Copies a backup into the target's backups folder under its own name; sealed
// with the cloud password when one is set and the file is plain. Raises
// CloudError, also when the password cannot be opened here.
QString push_to_cloud(db::Database& db, const cloud::CloudTarget& target, const QString& path);

// Among this company's backups of `tag` in `dest_dir` (the backups folder when
// empty), told by the identity in their names, "Velcurin_<slug>_<identity>_<stamp>_<tag>.vcb"
// or numbered "..._<stamp>_<n>_<tag>.vcb" (under any slug the company had),
// keeps the newest max(keep, 1) by modification time and deletes the others.
// Files named by the slug alone, whose company cannot be told, are never
// deleted, and a company without an identity prunes nothing. Answers the count deleted.
int prune_backups(db::Database& db, int keep, const QString& dest_dir = {}, const QString& tag = QStringLiteral("auto"));

// This company's backups in `dest_dir` (the backups folder when empty), newest
// first by modification time: the files named by its identity, of every tag
// ("Velcurin_<slug>_<identity>_<stamp>[_<n>]_<tag>.vcb"). A company without an
// identity owns the files named by its present slug alone. Other companies'
// backups, safety copies before a restore and foreign files are not among
// them. A folder that cannot be read gives an empty list.
QList<QFileInfo> own_backups(db::Database& db, const QString& dest_dir = {});

// Removes temporaries of backups and restores that no running process holds:
// sealed and plain copies in the private temporary folder, unfinished backups in
// the backups folder and unfinished restores beside the company files.
int sweep_temps();

// ---- the container, for the writers and readers above and for tests

QByteArray _derive_key(const QString& password, const QByteArray& salt);
QByteArray _encrypt_bytes(const QByteArray& plain, const QString& password);
// Raises InvalidBackup with the password-required, damaged or wrong-password sentence.
QByteArray _decrypt_bytes(const QByteArray& data, const std::optional<QString>& password);
// Streams `plain_path` into a new container at `out_path` (created exclusively, 0600).
void _encrypt_file(const QString& plain_path, const QString& out_path, const QString& password,
                   const Progress& progress = {});
// Streams a container into a new file at `out_path` (created exclusively,
// 0600) and checks the tag; on any failure `out_path` is removed.
void _decrypt_file(const QString& container, const QString& out_path, const std::optional<QString>& password,
                   const Progress& progress = {});
// Decrypts into a new "vcb_plain_*.vcb" in the private temporary folder; the
// caller removes it with `_remove_temp`.
QString _decrypt_to_temp(const QString& path, const std::optional<QString>& password);
// Removes a temporary plain copy and its "-wal", "-shm" and "-journal" companions.
void _remove_temp(const QString& path);
// A new empty file "<prefix>*<suffix>" in the private temporary folder (0600).
QString _private_temp(const QString& prefix, const QString& suffix);

}  // namespace app::core::backup
