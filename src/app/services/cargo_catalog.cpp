/*
 * Recognizes the cargo kind and the vehicle body type in free Persian text, and lists the column
 * headings under which an import source carries them. Cargo kinds are found by keyword inside the
 * text, while body types must equal a known name after normalization. An unknown cargo kind can be
 * refused, but an unknown body type is passed through.
 */
#include "app/services/cargo_catalog.h"

#include "app/core/db/constants.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"

namespace app::services::cargo_catalog {

using bill_import::_norm;
using bill_import::_text;

const QStringList CARGO_KIND = {QStringLiteral("پاکت"), QStringLiteral("فله")};

// The order is the priority, since the first keyword found decides: a text holding both «فله» and
// «کیسه» is «فله».
const QList<std::pair<QString, QString>> CARGO_KIND_KEYWORDS = {
    {QStringLiteral("فله"), QStringLiteral("فله")},
    {QStringLiteral("کیسه"), QStringLiteral("پاکت")},
    {QStringLiteral("پاکت"), QStringLiteral("پاکت")},
};

namespace {

QStringList default_body_types()
{
    for (const auto& [key, value] : app::core::db::DEFAULT_SETTINGS())
        if (key == QLatin1String("body_types"))
            return value.split(QLatin1Char('|'));
    return {};
}

// The map sorts by keyword and so loses that priority; `infer_cargo_kind` therefore walks the list
// itself.
QMap<QString, QString> keyword_map()
{
    QMap<QString, QString> out;
    for (const auto& [keyword, kind] : CARGO_KIND_KEYWORDS)
        out.insert(keyword, kind);
    return out;
}

}  // namespace

const QStringList BODY_TYPES = default_body_types();

// Built during static initialization from `CARGO_KIND_KEYWORDS`, which must stay defined above it,
// or the keyword map would be filled from a list not yet constructed.
const QMap<QString, SourceMapping> SOURCE_MAPPINGS = {
    {QStringLiteral("ebl"),
     {QStringLiteral("سامانه EBL (بارنامه الکترونیک)"),
      {QStringLiteral("کالا"), QStringLiteral("نوع کالا"), QStringLiteral("نوع بار")},
      {QStringLiteral("پاکت / فله"), QStringLiteral("پاکت/فله"), QStringLiteral("پاکت یا فله"),
       QStringLiteral("نوع بار پاکت فله"), QStringLiteral("پاکت فله")},
      {QStringLiteral("نوع بارگیر"), QStringLiteral("بارگیر"), QStringLiteral("نوع اتاق بار")},
      keyword_map()}},
};

std::optional<QString> infer_cargo_kind(const QVariant& value)
{
    const auto raw = _text(value);
    if (!raw)
        return std::nullopt;
    // Only the input is normalized, not the keywords, so a new keyword must be written in the form
    // `_norm` produces.
    const QString n = _norm(*raw);
    for (const auto& [keyword, kind] : CARGO_KIND_KEYWORDS)
        if (n.contains(keyword))
            return kind;
    return std::nullopt;
}

// Blank input gives null, and only text without a known keyword throws.
std::optional<QString> parse_cargo_kind(const QVariant& value)
{
    const auto raw = _text(value);
    if (!raw)
        return std::nullopt;
    if (auto kind = infer_cargo_kind(*raw))
        return kind;
    throw base::ServiceError(QStringLiteral("نوع بار نامعتبر: «") + *raw +
                             QStringLiteral("» — باید «پاکت» یا «فله» باشد (مثلا «سیمان فله‌ای» یعنی فله و «سیمان "
                                            "کیسه‌ای» یعنی پاکت)."));
}

// A match returns the spelling from the list, not the one typed. An empty `known` list is still
// used as given, so nothing matches and the text comes back as it was read.
std::optional<QString> normalize_body_type(const QVariant& value, const std::optional<QStringList>& known)
{
    const auto raw = _text(value);
    if (!raw)
        return std::nullopt;
    const QStringList& names = known ? *known : BODY_TYPES;
    const QString n = _norm(*raw);
    for (const QString& b : names)
        if (_norm(b) == n)
            return b;
    return raw;
}

}  // namespace app::services::cargo_catalog
