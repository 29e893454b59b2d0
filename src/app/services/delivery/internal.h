#pragma once
// Pieces the delivered-tonnage service's source files share.

#include "app/services/base/key_order.h"
#include "app/services/delivery/delivery.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::delivery {

using OrderedMap = base::MapInKeyOrder;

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
