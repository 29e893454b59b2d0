/*
 * Encrypts payloads under a password into self-describing packages and opens them again. Sealing
 * draws a new salt and nonce, derives a key with PBKDF2, encrypts with AES-256-GCM and stores
 * salt, nonce and data as Base64 beside the round count. unseal reads those members back, derives
 * the same key and parses the decrypted JSON. seal_all spreads many jobs over threads through
 * _seal_bytes and returns the packages in job order.
 */
#include "app/services/portal/site/internal.h"
#include "app/services/portal/site/site.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <openssl/evp.h>

#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace app::services::portal_site {

namespace json_tree = app::core::json_tree;

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The pointer is valid only while the array lives and stays unmodified.
const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The same password, salt and round count give the same 32-byte key, which is why a package
// carries the last two. The password is used exactly as passed in, so one extra space yields a
// different key.
QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    if (rounds < 1)
        throw std::runtime_error("package names no iteration count");
    const QByteArray pw = password.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), bytes(salt), int(salt.size()), rounds, EVP_sha256(),
                          int(key.size()), reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        throw std::runtime_error("key derivation failed");
    return key;
}

// AES-256-GCM: ciphertext followed by the 16-byte tag.
QByteArray gcm_seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM does not pad: 100 bytes of plaintext become 100 bytes of ciphertext plus the 16-byte
    // tag, 116 in all.
    QByteArray out(plain.size() + TAG_BYTES, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int fin = 0;
    // The order matters: the cipher is chosen first, the nonce length is set next, and only then
    // do key and nonce go in. The tag exists only after the final step, and is written right
    // behind the ciphertext.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), dst, &len, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), dst + len, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, dst + len + fin) != 1)
        throw std::runtime_error("sealing failed");
    return out;
}

// Reverses gcm_seal: 116 bytes of data split into 100 of ciphertext and 16 of tag. Data of exactly
// the tag's length is accepted and gives an empty result.
QByteArray gcm_open(const QByteArray& key, const QByteArray& nonce, const QByteArray& data)
{
    if (data.size() < TAG_BYTES || nonce.isEmpty())
        throw std::runtime_error("package is too short");
    const qsizetype n = data.size() - TAG_BYTES;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(n, Qt::Uninitialized);
    QByteArray tag = data.right(TAG_BYTES);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int fin = 0;
    // The output is unverified until the final call has compared the tag, so the tag must be set
    // before it. A mismatch throws, and the decrypted bytes are never returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), dst, &len, bytes(data), int(n)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), dst + len, &fin) != 1)
        throw std::runtime_error("package does not open: wrong password or altered data");
    return out;
}

QByteArray strict_base64(const QVariant& value, const char* member)
{
    if (value.typeId() != QMetaType::QString)
        throw std::runtime_error(std::string("package lacks ") + member);
    // Without the abort option Qt would skip illegal characters and decode the rest. Characters
    // outside Latin-1 become "?", which is not in the Base64 alphabet and so fails too.
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw std::runtime_error(std::string("package member is not Base64: ") + member);
    return *result;
}

OrderedMap package(const QByteArray& salt, const QByteArray& nonce, const QByteArray& data, int rounds)
{
    OrderedMap blob;
    blob.add(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()))
        .add(QStringLiteral("nonce"), QString::fromLatin1(nonce.toBase64()))
        .add(QStringLiteral("data"), QString::fromLatin1(data.toBase64()))
        .add(QStringLiteral("rounds"), rounds);
    return blob;
}

}  // namespace

// Gives the same bytes that _seal encrypts, so a payload serialised here can go to _seal_bytes and
// still be opened by unseal.
QByteArray _plaintext(const QVariant& payload)
{
    return app::core::json::dumps_compact(payload).toUtf8();
}

// A new salt and nonce on every call mean that sealing the same text twice gives different
// packages. GCM must not see one nonce twice under one key.
OrderedMap _seal_bytes(const QByteArray& plaintext, const QString& password, int rounds)
{
    const QByteArray salt = internal::random_bytes(SALT_BYTES);
    const QByteArray nonce = internal::random_bytes(NONCE_BYTES);
    const QByteArray key = derive(password, salt, rounds);
    return package(salt, nonce, gcm_seal(key, nonce, plaintext), rounds);
}

OrderedMap _seal(const QVariant& payload, const QString& password)
{
    const QByteArray salt = internal::random_bytes(SALT_BYTES);
    const QByteArray nonce = internal::random_bytes(NONCE_BYTES);
    const QByteArray key = derive(password, salt, PBKDF2_ROUNDS);
    return package(salt, nonce, gcm_seal(key, nonce, _plaintext(payload)), PBKDF2_ROUNDS);
}

// Accepts an OrderedMap as _seal returns it, or a plain QVariantMap. Any failure throws; no
// partial result comes back.
QVariant unseal(const QVariant& blob, const QString& password)
{
    OrderedMap map;
    if (blob.metaType() == QMetaType::fromType<OrderedMap>()) {
        map = blob.value<OrderedMap>();
    } else if (blob.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = blob.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            map.add(it.key(), it.value());
    } else {
        throw std::runtime_error("package is not an object");
    }
    const QVariant rounds_value = map.value(QStringLiteral("rounds"));
    bool ok = false;
    const qint64 rounds = rounds_value.toLongLong(&ok);
    // OpenSSL takes the count as an int, so 3000000000, which fits a qint64, is refused here
    // instead of being narrowed to a wrong value.
    if (!ok || rounds < 1 || rounds > std::numeric_limits<int>::max())
        throw std::runtime_error("package names no usable iteration count");
    const QByteArray salt = strict_base64(map.value(QStringLiteral("salt")), "salt");
    const QByteArray nonce = strict_base64(map.value(QStringLiteral("nonce")), "nonce");
    const QByteArray data = strict_base64(map.value(QStringLiteral("data")), "data");
    const QByteArray plain = gcm_open(derive(password, salt, int(rounds)), nonce, data);
    // The view points into plain, which therefore has to outlive the parsing.
    const auto parsed = json_tree::parse(std::string_view(plain.constData(), size_t(plain.size())));
    if (!parsed)
        throw std::runtime_error("package holds no JSON");
    return app::core::json::to_variant(*parsed);
}

// Lookups must use the same salt and go through norm_user as well, or the hash will not match.
QString account_key(const QString& file_salt, const QString& user)
{
    return internal::sha256_hex((file_salt + QLatin1Char(':') + norm_user(user)).toUtf8());
}

// The result at index i belongs to job i, whichever thread sealed it. If a job fails the whole
// call throws.
QList<OrderedMap> seal_all(const QList<SealJob>& jobs, int threads)
{
    if (jobs.isEmpty())
        return {};
    // Each worker writes only its own slots of a vector sized beforehand.
    std::vector<OrderedMap> out(size_t(jobs.size()));
    const int cores = qMax(1, QThread::idealThreadCount());
    // With threads at 0 and 8 cores, 3 jobs get 3 workers; with threads at 4, 20 jobs get 4.
    const int workers = int(qMin<qsizetype>(jobs.size(), threads > 0 ? threads : cores));
    // A single worker runs in the caller's thread, where exceptions propagate by themselves.
    if (workers == 1) {
        for (qsizetype i = 0; i < jobs.size(); ++i)
            out[size_t(i)] = _seal_bytes(jobs[i].plaintext, jobs[i].password);
        return QList<OrderedMap>(out.begin(), out.end());
    }
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;
    QMutex error_lock;
    for (int w = 0; w < workers; ++w) {
        pool.start([&] {
            // The atomic increment hands each index to one worker only. After a failure, jobs
            // already running finish but no further ones start.
            for (qsizetype i = next++; i < jobs.size() && !failed; i = next++) {
                try {
                    out[size_t(i)] = _seal_bytes(jobs[i].plaintext, jobs[i].password);
                } catch (...) {
                    // An exception must not escape into the pool's thread, so it is kept for the
                    // caller. The one kept is the first to take the lock, not necessarily that of
                    // the lowest index.
                    const QMutexLocker lock(&error_lock);
                    if (!first_error)
                        first_error = std::current_exception();
                    failed = true;
                }
            }
        });
    }
    // The workers hold references to this function's locals, so none may still run when it
    // returns. After the wait, first_error can be read without the lock.
    pool.waitForDone();
    if (first_error)
        std::rethrow_exception(first_error);
    return QList<OrderedMap>(out.begin(), out.end());
}

}  // namespace app::services::portal_site
