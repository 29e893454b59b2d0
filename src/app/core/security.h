#pragma once
// Passwords, signatures and the access vocabulary.
//
// Password hashes are PBKDF2-HMAC-SHA256 texts "pbkdf2_sha256$<count>$<salt>$<key>"
// (standard Base64). Permissions are "<module>.<action>" strings; "*" grants all.
// Nothing here touches a database; every function may run on any thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// OpenSSL's digest context (EVP_MD_CTX).
struct evp_md_ctx_st;

namespace app::core::security {

// PBKDF2 iteration count of new hashes.
inline constexpr int ITER = 240000;
// The highest count a stored hash may name. A higher one marks a damaged hash,
// which is refused rather than worked through at every login.
inline constexpr qint64 MAX_STORED_ITER = 2000000;

// Salted hash text of a password; a new salt every call. Throws
// std::runtime_error when the random source fails.
QString hash_password(const QString& password);
// True when `password` matches the hash text `stored`; false for any malformed text.
bool verify_password(const QString& password, const QString& stored);
// The Persian sentence that says why a new password is refused, or nullopt.
std::optional<QString> password_problem(const QString& password);

// Equal length and equal bytes, in time that does not depend on the contents.
bool constant_time_equal(const QByteArray& a, const QByteArray& b);
// PBKDF2-HMAC-SHA256 of the UTF-8 bytes of `password`. Throws
// std::invalid_argument for a count below 1 or above INT_MAX, or a length below 1.
QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, qint64 iterations,
                         int length = 32);

// SHA-256 fed piece by piece, through OpenSSL (which uses the processor's SHA
// instructions: several times faster than Qt's own code on a large file).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, size_t size);
    // The lower-case hex digest; ends the hash.
    QString hex();

private:
    ::evp_md_ctx_st* ctx_;
};
// Lower-case hex SHA-256 of a file's bytes; nullopt when it cannot be read.
std::optional<QString> sha256_file(const QString& path);

// Ed25519 check of `signature` over `message` with a raw 32-byte public key.
bool verify_ed25519(const QByteArray& public_key, const QByteArray& message,
                    const QByteArray& signature);

// A code signed by the maker: "<payload>.<signature>", both unpadded base64url,
// the payload a JSON object signed as its bytes. White space anywhere in the text
// is ignored, so a code broken over lines by a chat program still reads.
struct SignedCode {
    QVariantMap fields;
    QByteArray fingerprint;  // SHA-256 (hex) of the signed payload: names the code
};
// Raised when a code cannot be read or its signature does not hold; `reason` is a
// short Persian text for the user.
class SignedCodeError : public std::runtime_error {
public:
    explicit SignedCodeError(const QString& reason)
        : std::runtime_error(reason.toStdString()), reason_(reason)
    {
    }
    const QString& reason() const noexcept { return reason_; }

private:
    QString reason_;
};
SignedCode verify_signed_code(const QString& code, const QByteArray& public_key);

// ---- permissions, roles and the session

using PermissionSet = QSet<QString>;
using CustomPermissions = std::optional<PermissionSet>;  // nullopt: the role's set applies

// Module key → Persian title, in display order.
const QList<QPair<QString, QString>>& MODULES();
const QStringList& ACTIONS();
const QList<QPair<QString, QString>>& ACTION_TITLES();
const QList<QPair<QString, QString>>& ROLE_TITLES();
// Role key → fixed permission set; "custom" and unknown roles have no entry.
const QHash<QString, PermissionSet>& ROLE_PERMISSIONS();

QString module_title(const QString& key);  // empty for an unknown module

// Every module joined with every action (45 strings, without "*").
PermissionSet all_permissions();
// Rights that no module of the grid carries, so that only full access ("*")
// holds them: ebl.view, ebl.edit and ebl.delete (the EBL figures and their
// reconciliation are the administrator's).
const PermissionSet& FULL_ACCESS_ONLY();
// Stored text (JSON array), a string list or variant list, or null → the set;
// nullopt when the role's set is to apply (also for text that is not a JSON array).
CustomPermissions parse_permissions(const QVariant& raw);
// The stored JSON text (sorted, one line); a null QVariant for nullopt.
QVariant dump_permissions(const CustomPermissions& perms);
PermissionSet effective_permissions(const QString& role, const CustomPermissions& custom = std::nullopt);
PermissionSet effective_permissions(const QString& role, const QVariant& custom);
QString permission_summary(const QString& role, const CustomPermissions& custom = std::nullopt);

// The logged-in user. Permissions are worked out afresh at every question.
struct Session {
    qint64 user_id = 0;
    QString username;
    QString full_name;
    QString role;
    CustomPermissions permissions;
    QVariantMap extra;

    PermissionSet perms() const { return effective_permissions(role, permissions); }
    bool is_admin() const { return role == QLatin1String("admin"); }
    bool can(const QString& perm) const;
};

}  // namespace app::core::security
