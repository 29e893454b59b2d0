// The checks of bills of lading, of the debtors ledger and of the daily cash
// sheets. Bills and debts are read through lean queries: only the rows that
// can raise a flag, or sums, instead of the full lists.
#include "app/services/smart_checks/smart_checks.h"

#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/core/money.h"
#include "app/services/daily/daily.h"

#include <QHash>

namespace app::services::smart_checks {

namespace jalali = app::core::jalali;
using app::core::db::Params;

namespace {

// The white space that Qt's trimming removes from typed numbers and names,
// as far as SQLite's TRIM can be told of it.
const QString SQL_BLANKS = QStringLiteral("' ' || char(9, 10, 11, 12, 13, 160)");

using app::services::base::text_of;

// The ids that a flag carries for its button, cut to MAX_ITEMS. A shorter list is taken whole,
// since mid() stops at the end, and the order of the rows is kept.
QVariantList first_ids(const QList<QVariantMap>& rows)
{
    QVariantList ids;
    for (const QVariantMap& row : rows.mid(0, MAX_ITEMS))
        ids << row.value(QStringLiteral("id")).toLongLong();
    return ids;
}

// The name of a bill in a message: its number as typed, or its id when it has none, so that a bill
// without a number can still be pointed at.
QString bill_label(const QVariantMap& row)
{
    const QString number = text_of(row.value(QStringLiteral("bill_no")));
    return number.isEmpty() ? QString::number(row.value(QStringLiteral("id")).toLongLong()) : number;
}

QStringList labels(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& row : rows)
        out << bill_label(row);
    return out;
}

// The common form of the bill flags: the same action and button text for each rule, so that only
// the code, severity, wording and data differ. The data tells the action which bills are meant, by
// `bill_ids` or, for the duplicates, by `bill_nos`.
QVariantMap open_bill_flag(const QString& code, const QString& severity, const QString& title,
                           const QString& detail, const QVariantMap& data)
{
    return _flag(code, severity, title, detail, {}, QStringLiteral("open_bill"),
                 QStringLiteral("باز کردن بارنامه"), data);
}

QVariantMap ids_data(const QList<QVariantMap>& rows) { return {{QStringLiteral("bill_ids"), first_ids(rows)}}; }

}  // namespace

// Runs the bill rules over rows already read, without touching the database. The result keeps the
// order of the rules, and the numbers and labels inside a flag keep the order of the rows. A bill
// may fall under several rules at once. Repeats are counted among the given rows alone, so the
// caller must pass all bills of a repeated number, each of them once.
Flags _bill_flags(const QList<QVariantMap>& rows, const QString& today)
{
    Flags flags;
    // The hash has no order of its own, so the numbers are also listed as they are first met.
    // Without that list the number named in the message could change from run to run.
    QStringList numbers;
    QHash<QString, int> counts;
    for (const QVariantMap& row : rows) {
        // Numbers are compared trimmed, so "15" and " 15 " are one number. Bills with a blank
        // number are passed over, or they would all count as repeats of each other.
        const QString number = text_of(row.value(QStringLiteral("bill_no"))).trimmed();
        if (number.isEmpty())
            continue;
        if (!counts.contains(number))
            numbers << number;
        ++counts[number];
    }
    QVariantList duplicated;
    for (const QString& number : std::as_const(numbers))
        if (counts.value(number) > 1)
            duplicated << number;
    if (!duplicated.isEmpty()) {
        // The message names the first repeated number with its count and sums up the others. For
        // the numbers 12, 7, 12, 7, 12 the list is 12 and 7: the text gives 12 with 3 times, then
        // 1 other number.
        const QString first = duplicated.first().toString();
        QString detail = QStringLiteral("شماره ") + first + QStringLiteral(" (") + QString::number(counts.value(first)) +
                         QStringLiteral(" بار)");
        if (duplicated.size() > 1)
            detail += QStringLiteral(" و ") + QString::number(duplicated.size() - 1) + QStringLiteral(" شماره دیگر");
        detail += QStringLiteral(" — یکی را حذف کنید.");
        flags << open_bill_flag(QStringLiteral("duplicate_bills"), QStringLiteral("warn"),
                                QStringLiteral("شماره بارنامه تکراری"), detail,
                                {{QStringLiteral("bill_nos"), duplicated}});
    }

    // One list for each row rule, filled in a single pass. A null amount or driver reads as 0
    // here, which is why the query wraps these columns in COALESCE: both sides have to pick the
    // same bills.
    QList<QVariantMap> zero, over, no_driver, future;
    for (const QVariantMap& row : rows) {
        const qint64 freight = row.value(QStringLiteral("freight_amount")).toLongLong();
        const qint64 commission = row.value(QStringLiteral("commission_amount")).toLongLong();
        if (freight <= 0)
            zero << row;
        // The test for a positive freight keeps a bill without freight out of this list. With
        // freight 0 and commission 500 it is reported as zero freight only; with freight 400 and
        // commission 500 it is reported here.
        if (freight > 0 && commission > freight)
            over << row;
        if (row.value(QStringLiteral("driver_id")).toLongLong() == 0)
            no_driver << row;
        // Dates are compared as text, here and in the query, so the stored form must sort in the
        // order of time. A bill of today is not in the future, and one without a date never is, as
        // empty text sorts first.
        if (text_of(row.value(QStringLiteral("date"))) > today)
            future << row;
    }
    if (!zero.isEmpty())
        flags << open_bill_flag(QStringLiteral("freight_zero"), QStringLiteral("warn"),
                                QStringLiteral("بارنامه با کرایه صفر"),
                                QStringLiteral("بارنامه‌های ") + _short_list(labels(zero)) +
                                    QStringLiteral(" کرایه ندارند."),
                                ids_data(zero));
    if (!over.isEmpty())
        flags << open_bill_flag(QStringLiteral("commission_over_freight"), QStringLiteral("warn"),
                                QStringLiteral("کمیسیون بیشتر از کرایه"),
                                QStringLiteral("در بارنامه‌های ") + _short_list(labels(over)) +
                                    QStringLiteral(" کمیسیون از کرایه بیشتر است."),
                                ids_data(over));
    if (!no_driver.isEmpty())
        flags << open_bill_flag(QStringLiteral("bill_no_driver"), QStringLiteral("error"),
                                QStringLiteral("بارنامه بدون راننده"),
                                QString::number(no_driver.size()) +
                                    QStringLiteral(" بارنامه راننده ندارند؛ راننده‌شان را مشخص کنید."),
                                ids_data(no_driver));
    if (!future.isEmpty())
        flags << open_bill_flag(QStringLiteral("bill_future_date"), QStringLiteral("warn"),
                                QStringLiteral("بارنامه با تاریخ آینده"),
                                QStringLiteral("بارنامه‌های ") + _short_list(labels(future)) +
                                    QStringLiteral(" تاریخ‌شان بعد از امروز است."),
                                ids_data(future));
    return flags;
}

// Builds the statement and its named values for check_bills. An empty bound leaves that side of
// the range open, and both bounds are inclusive. A new row rule in _bill_flags needs its condition
// here as well, or the bills it looks for are not read at all.
std::pair<QString, Params> _bill_checks_query(const QString& date_from, const QString& date_to, const QString& today)
{
    QStringList range;
    // `today` is used by the row rules whatever the range is, so it is set at once. The bounds are
    // added together with their conditions, which keeps the names in the statement and in the
    // values the same.
    Params params{{QStringLiteral("today"), today}};
    if (!date_from.isEmpty()) {
        range << QStringLiteral("date >= :date_from");
        params.insert(QStringLiteral("date_from"), date_from);
    }
    if (!date_to.isEmpty()) {
        range << QStringLiteral("date <= :date_to");
        params.insert(QStringLiteral("date_to"), date_to);
    }
    // The range goes into the statement three times: in both reads and in the count of repeats, so
    // a number used once inside the range and once outside is no duplicate. With no bounds it
    // becomes "1", which is true for every row and keeps the AND after it valid.
    const QString in_range = range.isEmpty() ? QStringLiteral("1") : range.join(QStringLiteral(" AND "));
    // Written as the bills' index of trimmed numbers is (ix_bills_number), so
    // the duplicated numbers are counted along it, already in group order,
    // and their bills found through it.
    const QString number = QStringLiteral("TRIM(bill_no, ") + SQL_BLANKS + QStringLiteral(")");
    // Both reads select the same columns because UNION joins them and drops equal rows; the id
    // makes sure that only the same bill is dropped. Take two bills numbered 15, one of them
    // without freight: that one is found by both reads, yet two rows come back. UNION ALL would
    // give three, and the message would say 3 times.
    const QString columns = QStringLiteral("SELECT id, bill_no, date, driver_id, freight_amount, commission_amount FROM bills");
    // Only the bills that can count for a rule: the rules then run on them in
    // the list's order, exactly as on the whole range. The bills of the row
    // rules and those of the duplicated numbers are two reads: the second one
    // goes through the numbers' index, the first, over every bill, reads the
    // table in its own order rather than every row through the date index for
    // the sort (the few rows found are sorted instead).
    const QString sql = columns + (range.isEmpty() ? QStringLiteral(" NOT INDEXED") : QString())
                        + QStringLiteral(" WHERE ") + in_range
                        + QStringLiteral(" AND (COALESCE(freight_amount, 0) <= 0 OR COALESCE(commission_amount, 0) > freight_amount"
                                         " OR COALESCE(driver_id, 0) = 0 OR COALESCE(date, '') > :today)"
                                         " UNION ")
                        + columns + QStringLiteral(" WHERE ") + in_range + QStringLiteral(" AND ") + number
                        + QStringLiteral(" IN (SELECT ") + number + QStringLiteral(" FROM bills WHERE ") + in_range
                        + QStringLiteral(" AND ") + number + QStringLiteral(" <> '' GROUP BY ") + number
                        + QStringLiteral(" HAVING COUNT(*) > 1) ORDER BY date DESC, id DESC");
    return {sql, params};
}

// One value of `today` serves the query and the rules. Were it read twice, a check running over
// midnight could select bills by one day and judge them by the next. The rows come newest first,
// so the messages start with the latest bills.
Flags check_bills(Context& ctx, const QString& date_from, const QString& date_to)
{
    const QString today = jalali::today();
    const auto [sql, params] = _bill_checks_query(date_from, date_to, today);
    return _drop_dismissed(ctx, _bill_flags(ctx.db.fetchall(sql, params), today));
}

namespace {

// The rows that the id lists and the count of unreadable dates are taken from. The inner join
// leaves out a debt whose driver has no record, and a null status does not pass the `<>` test. The
// indexed text below must keep the same join and condition, or the counts and the ids would speak
// of different debts.
const QString UNSETTLED_DEBTS =
    QStringLiteral(" FROM debts d JOIN drivers r ON r.id = d.driver_id WHERE d.status <> 'settled'");
// The same rows from the list's index of the unsettled debts, which holds every
// column the groups need: left to itself, the planner walks the narrower driver
// index and reads each debt's row beside it, half the checks' time.
const QString UNSETTLED_DEBTS_INDEXED = QStringLiteral(
    " FROM debts d INDEXED BY ix_debts_unsettled_list JOIN drivers r ON r.id = d.driver_id WHERE d.status <> 'settled'");

// The newest unsettled debts that meet `condition`, at most `limit` of them. The condition is
// pasted into the statement as it is, so it must be fixed SQL text with its values passed through
// `params`.
QVariantList debt_ids(Context& ctx, const QString& condition, const Params& params, int limit)
{
    QVariantList ids;
    for (const QVariantMap& row : ctx.db.fetchall(QStringLiteral("SELECT d.id") + UNSETTLED_DEBTS +
                                                      QStringLiteral(" AND ") + condition +
                                                      QStringLiteral(" ORDER BY d.date DESC, d.id DESC LIMIT ") +
                                                      QString::number(limit),
                                                  params))
        ids << row.value(QStringLiteral("id")).toLongLong();
    return ids;
}

// True for a due date earlier than the debt's own date. The COALESCE calls make the result 1 or 0
// and never null, so it can be summed. A debt without a date is never wrong here, since no text
// sorts before the empty one.
const QString WRONG_DUE = QStringLiteral("COALESCE(d.due_date, '') <> '' AND d.due_date < COALESCE(d.date, '')");

}  // namespace

// check_debts reads the columns by position: 0 date, 1 count, 2 remaining, 3 wrong due dates. A
// change in the SELECT order has to be made there too. INDEXED BY makes SQLite refuse the
// statement when the named index is gone or cannot serve it, so the index and this text must
// change together.
const QString& _debt_groups_sql()
{
    // One pass over the unsettled debts: a row per group of probable twins
    // (same date, driver, category, debit and destination), which also adds
    // up to the figures of each date and to the wrong due dates. The future
    // and old rules and the ages need nothing finer than a date, and a date
    // that is no date is found once.
    static const QString sql =
        QStringLiteral("SELECT d.date AS date, COUNT(*) AS n, SUM(d.debit - d.credit) AS remaining, SUM(") + WRONG_DUE +
        QStringLiteral(") AS wrong_due") + UNSETTLED_DEBTS_INDEXED +
        QStringLiteral(" GROUP BY d.date, d.driver_id, d.category, COALESCE(d.debit, 0), TRIM(COALESCE(d.destination, ''), ") +
        SQL_BLANKS + QStringLiteral(")");
    return sql;
}

// Works in two steps: one grouped read gives the figures, then short reads fetch ids only for the
// rules that found something. The result is at most two flags, one joining the suspect kinds and
// one for old debts.
Flags check_debts(Context& ctx)
{
    ctx.require(QStringLiteral("debts.view"));
    const QString today = jalali::today();
    const QString& wrong_due = WRONG_DUE;
    const app::core::db::CompactRows groups = ctx.db.fetch_compact(_debt_groups_sql());
    // n_twins counts groups, while the other counters are of debts. Three equal debts on one date
    // add 3 to n_future if that date is ahead, but 1 to n_twins.
    qint64 n_future = 0, n_old = 0, old_total = 0, n_wrong_due = 0, n_twins = 0;
    QStringList unreadable;
    enum class Age { Recent, Old, Unreadable };
    // One date can come back in many groups, one for each driver, category, amount or destination.
    // Its age is worked out at the first and looked up for the rest, which also puts an unreadable
    // date into the list once.
    QHash<QString, Age> ages;
    for (const app::core::db::CompactRow& group : groups) {
        const QString date = text_of(group.at(0));
        const qint64 n = group.at(1).toLongLong();
        n_wrong_due += group.at(3).toLongLong();
        if (n > 1)
            ++n_twins;
        if (date > today)
            n_future += n;
        // A debt without a date has no age. It leaves the loop only here, after its part in the
        // twins has been counted, and is not reported as an unreadable date.
        if (date.isEmpty())
            continue;
        auto age = ages.constFind(date);
        if (age == ages.cend()) {
            Age found = Age::Recent;
            try {
                if (jalali::days_between(date, today) >= OLD_DEBT_DAYS)
                    found = Age::Old;
            } catch (const jalali::InvalidDate&) {
                // A date that cannot be read is noted and the loop goes on, so one bad entry does
                // not stop the check of the other debts.
                found = Age::Unreadable;
                unreadable << date;
            }
            age = ages.insert(date, found);
        }
        // Adds the whole group, as its debts share one date. The total is what remains to be paid,
        // debit less credit, and not the original debit.
        if (*age == Age::Old) {
            n_old += n;
            old_total += group.at(2).toLongLong();
        }
    }
    const Params at_today{{QStringLiteral("today"), today}};

    Flags flags;
    QStringList parts;
    if (n_future)
        parts << QString::number(n_future) + QStringLiteral(" تاریخ آینده");
    if (n_wrong_due)
        parts << QString::number(n_wrong_due) + QStringLiteral(" سررسید اشتباه");
    if (n_twins)
        parts << QString::number(n_twins) + QStringLiteral(" تکراری احتمالی");
    // The dates are passed as one JSON array that json_each opens into rows, so a single named
    // value is enough however many dates there are.
    if (!unreadable.isEmpty())
        parts << QString::number(ctx.db
                                     .scalar(QStringLiteral("SELECT COUNT(*)") + UNSETTLED_DEBTS +
                                                 QStringLiteral(" AND d.date IN (SELECT value FROM json_each(:dates))"),
                                             {{QStringLiteral("dates"), app::core::json::dumps(unreadable)}})
                                     .toLongLong()) +
                     QStringLiteral(" تاریخ نامعتبر");
    if (!parts.isEmpty()) {
        // The rules share one list of MAX_ITEMS ids and fill it in turn: future dates, wrong due
        // dates, unreadable dates. If the first gives 3, the second may add MAX_ITEMS - 3, and a
        // full list skips the later reads. Twins add no ids, so a flag raised by them alone
        // carries an empty list.
        QVariantList ids;
        if (n_future)
            ids += debt_ids(ctx, QStringLiteral("d.date > :today"), at_today, MAX_ITEMS);
        if (n_wrong_due && ids.size() < MAX_ITEMS)
            ids += debt_ids(ctx, wrong_due, {}, MAX_ITEMS - int(ids.size()));
        if (!unreadable.isEmpty() && ids.size() < MAX_ITEMS)
            ids += debt_ids(ctx, QStringLiteral("d.date IN (SELECT value FROM json_each(:dates))"),
                            {{QStringLiteral("dates"), app::core::json::dumps(unreadable)}},
                            MAX_ITEMS - int(ids.size()));
        flags << _flag(QStringLiteral("debt_suspect"), QStringLiteral("warn"), QStringLiteral("بدهی مشکوک"),
                       parts.join(QStringLiteral("؛ ")) + QStringLiteral(" — در دفتر بدهکاران بررسی کنید."), {}, {},
                       {}, {{QStringLiteral("debt_ids"), ids}});
    }
    if (n_old) {
        flags << _flag(QStringLiteral("debt_old"), QStringLiteral("info"), QStringLiteral("بدهی کهنه"),
                       QString::number(n_old) + QStringLiteral(" بدهی به جمع ") + app::core::money::fmt_amount(old_total) +
                           QStringLiteral(" ریال بیش از ") + QString::number(OLD_DEBT_DAYS) +
                           QStringLiteral(" روز تسویه نشده."),
                       {}, QStringLiteral("filter_old"), QStringLiteral("نمایش کهنه‌ها"),
                       {{QStringLiteral("age"), QStringLiteral("90+")}});
    }
    return _drop_dismissed(ctx, flags);
}

// Looks at the days from DAILY_LOOKBACK_DAYS before today up to today. Each flag's button opens a
// single day, the first of its list, while the message speaks of them all.
Flags check_daily(Context& ctx, const QString& date)
{
    Q_UNUSED(date);
    const QString today = jalali::today();
    const QString start = jalali::add_days(today, -DAILY_LOOKBACK_DAYS);
    const QString label = QStringLiteral("باز کردن روز");
    const QString action = QStringLiteral("goto_date");
    Flags flags;
    const QStringList missing = app::services::daily::missing_days(ctx, start, today);
    const QList<QVariantMap> sheets = app::services::daily::list_sheets(ctx, start, today);
    if (!missing.isEmpty())
        flags << _flag(QStringLiteral("daily_missing"), QStringLiteral("warn"), QStringLiteral("روزهای بدون صندوق"),
                       QStringLiteral("صندوق این روزها ثبت نشده: ") + _short_list(missing) + QStringLiteral("."), {},
                       action, label, {{QStringLiteral("date"), missing.first()}});
    QStringList open_dates;
    QList<QVariantMap> variances;
    for (const QVariantMap& sheet : sheets) {
        const QString status = text_of(sheet.value(QStringLiteral("status")));
        const QString day = text_of(sheet.value(QStringLiteral("date")));
        // Today's sheet may still be open, so only earlier days count as left open. A difference
        // is looked at only on closed sheets, and either sign raises the flag.
        if (status == QLatin1String("open") && day < today)
            open_dates << day;
        if (status == QLatin1String("closed") && sheet.value(QStringLiteral("variance")).toLongLong() != 0)
            variances << sheet;
    }
    if (!open_dates.isEmpty())
        flags << _flag(QStringLiteral("daily_open_old"), QStringLiteral("info"), QStringLiteral("صندوق باز مانده"),
                       QStringLiteral("صندوق ") + _short_list(open_dates) +
                           QStringLiteral(" هنوز باز است؛ اگر کارش تمام شده ببندید."),
                       {}, action, label, {{QStringLiteral("date"), open_dates.first()}});
    if (!variances.isEmpty()) {
        const QVariantMap& first = variances.first();
        const QString day = text_of(first.value(QStringLiteral("date")));
        QString detail = QStringLiteral("صندوق ") + day + QStringLiteral(" با مغایرت ") +
                         app::core::money::fmt_amount(first.value(QStringLiteral("variance")).toLongLong()) +
                         QStringLiteral(" ریال بسته شده.");
        // Only the first sheet is named with its amount and the rest are counted: with 3 such
        // sheets the text ends with 2 others.
        if (variances.size() > 1)
            detail += QStringLiteral(" و ") + QString::number(variances.size() - 1) + QStringLiteral(" صندوق دیگر.");
        flags << _flag(QStringLiteral("daily_closed_variance"), QStringLiteral("warn"),
                       QStringLiteral("صندوق با مغایرت بسته شد"), detail, {}, action, label,
                       {{QStringLiteral("date"), day}});
    }
    return _drop_dismissed(ctx, flags);
}

}  // namespace app::services::smart_checks
