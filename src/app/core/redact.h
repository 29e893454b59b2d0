#pragma once
// Masking of secrets in free texts before they are logged or shown: error texts
// of the network layer can carry addresses with passwords and API keys.

#include <QString>

namespace app::core::redact {

inline const QString MASK = QStringLiteral("***");

// Replaces with MASK: the password of an address's user part
// ("https://user:secret@host"), the value of query, form and JSON fields whose
// name is a password, key, token, secret or signature, a bearer token, and
// long key-like segments of an address path (panels that put the API key in the
// path). Everything else is left as it is.
QString mask_secrets(const QString& text);

}  // namespace app::core::redact
