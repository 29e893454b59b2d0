#pragma once
// A small Ed25519 signer standing in for the maker's side in tests: it issues
// signed codes in the form the program reads.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace testing_support {

struct Ed25519Keys {
    QByteArray seed;        // 32-byte private key
    QByteArray public_key;  // 32-byte raw public key
};

// A key pair from a fixed 32-byte seed (so failures repeat), or a random one.
Ed25519Keys ed25519_keys(const QByteArray& seed = {});
QByteArray ed25519_sign(const QByteArray& seed, const QByteArray& message);
// "<payload>.<signature>" in unpadded base64url, the payload being the JSON of `fields`.
QString signed_code(const Ed25519Keys& keys, const QVariantMap& fields);
QString signed_code_over(const Ed25519Keys& keys, const QByteArray& payload);

}  // namespace testing_support
