#pragma once
// How a loosely typed value (a table cell, a form field, an imported value) is
// read by the value rules: as nothing, a truth value, a number or a text.

#include <QVariant>

namespace app::core::value_kind {

enum class Kind {
    Null,      // invalid or holding nullptr
    Bool,
    Integer,   // any integer type that fits a qint64 (toLongLong)
    Unsigned,  // 64-bit unsigned types (toULongLong)
    Real,      // double or float (toDouble)
    Text,      // QString
    Other,     // anything else: read through its text form
};

inline Kind of(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return Kind::Null;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QString:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

// A value held as a number of any width (not a truth value, not a text).
inline bool is_number(const QVariant& v)
{
    const Kind kind = of(v);
    return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Real;
}

}  // namespace app::core::value_kind
