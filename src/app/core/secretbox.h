#pragma once
// Connection passwords kept encrypted inside the company database, with the key
// in "secret.key" of the data folder: a database or backup file sent elsewhere
// carries no usable password.
//
// Stored value: "" (nothing), "enc:v1:" + Base64(nonce 12 | AES-256-GCM
// ciphertext | tag 16) of the text's UTF-8 bytes, or an older plain value read
// back unchanged. The key file holds 32 raw random bytes. Only `encrypt` ever
// creates it, only when it is absent (exclusively, 0600, synced); a key file that
// cannot be read, has another length or cannot be written is never replaced:
// `encrypt` refuses with a sentence for the user, `decrypt` answers empty and
// `lost` is true. A key file that others may read is tightened to 0600 when it
// is opened (logged); when that cannot be done it is refused the same way.
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace app::core::secretbox {

inline const QString _KEY_NAME = QStringLiteral("secret.key");
inline const QString _PREFIX = QStringLiteral("enc:v1:");

// The key file is unusable; the message is a Persian sentence for the user.
class SecretBoxError : public std::runtime_error {
public:
    explicit SecretBoxError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

QString encrypt(const QString& plain);
QString decrypt(const QString& stored);
// Each of `stored` as `decrypt` opens it, the key file read once for them all.
QStringList decrypt(const QStringList& stored);
bool is_encrypted(const QString& stored);
// Something was stored that cannot be opened on this computer.
bool lost(const QString& stored);
// <data folder>/secret.key, asked anew at every call.
QString _key_path();

}  // namespace app::core::secretbox
