/*
 * Finds customers by a typed name or national code and reports the bills of one of them.
 * `customer_matches` offers candidates by partial match, while `customer_report` accepts only an
 * exact code or an exact name and refuses a text that fits no customer or several. Both clean the
 * typed text through the same helper, so they look up the same value for the same input. Once the
 * customer is settled, a single query brings the bills and one pass over them builds the table
 * rows, the sums and the sets of names, codes and destinations.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include <QSet>

#include <algorithm>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using app::services::base::ServiceError;
using cells::text_or;
using cells::whole;

namespace {

// Enough candidates to pick from; a longer list asks for more letters.
constexpr int CUSTOMER_MATCHES_LIMIT = 50;

// The typed customer: Latin digits, blanks off both ends; nothing else changed.
QString customer_text(const QString& typed)
{
    return app::services::base::trimmed_text(app::core::jalali::to_latin_digits(typed));
}

// `text` as a LIKE pattern that matches it anywhere, literally: "%", "_" and
// "\" are escaped for ESCAPE '\'.
QString contains_pattern(const QString& text)
{
    // The extra room covers the two enclosing percent signs; each escaped character adds one more,
    // and the string grows if needed.
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        // The backslash is escaped too, or one typed by the user would act as the escape for the
        // character after it. For example, 50%_a becomes %50\%\_a% once wrapped.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Starts with " AND " so that the result can follow a WHERE clause that already has a condition:
// fragments x and y give " AND x AND y". An empty list gives an empty string, which leaves no
// dangling AND.
QString where_tail(const QStringList& fragments)
{
    return fragments.isEmpty() ? QString() : QStringLiteral(" AND ") + fragments.join(QStringLiteral(" AND "));
}

}  // namespace

// Groups by the pair of name and code, so one name used with two codes comes back as two
// candidates. The busiest pairs come first, and name and code settle ties so that the limit cuts
// at the same place for the same data.
QList<QVariantMap> customer_matches(Context& ctx, const QString& text)
{
    ctx.require(QStringLiteral("bills.view"));
    const QString wanted = customer_text(text);
    // An empty text would become the pattern "%%", which matches every bill with a name or code
    // that is not null.
    if (wanted.isEmpty())
        return {};
    // COALESCE folds null into the empty string before grouping, so bills with a null code and
    // bills with an empty one count as the same candidate.
    return ctx.db.fetchall(
        QStringLiteral("SELECT COALESCE(receiver_name, '') AS name, COALESCE(receiver_national_code, '') AS code,"
                       " COUNT(*) AS count FROM bills"
                       " WHERE receiver_name LIKE :p ESCAPE '\\' OR receiver_national_code LIKE :p ESCAPE '\\'"
                       " GROUP BY 1, 2 ORDER BY count DESC, name, code LIMIT :n"),
        {{QStringLiteral("p"), contains_pattern(wanted)}, {QStringLiteral("n"), CUSTOMER_MATCHES_LIMIT}});
}

// Throws a ServiceError for a blank, ambiguous or unknown customer before the bills are fetched. A
// known customer without bills in the period still gets a report, with an empty table and zero
// sums.
Report customer_report(Context& ctx, const QString& customer, const QString& date_from, const QString& date_to,
                       const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    const QString wanted = customer_text(customer);
    if (wanted.isEmpty())
        throw ServiceError(QStringLiteral("نام یا کد ملی مشتری را وارد کنید."));

    // One customer exactly: its national code when some bill carries the text
    // as one, else its exact name, unless that name stands for receivers with
    // different national codes.
    const QVariantMap exact {{QStringLiteral("e"), wanted}};
    // The query yields a row only if a bill has this code, so a null scalar means there is none. A
    // code match takes precedence over a name match.
    const bool by_code =
        !ctx.db.scalar(QStringLiteral("SELECT 1 FROM bills WHERE receiver_national_code = :e LIMIT 1"), exact).isNull();
    // Blank codes don't count as a separate customer: a name on bills with code A, code A and no
    // code counts 1 and passes, while codes A and B count 2 and are refused.
    if (!by_code
        && ctx.db
                   .scalar(QStringLiteral("SELECT COUNT(DISTINCT receiver_national_code) FROM bills"
                                          " WHERE receiver_name = :e AND COALESCE(receiver_national_code, '') <> ''"),
                           exact)
                   .toLongLong()
               > 1)
        throw ServiceError(QStringLiteral("این نام به چند مشتری با کد ملی متفاوت تعلق دارد؛ کد ملی مشتری را وارد کنید."));
    // A text that is neither a customer's code nor its exact name would give an
    // empty statement that reads as "no bills" for a customer that is not there.
    if (!by_code && ctx.db.scalar(QStringLiteral("SELECT 1 FROM bills WHERE receiver_name = :e LIMIT 1"), exact).isNull())
        throw ServiceError(QStringLiteral("مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید."));

    // `_bill_where` is given this same map, so it has to run before the query that binds from it.
    QVariantMap p {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}, {QStringLiteral("e"), wanted}};
    const QString extra = where_tail(_bill_where(p, filters, "b", "b.freight_amount"));
    // The LEFT JOIN keeps bills whose driver has no record. NULLIF turns an empty name on the bill
    // into null, so COALESCE then takes the name from the driver's record. `by_code` chooses
    // between two fixed conditions that both read :e; the typed text itself enters only as a bound
    // value. Ordering by id after date fixes the order within a day.
    const QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT b.*, COALESCE(NULLIF(b.driver_name, ''), d.full_name) AS driver_name,"
                       " d.plate_two AS plate_two, d.plate_letter AS plate_letter, d.plate_three AS plate_three,"
                       " d.plate_iran AS plate_iran"
                       " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id"
                       " WHERE b.date BETWEEN :f AND :t AND ")
            + (by_code ? QStringLiteral("b.receiver_national_code = :e") : QStringLiteral("b.receiver_name = :e"))
            + extra + QStringLiteral(" ORDER BY b.date, b.id"),
        p);

    // Sets, because the same name, code or destination recurs across bills; blanks are left out
    // below so that they don't count as a destination or a second name.
    QSet<QString> name_set;
    QSet<QString> code_set;
    QSet<QString> destinations;
    double weight = 0;
    qint64 freight = 0;
    QList<QVariantList> table;
    table.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        const QString name = text_or(row.value(QStringLiteral("receiver_name")));
        const QString code = text_or(row.value(QStringLiteral("receiver_national_code")));
        const QString dest = text_or(row.value(QStringLiteral("destination")));
        if (!name.isEmpty())
            name_set.insert(name);
        if (!code.isEmpty())
            code_set.insert(code);
        if (!dest.isEmpty())
            destinations.insert(dest);
        const double w = row.value(QStringLiteral("weight")).toDouble();
        weight += w;
        const qint64 amount = whole(row.value(QStringLiteral("freight_amount")));
        freight += amount;
        // A zero or missing weight prints as an empty cell instead of 0, and adds nothing to the
        // sum.
        table.append({text_or(row.value(QStringLiteral("date"))), text_or(row.value(QStringLiteral("bill_no"))),
                      text_or(row.value(QStringLiteral("driver_name"))), app::services::drivers::plate_text(row), dest,
                      text_or(row.value(QStringLiteral("address"))), w != 0 ? cells::grouped(w, 0) : QString(), amount});
    }
    // QSet returns its values in no fixed order, so they are sorted to print the codes the same
    // way each time.
    QStringList names = name_set.values();
    QStringList codes = code_set.values();
    std::sort(names.begin(), names.end());
    std::sort(codes.begin(), codes.end());

    // When the bills agree on one name it heads the report, which matters if a national code was
    // typed. With no bills, or several spellings under one code, the typed text stands instead.
    Report r(&ctx, QStringLiteral("گزارش بارهای مشتری"),
             (names.size() == 1 ? names.first() : wanted) + QStringLiteral(" — از ") + date_from + QStringLiteral(" تا ")
                 + date_to + filters_caption(filters),
             true);
    r.kpis({
        {QStringLiteral("تعداد بارنامه"), app::core::money::fmt_amount(qint64(rows.size()))},
        {QStringLiteral("مجموع وزن (کیلوگرم)"), cells::grouped(weight, 0)},
        {QStringLiteral("جمع کرایه"), freight},
        {QStringLiteral("مقاصد"), QString::number(destinations.size()) + QStringLiteral(" مقصد")},
    });
    if (!codes.isEmpty())
        r.paragraph(QStringLiteral("کد ملی / شناسه: ") + codes.join(QStringLiteral("، ")), engine::MUTED, 8.5);

    // Rows, headers, totals, alignments and widths all run to eight columns in the same order. A
    // new column has to go into each of them, and the index 7, the freight, must move if it goes
    // before that column.
    const QStringList headers {QStringLiteral("تاریخ"), QStringLiteral("شماره بارنامه"), QStringLiteral("راننده"),
                               QStringLiteral("پلاک"), QStringLiteral("مقصد"), QStringLiteral("آدرس"),
                               QStringLiteral("وزن"), QStringLiteral("کرایه")};
    _excel_sheet(r, QStringLiteral("بارهای مشتری"), headers, table, {7});
    engine::TableOptions o;
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), QString(), QString(),
                             cells::grouped(weight, 0), freight};
    o.money_cols = {7};
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                            QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    o.widths = QList<double> {1, 1.2, 1.8, 1.6, 1.1, 3, 0.9, 1.4};
    o.font_size = 7.6;
    r.table(headers, _cap(r, table, 26, QStringLiteral("بارنامه")), o);
    return r;
}

}  // namespace app::reports::catalog
