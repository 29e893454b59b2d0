#pragma once
// Pieces the delivered-tonnage service's source files share.

#include "app/services/delivery/delivery.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <utility>

namespace app::services::delivery {

// A map made of its entries given in key order: each lands at the end, with
// no search for its place.
class OrderedMap {
public:
    OrderedMap& add(const QString& key, QVariant value)
    {
        map_.emplace_hint(map_.end(), key, std::move(value));
        return *this;
    }
    QVariantMap take() { return QVariantMap(std::move(map_)); }

private:
    std::map<QString, QVariant> map_;
};

// A value as a number, 0 when it is null or holds none.
inline double as_real(const QVariant& v)
{
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x : 0.0;
}

inline bool is_set_weight(const QVariant& v) { return !v.isNull() && as_real(v) != 0.0; }

}  // namespace app::services::delivery
