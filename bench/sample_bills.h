/*
 * Builds a table description and synthetic records to fill it, each value computed from the row
 * index alone, so the same count gives the same rows in every run.
 */
#pragma once
// A bill-like sample list (columns and rows) for the report, preview and
// workbook benchmarks: no company file needed.

#include "app/core/db/compact.h"
#include "app/ui/widgets/table_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace sample_bills {

inline app::ui::widgets::Columns columns()
{
    using app::ui::widgets::Column;
    // These keys must match the map keys written in `rows`. Designated initialisers must follow
    // the member order of `Column`; a column without `.kind` keeps that member's default.
    return {Column{.key = "bill_no", .title = "شماره", .kind = "int"},
            Column{.key = "date", .title = "تاریخ", .kind = "date"},
            Column{.key = "driver", .title = "راننده"},
            Column{.key = "origin", .title = "مبدأ"},
            Column{.key = "dest", .title = "مقصد"},
            Column{.key = "plate", .title = "پلاک"},
            Column{.key = "amount", .title = "کرایه", .kind = "money"},
            Column{.key = "commission", .title = "کمیسیون", .kind = "money"},
            Column{.key = "weight", .title = "وزن", .kind = "int"},
            Column{.key = "note", .title = "شرح"}};
}

// `n` rows for `columns`.
inline app::core::db::CompactRows rows(int n)
{
    // Origin and destination step through the list at different rates, and coincide at every
    // seventh row: i = 3 gives index 3 for both.
    static const QStringList cities{"تهران", "اصفهان", "بندرعباس", "تبریز", "مشهد", "شیراز", "اهواز"};
    QList<QVariantMap> out;
    out.reserve(n);
    // Days stop at 29, which every Jalali month has. Row 30 gets 1403/07/02, so dates do not rise
    // with `bill_no`. A zero `n` gives an empty list.
    for (int i = 0; i < n; ++i)
        out.append({{"bill_no", 100000 + i},
                    {"date", QStringLiteral("1403/%1/%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 29, 2, 10, QLatin1Char('0'))},
                    {"driver", QStringLiteral("راننده شماره %1").arg(i % 997)},
                    {"origin", cities[i % cities.size()]},
                    {"dest", cities[(i * 3 + 1) % cities.size()]},
                    {"plate", QStringLiteral("%1 ع %2 - %3").arg(10 + i % 89).arg(100 + i % 899).arg(10 + i % 80)},
                    {"amount", qint64(12500000 + 137 * i)},
                    {"commission", qint64(870000 + 11 * i)},
                    {"weight", 1000 + i % 24000},
                    {"note", i % 5 ? QStringLiteral("بار عمومی") : QStringLiteral("بار شکستنی، با احتیاط")}});
    return app::core::db::from_maps(out);
}

}  // namespace sample_bills
