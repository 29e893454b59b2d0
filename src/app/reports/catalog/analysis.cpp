/*
 * Builds three reports on the bills of a date range: customers, destinations and drivers. Each
 * report checks the bills.view right first, then gets its rows already sorted, adds up the key
 * figures and fills its tables. Destinations come from one grouped SQL statement, while customers
 * and drivers are read as plain bill rows and summed through hashes, in the order and with the
 * sums of _customers_query and _drivers_query. A change to the grouping, sums or order of either
 * statement therefore has to be made in its hashed counterpart too. The range and the filters of
 * the bill reads come from bill_conditions.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/db/compact.h"
#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using app::core::money::fmt_amount;
using app::core::money::fmt_pct;
using cells::DASH;
using cells::text_or;
using cells::whole;

namespace {

const QString UNKNOWN = QStringLiteral("نامشخص");
// Used both for colouring and for the cap in drivers_performance, so that coloured cells stay
// within the printed rows.
constexpr int DRIVERS_PRINTED = 26;

// The range parameters and the shared bill filters on the alias "b".
QString bill_conditions(QVariantMap& p, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    // The statements use these two names in their BETWEEN, which includes both end dates.
    p.insert(QStringLiteral("f"), date_from);
    p.insert(QStringLiteral("t"), date_to);
    const QStringList fragments = _bill_where(p, filters, "b", "b.freight_amount");
    // The answer starts with AND because it is appended straight after the BETWEEN condition:
    // fragments X and Y give " AND X AND Y", and no fragments leave the statement as it was.
    return fragments.isEmpty() ? QString() : QStringLiteral(" AND ") + fragments.join(QStringLiteral(" AND "));
}

QString range_subtitle(const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    return QStringLiteral("از ") + date_from + QStringLiteral(" تا ") + date_to + filters_caption(filters);
}

using app::core::db::CompactRow;
using app::core::db::CompactRows;
using app::core::db::ResultBlock;

// The range's bills, one row each, in the order of the date index. A year
// holds some hundred thousand of them: grouping them here in a hash costs a
// fraction of the sort a grouped statement runs on every row.
CompactRows range_bills(Context& ctx, const QString& columns, const QString& date_from, const QString& date_to,
                        const QVariantMap& filters)
{
    // The column list goes into the statement as written, so callers pass fixed text only. They
    // read the cells by position through an enum of their own, so a column added to the list must
    // be added at the same place in that enum.
    QVariantMap p;
    const QString extra = bill_conditions(p, date_from, date_to, filters);
    return ctx.db.fetch_compact(
        QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM bills b WHERE b.date BETWEEN :f AND :t") + extra, p);
}

// A sum as SQL's SUM makes it: whole while every value added is whole.
struct Total {
    // The two parts are kept apart so that one fractional value does not turn the integer sum into
    // a double halfway: 5, 2.5 and 4 give whole 9, real 2.5 and the value 11.5.
    qint64 whole = 0;
    double real = 0;
    bool has_real = false;

    void add(const ResultBlock& block, qsizetype row, int column)
    {
        // The integer reading is tried first and the double only when it fails. A cell that gives
        // neither adds nothing, as SUM passes over nulls.
        bool ok = false;
        if (const qint64 v = block.integer(row, column, &ok); ok) {
            whole += v;
            return;
        }
        if (const double v = block.number(row, column, &ok); ok) {
            real += v;
            has_real = true;
        }
    }
    // With nothing added the value is the integer 0, which matches COALESCE(SUM(...), 0) in the
    // statements.
    QVariant value() const { return has_real ? QVariant(double(whole) + real) : QVariant(whole); }
    // Larger, as SQL orders the two sums.
    bool above(const Total& o) const
    {
        // Integer sums are compared as integers, because a double cannot tell all neighbouring
        // whole numbers apart above 2^53.
        if (!has_real && !o.has_real)
            return whole > o.whole;
        return double(whole) + real > double(o.whole) + o.real;
    }
    // Equality goes by value and not by how the sum is held: whole 10 is the same as whole 0 with
    // real 10.0 made of 7.5 and 2.5.
    bool same(const Total& o) const { return !above(o) && !o.above(*this); }
};

// A cell's stored text as bytes (a number as its text); nullopt for null.
std::optional<QByteArray> cell_text(const ResultBlock& block, qsizetype row, int column)
{
    switch (block.kind(row, column)) {
    case ResultBlock::Kind::Null:
        return std::nullopt;
    case ResultBlock::Kind::Text: {
        // A view of the block's own bytes: copied only when kept.
        const QByteArrayView bytes = block.utf8(row, column);
        // The array only borrows the bytes, so it must not be used after the block is gone.
        // Whatever is kept for longer has to be copied from pointer and size, as keep_greatest and
        // the hash inserts do.
        return QByteArray::fromRawData(bytes.data(), bytes.size());
    }
    default:
        return block.value(row, column).toString().toUtf8();
    }
}

// `candidate` kept in `kept` when it is greater, as SQL's MAX of texts (byte
// order; nulls passed over).
void keep_greatest(std::optional<QByteArray>& kept, const std::optional<QByteArray>& candidate)
{
    // Building from pointer and size makes an own copy; assigning the candidate itself would go on
    // sharing the borrowed memory.
    if (candidate && (!kept || *kept < *candidate))
        kept = QByteArray(candidate->constData(), candidate->size());
}

// The running sums of one customer. Name and code are each the greatest text seen on its bills, so
// a customer spelled in two ways shows one spelling, and the two texts need not come from the same
// bill.
struct CustomerSums {
    std::optional<QByteArray> name;
    std::optional<QByteArray> code;
    qint64 count = 0;
    Total weight, freight, company;
    QSet<QByteArray> destinations;
    qint64 after_receipt = 0;
};

// The customers of `_customers_query`, in its order, with its columns.
QList<QVariantMap> customer_rows(Context& ctx, const QString& date_from, const QString& date_to,
                                 const QVariantMap& filters)
{
    // The enumerators number the columns of the list passed below and must stay in its order.
    enum { CODE, NAME, DEST, WEIGHT, FREIGHT, COMPANY, AR };
    const CompactRows bills = range_bills(ctx,
                                          QStringLiteral("b.receiver_national_code, b.receiver_name, b.destination,"
                                                         " b.weight, b.freight_amount, b.company_share,"
                                                         " b.is_after_receipt"),
                                          date_from, date_to, filters);
    // A customer is its national code; bills without one are told apart by
    // their exact name (a null name and an empty one are two customers).
    std::vector<CustomerSums> customers;
    // Codes and names have separate indexes, so a code that happens to equal another bill's name
    // cannot merge two customers. They hold positions instead of pointers because growing the
    // vector can move its elements.
    QHash<QByteArray, qsizetype> by_code;
    QHash<QByteArray, qsizetype> by_name;
    qsizetype nameless = -1;
    // Answers the position of the key's customer and adds an empty one on first sight. The lookup
    // works on the borrowed bytes and only a new key is copied, so the cost is one copy per
    // customer and not one per bill.
    const auto place = [&customers](QHash<QByteArray, qsizetype>& index, const QByteArray& key) {
        const auto found = index.constFind(key);
        if (found != index.constEnd())
            return *found;
        customers.emplace_back();
        index.insert(QByteArray(key.constData(), key.size()), qsizetype(customers.size()) - 1);
        return qsizetype(customers.size()) - 1;
    };
    for (const CompactRow& bill : bills) {
        const ResultBlock& block = *bill.block();
        const qsizetype r = bill.block_row();
        const std::optional<QByteArray> code = cell_text(block, r, CODE);
        const std::optional<QByteArray> name = cell_text(block, r, NAME);
        qsizetype at;
        // An empty code counts as none. Two bills with code 12 and the names A and B are one
        // customer; without a code the same two bills are two customers.
        if (code && !code->isEmpty())
            at = place(by_code, *code);
        else if (name)
            at = place(by_name, *name);
        else {
            // Bills with neither a code nor a name share a single customer, added when the first
            // of them turns up; -1 means there is none yet.
            if (nameless < 0) {
                customers.emplace_back();
                nameless = qsizetype(customers.size()) - 1;
            }
            at = nameless;
        }
        // The reference is taken only after the lookup, since adding a customer can move the
        // vector and leave an earlier reference dangling.
        CustomerSums& c = customers[size_t(at)];
        keep_greatest(c.name, name);
        keep_greatest(c.code, code);
        ++c.count;
        c.weight.add(block, r, WEIGHT);
        c.freight.add(block, r, FREIGHT);
        c.company.add(block, r, COMPANY);
        // A null destination is not counted but an empty one is, as with COUNT(DISTINCT). Testing
        // first spares a copy for each repeated destination.
        if (const std::optional<QByteArray> dest = cell_text(block, r, DEST); dest && !c.destinations.contains(*dest))
            c.destinations.insert(QByteArray(dest->constData(), dest->size()));
        bool ok = false;
        // The call sets ok before the right side reads it, because && evaluates from left to
        // right; swapping the two would test the old value.
        if (block.number(r, AR, &ok) == 1 && ok)
            ++c.after_receipt;
    }

    const QByteArray unknown = UNKNOWN.toUtf8();
    // Does what the CASE in _customers_query does: a customer without a name is shown as UNKNOWN,
    // and the sort below places it by that same text.
    const auto shown_name = [&unknown](const CustomerSums& c) {
        return c.name && !c.name->isEmpty() ? *c.name : unknown;
    };
    // The pointers hold because no customer is added from here on. Sorting them leaves the sums
    // and destination sets where they are.
    std::vector<const CustomerSums*> order;
    order.reserve(customers.size());
    for (const CustomerSums& c : customers)
        order.push_back(&c);
    // Largest freight first, then by name; the code last, so that the order
    // of two customers alike in both stays the same from run to run.
    std::sort(order.begin(), order.end(), [&](const CustomerSums* a, const CustomerSums* b) {
        if (!a->freight.same(b->freight))
            return a->freight.above(b->freight);
        const QByteArray an = shown_name(*a), bn = shown_name(*b);
        if (an != bn)
            return an < bn;
        return a->code.value_or(QByteArray()) < b->code.value_or(QByteArray());
    });
    // The keys are the column aliases of _customers_query, and customers_analysis reads the rows
    // by them. A missing code stays null here instead of turning into an empty text.
    QList<QVariantMap> rows;
    rows.reserve(qsizetype(order.size()));
    for (const CustomerSums* c : order)
        rows.append({{QStringLiteral("name"), QString::fromUtf8(shown_name(*c))},
                     {QStringLiteral("code"), c->code ? QVariant(QString::fromUtf8(*c->code)) : QVariant()},
                     {QStringLiteral("count"), c->count},
                     {QStringLiteral("weight"), c->weight.value()},
                     {QStringLiteral("freight"), c->freight.value()},
                     {QStringLiteral("company"), c->company.value()},
                     {QStringLiteral("dests"), qint64(c->destinations.size())},
                     {QStringLiteral("ar"), c->after_receipt}});
    return rows;
}

struct DriverTrips {
    qint64 driver_id = 0;
    qint64 trips = 0;
    Total weight, freight, commission;
    qint64 debtor_trips = 0;
    // Null until the second query of driver_trips has found the file. It points into the rows the
    // caller keeps, so it is good only while that container lives and is not changed.
    const CompactRow* file = nullptr;  // the driver's file with `balance`
};

// The columns of the drivers' files as `driver_trips` reads them.
enum { FILE_ID, FILE_NAME, FILE_MOBILE, FILE_PLATE_TWO, FILE_PLATE_IRAN = FILE_PLATE_TWO + 3, FILE_BALANCE };

// The plate text of a file, joined from the parts as read when they are
// texts: tens of thousands of drivers make no text of each part first.
QString plate_of(const CompactRow& file, std::string& buffer)
{
    // The direct route needs all four plate parts to be stored as text; a single null or number
    // sends the whole file to the overload that takes the row. The caller supplies the buffer, so
    // one string can serve a whole loop of drivers.
    const ResultBlock* block = file.block();
    const qsizetype r = file.block_row();
    bool texts = block != nullptr;
    for (int at = FILE_PLATE_TWO; texts && at <= FILE_PLATE_IRAN; ++at)
        texts = block->kind(r, at) == ResultBlock::Kind::Text;
    if (!texts)
        return app::services::drivers::plate_text(file);
    return app::services::drivers::plate_text(block->utf8(r, FILE_PLATE_TWO), block->utf8(r, FILE_PLATE_TWO + 1),
                                              block->utf8(r, FILE_PLATE_TWO + 2), block->utf8(r, FILE_PLATE_IRAN),
                                              buffer);
}

// The drivers of `_drivers_query` with a file, in its order: the range's
// bills summed by driver, then the files (and balances) of those drivers
// alone. `files` keeps the rows the answer points into.
std::vector<DriverTrips> driver_trips(Context& ctx, const QString& date_from, const QString& date_to,
                                      const QVariantMap& filters, bool with_balance, CompactRows& files)
{
    enum { DRIVER, WEIGHT, FREIGHT, COMMISSION, DEBTOR };
    const CompactRows bills =
        range_bills(ctx, QStringLiteral("b.driver_id, b.weight, b.freight_amount, b.commission_amount, b.is_debtor"),
                    date_from, date_to, filters);
    // Drivers stand here in the order their first bill was met, and by_id gives the position of
    // each, until the sort at the end makes those positions meaningless.
    std::vector<DriverTrips> drivers;
    QHash<qint64, qsizetype> by_id;
    for (const CompactRow& bill : bills) {
        const ResultBlock& block = *bill.block();
        const qsizetype r = bill.block_row();
        bool ok = false;
        // A bill without a driver (or with a driver text no file can have) joins no file.
        const qint64 id = block.integer(r, DRIVER, &ok);
        if (!ok)
            continue;
        auto found = by_id.constFind(id);
        if (found == by_id.constEnd()) {
            // The size is read before the element is added, so it is the index the new driver
            // gets: with three drivers held, the fourth is stored under 3.
            found = by_id.insert(id, qsizetype(drivers.size()));
            drivers.emplace_back().driver_id = id;
        }
        DriverTrips& d = drivers[size_t(*found)];
        ++d.trips;
        d.weight.add(block, r, WEIGHT);
        d.freight.add(block, r, FREIGHT);
        d.commission.add(block, r, COMMISSION);
        if (block.number(r, DEBTOR, &ok) == 1 && ok)
            ++d.debtor_trips;
    }
    // The list built below needs at least one id: with none, the closing bracket would overwrite
    // the opening one.
    if (drivers.empty())
        return drivers;

    // Drivers 7 and 12 first give "[7,12," and then the last comma becomes the bracket, for
    // "[7,12]". The list is bound as one parameter that json_each expands, so the statement text
    // does not grow with the number of drivers.
    QByteArray ids = "[";
    for (const DriverTrips& d : drivers)
        ids += QByteArray::number(d.driver_id) + ',';
    ids.back() = ']';
    // The balance is the driver's whole remaining debt, whatever the range or filters.
    const QString balance = with_balance ? QStringLiteral("(SELECT COALESCE(SUM(x.debit - x.credit), 0) FROM debts x"
                                                          " WHERE x.driver_id = d.id)")
                                         : QStringLiteral("NULL");
    // The selected columns must keep the order of the FILE_ enumerators: the id is 0, the four
    // plate parts are 3 to 6 and the balance is 7. The balance column is there even when it is
    // NULL, so the positions do not depend on with_balance.
    files = ctx.db.fetch_compact(
        QStringLiteral("SELECT d.id AS id, d.full_name AS full_name, d.mobile AS mobile, d.plate_two AS plate_two,"
                       " d.plate_letter AS plate_letter, d.plate_three AS plate_three, d.plate_iran AS plate_iran, ")
            + balance + QStringLiteral(" AS balance FROM drivers d WHERE d.id IN (SELECT value FROM json_each(:ids))"),
        {{QStringLiteral("ids"), QString::fromLatin1(ids)}});
    for (const CompactRow& file : std::as_const(files)) {
        bool ok = false;
        const qint64 id = file.block()->integer(file.block_row(), FILE_ID, &ok);
        if (const auto found = by_id.constFind(id); ok && found != by_id.constEnd())
            drivers[size_t(*found)].file = &file;
    }
    // A bill may carry an id that has no row in drivers. Dropping it here does the work of the
    // JOIN in _drivers_query, and lets the caller follow the file pointer without a test. It has
    // to come after the loop that sets the pointers.
    std::erase_if(drivers, [](const DriverTrips& d) { return d.file == nullptr; });
    // Most trips first, then the smaller id: of drivers 9 and 4 with five trips each, 4 comes
    // first. The ids here are distinct, so no two drivers tie and the order is the same on every
    // run.
    std::sort(drivers.begin(), drivers.end(), [](const DriverTrips& a, const DriverTrips& b) {
        return a.trips != b.trips ? a.trips > b.trips : a.driver_id < b.driver_id;
    });
    return drivers;
}

}  // namespace

// Answers the statement with the parameters it has to be run with. NULLIF folds an empty code into
// null, and the second grouping term is null for a bill that has a code, so different spellings of
// the name do not split such a customer. The replacement for a missing name is applied to the
// finished group, so it changes what is shown and the sorting by name, but not who is grouped with
// whom.
std::pair<QString, QVariantMap> _customers_query(const QString& date_from, const QString& date_to,
                                                 const QVariantMap& filters)
{
    QVariantMap p {{QStringLiteral("unknown"), UNKNOWN}};
    const QString extra = bill_conditions(p, date_from, date_to, filters);
    // A customer is its national code; bills without one are told apart by
    // their exact name (a null name and an empty one are two customers).
    return {QStringLiteral("SELECT CASE WHEN COALESCE(MAX(b.receiver_name), '') = '' THEN :unknown"
                           " ELSE MAX(b.receiver_name) END AS name,"
                           " MAX(b.receiver_national_code) AS code, COUNT(*) AS count,"
                           " COALESCE(SUM(b.weight), 0) AS weight, COALESCE(SUM(b.freight_amount), 0) AS freight,"
                           " COALESCE(SUM(b.company_share), 0) AS company, COUNT(DISTINCT b.destination) AS dests,"
                           " SUM(CASE WHEN b.is_after_receipt = 1 THEN 1 ELSE 0 END) AS ar"
                           " FROM bills b WHERE b.date BETWEEN :f AND :t")
                + extra
                + QStringLiteral(" GROUP BY NULLIF(b.receiver_national_code, ''),"
                                 " CASE WHEN COALESCE(b.receiver_national_code, '') = '' THEN b.receiver_name END"
                                 " ORDER BY freight DESC, name"),
            p};
}

// Null and empty destinations turn into the same text and so share one row. COUNT(DISTINCT) and
// AVG pass over nulls: a bill without a driver adds to the trips but not to the drivers, and a
// destination with no freight on any of its bills has a null average, while its sums are 0.
std::pair<QString, QVariantMap> _routes_query(const QString& date_from, const QString& date_to,
                                              const QVariantMap& filters)
{
    QVariantMap p {{QStringLiteral("unknown"), UNKNOWN}};
    const QString extra = bill_conditions(p, date_from, date_to, filters);
    return {QStringLiteral("SELECT CASE WHEN COALESCE(b.destination, '') = '' THEN :unknown ELSE b.destination END AS dest,"
                           " COUNT(*) AS count, COALESCE(SUM(b.weight), 0) AS weight,"
                           " COALESCE(SUM(b.freight_amount), 0) AS freight, AVG(b.freight_amount) AS avg_freight,"
                           " COALESCE(SUM(b.commission_amount), 0) AS commission,"
                           " COUNT(DISTINCT b.driver_id) AS drivers"
                           " FROM bills b WHERE b.date BETWEEN :f AND :t")
                + extra + QStringLiteral(" GROUP BY dest ORDER BY count DESC, dest"),
            p};
}

// The inner join leaves out bills whose driver is null or has no file, so the trips here can add
// up to fewer than the bills of the range. A driver without a bill in the range has no group and
// does not appear.
std::pair<QString, QVariantMap> _drivers_query(const QString& date_from, const QString& date_to,
                                               const QVariantMap& filters, bool with_balance)
{
    QVariantMap p;
    const QString extra = bill_conditions(p, date_from, date_to, filters);
    // The balance is the driver's whole remaining debt, whatever the range or filters.
    const QString balance = with_balance ? QStringLiteral("(SELECT COALESCE(SUM(x.debit - x.credit), 0) FROM debts x"
                                                          " WHERE x.driver_id = d.id)")
                                         : QStringLiteral("NULL");
    // The range's bills are grouped by driver first and only the groups are
    // joined to their files: a year of bills holds some hundred thousand rows
    // and a few tens of thousands of drivers.
    return {QStringLiteral("SELECT d.id AS id, d.full_name AS full_name, d.mobile AS mobile, d.plate_two AS plate_two,"
                           " d.plate_letter AS plate_letter, d.plate_three AS plate_three, d.plate_iran AS plate_iran,"
                           " g.trips AS trips, g.weight AS weight, g.freight AS freight, g.commission AS commission,"
                           " g.debtor_trips AS debtor_trips, ")
                + balance
                + QStringLiteral(" AS balance FROM (SELECT b.driver_id AS driver_id, COUNT(*) AS trips,"
                                 " COALESCE(SUM(b.weight), 0) AS weight, COALESCE(SUM(b.freight_amount), 0) AS freight,"
                                 " COALESCE(SUM(b.commission_amount), 0) AS commission,"
                                 " SUM(CASE WHEN b.is_debtor = 1 THEN 1 ELSE 0 END) AS debtor_trips"
                                 " FROM bills b WHERE b.date BETWEEN :f AND :t")
                + extra
                + QStringLiteral(" GROUP BY b.driver_id) g JOIN drivers d ON d.id = g.driver_id ORDER BY trips DESC, d.id"),
            p};
}

// Relies on customer_rows putting the largest freight first: the bars are simply the first ten
// rows and the concentration figure adds up the first five. With fewer customers both take what
// there is.
Report customers_analysis(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    const QList<QVariantMap> rows = customer_rows(ctx, date_from, date_to, filters);

    qint64 bills = 0, freight = 0, company = 0;
    for (const QVariantMap& row : rows) {
        bills += whole(row.value(QStringLiteral("count")));
        freight += whole(row.value(QStringLiteral("freight")));
        company += whole(row.value(QStringLiteral("company")));
    }
    // Without any freight the divisor becomes 1, so the shares come out as 0 percent instead of a
    // division by zero.
    const double total = freight == 0 ? 1.0 : double(freight);

    Report r(&ctx, QStringLiteral("تحلیل مشتریان"), range_subtitle(date_from, date_to, filters), true);
    r.kpis({
        {QStringLiteral("تعداد مشتری"), fmt_amount(qint64(rows.size()))},
        {QStringLiteral("تعداد بارنامه"), fmt_amount(bills)},
        {QStringLiteral("جمع کرایه"), freight},
        {QStringLiteral("درآمد شرکت"), company, engine::GOOD},
    });

    r.section(QStringLiteral("۱۰ مشتری برتر (بر اساس کرایه)"));
    QList<std::pair<QVariant, QVariant>> bars;
    qint64 top_five = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < 10)
            bars.append({rows[i].value(QStringLiteral("name")), rows[i].value(QStringLiteral("freight"))});
        if (i < 5)
            top_five += whole(rows[i].value(QStringLiteral("freight")));
    }
    r.bars(bars, engine::ACCENT);
    // Freights of 300, 200, 100, 50 and 50 in a total of 1,000 give 70 percent, which brings in
    // the remark on dependence; exactly 60 does not.
    const double top_share = double(top_five) * 100.0 / total;
    r.bullets({QStringLiteral("پنج مشتری اول ") + fmt_pct(top_share)
               + QStringLiteral(" از کل کرایه‌ها را به خود اختصاص داده‌اند")
               + (top_share > 60 ? QStringLiteral(" — وابستگی درآمد به چند مشتری بالاست.") : QStringLiteral("."))});

    r.section(QStringLiteral("فهرست کامل مشتریان"));
    QList<QVariantList> table;
    table.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        const qint64 f = whole(row.value(QStringLiteral("freight")));
        table.append({row.value(QStringLiteral("name")).toString(), text_or(row.value(QStringLiteral("code"))),
                      whole(row.value(QStringLiteral("count"))),
                      cells::grouped(row.value(QStringLiteral("weight")).toDouble(), 0),
                      whole(row.value(QStringLiteral("dests"))), whole(row.value(QStringLiteral("ar"))), f,
                      whole(row.value(QStringLiteral("company"))), fmt_pct(double(f) * 100.0 / total)});
    }
    engine::TableOptions o;
    // Columns count from zero in the header list below: 6 is the total freight and 7 the company's
    // income. The alignments hold one entry for each of the nine columns, so a new column means
    // changing the rows, the headers, the alignments and these numbers together.
    o.money_cols = {6, 7};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("c"),
                            QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("l"),
                            QStringLiteral("c")};
    o.font_size = 7.8;
    o.sheet_name = QStringLiteral("مشتریان");
    r.table({QStringLiteral("مشتری"), QStringLiteral("کد ملی / شناسه"), QStringLiteral("تعداد بار"),
             QStringLiteral("وزن (کیلوگرم)"), QStringLiteral("تعداد مقصد"), QStringLiteral("پس از رسید"),
             QStringLiteral("جمع کرایه"), QStringLiteral("درآمد شرکت"), QStringLiteral("سهم از کل")},
            table, o);
    return r;
}

// The key figures are added up from the grouped rows, not queried again. The row for unknown
// destinations therefore counts as one destination, and its trips, weight and freight are part of
// the totals.
Report routes_analysis(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    const auto [sql, params] = _routes_query(date_from, date_to, filters);
    const QList<QVariantMap> rows = ctx.db.fetchall(sql, params);

    qint64 trips = 0, freight = 0;
    double weight = 0;
    for (const QVariantMap& row : rows) {
        trips += whole(row.value(QStringLiteral("count")));
        weight += row.value(QStringLiteral("weight")).toDouble();
        freight += whole(row.value(QStringLiteral("freight")));
    }

    Report r(&ctx, QStringLiteral("تحلیل مسیرها و مقاصد"), range_subtitle(date_from, date_to, filters));
    r.kpis({
        {QStringLiteral("تعداد مقصد"), fmt_amount(qint64(rows.size()))},
        {QStringLiteral("تعداد سفر"), fmt_amount(trips)},
        {QStringLiteral("مجموع تناژ"), cells::tonnes(weight) + QStringLiteral(" تن")},
        {QStringLiteral("جمع کرایه"), freight},
    });

    r.section(QStringLiteral("پرتکرارترین مقاصد"));
    QList<std::pair<QVariant, QVariant>> bars;
    // The statement sorts by trip count, so the first twelve rows are the most frequent
    // destinations; another order there would change what this chart means.
    for (qsizetype i = 0; i < rows.size() && i < 12; ++i)
        bars.append({rows[i].value(QStringLiteral("dest")), rows[i].value(QStringLiteral("count"))});
    r.bars(bars, engine::ACCENT);

    QList<QVariantList> table;
    table.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        // The average loses its fraction toward zero: 1,000,000.5 shows 1,000,000.
        const QVariant avg = row.value(QStringLiteral("avg_freight"));
        // The average is null when no bill of the destination has a freight amount, and is then
        // shown as 0.
        table.append({row.value(QStringLiteral("dest")).toString(), whole(row.value(QStringLiteral("count"))),
                      cells::tonnes(row.value(QStringLiteral("weight")).toDouble()),
                      whole(row.value(QStringLiteral("drivers"))), avg.isNull() ? qint64(0) : qint64(avg.toDouble()),
                      whole(row.value(QStringLiteral("freight"))), whole(row.value(QStringLiteral("commission")))});
    }
    engine::TableOptions o;
    // These are the average freight, the total freight and the drivers' share; the trip, tonnage
    // and driver counts before them are not money.
    o.money_cols = {4, 5, 6};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("c"),
                            QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l")};
    o.font_size = 8;
    o.sheet_name = QStringLiteral("مقاصد");
    r.table({QStringLiteral("مقصد"), QStringLiteral("تعداد سفر"), QStringLiteral("تناژ (تن)"), QStringLiteral("رانندگان"),
             QStringLiteral("میانگین کرایه"), QStringLiteral("جمع کرایه"), QStringLiteral("جمع سهم راننده")},
            table, o);
    return r;
}

// Without the debts.view right the debts table is not read at all, and both the balance column and
// its key figure show DASH, since a 0 would read as a driver who owes nothing.
Report drivers_performance(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    // Debts are shown only to those who may see the debtors ledger.
    const bool with_balance = ctx.can(QStringLiteral("debts.view"));
    // Declared out here because the file pointers in the drivers lead into it, so it has to stay
    // alive and unchanged until the loop below is done.
    CompactRows files;
    const std::vector<DriverTrips> drivers = driver_trips(ctx, date_from, date_to, filters, with_balance, files);

    qint64 trips = 0, commission = 0, owed = 0;
    QList<QVariantList> table;
    table.reserve(qsizetype(drivers.size()));
    std::map<std::pair<int, int>, QString> colours;
    std::string plate_buffer;
    for (const DriverTrips& d : drivers) {
        const CompactRow& row = *d.file;
        const qint64 n = d.trips;
        const qint64 balance = whole(row.at(FILE_BALANCE));
        trips += n;
        commission += whole(d.commission.value());
        // Only positive balances are added: 500 and -200 give 500, so one driver's credit does not
        // hide another's debt.
        if (balance > 0)
            owed += balance;
        // Before the append the table's size is the row number this driver is about to get, so the
        // colour must be set first; 9 is the balance column. Rows 0 to 25 can be coloured, which
        // are the ones within DRIVERS_PRINTED.
        if (with_balance && balance > 0 && table.size() < DRIVERS_PRINTED)
            colours[{int(table.size()), 9}] = engine::BAD;
        // The cells follow the order of the headers below. The debtor rate is debtor trips over
        // all trips of the driver, so 2 of 8 give 25 percent.
        table.append({row.at(FILE_NAME).toString(), plate_of(row, plate_buffer), text_or(row.at(FILE_MOBILE)), n,
                      cells::tonnes(d.weight.value().toDouble()),
                      whole(d.freight.value()), whole(d.commission.value()), d.debtor_trips,
                      fmt_pct(n == 0 ? 0.0 : double(d.debtor_trips) * 100.0 / double(n)),
                      with_balance ? QVariant(balance) : QVariant(DASH)});
    }

    Report r(&ctx, QStringLiteral("عملکرد رانندگان"), range_subtitle(date_from, date_to, filters), true);
    r.kpis({
        {QStringLiteral("رانندگان فعال"), fmt_amount(qint64(drivers.size()))},
        {QStringLiteral("تعداد سفر"), fmt_amount(trips)},
        {QStringLiteral("جمع سهم راننده"), commission, engine::ACCENT},
        {QStringLiteral("مانده بدهی این رانندگان"), with_balance ? QVariant(owed) : QVariant(DASH), engine::BAD},
    });
    const QStringList headers {QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("موبایل"),
                               QStringLiteral("تعداد سفر"), QStringLiteral("تناژ (تن)"), QStringLiteral("جمع کرایه"),
                               QStringLiteral("سهم راننده"), QStringLiteral("سفرهای بدهکار"), QStringLiteral("نرخ بدهکاری"),
                               QStringLiteral("مانده بدهی")};
    // The sheet is given the table with every driver, while the printed table further down goes
    // through the cap. Both share the headers and the money columns 5, 6 and 9, so a moved column
    // has to be changed in both calls.
    _excel_sheet(r, QStringLiteral("رانندگان"), headers, table, {5, 6, 9});
    engine::TableOptions o;
    o.money_cols = {5, 6, 9};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"),
                            QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("c"),
                            QStringLiteral("c"), QStringLiteral("l")};
    o.font_size = 7.6;
    o.cell_colors = colours;
    r.table(headers, _cap(r, table, DRIVERS_PRINTED, QStringLiteral("راننده")), o);
    return r;
}

}  // namespace app::reports::catalog
