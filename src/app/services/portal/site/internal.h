#pragma once
// Helpers shared by the files of the report-site module.

#include "app/core/json.h"
#include "app/core/json_tree.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace app::services::portal_site::internal {

// Bytes from the operating system's secure random source; throws on failure.
QByteArray random_bytes(int size);
QString sha256_hex(const QByteArray& data);
// The white space of user names and passwords (29 characters; not U+200C).
bool is_space(char32_t c);
QString trim_space(const QString& text);

}  // namespace app::services::portal_site::internal
