#pragma once
// A map made of its entries given in key order, for the large lists the
// services hand back: each entry lands at the end, with no search for its place.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <utility>

namespace app::services::base {

class MapInKeyOrder {
public:
    MapInKeyOrder& add(const QString& key, QVariant value)
    {
        map_.emplace_hint(map_.end(), key, std::move(value));
        return *this;
    }
    QVariantMap take() { return QVariantMap(std::move(map_)); }

private:
    std::map<QString, QVariant> map_;
};

}  // namespace app::services::base
