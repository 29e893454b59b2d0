#pragma once
// Reading a built `Report`: its blocks by kind, table cells as printed, and
// the figures of its key-figure and key-value blocks.

#include "app/reports/engine/engine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace report_blocks {

namespace engine = app::reports::engine;

template <class B>
QList<B> blocks(const engine::Report& r)
{
    QList<B> out;
    for (const engine::Block& b : r.items)
        if (const B* found = std::get_if<B>(&b))
            out.append(*found);
    return out;
}

// The kinds of the printed blocks, in order ("kpis", "section", "note", "table" ...).
inline QStringList kinds(const engine::Report& r)
{
    QStringList out;
    for (const engine::Block& b : r.items)
        out << engine::kind(b);
    return out;
}

inline QString kv(const engine::Report& r, const QString& key, int block = 0)
{
    for (const engine::KvPair& p : blocks<engine::Kv>(r).value(block).pairs)
        if (p.k == key)
            return p.v;
    return QStringLiteral("<none>");
}

inline engine::Kpi kpi(const engine::Report& r, const QString& title)
{
    for (const engine::Kpis& k : blocks<engine::Kpis>(r))
        for (const engine::Kpi& item : k.items)
            if (item.title == title)
                return item;
    return engine::Kpi {QStringLiteral("<none>"), QVariant()};
}

// The texts of one body row without the leading row number.
inline QStringList row_texts(const engine::Table& t, int row)
{
    QStringList out;
    for (const engine::Cell& c : t.body.value(row).mid(1))
        out << c.text;
    return out;
}

inline QStringList foot_texts(const engine::Table& t)
{
    QStringList out;
    if (t.foot)
        for (const engine::Cell& c : t.foot->mid(1))
            out << c.text;
    return out;
}

inline const engine::Sheet* sheet(const engine::Report& r, const QString& name)
{
    for (const engine::Sheet& s : r.sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

inline QStringList sheet_names(const engine::Report& r)
{
    QStringList out;
    for (const engine::Sheet& s : r.sheets)
        out << s.name;
    return out;
}

inline QStringList notes(const engine::Report& r)
{
    QStringList out;
    for (const engine::Note& n : blocks<engine::Note>(r))
        out << n.text;
    return out;
}

}  // namespace report_blocks
