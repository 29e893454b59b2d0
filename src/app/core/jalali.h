#pragma once
// Jalali (Solar Hijri) dates. Every date of the program is held, passed and
// stored as the text "YYYY/MM/DD" (Latin digits), so dates sort and compare as
// plain text in memory and in SQL; a moment is "YYYY/MM/DD HH:MM:SS" of the local
// clock.
//
// The calendar is the arithmetic 33-year one: a year is leap when year mod 33 is
// 1, 5, 9, 13, 17, 22, 26 or 30; years run from 1 to 9377, and 1403/01/01 falls on
// 2024-03-20. Qt's own Jalali calendar follows a different leap rule, so the
// conversion is done here.
//
// All functions are free of state and safe to call from any thread.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace app::core::jalali {

inline constexpr int MIN_YEAR = 1;
inline constexpr int MAX_YEAR = 9377;

// A text that is not a date. The message is "تاریخ نامعتبر: " followed by the
// text exactly as it was given. Not a service error: services check dates with
// `normalize` first and raise their own.
class InvalidDate : public std::invalid_argument {
public:
    explicit InvalidDate(const QString& given);
    QString message() const { return QString::fromUtf8(what()); }
};

// A year, month and day that the calendar does not hold (also a result of day
// arithmetic outside years 1 to 9377, or a Gregorian date without a value).
class CalendarError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A date that exists in the calendar.
class JalaliDate {
public:
    // Throws CalendarError when the date does not exist.
    JalaliDate(int year, int month, int day);

    static JalaliDate today();
    // Throws CalendarError for an invalid QDate or one outside the calendar's years.
    static JalaliDate from_gregorian(const QDate& g);

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }

    QDate to_gregorian() const;
    // The date `days` later (earlier when negative); CalendarError outside the range.
    JalaliDate add_days(qint64 days) const;
    // 0 for Saturday up to 6 for Friday.
    int weekday() const;

    friend bool operator==(const JalaliDate&, const JalaliDate&) = default;

private:
    struct Unchecked {};
    JalaliDate(int year, int month, int day, Unchecked) : year_(year), month_(month), day_(day) {}
    static JalaliDate from_day_number(qint64 n);
    qint64 day_number() const;

    int year_;
    int month_;
    int day_;
};

// The leap rule; throws CalendarError for a year outside 1 to 9377.
bool is_leap(int year);

// Persian digits U+06F0..U+06F9 and Arabic-Indic digits U+0660..U+0669 become
// Latin digits; nothing else changes. A null text gives the empty text.
QString to_latin_digits(const QString& s);

QString today();
QString now_str();

// A typed date in the stored form, or a null QString when `s` is not a date.
// Accepts any Unicode decimal digits, "/", "-" or "." as separators, one or two
// digits for month and day, and white space around the whole.
QString normalize(const QString& s);
bool is_valid(const QString& s);
// Throws InvalidDate.
JalaliDate parse(const QString& s);
QString fmt(const JalaliDate& d);
QString from_gregorian(const QDate& g);
QString from_gregorian(const QDateTime& g);  // only the calendar day counts
// Throws InvalidDate.
QDate to_gregorian(const QString& s);

// Period of whole months: first and last day, both included.
struct Period {
    QString first;
    QString last;
    friend bool operator==(const Period&, const Period&) = default;
};

struct YearMonth {
    int year;
    int month;
    friend bool operator==(const YearMonth&, const YearMonth&) = default;
    friend auto operator<=>(const YearMonth&, const YearMonth&) = default;
};

extern const QStringList MONTHS;    // فروردین ... اسفند
extern const QStringList WEEKDAYS;  // شنبه (Saturday, 0) ... جمعه (Friday, 6)
extern const QMap<int, QString> SEASONS;

// Throw InvalidDate for a text that is not a date.
QString add_days(const QString& s, qint64 days);
qint64 days_between(const QString& a, const QString& b);
QString weekday_name(const QString& s);
QString long_date(const QString& s);

// Month 1 to 12; 0 to -11 count back from the end (0 is اسفند). Throws
// std::out_of_range for any other month.
QString month_name(int m);
QString year_month_label(int y, int m);

// 31 for months up to 6 (0 and negatives included), 30 up to 11, and 29 or 30
// for 12 and above; throws CalendarError for those in a year outside 1 to 9377.
int month_days(int y, int m);
Period month_range(int y, int m);
Period period_range(int y1, int m1, int y2, int m2);
YearMonth current_year_month();
// Month arithmetic with floor division: a month outside 1 to 12 carries into the year.
YearMonth shift_month(int y, int m, int delta);
// Every month from the first to the last, both included; empty when the first is later.
QList<YearMonth> months_between(int y1, int m1, int y2, int m2);

}  // namespace app::core::jalali
