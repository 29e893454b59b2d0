/*
 * Lists the bills of a period as sales and its expenses as purchases, each with a total and a
 * count of rows lacking a national code. tax_169_report runs the two queries over one date span,
 * sales_rows and purchase_rows turn the results into a Listing, and the block functions write the
 * full list to an Excel sheet and a capped one to the page. The column aliases in the SQL tie the
 * queries to the row readers, and the order of the cells ties the readers to the headers in the
 * blocks.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using app::core::db::CompactRows;
using cells::text_or;
using cells::whole;

namespace {

// Limits the printed table alone; the Excel sheets and the totals take the whole listing.
constexpr qsizetype PRINTED_ROWS = 26;

// The total and without_code are gathered while the rows are built, before any capping, so they
// describe the full period and not just what is printed.
struct Listing {
    QList<QVariantList> rows;
    qint64 total = 0;
    qint64 without_code = 0;
};

// Trimmed first, so a code made of spaces counts as missing too.
bool blank_code(const QVariant& code) { return text_or(code).trimmed().isEmpty(); }

// One row per bill: the invoice number when one was issued, else the bill number.
Listing sales_rows(const CompactRows& found)
{
    Listing out;
    // The column positions come from the first row, so an empty result has to leave before first()
    // is called.
    if (found.isEmpty())
        return out;
    // Positions are looked up once here and reused for each row. The names must equal the aliases
    // in the first query of _tax_169_queries.
    const auto& columns = *found.first().columns();
    const int date_at = columns.position(QStringLiteral("date"));
    const int bill_at = columns.position(QStringLiteral("bill_no"));
    const int invoice_at = columns.position(QStringLiteral("invoice_no"));
    const int name_at = columns.position(QStringLiteral("receiver_name"));
    const int code_at = columns.position(QStringLiteral("receiver_national_code"));
    const int amount_at = columns.position(QStringLiteral("freight_amount"));
    out.rows.reserve(found.size());
    for (const auto& row : found) {
        const QVariant invoice = row.at(invoice_at);
        // The LEFT JOIN leaves invoice_no NULL for a bill without an invoice, and 0 is treated the
        // same way. Invoice 87 on bill 5521 shows "87"; with invoice NULL or 0 it shows "5521".
        const QString number = !invoice.isNull() && invoice.toLongLong() != 0 ? QString::number(invoice.toLongLong())
                                                                              : text_or(row.at(bill_at));
        const qint64 amount = whole(row.at(amount_at));
        out.total += amount;
        if (blank_code(row.at(code_at)))
            ++out.without_code;
        // The cell order must follow the headers in sales_block, where the amount is column 4 for
        // the money format and the footer.
        out.rows.append({text_or(row.at(date_at)), number, text_or(row.at(name_at)), text_or(row.at(code_at)), amount});
    }
    return out;
}

// One row per expense, pass-through categories included.
Listing purchase_rows(const CompactRows& found)
{
    Listing out;
    if (found.isEmpty())
        return out;
    // Works like sales_rows, but with the aliases of the second query.
    const auto& columns = *found.first().columns();
    const int date_at = columns.position(QStringLiteral("date"));
    const int doc_at = columns.position(QStringLiteral("doc_no"));
    const int payee_at = columns.position(QStringLiteral("payee"));
    const int code_at = columns.position(QStringLiteral("payee_national_code"));
    const int category_at = columns.position(QStringLiteral("category"));
    const int amount_at = columns.position(QStringLiteral("amount"));
    out.rows.reserve(found.size());
    for (const auto& row : found) {
        const qint64 amount = whole(row.at(amount_at));
        out.total += amount;
        if (blank_code(row.at(code_at)))
            ++out.without_code;
        // The category sits before the amount, which moves the amount to column 5; purchases_block
        // counts on that.
        out.rows.append({text_or(row.at(date_at)), text_or(row.at(doc_at)), text_or(row.at(payee_at)),
                         text_or(row.at(code_at)), text_or(row.at(category_at)), amount});
    }
    return out;
}

// Must be given at least one row to make sense on the page; the caller prints a short note in its
// place for an empty listing.
void sales_block(Report& r, const Listing& sales)
{
    r.section(QStringLiteral("فروش — بارنامه‌ها"),
              QStringLiteral("خریدار = گیرنده بارنامه؛ شماره فاکتور در صورت صدور، وگرنه شماره بارنامه"));
    const QStringList headers {QStringLiteral("تاریخ"), QStringLiteral("شماره فاکتور / بارنامه"),
                               QStringLiteral("نام خریدار"), QStringLiteral("کد ملی خریدار"),
                               QStringLiteral("مبلغ (ریال)")};
    // Gets the uncapped rows, so the workbook stays complete when the page is cut.
    _excel_sheet(r, QStringLiteral("فروش"), headers, sales.rows, {4});
    engine::TableOptions o;
    // Sums all bills of the period, printed or not: with 40 bills the footer covers 40 even if the
    // page shows fewer, so it can exceed the sum of the visible rows.
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), sales.total};
    o.money_cols = {4};
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("c"),
                            QStringLiteral("l")};
    o.widths = QList<double> {1, 1.6, 2.6, 1.4, 1.6};
    r.table(headers, _cap(r, sales.rows, PRINTED_ROWS, QStringLiteral("بارنامه")), o);
    if (sales.without_code > 0)
        r.note(QString::number(sales.without_code)
                   + QStringLiteral(" بارنامه بدون کد ملی گیرنده است؛ ستون کد ملی آن‌ها خالی مانده است."),
               QStringLiteral("warn"));
}

void purchases_block(Report& r, const Listing& purchases)
{
    r.section(QStringLiteral("خرید — هزینه‌ها"),
              QStringLiteral("فروشنده = دریافت‌کننده هزینه؛ کد ملی از فرم ثبت هزینه خوانده می‌شود"));
    const QStringList headers {QStringLiteral("تاریخ"),         QStringLiteral("شماره سند"),
                               QStringLiteral("نام فروشنده"),   QStringLiteral("کد ملی فروشنده"),
                               QStringLiteral("دسته هزینه"),    QStringLiteral("مبلغ (ریال)")};
    _excel_sheet(r, QStringLiteral("خرید"), headers, purchases.rows, {5});
    engine::TableOptions o;
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), QString(), purchases.total};
    o.money_cols = {5};
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("r"),
                            QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("l")};
    o.widths = QList<double> {1, 1.2, 2.4, 1.4, 1.6, 1.6};
    r.table(headers, _cap(r, purchases.rows, PRINTED_ROWS, QStringLiteral("هزینه")), o);
    if (purchases.without_code > 0)
        r.note(QString::number(purchases.without_code)
                   + QStringLiteral(" هزینه بدون کد ملی فروشنده است؛ ستون کد ملی آن‌ها خالی مانده است."),
               QStringLiteral("warn"));
}

}  // namespace

// Returns the sales query first and the purchases query second; the caller unpacks them in that
// order. Both use the same :f and :t names so that one parameter set serves them, and BETWEEN
// includes both end dates. Ordering by id after date gives rows of the same day a fixed order.
std::pair<QString, QString> _tax_169_queries()
{
    // A bill has at most one invoice, so the join never doubles a bill.
    return {QStringLiteral("SELECT b.date AS date, b.bill_no AS bill_no, i.invoice_no AS invoice_no,"
                           " b.receiver_name AS receiver_name, b.receiver_national_code AS receiver_national_code,"
                           " b.freight_amount AS freight_amount"
                           " FROM bills b LEFT JOIN invoices i ON i.bill_id = b.id"
                           " WHERE b.date BETWEEN :f AND :t ORDER BY b.date, b.id"),
            QStringLiteral("SELECT e.date AS date, e.doc_no AS doc_no, e.payee AS payee,"
                           " e.payee_national_code AS payee_national_code, c.name AS category, e.amount AS amount"
                           " FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                           " WHERE e.date BETWEEN :f AND :t ORDER BY e.date, e.id")};
}

// Reads both listings before adding any block, because the cards at the top need the totals and
// the choice of layout depends on which listing is empty.
Report tax_169_report(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap&)
{
    ctx.require(QStringLiteral("reports.view"));
    const app::core::jalali::Period range = app::core::jalali::period_range(y1, m1, y2, m2);
    const QString label = _period_label(y1, m1, y2, m2);
    Report r(&ctx, QStringLiteral("گزارش فصلی خرید و فروش (ماده ۱۶۹)"), label, true);

    const auto [sales_sql, purchases_sql] = _tax_169_queries();
    const app::core::db::Params span {{QStringLiteral("f"), range.first}, {QStringLiteral("t"), range.last}};
    const Listing sales = sales_rows(ctx.db.fetch_compact(sales_sql, span));
    const Listing purchases = purchase_rows(ctx.db.fetch_compact(purchases_sql, span));

    // Counts and sums come from the full listings, so they agree with the Excel sheets and not
    // necessarily with the number of printed rows.
    r.kpis({
        {QStringLiteral("تعداد فروش (بارنامه)"), qint64(sales.rows.size()), CHART_REV},
        {QStringLiteral("جمع فروش (ریال)"), sales.total, CHART_REV},
        {QStringLiteral("تعداد خرید (هزینه)"), qint64(purchases.rows.size()), CHART_COST},
        {QStringLiteral("جمع خرید (ریال)"), purchases.total, CHART_COST},
    });

    // With nothing on either side, one note replaces both sections. This path returns early, so it
    // writes no Excel sheet and skips the closing note, but it has to add the signatures itself.
    if (sales.rows.isEmpty() && purchases.rows.isEmpty()) {
        r.note(QStringLiteral("در دوره ") + label + QStringLiteral(" (") + range.first + QStringLiteral(" تا ")
               + range.last + QStringLiteral(") هیچ بارنامه و هزینه‌ای ثبت نشده است."));
        r.signatures();
        return r;
    }

    // An empty side keeps its heading and gets a note instead of a table. Its block function is
    // not called, so the workbook then has a sheet for the other side alone.
    if (sales.rows.isEmpty()) {
        r.section(QStringLiteral("فروش — بارنامه‌ها"));
        r.note(QStringLiteral("در این دوره فروشی (بارنامه‌ای) ثبت نشده است."));
    } else {
        sales_block(r, sales);
    }
    if (purchases.rows.isEmpty()) {
        r.section(QStringLiteral("خرید — هزینه‌ها"));
        r.note(QStringLiteral("در این دوره خریدی (هزینه‌ای) ثبت نشده است."));
    } else {
        purchases_block(r, purchases);
    }

    r.note(QStringLiteral("حمل‌ونقل جاده‌ای از مالیات بر ارزش افزوده معاف است (ماده ۹ قانون مالیات بر ارزش افزوده)؛"
                          " این گزارش صورت معاملات فصلی (ماده ۱۶۹) است و جای اظهارنامه مالیات بر ارزش افزوده را"
                          " نمی‌گیرد."));
    // Blocks are kept in the order they are added, so the signatures must come after the last
    // note.
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
