#pragma once
// JSON text in the one compact form the program stores: UTF-8 with non-ASCII
// letters written as themselves, ", " between items and ": " after keys, no
// indentation. Values without a JSON form are written as their plain text.

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace app::core::json {

// A map whose pairs `dumps` writes in the order they were added (a QVariantMap
// is written in key order). Carried in a QVariant with QVariant::fromValue.
struct OrderedMap {
    QList<QPair<QString, QVariant>> pairs;

    OrderedMap& add(const QString& key, const QVariant& value)
    {
        pairs.append({key, value});
        return *this;
    }
    // The value of the first pair with `key`, or null.
    QVariant value(const QString& key) const
    {
        for (const auto& [k, v] : pairs)
            if (k == key)
                return v;
        return {};
    }
    bool contains(const QString& key) const
    {
        for (const auto& pair : pairs)
            if (pair.first == key)
                return true;
        return false;
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto& pair : pairs)
            out << pair.first;
        return out;
    }
    bool operator==(const OrderedMap& other) const { return pairs == other.pairs; }
};

QString dumps(const QVariant& value);
// The same values with no spaces at all (",", ":"), for text another program
// reads back byte for byte. Strict: NaN, infinities, hashes (no fixed key
// order) and values with no text form throw std::invalid_argument.
QString dumps_compact(const QVariant& value);
// A JSON string literal, quotes included.
QString quote(const QString& text);

}  // namespace app::core::json

Q_DECLARE_METATYPE(app::core::json::OrderedMap)
