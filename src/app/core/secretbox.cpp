#include "app/core/secretbox.h"

#include "app/config.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace app::core::secretbox {

namespace {

constexpr int KEY_LEN = 32;
constexpr int NONCE_LEN = 12;
constexpr int TAG_LEN = 16;

const QString KEY_DAMAGED = QStringLiteral(
    "فایل کلید رمزها (secret.key) در پوشه داده‌ها خوانا نیست یا اندازه‌اش درست نیست. برای اینکه رمزهای ذخیره‌شده از "
    "دست نروند، این فایل عوض نمی‌شود؛ آن را بررسی کنید و دوباره تلاش کنید.");
const QString KEY_OPEN_TO_OTHERS = QStringLiteral(
    "فایل کلید رمزها (secret.key) در پوشه داده‌ها برای کاربران دیگر این رایانه هم باز است و دسترسی آن محدود نشد. "
    "دسترسی این فایل را فقط برای خودتان بگذارید و دوباره تلاش کنید.");
const QString KEY_UNWRITABLE = QStringLiteral(
    "فایل کلید رمزها (secret.key) در پوشه داده‌ها ساخته نشد؛ اجازه نوشتن در این پوشه را بررسی کنید.");

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

log::Logger logger() { return log::get(QStringLiteral("app.core.secretbox")); }

// The key when the file is a readable regular file of exactly 32 bytes that
// only its owner may open: a file open to others is tightened to 0600 first
// (logged); `open_to_others` tells when that could not be done.
std::optional<QByteArray> read_key(bool* present = nullptr, bool* open_to_others = nullptr)
{
    const QString path = _key_path();
    struct stat st {};
    const bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (present)
        *present = exists || errno != ENOENT;
    if (!exists || !S_ISREG(st.st_mode) || st.st_size != KEY_LEN)
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat held {};
    bool usable = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
    if (usable && (held.st_mode & 077) != 0) {
        if (held.st_uid == ::geteuid() && ::fchmod(fd, 0600) == 0) {
            logger().warning(QStringLiteral("%1 was open to others (mode %2); tightened to 0600")
                                 .arg(_KEY_NAME)
                                 .arg(held.st_mode & 0777, 3, 8, QLatin1Char('0')));
        } else {
            logger().error(QStringLiteral("%1 is open to others (mode %2) and cannot be tightened; refused")
                               .arg(_KEY_NAME)
                               .arg(held.st_mode & 0777, 3, 8, QLatin1Char('0')));
            if (open_to_others)
                *open_to_others = true;
            usable = false;
        }
    }
    QByteArray key(KEY_LEN + 1, '\0');
    qsizetype got = 0;
    while (usable && got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (!usable || got != KEY_LEN)
        return std::nullopt;
    key.resize(KEY_LEN);
    return key;
}

QByteArray key_for_writing()
{
    bool present = false;
    bool open_to_others = false;
    if (const auto key = read_key(&present, &open_to_others))
        return *key;
    if (open_to_others)
        throw SecretBoxError(KEY_OPEN_TO_OTHERS);
    if (present)
        throw SecretBoxError(KEY_DAMAGED);
    QByteArray key(KEY_LEN, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KEY_LEN) != 1)
        throw std::runtime_error("secure random source failed");
    const QString path = _key_path();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {  // another process made it first
            if (const auto theirs = read_key())
                return *theirs;
            throw SecretBoxError(KEY_DAMAGED);
        }
        throw SecretBoxError(KEY_UNWRITABLE);
    }
    const bool written = ::write(fd, key.constData(), KEY_LEN) == KEY_LEN && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        throw SecretBoxError(KEY_UNWRITABLE);
    }
    safe_file::sync_dir(QFileInfo(path).absolutePath());
    return key;
}

}  // namespace

QString _key_path() { return QDir(config::data_dir()).filePath(_KEY_NAME); }

bool is_encrypted(const QString& stored) { return stored.startsWith(_PREFIX, Qt::CaseSensitive); }

QString encrypt(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    const QByteArray key = key_for_writing();
    const QByteArray data = plain.toUtf8();
    QByteArray out(NONCE_LEN + data.size() + TAG_LEN, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    if (RAND_bytes(nonce, NONCE_LEN) != 1)
        throw std::runtime_error("secure random source failed");
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nonce)
               != 1
        || EVP_EncryptUpdate(ctx.get(), nonce + NONCE_LEN, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), nonce + NONCE_LEN + len, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_LEN, nonce + NONCE_LEN + data.size()) != 1)
        throw std::runtime_error("secret box encryption failed");
    return _PREFIX + QString::fromLatin1(out.toBase64());
}

namespace {

// `stored` opened with `key` (read by the caller: none when it is unusable).
QString open_with(const QString& stored, const std::optional<QByteArray>& key)
{
    if (stored.isEmpty())
        return {};
    if (!is_encrypted(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(_PREFIX.size()).toLatin1());
    if (raw.size() < NONCE_LEN + TAG_LEN || !key)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    const int body = int(raw.size()) - NONCE_LEN - TAG_LEN;
    QByteArray plain(body, '\0');
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    QByteArray tag = raw.right(TAG_LEN);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->constData()), bytes)
               != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + NONCE_LEN, body)
               != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_LEN, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) != 1)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(plain);
    if (utf8.hasError())
        return {};
    return text;
}

}  // namespace

QString decrypt(const QString& stored)
{
    return open_with(stored, is_encrypted(stored) ? read_key() : std::nullopt);
}

QStringList decrypt(const QStringList& stored)
{
    // The key file is read once for the whole list, and only when something
    // in it is encrypted.
    const bool any = std::any_of(stored.cbegin(), stored.cend(), [](const QString& s) { return is_encrypted(s); });
    const std::optional<QByteArray> key = any ? read_key() : std::nullopt;
    QStringList plain;
    plain.reserve(stored.size());
    for (const QString& one : stored)
        plain << open_with(one, key);
    return plain;
}

bool lost(const QString& stored) { return is_encrypted(stored) && decrypt(stored).isEmpty(); }

}  // namespace app::core::secretbox
