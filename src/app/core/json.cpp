#include "app/core/json.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>

namespace app::core::json {

namespace {

QString real_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void write(QString& out, const QVariant& value);

void write_list(QString& out, const QVariantList& items)
{
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        write(out, items[i]);
    }
    out += QLatin1Char(']');
}

template <typename Map>
void write_map(QString& out, const Map& map)
{
    out += QLatin1Char('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += quote(it.key());
        out += QStringLiteral(": ");
        write(out, it.value());
    }
    out += QLatin1Char('}');
}

void write(QString& out, const QVariant& value)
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
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QString::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out += real_text(value.toDouble());
        return;
    case QMetaType::QVariantMap:
        write_map(out, value.toMap());
        return;
    case QMetaType::QVariantHash:
        write_map(out, value.toHash());
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        write_list(out, value.toList());
        return;
    case QMetaType::QString:
        out += quote(value.toString());
        return;
    default:
        if (value.metaType() == QMetaType::fromType<OrderedMap>()) {
            const OrderedMap map = value.value<OrderedMap>();
            out += QLatin1Char('{');
            for (qsizetype i = 0; i < map.pairs.size(); ++i) {
                if (i)
                    out += QStringLiteral(", ");
                out += quote(map.pairs[i].first);
                out += QStringLiteral(": ");
                write(out, map.pairs[i].second);
            }
            out += QLatin1Char('}');
            return;
        }
        if (value.isNull()) {
            out += QStringLiteral("null");
            return;
        }
        out += quote(value.toString());
    }
}

}  // namespace

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString dumps(const QVariant& value)
{
    QString out;
    write(out, value);
    return out;
}

}  // namespace app::core::json
