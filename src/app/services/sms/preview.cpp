#include "app/services/sms/preview.h"

#include "app/core/sms_gateway.h"
#include "app/core/value_kind.h"
#include "app/services/sms_catalog.h"
#include "app/services/sms_policy.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>


namespace app::services::sms {

namespace policy = app::services::sms_policy;

namespace {

// Empty: not set, or blank text.
bool preview_is_empty(const QVariant& value)
{
    return !app::core::value_kind::is_set(value) || value.toString().trimmed().isEmpty();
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

// The slots a text's body holds a placeholder for: the only values that can
// change its text.
QStringList placeholders_of(const QString& key)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z_]+)\\}"));
    QStringList names;
    if (const auto entry = app::services::sms_catalog::get(key)) {
        QRegularExpressionMatchIterator it = placeholder.globalMatch(entry->body);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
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

// The slot values of a row for the placeholders `wanted`: the row's own, else
// `extra`'s; an automatic slot left empty is left out, so the builder's own
// value (company name and phone, today) stands.
QVariantMap slot_values(const QVariantMap& row, const QVariantMap& extra, const QStringList& wanted)
{
    QVariantMap values;
    for (const QString& slot : wanted) {
        QVariant value = row_slot(row, slot);
        if (preview_is_empty(value) && extra.contains(slot))
            value = extra.value(slot);
        if (preview_is_empty(value) && app::services::sms_catalog::AUTO_SLOTS().contains(slot))
            continue;
        values.insert(slot, value);
    }
    return values;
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
    const QSet<QString> held_numbers = policy::held(ctx);
    const QVariantMap automatic = policy::auto_values(ctx);
    const QString chosen = base::text_of(template_key);

    QHash<QString, QStringList> wanted;  // text key -> its placeholders
    const auto wanted_of = [&wanted](const QString& key) -> const QStringList& {
        auto it = wanted.find(key);
        if (it == wanted.end())
            it = wanted.insert(key, placeholders_of(key));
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
        const QString text = policy::build_text_from(key, automatic, slot_values(row, cleaned_extra, wanted_of(key)));
        // The stop list holds normal forms; a number written otherwise by its
        // source ("+98 912 ...", Persian digits) is still the same person.
        const QString number = preview_normal_number(row.value(QStringLiteral("mobile")));
        const bool blocked = !number.isEmpty() && stop_list.contains(number);
        const bool held = !blocked && !number.isEmpty() && held_numbers.contains(number);
        const bool valid = app::core::value_kind::is_set(row.value(QStringLiteral("valid"))) && !blocked && !held;
        const int parts = policy::parts(text);

        QVariantMap out = row;
        out.insert(QStringLiteral("text"), text);
        out.insert(QStringLiteral("parts"), parts);
        out.insert(QStringLiteral("template"), key);
        out.insert(QStringLiteral("blocked"), blocked);
        out.insert(QStringLiteral("held"), held);
        out.insert(QStringLiteral("valid"), valid);
        if (valid) {
            ++result.valid;
            result.parts += parts;
            if (result.valid == 1)
                result.sample = text;
        } else if (blocked) {
            ++result.blocked;
        } else if (held) {
            ++result.held;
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
