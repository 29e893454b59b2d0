// The allowed texts as the pages list and show them.
#include "app/services/sms/sms.h"

#include "app/services/sms/catalog.h"
#include "app/services/sms/policy.h"

namespace app::services::sms {

namespace {

// Shared by the list and the single lookup, so both give the same eight keys. The keys are plain
// strings the compiler can't check: renaming "preview" here alone would make the lookup in
// `templates` yield an empty text, and `parts` would be counted from that without an error.
QVariantMap template_map(const sms_catalog::Template& entry)
{
    QVariantMap map;
    map.insert(QStringLiteral("key"), entry.key);
    map.insert(QStringLiteral("title"), entry.title);
    map.insert(QStringLiteral("body"), entry.body);
    map.insert(QStringLiteral("category"), entry.category);
    map.insert(QStringLiteral("category_title"), sms_catalog::category_title(entry.category));
    map.insert(QStringLiteral("audience"), entry.audience);
    map.insert(QStringLiteral("note"), entry.note);
    map.insert(QStringLiteral("preview"), entry.preview());
    return map;
}

}  // namespace

QList<QVariantMap> templates(Context& ctx, const QString& category)
{
    ctx.require(QStringLiteral("sms.view"));
    QList<QVariantMap> out;
    for (const sms_catalog::Template& entry : sms_catalog::for_category(category)) {
        QVariantMap map = template_map(entry);
        // Counted from the preview already in the map, not from `body`, so the figure matches the
        // text shown beside it and the preview is built once per entry.
        map.insert(QStringLiteral("parts"), sms_policy::parts(map.value(QStringLiteral("preview")).toString()));
        out.append(std::move(map));
    }
    return out;
}

std::optional<QVariantMap> get_template(Context& ctx, const QVariant& key)
{
    ctx.require(QStringLiteral("sms.view"));
    const std::optional<sms_catalog::Template> entry = sms_catalog::get(key);
    // Tested before the dereference below, which is undefined on an empty optional.
    if (!entry)
        return std::nullopt;
    return template_map(*entry);
}

}  // namespace app::services::sms
