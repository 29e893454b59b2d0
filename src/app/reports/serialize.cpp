/*
 * Turns a report into nested ordered maps and lists keyed by short names, ready to be written as
 * JSON. report_to_json walks the blocks in order, block picks the layout by the block's type, and
 * table rows go through cells down to _cell. Colours are checked on the way, and chart and KPI
 * numbers that are not finite become 0.
 */
#include "app/reports/serialize.h"

#include <QRegularExpression>
#include <QVariantList>

#include <cmath>
#include <type_traits>

namespace app::reports::serialize {

namespace E = app::reports::engine;

namespace {

bool is_colour(const QString& c)
{
    // Exactly six hex digits after the hash: "#1A2b3C" passes, while "#FFF", "red" and an empty
    // string do not. The pattern is static, so it is built once.
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return rgb.match(c).hasMatch();
}

// The fallback is returned as given, without the check.
QString colour_or(const QString& c, const QString& fallback) { return is_colour(c) ? c : fallback; }

// JSON has no form for NaN or infinity, so both become 0.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

QVariant map(const OrderedMap& m) { return QVariant::fromValue(m); }

QVariantList cells(const QList<E::Cell>& row)
{
    QVariantList out;
    out.reserve(row.size());
    for (const E::Cell& c : row)
        out << map(_cell(c));
    return out;
}

OrderedMap kpi(const E::Kpi& k)
{
    QVariant value = k.value;
    // Settled before the value may be replaced: an infinite number becomes 0 but is still
    // formatted by money and still marked ltr.
    const bool number = E::_is_num(value);
    if (number && !std::isfinite(value.toDouble()))
        value = 0;
    return OrderedMap()
        .add(QStringLiteral("k"), k.title)
        .add(QStringLiteral("v"), number ? E::money(value) : E::value_text(value))
        .add(QStringLiteral("c"), colour_or(k.color, E::INK))
        .add(QStringLiteral("n"), k.note)
        .add(QStringLiteral("ltr"), number ? 1 : 0);
}

// The block's map, or nothing for a kind the page does not draw.
std::optional<OrderedMap> block(const E::Block& b)
{
    // The branch is chosen at compile time for each type in the variant. A block type added
    // without a branch here still compiles and falls to the last one, which leaves it out of the
    // result.
    return std::visit(
        [](const auto& x) -> std::optional<OrderedMap> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, E::Section>) {
                return OrderedMap().add("t", "section").add("title", x.title).add("note", x.note.isNull() ? QString("") : x.note);
            } else if constexpr (std::is_same_v<T, E::Para>) {
                return OrderedMap().add("t", "para").add("text", x.text).add("bold", x.bold);
            } else if constexpr (std::is_same_v<T, E::Bullet>) {
                return OrderedMap().add("t", "bullet").add("text", x.text);
            } else if constexpr (std::is_same_v<T, E::Note>) {
                return OrderedMap().add("t", "note").add("text", x.text).add("kind", x.kind);
            } else if constexpr (std::is_same_v<T, E::Kpis>) {
                QVariantList items;
                for (const E::Kpi& k : x.items)
                    items << map(kpi(k));
                return OrderedMap().add("t", "kpis").add("items", items);
            } else if constexpr (std::is_same_v<T, E::Kv>) {
                QVariantList pairs;
                for (const E::KvPair& p : x.pairs)
                    pairs << map(OrderedMap()
                                     .add("k", p.k)
                                     .add("v", p.v)
                                     .add("c", colour_or(p.color, E::INK))
                                     .add("ltr", p.is_num ? 1 : 0));
                return OrderedMap().add("t", "kv").add("pairs", pairs);
            } else if constexpr (std::is_same_v<T, E::Table>) {
                QVariantList rows;
                // The QVariant wrapper keeps each row as one nested list. Streaming the bare list
                // would append its cells one by one, so two rows of three cells would give six
                // entries instead of two.
                for (const QList<E::Cell>& r : x.body)
                    rows << QVariant(cells(r));
                // The totals key is written even when there is no foot or an empty one, as an
                // empty list, so a table's map has the same four keys either way.
                const QVariantList totals = x.foot && !x.foot->isEmpty() ? cells(*x.foot) : QVariantList();
                return OrderedMap()
                    .add("t", "table")
                    .add("headers", QVariant(QStringList(x.headers)))
                    .add("rows", rows)
                    .add("totals", totals);
            } else if constexpr (std::is_same_v<T, E::Bars>) {
                QVariantList items;
                for (const auto& [k, v] : x.items)
                    items << map(OrderedMap().add("k", k).add("v", finite(v)));
                return OrderedMap().add("t", "bars").add("c", colour_or(x.color, E::ACCENT)).add("items", items);
            } else if constexpr (std::is_same_v<T, E::ColChart>) {
                QVariantList series;
                for (const E::Series& s : x.series) {
                    QVariantList values;
                    // A value that is not finite is replaced and not skipped, so each later value
                    // keeps its index and stays in step with the categories.
                    for (double v : s.values)
                        values << finite(v);
                    series << map(OrderedMap()
                                      .add("name", s.name)
                                      .add("values", values)
                                      .add("color", colour_or(s.color, E::ACCENT)));
                }
                return OrderedMap().add("t", "series").add("cats", QVariant(QStringList(x.categories))).add("series", series);
            } else {
                return std::nullopt;  // spacers, signatures, page breaks
            }
        },
        b);
}

}  // namespace

// Writes only what differs from a plain cell, which keeps long tables small: a right-aligned "12"
// with nothing else set gives just t, and making it bold adds b = 1. A reader has to take a
// missing a as "r". A colour that fails the check is left out here, where the other blocks put a
// fallback in its place.
OrderedMap _cell(const E::Cell& c)
{
    OrderedMap m;
    m.add(QStringLiteral("t"), c.text);
    if (!c.align.isEmpty() && c.align != QStringLiteral("r"))
        m.add(QStringLiteral("a"), c.align);
    if (!c.color.isEmpty() && is_colour(c.color))
        m.add(QStringLiteral("c"), c.color);
    if (c.bold)
        m.add(QStringLiteral("b"), 1);
    if (c.ltr)
        m.add(QStringLiteral("l"), 1);
    if (!c.bg.isEmpty() && is_colour(c.bg))
        m.add(QStringLiteral("g"), c.bg);
    return m;
}

OrderedMap _cell(const QVariant& v)
{
    // Only a variant holding exactly a Cell keeps its styling; other values are reduced to their
    // text.
    if (v.metaType() == QMetaType::fromType<E::Cell>())
        return _cell(v.value<E::Cell>());
    return OrderedMap().add(QStringLiteral("t"), v.isNull() ? QString("") : E::value_text(v));
}

OrderedMap report_to_json(const E::Report& rep)
{
    QVariantList blocks;
    for (const E::Block& b : rep.items)
        if (const auto m = block(b))
            blocks << map(*m);
    return OrderedMap()
        .add(QStringLiteral("title"), rep.title)
        .add(QStringLiteral("subtitle"), rep.subtitle)
        .add(QStringLiteral("blocks"), blocks);
}

}  // namespace app::reports::serialize
