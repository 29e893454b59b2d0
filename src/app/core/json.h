#pragma once
// JSON text in the one compact form the program stores: UTF-8 with non-ASCII
// letters written as themselves, ", " between items and ": " after keys, no
// indentation. Values without a JSON form are written as their plain text.

#include "app/core/json_tree.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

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
    // Gives the first pair with `key` the value `value`, keeping its place;
    // a new key goes last. As a map, where a key written twice keeps its first
    // place and its last value.
    OrderedMap& set(const QString& key, const QVariant& value)
    {
        for (auto& pair : pairs)
            if (pair.first == key) {
                pair.second = value;
                return *this;
            }
        return add(key, value);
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
    bool isEmpty() const { return pairs.isEmpty(); }
    bool operator==(const OrderedMap& other) const { return pairs == other.pairs; }
};

QString dumps(const QVariant& value);
// The same values with no spaces at all (",", ":"), for text another program
// reads back byte for byte. Strict: NaN, infinities, hashes (no fixed key
// order) and values with no text form throw std::invalid_argument.
QString dumps_compact(const QVariant& value);
// A JSON string literal, quotes included.
QString quote(const QString& text);

// A value of the order-keeping reader as a QVariant: objects as OrderedMap
// (every member in the order written, a name written twice twice), arrays as
// QVariantList, whole numbers as qint64 (quint64 above its range).
QVariant to_variant(const json_tree::Value& value);
// The object of a JSON text with its members in the order the text writes
// them (a name written twice keeps its first place and its last value); nullopt
// when the text is not one JSON object. QJsonObject would give them sorted.
std::optional<OrderedMap> parse_object(const QString& text);

}  // namespace app::core::json

Q_DECLARE_METATYPE(app::core::json::OrderedMap)
