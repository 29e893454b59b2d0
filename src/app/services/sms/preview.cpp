#include "app/services/sms/preview.h"

#include "app/core/sms_gateway.h"
#include "app/services/sms_catalog.h"
#include "app/services/sms_policy.h"

#include <QSet>

namespace app::services::sms {

namespace policy = app::services::sms_policy;

namespace {

// Set: not null, not false, not zero, not an empty text, list or map.
bool preview_is_set(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    default:
        return true;
    }
}

// Empty: not set, or blank text.
bool preview_is_empty(const QVariant& value)
{
    return !preview_is_set(value) || value.toString().trimmed().isEmpty();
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

QVariantMap slot_values(const QVariantMap& row, const QVariantMap& extra)
{
    QVariantMap values;
    const QVariant name = row.value(QStringLiteral("name"));
    const QVariant customer = row.value(QStringLiteral("customer"));
    values.insert(QStringLiteral("driver"), name);
    values.insert(QStringLiteral("customer"), preview_is_set(customer) ? customer : name);
    for (const QString& slot : same_name_slots())
        values.insert(slot, row.value(slot));
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (preview_is_empty(values.value(it.key())))
            values.insert(it.key(), it.value());
    }
    // An automatic slot left empty keeps the builder's own value.
    for (const QString& slot : app::services::sms_catalog::AUTO_SLOTS()) {
        if (preview_is_empty(values.value(slot)))
            values.remove(slot);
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
    const QVariantMap automatic = policy::auto_values(ctx);
    const QString chosen = base::text_of(template_key);

    Preview result;
    const Recipients rows = dedupe(recipients);
    result.rows.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        QString key = chosen;
        if (per_recipient_template && preview_is_set(row.value(QStringLiteral("template")))) {
            if (const auto own = app::services::sms_catalog::get(row.value(QStringLiteral("template"))))
                key = own->key;
        }
        const QString text = policy::build_text_from(key, automatic, slot_values(row, cleaned_extra));
        // The stop list holds normal forms; a number written otherwise by its
        // source ("+98 912 ...", Persian digits) is still the same person.
        const QString number = policy::_norm(row.value(QStringLiteral("mobile")));
        const bool blocked = !number.isEmpty() && stop_list.contains(number);
        const bool valid = preview_is_set(row.value(QStringLiteral("valid"))) && !blocked;
        const int parts = policy::parts(text);

        QVariantMap out = row;
        out.insert(QStringLiteral("text"), text);
        out.insert(QStringLiteral("parts"), parts);
        out.insert(QStringLiteral("template"), key);
        out.insert(QStringLiteral("blocked"), blocked);
        out.insert(QStringLiteral("valid"), valid);
        if (valid) {
            ++result.valid;
            result.parts += parts;
            if (result.valid == 1)
                result.sample = text;
        } else if (blocked) {
            ++result.blocked;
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
