/*
 * Converts between Jalali dates, Gregorian dates and text by way of a day number that counts from
 * 1/01/01 as 0. Leap years follow a fixed 33-year cycle, so conversions are integer arithmetic
 * plus one small table built at compile time. Typed text enters through read_date(), which admits
 * only existing dates; parse() turns it into a JalaliDate, and most text functions go through
 * parse() and fmt(). Month helpers work on plain year and month numbers and check them only where
 * noted. now_str() keeps a cached text per thread.
 */
#include "app/core/jalali.h"

#include "app/core/clock.h"
#include "app/core/unicode_text.h"

#include <array>
#include <limits>

namespace app::core::jalali {

namespace {

// ---- calendar arithmetic: days counted from 1/01/01 (day 0) ----

constexpr std::array<int, 8> kLeapResidues = {1, 5, 9, 13, 17, 22, 26, 30};
// 33 years with 8 leap days make 12053 days.
constexpr qint64 kDaysPerCycle = 33 * 365 + 8;

constexpr bool leap_rule(int year)
{
    // The second remainder keeps the result in 0..32 for negative years: -3 gives 30, a leap year.
    // 1403 gives 17, also leap.
    const int r = ((year % 33) + 33) % 33;
    for (int leap : kLeapResidues) {
        if (r == leap)
            return true;
    }
    return false;
}

// Leap years among the years 1..n (n >= 0).
constexpr qint64 leaps_through(qint64 n)
{
    // For n = 1402 there are 42 full cycles with 336 leap years, and the remaining 16 years hold 4
    // (1, 5, 9, 13), so 340.
    qint64 count = 8 * (n / 33);
    const qint64 rest = n % 33;
    for (int leap : kLeapResidues) {
        if (leap <= rest)
            ++count;
    }
    return count;
}

constexpr qint64 days_before_year(int year)
{
    return 365 * qint64(year - 1) + leaps_through(year - 1);
}

constexpr int days_before_month(int month)
{
    // Six months of 31 days make 186, where the months of 30 days begin. Month 12 starts after 336
    // days.
    return month <= 7 ? 31 * (month - 1) : 186 + 30 * (month - 7);
}

// Days of the first k years of a 33-year cycle, k = 0..33.
constexpr std::array<int, 34> kCycleStarts = [] {
    std::array<int, 34> starts{};
    for (int k = 0; k < 33; ++k)
        starts[k + 1] = starts[k] + (leap_rule(k + 1) ? 366 : 365);
    return starts;
}();
static_assert(kCycleStarts[33] == kDaysPerCycle);

// 1403/01/01 is 2024-03-20, Julian day 2460390.
constexpr qint64 kEpochJulianDay = 2460390 - days_before_year(1403);
constexpr qint64 kLastDayNumber = days_before_year(MAX_YEAR + 1) - 1;

// Expects a month in 1..12; exists() tests the month before it calls this.
int length_of_month(int year, int month)
{
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    return leap_rule(year) ? 30 : 29;
}

bool exists(int year, int month, int day)
{
    return year >= MIN_YEAR && year <= MAX_YEAR && month >= 1 && month <= 12 && day >= 1
        && day <= length_of_month(year, month);
}

// ---- reading typed dates ----

const QString kInvalidPrefix = QStringLiteral("تاریخ نامعتبر: ");

using unicode_text::Scanner;

// Takes one separator. The two in a date need not match, so "1403/1-5" is read.
bool separator(Scanner& r)
{
    return r.take(u'/') || r.take(u'-') || r.take(u'.');
}

// A negative answer from digit() means that no digit stands here. The first digit is required and
// the second optional, so "7" and "07" both give 7.
bool read_one_or_two_digits(Scanner& r, int& value)
{
    value = r.digit();
    if (value < 0)
        return false;
    const int second = r.digit();
    if (second >= 0)
        value = value * 10 + second;
    return true;
}

// The year, month and day of a typed date that exists; false otherwise.
bool read_date(const QString& s, int& year, int& month, int& day)
{
    // The year takes exactly four digits; a fifth fails at the separator test. After a false
    // result the output values may be partly filled and must not be used.
    Scanner r(s);
    r.skip_space();
    year = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = r.digit();
        if (v < 0)
            return false;
        year = year * 10 + v;
    }
    if (!separator(r) || !read_one_or_two_digits(r, month) || !separator(r)
        || !read_one_or_two_digits(r, day))
        return false;
    r.skip_space();
    return r.at_end() && exists(year, month, day);
}

// Writes two characters without a terminator; `v` must be in 0..99.
void put2(QChar* out, int v)
{
    out[0] = QChar(u'0' + v / 10);
    out[1] = QChar(u'0' + v % 10);
}

QString two_digits(int v)
{
    QString s(2, Qt::Uninitialized);
    put2(s.data(), v);
    return s;
}

// Year zero-padded to four digits, with the sign in front for a negative year.
QString padded_year(int y)
{
    // The sign takes one of the four places: -5 becomes "-005".
    if (y < 0)
        return QStringLiteral("-") + QStringLiteral("%1").arg(-qint64(y), 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
}

}  // namespace

// ---- JalaliDate ----

InvalidDate::InvalidDate(const QString& given)
    : std::invalid_argument((kInvalidPrefix + given).toStdString())
{
}

// Validates every date given as three numbers. from_day_number() uses the Unchecked constructor
// instead, because its arithmetic yields only existing dates.
JalaliDate::JalaliDate(int year, int month, int day) : year_(year), month_(month), day_(day)
{
    if (!exists(year, month, day))
        throw CalendarError("date outside the Jalali calendar: " + std::to_string(year) + "/"
                            + std::to_string(month) + "/" + std::to_string(day));
}

JalaliDate JalaliDate::today()
{
    return from_gregorian(clock::now().date());
}

JalaliDate JalaliDate::from_gregorian(const QDate& g)
{
    if (!g.isValid())
        throw CalendarError("not a Gregorian date");
    // 2024-03-20 is Julian day 2460390; less the epoch day 1948320 that is day number 512070,
    // which is 1403/01/01.
    return from_day_number(g.toJulianDay() - kEpochJulianDay);
}

JalaliDate JalaliDate::from_day_number(qint64 n)
{
    if (n < 0 || n > kLastDayNumber)
        throw CalendarError("date outside the Jalali calendar's years 1 to 9377");
    const qint64 cycle = n / kDaysPerCycle;
    const int rest = int(n % kDaysPerCycle);
    // No year is longer than 366 days, so this guess is never too high and the loop only moves
    // forward. Day 512070 lies 5844 days into its cycle: the guess is 15, kCycleStarts[16] is
    // 5844, so k becomes 16 and the year 33 * 42 + 16 + 1 = 1403.
    int k = rest / 366;
    while (k < 32 && kCycleStarts[k + 1] <= rest)
        ++k;
    const int year = int(33 * cycle) + k + 1;
    int day_of_year = rest - kCycleStarts[k];
    // The first 186 days fall in months of 31 days. Day 186, counted from 0, is therefore the
    // first of month 7.
    if (day_of_year < 186)
        return JalaliDate(year, day_of_year / 31 + 1, day_of_year % 31 + 1, Unchecked{});
    day_of_year -= 186;
    return JalaliDate(year, day_of_year / 30 + 7, day_of_year % 30 + 1, Unchecked{});
}

// Inverse of from_day_number(); the final -1 makes 1/01/01 day 0.
qint64 JalaliDate::day_number() const
{
    return days_before_year(year_) + days_before_month(month_) + day_ - 1;
}

QDate JalaliDate::to_gregorian() const
{
    return QDate::fromJulianDay(day_number() + kEpochJulianDay);
}

JalaliDate JalaliDate::add_days(qint64 days) const
{
    const qint64 n = day_number();
    // Compares with the room left on either side instead of testing n + days, which could overflow
    // for a huge `days`.
    if (days > kLastDayNumber - n || days < -n)
        throw CalendarError("date outside the Jalali calendar's years 1 to 9377");
    return from_day_number(n + days);
}

int JalaliDate::weekday() const
{
    // Julian day 0 was a Monday; Saturday is 5 in that count.
    const qint64 jd = day_number() + kEpochJulianDay;
    // The result indexes WEEKDAYS, with Saturday as 0. Julian day 2460390 leaves 2, plus 2 is 4, a
    // Wednesday.
    return int((jd % 7 + 2) % 7);
}

// Unlike leap_rule(), which answers for any number, this refuses years outside the calendar.
bool is_leap(int year)
{
    if (year < MIN_YEAR || year > MAX_YEAR)
        throw CalendarError("year outside the Jalali calendar: " + std::to_string(year));
    return leap_rule(year);
}

// ---- date text ----

QString to_latin_digits(const QString& s)
{
    if (s.isEmpty())
        return QStringLiteral("");
    QString out = s;
    // Replaces the digits U+06F0..U+06F9 and U+0660..U+0669 by their offset in the range, so
    // U+06F5 becomes '5'. Other characters stay as they are.
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return out;
}

// Month and day get two digits while the year is written unpadded; normalize() pads the year to
// four.
QString fmt(const JalaliDate& d)
{
    QString out = QString::number(d.year());
    out.reserve(out.size() + 6);
    out += QLatin1Char('/');
    out += two_digits(d.month());
    out += QLatin1Char('/');
    out += two_digits(d.day());
    return out;
}

QString today()
{
    return fmt(JalaliDate::today());
}

QString now_str()
{
    // The text changes once a second, and a run of writes stamps hundreds of
    // rows and audit entries within one: each thread keeps its last second's
    // text while the clock runs (a fixed time is always read afresh).
    thread_local qint64 kept_second = std::numeric_limits<qint64>::min();
    thread_local QString kept;
    const std::optional<qint64> running = clock::running_msecs();
    // Rounds down before 1970 as well: -1 ms belongs to second -1, where plain division would give
    // 0. The 0 for a stopped clock is never compared, since `running` is tested first.
    const qint64 second = running ? (*running >= 0 ? *running / 1000 : (*running - 999) / 1000) : 0;
    if (running && second == kept_second)
        return kept;
    // Built from the whole second, so the kept text depends on nothing but its key.
    const QDateTime moment = running ? QDateTime::fromMSecsSinceEpoch(second * 1000) : clock::now();
    const QTime t = moment.time();
    QString out = fmt(JalaliDate::from_gregorian(moment.date()));
    // Nine characters, a space and HH:MM:SS, giving for example "1403/01/01 08:05:09".
    QString time(9, Qt::Uninitialized);
    QChar* p = time.data();
    p[0] = QLatin1Char(' ');
    put2(p + 1, t.hour());
    p[3] = QLatin1Char(':');
    put2(p + 4, t.minute());
    p[6] = QLatin1Char(':');
    put2(p + 7, t.second());
    out += time;
    // A fixed time is not kept, so it cannot be returned once the clock runs again.
    if (running) {
        kept_second = second;
        kept = out;
    }
    return out;
}

// Gives ten characters whatever separators or digit counts were typed: "1403-1-5" becomes
// "1403/01/05". Text that is not an existing date gives a null string rather than an exception.
QString normalize(const QString& s)
{
    int year = 0, month = 0, day = 0;
    if (s.isEmpty() || !read_date(s, year, month, day))
        return QString();
    QString out(10, Qt::Uninitialized);
    QChar* p = out.data();
    put2(p, year / 100);
    put2(p + 2, year % 100);
    p[4] = QLatin1Char('/');
    put2(p + 5, month);
    p[7] = QLatin1Char('/');
    put2(p + 8, day);
    return out;
}

bool is_valid(const QString& s)
{
    int year = 0, month = 0, day = 0;
    return !s.isEmpty() && read_date(s, year, month, day);
}

// The throwing counterpart of normalize(). The functions below that take date text rely on it, so
// bad input reaches their callers as InvalidDate.
JalaliDate parse(const QString& s)
{
    int year = 0, month = 0, day = 0;
    if (s.isEmpty() || !read_date(s, year, month, day))
        throw InvalidDate(s);
    return JalaliDate(year, month, day);
}

QString from_gregorian(const QDate& g)
{
    return fmt(JalaliDate::from_gregorian(g));
}

QString from_gregorian(const QDateTime& g)
{
    return from_gregorian(g.date());
}

QDate to_gregorian(const QString& s)
{
    return parse(s).to_gregorian();
}

// ---- arithmetic, periods and names ----

const QStringList MONTHS = {
    QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد"),
    QStringLiteral("تیر"),     QStringLiteral("مرداد"),    QStringLiteral("شهریور"),
    QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
    QStringLiteral("دی"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند"),
};

const QStringList WEEKDAYS = {
    QStringLiteral("شنبه"),
    QStringLiteral("یکشنبه"),
    QStringLiteral("دوشنبه"),
    QStringLiteral("سه‌شنبه"),
    QStringLiteral("چهارشنبه"),
    QStringLiteral("پنجشنبه"),
    QStringLiteral("جمعه"),
};

const QMap<int, QString> SEASONS = {
    {1, QStringLiteral("بهار")},
    {2, QStringLiteral("تابستان")},
    {3, QStringLiteral("پاییز")},
    {4, QStringLiteral("زمستان")},
};

QString add_days(const QString& s, qint64 days)
{
    return fmt(parse(s).add_days(days));
}

// Positive when `b` is the later date: from 1403/01/01 to 1403/02/01 is 31. `b` is parsed first,
// so it is the one reported when both are invalid.
qint64 days_between(const QString& a, const QString& b)
{
    const QDate later = to_gregorian(b);
    const QDate earlier = to_gregorian(a);
    return earlier.daysTo(later);
}

QString weekday_name(const QString& s)
{
    return WEEKDAYS.at(parse(s).weekday());
}

QString long_date(const QString& s)
{
    const JalaliDate d = parse(s);
    return WEEKDAYS.at(d.weekday()) + QLatin1Char(' ') + QString::number(d.day()) + QLatin1Char(' ')
        + MONTHS.at(d.month() - 1) + QLatin1Char(' ') + QString::number(d.year());
}

QString month_name(int m)
{
    // Zero and negative numbers count back from the end of the year: 0 is month 12, -1 is month 11
    // and -11 is month 1.
    if (m < -11 || m > 12)
        throw std::out_of_range("month index out of range: " + std::to_string(m));
    return MONTHS.at(m >= 1 ? m - 1 : m + 11);
}

QString year_month_label(int y, int m)
{
    return month_name(m) + QLatin1Char(' ') + QString::number(y);
}

// `m` is not checked. The year matters only for m above 11, and only then can is_leap() throw.
int month_days(int y, int m)
{
    if (m <= 6)
        return 31;
    if (m <= 11)
        return 30;
    return is_leap(y) ? 30 : 29;
}

Period month_range(int y, int m)
{
    // Padding makes the bounds sort as text in date order for years 0 to 9999. 1403 and 12 give
    // "1403/12/01" and "1403/12/30". Numbers that do not fit two digits are written out plainly,
    // as two_digits() cannot hold them.
    const QString prefix = padded_year(y) + QLatin1Char('/')
        + (m >= 0 && m < 100 ? two_digits(m) : QString::number(m)) + QLatin1Char('/');
    return {prefix + QStringLiteral("01"), prefix + two_digits(month_days(y, m))};
}

// The order of the two months is not checked; a reversed pair gives a first day later than the
// last.
Period period_range(int y1, int m1, int y2, int m2)
{
    return {month_range(y1, m1).first, month_range(y2, m2).last};
}

YearMonth current_year_month()
{
    const JalaliDate d = JalaliDate::today();
    return {d.year(), d.month()};
}

YearMonth shift_month(int y, int m, int delta)
{
    // Counts months from zero in 64 bits, so the sum cannot overflow. 1403/1 shifted by -1 is
    // 16835, which gives year 1402 and remainder 11, so month 12.
    const qint64 k = qint64(y) * 12 + (qint64(m) - 1) + delta;
    qint64 year = k / 12;
    qint64 month = k % 12;
    // Division truncates toward zero, so a negative remainder means the year came out one too
    // high.
    if (month < 0) {
        month += 12;
        --year;
    }
    return {int(year), int(month) + 1};
}

QList<YearMonth> months_between(int y1, int m1, int y2, int m2)
{
    QList<YearMonth> out;
    YearMonth at{y1, m1};
    const YearMonth last{y2, m2};
    // Both ends are included: 1402/11 to 1403/2 gives four months. A start after the end gives an
    // empty list.
    while (at <= last) {
        out.append(at);
        at = shift_month(at.year, at.month, 1);
    }
    return out;
}

}  // namespace app::core::jalali
