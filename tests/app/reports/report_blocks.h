#pragma once
// Reading a built `Report`: its blocks by kind, table cells as printed, and
// the figures of its key-figure and key-value blocks.

#include "app/reports/engine.h"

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

// One printed row's cell texts, the row-number column left out.
inline QStringList row_texts(const engine::Table& t, int row)
{
    QStringList out;
    const QList<engine::Cell>& cells = t.body.at(row);
    for (int c = 1; c < cells.size(); ++c)
        out << cells[c].text;
    return out;
}

inline QStringList foot_texts(const engine::Table& t)
{
    QStringList out;
    for (int c = 1; c < t.foot->size(); ++c)
        out << t.foot->at(c).text;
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
