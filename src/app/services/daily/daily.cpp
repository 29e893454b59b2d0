// The daily cash sheet's formulas and its readers: one day with its live
// figures and lists, a range of stored sheets, and the days without a sheet.
#include "app/services/daily/daily.h"

#include "app/core/jalali.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/internal.h"
#include "app/services/debts/debts.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace app::services::daily {

namespace base = app::services::base;
namespace jalali = app::core::jalali;

const QString SHEETS = QStringLiteral("daily_sheets");
const QString SHEET = QStringLiteral("daily_sheet");

namespace {

const QString BILLS_MODE = QStringLiteral("bills");

// Cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. The limit lies just under 2^63 (about
// 9.22e18), because casting a double outside the range of qint64 is undefined in C++. NaN and the
// infinities give 0 as well.
qint64 whole_of_double(double value)
{
    // Beyond the range of a whole number of rials the value is no amount at all.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(value));
}


}  // namespace

qint64 _whole(const QVariant& value)
{
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return whole_of_double(value.toDouble());
    default:
        break;
    }
    // Text and the types not listed above are read here. Digits are turned into Latin ones first,
    // since toLongLong does not read Persian digits.
    const QString text = jalali::to_latin_digits(value.toString()).trimmed();
    bool ok = false;
    // The whole-number reading comes before the double one because a double holds exact integers
    // only up to 2^53; a longer amount would lose its last digits. Text such as "12.7" fails here
    // and reaches the double reading below, which gives 12.
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.toDouble(&ok);
    return ok ? whole_of_double(d) : 0;
}

bool _given(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString)
        return !value.toString().trimmed().isEmpty() && value.toString().trimmed() != QLatin1String("0");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // What cannot be read as a number at all counts as given; a number counts unless it is zero.
    bool is_number = false;
    const double n = value.toDouble(&is_number);
    return !is_number || n != 0;
}

// A setting of 2.9 gives 2 days and one of -3 gives 0, so a default due date never falls before
// the sheet's own date. Without the setting it is 7 days.
qint64 _due_days(Context& ctx)
{
    const qint64 days = whole_of_double(ctx.db.get_float(QStringLiteral("default_due_days"), 7.0));
    return std::max<qint64>(0, days);
}

// The connection is a parameter so that the writers can look the row up inside their own
// transaction.
std::optional<QVariantMap> _stored_sheet(Connection& conn, const QString& date)
{
    return conn.fetchone(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), {{QStringLiteral("d"), date}});
}

// ---- formulas

QVariantMap compute(const QVariantMap& sheet)
{
    QVariantMap s = sheet;
    // A missing or null key reads as 0, so a partly filled map can be computed too.
    const auto amount = [&](const char* key) { return _whole(s.value(QLatin1String(key))); };
    const qint64 swap = amount("card_swap_prev");
    const qint64 card = amount("card_total");
    const qint64 cash = amount("cash_total");
    const qint64 card_to_card = amount("card_to_card");
    const qint64 cash_effective = cash - swap;
    // Older debts received are added back because that money sits in the card and cash totals
    // without belonging to this day's commission. With commission 1000, card 500, cash 400, swap
    // 100, card-to-card 50, new debts 150 and older receipts 30, the effective cash is 300 and the
    // difference is 1000 - 1000 + 30 = 30: that much is short. A negative result is a surplus.
    const qint64 difference = amount("commission_total") - (card + cash_effective + card_to_card + amount("new_debts_total"))
                              + amount("prev_debts_received");
    // A discount accounts for a shortage and extra money received for a surplus, hence the
    // opposite signs. Discount 40 and extra 10 explain 30, so a difference of 30 leaves a variance
    // of 0.
    const qint64 explained = amount("discount") - amount("extra_received");
    s.insert(QStringLiteral("card_swap_prev"), swap);
    s.insert(QStringLiteral("cash_effective"), cash_effective);
    // The swap comes off the card total here but off the cash in cash_effective; `collected` below
    // takes it off neither. Card 500, cash 400, swap 100 and card-to-card 50 give card_commission
    // 400 and collected 950.
    s.insert(QStringLiteral("card_commission"), card - swap);
    s.insert(QStringLiteral("collected"), card + cash + card_to_card);
    s.insert(QStringLiteral("difference"), difference);
    s.insert(QStringLiteral("explained"), explained);
    s.insert(QStringLiteral("variance"), difference - explained);
    // The shortage is the difference before discount and extra are considered, so a balanced day
    // with a discount can still show one. Closing a day looks at the variance instead.
    s.insert(QStringLiteral("shortage"), difference);
    return s;
}

QVariantMap empty(const QString& date)
{
    // The null id is what marks a day as never saved: set_status refuses to close such a sheet,
    // and _totals_for skips its debts.
    QVariantMap s {
        {QStringLiteral("id"), QVariant()},
        {QStringLiteral("date"), date},
        {QStringLiteral("preparer"), QVariant()},
        {QStringLiteral("commission_source"), BILLS_MODE},
        {QStringLiteral("status"), QStringLiteral("open")},
        {QStringLiteral("notes"), QVariant()},
    };
    // These are amounts kept as columns. The keys derived from them, such as cash_effective and
    // variance, are absent until compute runs.
    for (const char* key : {"commission_total", "card_total", "cash_total", "card_to_card", "card_swap_prev",
                            "new_debts_total", "prev_debts_received", "discount", "extra_received", "shortage"})
        s.insert(QLatin1String(key), qint64(0));
    return s;
}

const QStringList& SUM_KEYS()
{
    static const QStringList keys {
        QStringLiteral("commission_total"), QStringLiteral("card_total"),      QStringLiteral("cash_total"),
        QStringLiteral("cash_effective"),   QStringLiteral("card_to_card"),    QStringLiteral("card_swap_prev"),
        QStringLiteral("card_commission"),  QStringLiteral("collected"),       QStringLiteral("new_debts_total"),
        QStringLiteral("prev_debts_received"), QStringLiteral("shortage"),     QStringLiteral("difference"),
        QStringLiteral("discount"),         QStringLiteral("extra_received"),  QStringLiteral("variance"),
    };
    return keys;
}

QVariantMap sum_sheets(const QList<QVariantMap>& rows)
{
    QVariantMap totals;
    for (const QString& key : SUM_KEYS()) {
        qint64 total = 0;
        // A key the row lacks adds 0, so rows must have passed through compute first; otherwise
        // derived keys like collected and variance would total 0 without any error. No rows at all
        // gives zero for each key and a count of 0.
        for (const QVariantMap& row : rows)
            total += _whole(row.value(key));
        totals.insert(key, total);
    }
    totals.insert(QStringLiteral("count"), qint64(rows.size()));
    return totals;
}

// ---- reading

LedgerTotals _totals_for(Connection& conn, const QVariant& sheet_id, const QString& date)
{
    LedgerTotals totals;
    // COALESCE is needed because SUM over no rows is NULL in SQL. For a sheet without an id the
    // query is skipped and the total stays 0.
    if (_given(sheet_id))
        totals.new_debts = conn.scalar(QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts WHERE daily_sheet_id = :s"),
                                       {{QStringLiteral("s"), sheet_id}})
                               .toLongLong();
    // Receipts are matched by date and not by sheet, so they are found even for a day whose sheet
    // was never saved.
    totals.receipts = conn.scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM debt_payments"
                                                 " WHERE date = :d AND in_daily_cash = 1"),
                                  {{QStringLiteral("d"), date}})
                          .toLongLong();
    return totals;
}

QVariantMap get_sheet(Context& ctx, const QVariant& date_value, bool with_due)
{
    ctx.require(QStringLiteral("daily.view"));
    const QString date = base::require_date(date_value);
    const QVariantMap day {{QStringLiteral("d"), date}};
    const std::optional<QVariantMap> stored = ctx.db.fetchone(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), day);
    QVariantMap sheet = stored.value_or(empty(date));
    // The setting only chooses the mode of a day without a stored row; a saved sheet keeps the
    // commission_source it was saved with.
    if (!stored && !ctx.db.get_bool(QStringLiteral("daily_commission_from_bills"), true))
        sheet.insert(QStringLiteral("commission_source"), QStringLiteral("manual"));

    const QVariant sheet_id = sheet.value(QStringLiteral("id"));
    {
        // The inner braces end the lease before the reads below, which go through ctx. The totals
        // read here replace the stored columns, so the sheet shows the ledger as it is now even if
        // the row was last refreshed earlier.
        app::core::db::Lease lease = ctx.db.connect();
        const LedgerTotals totals = _totals_for(lease.conn(), sheet_id, date);
        sheet.insert(QStringLiteral("new_debts_total"), totals.new_debts);
        sheet.insert(QStringLiteral("prev_debts_received"), totals.receipts);
    }
    const qint64 bills_commission = bills::commission_on(ctx, date);
    sheet.insert(QStringLiteral("bills_commission"), bills_commission);
    sheet.insert(QStringLiteral("bills_count"),
                 ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM bills WHERE date = :d"), day).toLongLong());
    // In manual mode the typed commission_total stands, and the figure from the bills is only
    // carried beside it in bills_commission.
    if (sheet.value(QStringLiteral("commission_source")).toString() == BILLS_MODE)
        sheet.insert(QStringLiteral("commission_total"), bills_commission);
    // This has to come after the live totals and the commission are in place, since the difference
    // and the variance are worked out from them.
    sheet = compute(sheet);

    const bool saved = stored.has_value();
    const qint64 own_id = saved ? sheet_id.toLongLong() : 0;
    QList<QVariantMap> new_debts;
    if (saved) {
        debts::ListFilter f;
        f.status = QStringLiteral("all");
        f.date_from = date;
        f.date_to = date;
        // One day's debts: few rows, handed on as maps.
        for (const auto& debt : debts::list_debts(ctx, f))
            if (debt.value(QStringLiteral("daily_sheet_id")).toLongLong() == own_id)
                new_debts.append(debt.to_map());
        // Sorting by id gives the rows a fixed order that does not depend on how the ledger lists
        // them.
        std::sort(new_debts.begin(), new_debts.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return a.value(QStringLiteral("id")).toLongLong() < b.value(QStringLiteral("id")).toLongLong();
        });
    }
    sheet.insert(QStringLiteral("new_debts"), base::as_list(new_debts));

    QList<QVariantMap> receipts = debts::payments_between(ctx, date, date);
    // The same condition as in the receipts query of _totals_for, so that the list covers the
    // receipts counted in prev_debts_received.
    receipts.removeIf([](const QVariantMap& r) { return !r.value(QStringLiteral("in_daily_cash")).toBool(); });
    sheet.insert(QStringLiteral("receipts"), base::as_list(receipts));

    // The due debts can run to tens of thousands: they stay compact, and their
    // totals are added up from the rows in hand (the same rows `due_totals`
    // sums, without reading them a second time).
    if (with_due) {
        const CompactRows due = debts::due_for_date(ctx, date, own_id);
        sheet.insert(QStringLiteral("due_totals"), debts::totals(due));
        sheet.insert(QStringLiteral("due_debts"), QVariant::fromValue(due));
    }
    sheet.insert(QStringLiteral("weekday"), jalali::weekday_name(date));
    return sheet;
}

// A sheet read with `with_due` false has no such key, and QVariant then gives a default-made
// CompactRows.
CompactRows due_rows(const QVariantMap& sheet) { return sheet.value(QStringLiteral("due_debts")).value<CompactRows>(); }

QList<QVariantMap> list_sheets(Context& ctx, const QString& date_from, const QString& date_to)
{
    ctx.require(QStringLiteral("daily.view"));
    QList<QVariantMap> rows =
        ctx.db.fetchall(QStringLiteral("SELECT * FROM daily_sheets WHERE date BETWEEN :f AND :t ORDER BY date"),
                        {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}});
    for (QVariantMap& row : rows) {
        // Unlike get_sheet, this works from the stored totals and does not read the ledger again;
        // refresh_totals is what brings those columns up to date.
        row = compute(row);
        row.insert(QStringLiteral("weekday"), jalali::weekday_name(row.value(QStringLiteral("date")).toString()));
    }
    return rows;
}

QString first_work_day(Context& ctx)
{
    // The range keeps the date index in use; a stored text that is no date is
    // passed over rather than taken for the start of work. Each earliest date
    // is a scalar subquery of its own: as an arm of the union, SQLite would
    // walk the whole date range of the index instead of reading its first entry.
    const QVariant earliest = ctx.db.scalar(QStringLiteral(
        "SELECT MIN(day) FROM ("
        " SELECT substr(value, 1, 10) AS day FROM meta WHERE key = 'created_at'"
        " UNION ALL SELECT (SELECT MIN(date) FROM bills WHERE date BETWEEN '0000/00/00' AND '9999/99/99')"
        " UNION ALL SELECT (SELECT MIN(date) FROM daily_sheets WHERE date BETWEEN '0000/00/00' AND '9999/99/99')"
        ") WHERE day BETWEEN '0000/00/00' AND '9999/99/99'"));
    // The BETWEEN tests only compare text, so the result is still put through normalize before it
    // is taken for a day.
    const QString day = jalali::normalize(earliest.toString());
    return day.isNull() ? QString() : day;
}

QStringList missing_days(Context& ctx, const QString& date_from, const QString& date_to)
{
    QSet<QString> saved;
    for (const QVariantMap& row :
         ctx.db.fetchall(QStringLiteral("SELECT date FROM daily_sheets WHERE date BETWEEN :f AND :t"),
                         {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}}))
        saved.insert(row.value(QStringLiteral("date")).toString());
    const QString today = jalali::today();
    const QString friday = jalali::WEEKDAYS.last();
    QStringList missing;
    // The loop below steps from date_from with add_days, so a start that is no date ends here with
    // an empty list.
    if (jalali::normalize(date_from).isNull())
        return missing;
    // Days before the company started work were never days of its cash.
    const QString first = first_work_day(ctx);
    // Canonical dates are zero-padded "YYYY/MM/DD", so comparing them as text compares them as
    // days. With a first work day of 1405/02/10 and a range from 1405/01/01, the walk starts at
    // 1405/02/10.
    const QString start = !first.isEmpty() && first > date_from ? first : date_from;
    // Today itself is included when it has no sheet; later days are not, however far date_to
    // reaches.
    for (QString day = start; day <= date_to && day <= today; day = jalali::add_days(day, 1)) {
        if (!saved.contains(day) && jalali::weekday_name(day) != friday)
            missing.append(day);
    }
    return missing;
}

}  // namespace app::services::daily
