#pragma once
// JSON text in the one compact form the program stores: UTF-8 with non-ASCII
// letters written as themselves, ", " between items and ": " after keys, no
// indentation. Values without a JSON form are written as their plain text.

#include <QString>
#include <QVariant>

namespace app::core::json {

QString dumps(const QVariant& value);
// A JSON string literal, quotes included.
QString quote(const QString& text);

}  // namespace app::core::json
