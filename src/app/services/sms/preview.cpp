#include "app/services/sms/preview.h"

#include "app/core/sms_gateway/sms_gateway.h"
#include "app/core/value_kind.h"
#include "app/services/sms/catalog.h"
#include "app/services/sms/policy.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace app::services::sms {

namespace policy = app::services::sms_policy;

namespace {

// Empty: not set, or blank text (a number that is set is never blank).
bool preview_is_empty(const QVariant& value)
{
    if (!app::core::value_kind::is_set(value))
        return true;
    if (app::core::value_kind::is_number(value))
        return false;
    return value.toString().trimmed().isEmpty();
}

// A number's normal form (empty for no mobile).
QString preview_normal_number(const QVariant& mobile)
{
    return policy::_norm(mobile);
}

// The row fields that fill the slot of the same name.
const QStringList& same_name_slots()
{
    static const QStringList slots_{
        QStringLiteral("plate"), QStringLiteral("debt"),  QStringLiteral("amount"), QStringLiteral("bill"),
        QStringLiteral("destination"), QStringLiteral("link"), QStringLiteral("user"), QStringLiteral("pass"),
        QStringLiteral("date"), QStringLiteral("offset"), QStringLiteral("items"), QStringLiteral("remaining_line"),
    };
    return slots_;
}

// The value a row gives a slot: `driver` from the name, `customer` from the
// customer or else the name, `company` and `phone` nothing, the others the
// field of the same name.
QVariant row_slot(const QVariantMap& row, const QString& slot)
{
    if (slot == QLatin1String("driver"))
        return row.value(QStringLiteral("name"));
    if (slot == QLatin1String("customer")) {
        const QVariant customer = row.value(QStringLiteral("customer"));
        return app::core::value_kind::is_set(customer) ? customer : row.value(QStringLiteral("name"));
    }
    if (same_name_slots().contains(slot))
        return row.value(slot);
    return {};
}

// The value a row gives `slot` in its text: the row's own, else `extra`'s;
// nothing for an automatic slot left empty, so the builder's own value
// (company name and phone, today) stands. Asked slot by slot as the text is
// filled: no map of values is built per row.
std::optional<QVariant> slot_value(const QVariantMap& row, const QVariantMap& extra, const QString& slot)
{
    QVariant value = row_slot(row, slot);
    if (preview_is_empty(value)) {
        if (const auto given = extra.constFind(slot); given != extra.cend())
            value = *given;
    }
    if (preview_is_empty(value) && app::services::sms_catalog::AUTO_SLOTS().contains(slot))
        return std::nullopt;
    return value;
}

}  // namespace

Preview preview(Context& ctx, const QVariant& template_key, const Recipients& recipients, const QVariantMap& extra,
                bool per_recipient_template)
{
    QVariantMap cleaned_extra;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (!preview_is_empty(it.value()))
            cleaned_extra.insert(it.key(), it.value());
    }
    const QSet<QString> stop_list = policy::blocked(ctx);
    const QSet<QString> review_numbers = policy::under_review(ctx);
    const QVariantMap automatic = policy::auto_values(ctx);
    const QString chosen = base::text_of(template_key);

    // One filler per text: its body cut and the automatic values cleaned once.
    QHash<QString, policy::TextFiller> fillers;
    const auto filler_of = [&fillers, &automatic](const QString& key) -> const policy::TextFiller& {
        auto it = fillers.find(key);
        if (it == fillers.end())
            it = fillers.insert(key, policy::TextFiller(key, automatic));
        return *it;
    };

    Preview result;
    const Recipients rows = dedupe(recipients);
    result.rows.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        QString key = chosen;
        if (per_recipient_template && app::core::value_kind::is_set(row.value(QStringLiteral("template")))) {
            if (const auto own = app::services::sms_catalog::get(row.value(QStringLiteral("template"))))
                key = own->key;
        }
        const QString text = filler_of(key).fill(
            [&row, &cleaned_extra](const QString& slot) { return slot_value(row, cleaned_extra, slot); });
        // The stop list holds normal forms; a number written otherwise by its
        // source ("+98 912 ...", Persian digits) is still the same person.
        const QString number = preview_normal_number(row.value(QStringLiteral("mobile")));
        const bool blocked = !number.isEmpty() && stop_list.contains(number);
        const bool reviewing = !blocked && !number.isEmpty() && review_numbers.contains(number);
        const bool valid = app::core::value_kind::is_set(row.value(QStringLiteral("valid"))) && !blocked && !reviewing;
        const int parts = policy::parts(text);

        QVariantMap out = row;
        out.insert(QStringLiteral("text"), text);
        out.insert(QStringLiteral("parts"), parts);
        out.insert(QStringLiteral("template"), key);
        out.insert(QStringLiteral("blocked"), blocked);
        out.insert(QStringLiteral("under_review"), reviewing);
        out.insert(QStringLiteral("valid"), valid);
        if (valid) {
            ++result.valid;
            result.parts += parts;
            if (result.valid == 1)
                result.sample = text;
        } else if (blocked) {
            ++result.blocked;
        } else if (reviewing) {
            ++result.under_review;
        } else {
            ++result.invalid;
        }
        result.rows.append(std::move(out));
    }
    if (result.valid == 0)
        result.sample = policy::build_text_from(template_key, automatic, cleaned_extra);
    return result;
}

}  // namespace app::services::sms
