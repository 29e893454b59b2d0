#pragma once
// The one vocabulary of a bill's cargo kind and of truck body types, and the
// one rule that brings names from outside systems to it.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace app::services::cargo_catalog {

// "پاکت" and "فله": the only cargo kinds a bill carries.
extern const QStringList CARGO_KIND;
// Keyword -> kind, in order: the first keyword found in a text decides.
extern const QList<std::pair<QString, QString>> CARGO_KIND_KEYWORDS;
// The canonical body-type names: the default of the `body_types` setting.
extern const QStringList BODY_TYPES;

struct SourceMapping {
    QString label;
    QStringList cargo_headers;
    QStringList cargo_kind_headers;
    QStringList body_type_headers;
    QMap<QString, QString> keywords;
};
// Outside system key ("ebl") -> that system's names.
extern const QMap<QString, SourceMapping> SOURCE_MAPPINGS;

// Lenient: the kind a goods text names, or nullopt.
std::optional<QString> infer_cargo_kind(const QVariant& value);
// Strict: nullopt for an empty value; a value that names no kind raises ServiceError.
std::optional<QString> parse_cargo_kind(const QVariant& value);
// The name as `known` writes it (BODY_TYPES when null), or the trimmed text when
// it is not in the list; nullopt for an empty value.
std::optional<QString> normalize_body_type(const QVariant& value, const std::optional<QStringList>& known = std::nullopt);

}  // namespace app::services::cargo_catalog
