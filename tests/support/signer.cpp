/*
 * Makes Ed25519 keys and signed codes with OpenSSL. A code is built from the inside out: fields
 * become JSON bytes, the bytes are signed with the seed, and both parts are encoded and joined.
 */
#include "support/signer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace testing_support {

namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey private_key(const QByteArray& seed)
{
    // OpenSSL answers null for a seed that is not 32 bytes long, an empty one included, which ends
    // in the exception below.
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed.constData()),
                                          size_t(seed.size())),
             &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("bad Ed25519 seed");
    return key;
}

QByteArray url64(const QByteArray& bytes)
{
    // This alphabet has no dot, so the dot between the two parts of a code stays the only one.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

Ed25519Keys ed25519_keys(const QByteArray& seed)
{
    QByteArray secret = seed;
    // The drawn seed is handed back with the public key, as signing later needs it.
    if (secret.isEmpty()) {
        secret.resize(32);
        RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), 32);
    }
    const Pkey key = private_key(secret);
    QByteArray pub(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pub.data()), &length);
    return {secret, pub};
}

QByteArray ed25519_sign(const QByteArray& seed, const QByteArray& message)
{
    const Pkey key = private_key(seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = 64;
    // No digest is named because Ed25519 does its own hashing and takes the message in one call.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()))
               != 1)
        throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

QString signed_code_over(const Ed25519Keys& keys, const QByteArray& payload)
{
    // The signature covers the raw payload, not its base64 text, so a reader has to decode before
    // verifying.
    return QString::fromLatin1(url64(payload) + '.' + url64(ed25519_sign(keys.seed, payload)));
}

QString signed_code(const Ed25519Keys& keys, const QVariantMap& fields)
{
    // QJsonObject keeps its keys sorted, so equal fields give the same bytes and, with the same
    // seed, the same code.
    return signed_code_over(
        keys, QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact));
}

}  // namespace testing_support
