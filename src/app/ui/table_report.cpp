#include "app/ui/table_report.h"

#include "app/core/money.h"
#include "app/core/value_kind.h"
#include "app/services/base/base.h"

#include <cmath>

namespace app::reports::engine {

using app::ui::widgets::Column;
using app::ui::widgets::RowMap;

namespace {

// A whole number as a number, a fraction as a real; null for a value that is no number.
QVariant number_of(const QVariant& v)
{
    if (app::core::value_kind::is_number(v))
        return v;
    bool ok = false;
    const double d = app::ui::widgets::plain_text(v).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return {};
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        return QVariant(qlonglong(d));
    return QVariant(d);
}

const QString kYes = QStringLiteral("بله");

// The amount of a "money" cell, read as everywhere else. A text that holds no
// number stops the list instead: printed as 0 it would be a figure the data
// never held.
qint64 amount_of(const QVariant& v, const Column& col, qsizetype row_no)
{
    using app::core::value_kind::Kind;
    const Kind kind = app::core::value_kind::of(v);
    if (kind == Kind::Text || kind == Kind::Other) {
        const QString text = v.toString();
        if (!text.trimmed().isEmpty() && !app::core::money::is_amount_text(text))
            throw app::services::base::ServiceError(
                QStringLiteral("مبلغ ردیف %1 در ستون «%2» عدد نیست: «%3». فهرست ساخته نشد.")
                    .arg(QString::number(row_no), col.title, text));
    }
    return app::core::money::parse_amount(v);
}

}  // namespace

bool printed_column(const Column& col)
{
    return col.kind != QLatin1String("rownum") && col.kind != QLatin1String("buttons")
           && !col.key.startsWith(QLatin1Char('_'));
}

std::unique_ptr<Report> table_report(app::services::base::Context* ctx, const QString& title,
                                     const app::ui::widgets::Columns& columns, const QList<RowMap>& rows,
                                     const QList<app::ui::widgets::TotalItem>& totals_items, const QString& subtitle)
{
    app::ui::widgets::Columns kept;
    for (const Column& col : columns)
        if (printed_column(col))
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
        if (col.kind == QLatin1String("int"))
            options.count_cols.insert(i);
        const bool centred = col.kind == QLatin1String("date") || col.kind == QLatin1String("bool")
                             || col.kind == QLatin1String("check") || col.kind == QLatin1String("int")
                             || col.kind == QLatin1String("pct");
        options.aligns->append(centred ? QStringLiteral("c") : QStringLiteral("r"));
    }
    QList<QVariantList> table_rows;
    QList<QVariantList> sheet_rows;
    table_rows.reserve(rows.size());
    sheet_rows.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const RowMap& row = rows[r];
        QVariantList values;
        QVariantList cells;
        values.reserve(kept.size());
        cells.reserve(kept.size());
        for (const Column& col : kept) {
            if (col.kind == QLatin1String("money")) {
                values.append(QVariant::fromValue(amount_of(row.value(col.key), col, r + 1)));
                cells.append(values.last());
            } else if (col.kind == QLatin1String("int")) {
                // A count or weight is a number of the workbook, not a text; a
                // missing one stays an empty cell, as the list shows it. The
                // page prints the column's own text where it has one.
                const QVariant v = row.value(col.key);
                const QString shown = app::ui::widgets::plain_text(col.fmt ? col.fmt(row) : v);
                const QVariant n = shown.isEmpty() ? QVariant() : number_of(v);
                values.append(col.fmt || n.isNull() ? QVariant(shown) : n);
                cells.append(n.isNull() ? QVariant(shown) : n);
            } else if (col.kind == QLatin1String("check")) {
                // A flag reads as a word on paper and in the workbook, never as a box glyph.
                values.append(app::ui::widgets::is_set(row.value(col.key)) ? kYes : QString());
                cells.append(values.last());
            } else {
                const QVariant shown = model.display(row, col);
                values.append(shown.isNull() ? QString() : app::ui::widgets::plain_text(shown));
                cells.append(col.kind == QLatin1String("bool")
                                 ? QVariant(app::ui::widgets::is_set(row.value(col.key)) ? kYes : QString())
                                 : values.last());
            }
        }
        table_rows.append(std::move(values));
        sheet_rows.append(std::move(cells));
    }
    options.sheet_rows = std::move(sheet_rows);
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
