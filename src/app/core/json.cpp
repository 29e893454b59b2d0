/*
 * Writes QVariant values as JSON text in one recursive walk, and turns parsed JSON trees back into
 * QVariants. dumps and dumps_compact share that walk and differ just in the Form they pass down,
 * which sets the separators and whether a value without a JSON form is refused. Nested values come
 * back to write through the list and map writers, and all text is appended to one string. In the
 * other direction parse_object has json_tree read the text and copies the members into an
 * OrderedMap, which write puts out again in the same order.
 */
#include "app/core/json.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace app::core::json {

namespace {

// How one call writes: the stored form (", " and ": ", NaN and infinities as
// their names, anything else as its text) or the strict compact form.
struct Form {
    QLatin1StringView item_sep;
    QLatin1StringView key_sep;
    // When true, a value that would need a substitute text ends the call with an exception, and
    // the text built so far is lost with it.
    bool strict;
};

const Form stored_form{QLatin1StringView(", "), QLatin1StringView(": "), false};
const Form compact_form{QLatin1StringView(","), QLatin1StringView(":"), true};

// A finite value gets the shortest digits that read back as the same double, and stays
// recognisable as a real number: 0.1 gives 0.1, 3.0 comes out of to_chars as 3 and gets .0 added,
// 1e+30 has its e and is left alone.
QString real_text(double value, const Form& form)
{
    // Has to come before the two checks below, which return names that strict JSON has no place
    // for.
    if (!std::isfinite(value) && form.strict)
        throw std::invalid_argument("value holds a number JSON cannot represent");
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code of to_chars is not looked at.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// `text` as a JSON string literal at the end of `out`: the runs between the
// characters that need escaping are appended whole.
void append_quoted(QString& out, QStringView text)
{
    out += QLatin1Char('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Everything from 0x20 up except the quote and the backslash stays in the run, non-ASCII
        // letters and surrogate halves included. For a"b the quote at index 1 appends the run "a",
        // then its escape, and the next run starts at index 2.
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out += text.sliced(run, i - run);
        run = i + 1;
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        default: out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    // The tail after the last escape, or the whole text when nothing needed one.
    out += text.sliced(run);
    out += QLatin1Char('"');
}

// Declared ahead because the list and map writers call it for their items while it calls them.
void write(QString& out, const QVariant& value, const Form& form);

void write_list(QString& out, const QVariantList& items, const Form& form)
{
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += form.item_sep;
        write(out, items[i], form);
    }
    out += QLatin1Char(']');
}

// Serves both QVariantMap and QVariantHash, whose iterators share key() and value(). The order is
// the container's own: sorted by key for a map, unspecified for a hash.
template <typename Map>
void write_map(QString& out, const Map& map, const Form& form)
{
    out += QLatin1Char('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out += form.item_sep;
        first = false;
        append_quoted(out, it.key());
        out += form.key_sep;
        write(out, it.value(), form);
    }
    out += QLatin1Char('}');
}

// Chooses by the type the variant holds, not by what it could convert to: the text 12 is written
// in quotes, the int 12 without. Types not listed, and cases that break, go on to the checks after
// the switch.
void write(QString& out, const QVariant& value, const Form& form)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += QStringLiteral("null");
        return;
    case QMetaType::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out += QString::number(value.toLongLong());
        return;
    // Kept apart from the signed types because a value above 9223372036854775807 does not fit
    // toLongLong.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QString::number(value.toULongLong());
        return;
    case QMetaType::Double:
    // A float is widened to double first, so 0.1f is written as 0.10000000149011612.
    case QMetaType::Float:
        out += real_text(value.toDouble(), form);
        return;
    case QMetaType::QVariantMap:
        write_map(out, value.toMap(), form);
        return;
    case QMetaType::QVariantHash:
        // A hash has no fixed order, so the strict form leaves it to the
        // check below rather than write keys in an order that may change.
        if (!form.strict) {
            write_map(out, value.toHash(), form);
            return;
        }
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        write_list(out, value.toList(), form);
        return;
    case QMetaType::QString:
        append_quoted(out, value.toString());
        return;
    default:
        // The id of a type declared with Q_DECLARE_METATYPE is handed out at run time, so it
        // cannot be a case label and is compared here.
        if (value.metaType() == QMetaType::fromType<OrderedMap>()) {
            const OrderedMap map = value.value<OrderedMap>();
            out += QLatin1Char('{');
            for (qsizetype i = 0; i < map.pairs.size(); ++i) {
                if (i)
                    out += form.item_sep;
                append_quoted(out, map.pairs[i].first);
                out += form.key_sep;
                write(out, map.pairs[i].second, form);
            }
            out += QLatin1Char('}');
            return;
        }
        break;
    }
    // For variants that have a type but no value. A null QString does not get this far: it was
    // written above as an empty literal, not as null.
    if (value.isNull()) {
        out += QStringLiteral("null");
        return;
    }
    // Types that convert to text, such as dates, pass in both forms. Where there is no conversion,
    // the stored form goes on and writes the empty text that toString gives.
    if (form.strict && !value.canConvert<QString>())
        throw std::invalid_argument("value holds a type JSON cannot represent");
    append_quoted(out, value.toString());
}

}  // namespace

QString quote(const QString& text)
{
    QString out;
    append_quoted(out, text);
    return out;
}

QString dumps(const QVariant& value)
{
    QString out;
    write(out, value, stored_form);
    return out;
}

QString dumps_compact(const QVariant& value)
{
    QString out;
    write(out, value, compact_form);
    return out;
}

// A Float keeps just its double here, so a number written as 1.10 is dumped later as 1.1.
QVariant to_variant(const json_tree::Value& value)
{
    using Kind = json_tree::Value::Kind;
    switch (value.kind) {
    case Kind::Null: return {};
    case Kind::Bool: return value.boolean;
    case Kind::Integer: return qint64(value.integer);
    case Kind::Unsigned: return quint64(value.unsigned_integer);
    case Kind::Float: return value.number;
    case Kind::String: return QString::fromStdString(value.text);
    case Kind::Array: {
        QVariantList items;
        items.reserve(qsizetype(value.items.size()));
        for (const auto& item : value.items)
            items.append(to_variant(item));
        return items;
    }
    case Kind::Object: {
        OrderedMap map;
        map.pairs.reserve(qsizetype(value.members.size()));
        for (const auto& member : value.members)
            map.add(QString::fromStdString(member.name), to_variant(member.value));
        return QVariant::fromValue(map);
    }
    }
    return {};
}

std::optional<OrderedMap> parse_object(const QString& text)
{
    // Must stay alive during the parse, which reads it through a string_view. The resulting tree
    // owns its strings.
    const QByteArray utf8 = text.toUtf8();
    const std::optional<json_tree::Value> parsed =
        json_tree::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    OrderedMap map;
    // set merges repeated names at this level: {"a":1,"b":2,"a":3} gives a = 3, then b = 2. Nested
    // objects go through to_variant, which adds each member as it comes.
    for (const auto& member : parsed->members)
        map.set(QString::fromStdString(member.name), to_variant(member.value));
    return map;
}

}  // namespace app::core::json
