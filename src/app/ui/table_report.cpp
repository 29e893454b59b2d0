#include "app/ui/table_report.h"

#include "app/core/money.h"
#include "app/core/value_kind.h"

namespace app::reports::engine {

using app::ui::widgets::Column;
using app::ui::widgets::RowMap;

std::unique_ptr<Report> table_report(app::services::base::Context* ctx, const QString& title,
                                     const app::ui::widgets::Columns& columns, const QList<RowMap>& rows,
                                     const QList<app::ui::widgets::TotalItem>& totals_items, const QString& subtitle)
{
    app::ui::widgets::Columns kept;
    for (const Column& col : columns)
        if (col.kind != QLatin1String("rownum"))
            kept.append(col);
    auto report = std::make_unique<Report>(ctx, title, subtitle, kept.size() > 7);
    const app::ui::widgets::RowsModel model(kept);
    QStringList headers;
    TableOptions options;
    options.aligns = QStringList();
    for (int i = 0; i < kept.size(); ++i) {
        const Column& col = kept[i];
        headers.append(col.title);
        if (col.kind == QLatin1String("money"))
            options.money_cols.insert(i);
        const bool centred = col.kind == QLatin1String("date") || col.kind == QLatin1String("bool")
                             || col.kind == QLatin1String("int") || col.kind == QLatin1String("pct");
        options.aligns->append(centred ? QStringLiteral("c") : QStringLiteral("r"));
    }
    QList<QVariantList> table_rows;
    table_rows.reserve(rows.size());
    for (const RowMap& row : rows) {
        QVariantList values;
        values.reserve(kept.size());
        for (const Column& col : kept) {
            if (col.kind == QLatin1String("money")) {
                values.append(QVariant::fromValue(app::core::money::parse_amount(row.value(col.key))));
            } else if (col.kind == QLatin1String("int") && !col.fmt) {
                // A count is a number of the workbook, not a text; a missing
                // count stays an empty cell, as the list shows it.
                const QVariant v = row.value(col.key);
                const QString shown = app::ui::widgets::plain_text(v);
                bool ok = false;
                const qlonglong n = shown.isEmpty() ? 0 : v.toLongLong(&ok);
                values.append(ok ? QVariant(n) : QVariant(shown));
            } else {
                const QVariant shown = model.display(row, col);
                values.append(shown.isNull() ? QString() : app::ui::widgets::plain_text(shown));
            }
        }
        table_rows.append(std::move(values));
    }
    options.sheet_name = title;
    options.font_size = 9;
    report->table(headers, table_rows, options);
    if (!report->sheets.isEmpty()) {
        for (const auto& item : totals_items) {
            QVariant value = item.value;
            if (!app::core::value_kind::is_number(value))
                value = app::ui::widgets::plain_text(value);
            report->sheets.last().totals.append({item.title, value});
        }
    }
    if (!totals_items.isEmpty()) {
        report->spacer();
        QList<QVariantList> pairs;
        for (const auto& item : totals_items)
            pairs.append({item.title, item.value});
        report->key_values(pairs, 3);
    }
    return report;
}

}  // namespace app::reports::engine
