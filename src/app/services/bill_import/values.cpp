// Cell values of the bill import: dates, codes, texts and the destination city.
#include "app/services/bill_import/bill_import.h"
#include "app/core/value_kind.h"

#include "app/core/jalali.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace app::services::bill_import {

namespace {

namespace jalali = app::core::jalali;

// An invalid date and one the Jalali calendar refuses (CalendarError) both come back as no value,
// so callers never see the exception.
std::optional<QString> from_gregorian(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    try {
        return jalali::from_gregorian(date);
    } catch (const jalali::CalendarError&) {
        return std::nullopt;
    }
}

// Turns the null text normalize gives for a date it cannot read into no value.
std::optional<QString> valid(const QString& date)
{
    if (date.isNull())
        return std::nullopt;
    return date;
}

using app::core::value_kind::is_number;

// A sign, a dot or an empty text makes this false, so only a bare run of digits is sent through
// whole_part by _to_date.
bool latin_digits_only(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The whole part of a number written in decimal, or nothing for a value no
// date can come from (not finite, beyond 64 bits).
std::optional<QString> whole_part(const QString& s)
{
    bool ok = false;
    const double d = s.toDouble(&ok);
    // The bound stays below the largest qint64 (about 9.22e18), because casting a larger double to
    // qint64 is undefined.
    if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.0e18)
        return std::nullopt;
    return QString::number(qint64(std::trunc(d)));
}

// Calendar dates (2024-08-02, 20240802) and week dates (2024-W31-5, 2024W315).
QDate iso_date(const QString& s)
{
    static const QRegularExpression calendar(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression week(QStringLiteral("^(\\d{4})-?W(\\d{2})(?:-?([1-7]))?$"));
    if (const auto m = calendar.match(s); m.hasMatch()) {
        // Each dash is optional in the pattern, so a half-dashed 2024-0802 matches too; only no
        // dash or both are accepted.
        const bool extended = s.contains(u'-');
        if (extended && s.count(u'-') != 2)
            return {};
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    if (const auto m = week.match(s); m.hasMatch()) {
        const int year = m.captured(1).toInt();
        const int number = m.captured(2).toInt();
        const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        // 4 January always lies in ISO week 1. Going back to that week's Monday and adding whole
        // weeks and days gives the date: for 2024-W31-5, 4 January is a Thursday, so -3 + 210 + 4
        // = 211 days later, 2 August 2024.
        const QDate jan4(year, 1, 4);
        if (number < 1 || number > 53)
            return {};
        const QDate result = jan4.addDays(-(jan4.dayOfWeek() - 1) + (number - 1) * 7 + (day - 1));
        int result_year = 0;
        // Week 53 of a year with only 52 weeks lands in week 1 of the next year; reading the week
        // back from the result rejects it.
        if (result.weekNumber(&result_year) != number || result_year != year)
            return {};
        return result;
    }
    return {};
}

}  // namespace

// The default stands in only for an empty cell. A filled cell that cannot be read as a date gives
// no value, even when a default was passed.
std::optional<QString> _to_date(const QVariant& v, const std::optional<QString>& default_value)
{
    if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return default_value;

    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
        const QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
        if (!date.isValid())
            return std::nullopt;
        // Years above 1700 are taken as Gregorian and converted; lower ones, such as 1403, are
        // taken as Jalali already and only normalized.
        if (date.year() > 1700)
            return from_gregorian(date);
        return valid(jalali::normalize(
            QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day())));
    }

    QString s = jalali::to_latin_digits(_text_form(v)).trimmed();
    // Drops a time after the date. Without a space indexOf gives -1, and left(-1) keeps the whole
    // text.
    s = s.left(s.indexOf(u' '));
    // A numeric cell may carry a fraction: 14030512.0 becomes 14030512, then 1403/05/12. Other
    // lengths go on to normalize without slashes.
    if (is_number(v) || latin_digits_only(s)) {
        const std::optional<QString> whole = whole_part(s);
        if (!whole)
            return std::nullopt;
        s = *whole;
        if (s.size() == 8)
            s = s.left(4) + u'/' + s.mid(4, 2) + u'/' + s.mid(6, 2);
    }

    const QString normalized = jalali::normalize(s);
    if (!normalized.isNull()) {
        // The fixed positions rely on normalize's yyyy/mm/dd form. A year above 1700 means the
        // text was Gregorian: 2024/08/02 becomes 1403/05/12.
        const int year = normalized.left(4).toInt();
        if (year <= 1700)
            return normalized;
        return from_gregorian(QDate(year, normalized.mid(5, 2).toInt(), normalized.mid(8, 2).toInt()));
    }
    // iso_date's patterns know only dashes, so 2024/W31/5 is tried as 2024-W31-5.
    const QDate iso = iso_date(QString(s).replace(u'/', u'-'));
    if (iso.isValid() && iso.year() > 1700)
        return from_gregorian(iso);
    return std::nullopt;
}

std::optional<QString> _code(const QVariant& v, int length)
{
    const QString text = _is_false(v) ? QString() : _text_form(v);
    // Cutting at the dot keeps the zero of a numeric 1234.0 from becoming a fifth digit of the
    // code.
    const QString whole = jalali::to_latin_digits(text.left(text.indexOf(u'.')));
    QString digits;
    for (const QChar c : whole)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return std::nullopt;
    // Restores up to three leading zeros: with length 10, 12345678 becomes 0012345678. Shorter
    // codes and those longer than length are returned as they are, so the result's length is not
    // guaranteed.
    if (digits.size() < length && digits.size() >= length - 3)
        digits = QString(length - digits.size(), u'0') + digits;
    return digits;
}

std::optional<QString> _text(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QVariant value = v;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double is printed as an integer, so that 1234567.0 reads 1234567 with no
        // fraction or exponent; beyond the qint64 range it is formatted directly with no decimals.
        if (std::isfinite(d) && d == std::trunc(d))
            value = std::fabs(d) < 9.0e18 ? QVariant(qint64(d)) : QVariant(QString::number(d, 'f', 0));
    }
    const QString text = _text_form(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> guess_city(const std::optional<QString>& address)
{
    const QString form = _norm(address.value_or(QString()));
    if (form.isEmpty())
        return std::nullopt;
    // Built once and kept in the order of CITIES, since one index serves both lists: matching uses
    // the normalized form, the result the original spelling.
    static const QStringList city_forms = [] {
        QStringList out;
        for (const QString& city : CITIES)
            out.append(_norm(city));
        return out;
    }();
    qsizetype chosen = -1;
    qsizetype chosen_at = 0;
    for (qsizetype i = 0; i < CITIES.size(); ++i) {
        const qsizetype at = form.indexOf(city_forms[i]);
        if (at < 0)
            continue;
        // The city named earliest in the address wins. When two start at the same place the longer
        // name wins, so a city whose name begins with another's is not cut short.
        if (chosen < 0 || at < chosen_at || (at == chosen_at && city_forms[i].size() > city_forms[chosen].size())) {
            chosen = i;
            chosen_at = at;
        }
    }
    if (chosen < 0)
        return std::nullopt;
    return CITIES[chosen];
}

QVariant _stored(const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); }

}  // namespace app::services::bill_import
