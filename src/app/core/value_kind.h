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

// A value counts as set unless it is null, false, numeric zero, an empty text
// or an empty list or map.
inline bool is_set(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return false;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return !v.toString().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !v.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !v.toMap().isEmpty();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0.0;
    default:
        if (v.canConvert<qlonglong>()) {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok)
                return n != 0;
        }
        return !v.isNull();
    }
}

}  // namespace app::core::value_kind
