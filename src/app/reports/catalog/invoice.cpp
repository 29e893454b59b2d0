/*
 * Issues the sales invoice of a bill and lays it out for printing. figures_now gathers what the
 * invoice prints into one map, sales_invoice hands that map to the invoice service, and the report
 * is then drawn from the copy the service returns. Freshly computed figures are printed only when
 * the returned invoice carries none. Building this report therefore goes through issuing an
 * invoice and is not a plain read, unlike a report that only queries.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/invoices.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using app::services::base::ServiceError;
using cells::text_or;

namespace {

using cells::DASH;

// What the invoice prints of the bill, the company and the settings; stored
// with the invoice at its first issue so that reprints show the same.
QVariantMap figures_now(Context& ctx, const QVariantMap& bill)
{
    // Without a company record the map is empty and the seller's fields go through text_or with
    // nothing in them; the invoice is still made.
    const QVariantMap company = ctx.db.company_info().value_or(QVariantMap());
    const bool vat_enabled = ctx.db.get_bool(QStringLiteral("invoice_vat_enabled"), false);
    const double rate = ctx.db.get_float(QStringLiteral("invoice_vat_rate"), 9.0);
    const qint64 amount = cells::whole(bill.value(QStringLiteral("freight_amount")));
    // Tax is rounded to a whole amount, ties to the even number: 1,050 at 9 percent is 94.5 and
    // gives 94. With VAT switched off or a rate of 0 it is exactly 0.
    const qint64 tax = vat_enabled && rate != 0
                           ? app::core::money::round_half_even(double(amount) * rate / 100.0)
                           : 0;

    // A bill without a number is named by its id, so the invoice line still points at one bill.
    QString number = text_or(bill.value(QStringLiteral("bill_no")));
    if (number.isEmpty())
        number = bill.value(QStringLiteral("id")).toString();
    QString line = QStringLiteral("کرایه بارنامه ") + number + QStringLiteral(" — ")
                   + text_or(bill.value(QStringLiteral("origin"))) + QStringLiteral(" به ")
                   + text_or(bill.value(QStringLiteral("destination"))) + QStringLiteral(" — ")
                   + text_or(bill.value(QStringLiteral("cargo")));
    // A missing or null weight reads as 0, and the bracket with the kilograms is then left out.
    const double weight = bill.value(QStringLiteral("weight")).toDouble();
    if (weight != 0)
        line += QStringLiteral(" (") + cells::grouped(weight, 0) + QStringLiteral(" کیلوگرم)");

    const QVariantMap seller {
        {QStringLiteral("name"), text_or(company.value(QStringLiteral("name")))},
        {QStringLiteral("economic_code"), text_or(company.value(QStringLiteral("economic_code")))},
        {QStringLiteral("address"), text_or(company.value(QStringLiteral("address")))},
        {QStringLiteral("phone"), text_or(company.value(QStringLiteral("phone")))},
    };
    // The receiver of the goods is the buyer. The branch is stored by name and not by id, so
    // renaming the branch later does not change an invoice already kept.
    const QVariantMap buyer {
        {QStringLiteral("name"), text_or(bill.value(QStringLiteral("receiver_name")))},
        {QStringLiteral("national_code"), text_or(bill.value(QStringLiteral("receiver_national_code")))},
        {QStringLiteral("address"), text_or(bill.value(QStringLiteral("address")))},
        {QStringLiteral("branch"),
         app::services::branches::branch_name(ctx, bill.value(QStringLiteral("branch_id")))},
    };
    // The bill's particulars as the bill block prints them, under the bill's own keys.
    QVariantMap particulars;
    // Using the bill's own keys lets sales_invoice read this map and a live bill with the same
    // code. A field added to the printed bill block has to be added here too, or reprints will
    // lack it.
    for (const char* key : {"bill_no", "date", "origin", "destination", "driver_name", "cargo", "cargo_kind"})
        particulars.insert(QLatin1String(key), text_or(bill.value(QLatin1String(key))));
    // These keys are a stored format: sales_invoice looks them up in invoices kept earlier, so
    // renaming one would blank that figure on their reprints. The total is kept beside its parts
    // and is not added up again when printing. For a freight of 1,000,000 at 9 percent the map
    // holds a tax of 90,000 and a total of 1,090,000.
    return {{QStringLiteral("freight"), amount},
            {QStringLiteral("vat_enabled"), vat_enabled},
            {QStringLiteral("vat_rate"), rate},
            {QStringLiteral("tax"), tax},
            {QStringLiteral("total"), amount + tax},
            {QStringLiteral("line"), line},
            {QStringLiteral("seller"), seller},
            {QStringLiteral("buyer"), buyer},
            {QStringLiteral("bill"), particulars}};
}

}  // namespace

Report sales_invoice(Context& ctx, qint64 bill_id)
{
    ctx.require(QStringLiteral("bills.view"));
    // The bill is looked up before anything is issued, so an unknown id ends in an error without
    // using up an invoice.
    const std::optional<QVariantMap> found = app::services::bills::get(ctx, bill_id);
    if (!found)
        throw ServiceError(QStringLiteral("بارنامه یافت نشد."));
    // A reference into found, valid because found lives until the function returns.
    const QVariantMap& live = *found;

    // The current figures are computed on each call, but what gets printed is read from the
    // returned invoice, which may hold older figures than the ones passed in.
    const QVariantMap invoice = app::services::invoices::issue(ctx, bill_id, figures_now(ctx, live));
    // An invoice issued before the printed figures were kept prints as computed now.
    const QVariantMap fig = invoice.value(QStringLiteral("printed")).isNull()
                                ? figures_now(ctx, live)
                                : invoice.value(QStringLiteral("printed")).toMap();
    // The bill block as first printed; an invoice stored before the bill's
    // particulars were kept with it shows the bill as it stands.
    const QVariant kept = fig.value(QStringLiteral("bill"));
    const QVariantMap bill = kept.isValid() ? kept.toMap() : live;
    // Amount, tax and total are all taken from the same map and not recalculated, so a later
    // change of the VAT rate or of the bill's freight leaves a kept invoice alone.
    const qint64 amount = cells::whole(fig.value(QStringLiteral("freight")));
    const qint64 tax = cells::whole(fig.value(QStringLiteral("tax")));
    const qint64 total = cells::whole(fig.value(QStringLiteral("total")));
    const QVariantMap seller = fig.value(QStringLiteral("seller")).toMap();
    const QVariantMap buyer = fig.value(QStringLiteral("buyer")).toMap();

    Report r(&ctx, QStringLiteral("فاکتور فروش"),
             QStringLiteral("شماره فاکتور ") + invoice.value(QStringLiteral("invoice_no")).toString()
                 + QStringLiteral(" — تاریخ ") + invoice.value(QStringLiteral("date")).toString());
    const auto or_dash = [](const QVariant& v) { return text_or(v, DASH); };
    // The seller's name has no dash as a fallback, while the other fields of this block print one
    // when empty.
    r.key_values({
        {QStringLiteral("فروشنده"), text_or(seller.value(QStringLiteral("name")))},
        {QStringLiteral("کد اقتصادی"), or_dash(seller.value(QStringLiteral("economic_code")))},
        {QStringLiteral("نشانی فروشنده"), or_dash(seller.value(QStringLiteral("address")))},
        {QStringLiteral("تلفن فروشنده"), or_dash(seller.value(QStringLiteral("phone")))},
        {QStringLiteral("خریدار (گیرنده بار)"), or_dash(buyer.value(QStringLiteral("name")))},
        {QStringLiteral("کد ملی خریدار"), or_dash(buyer.value(QStringLiteral("national_code")))},
        {QStringLiteral("نشانی خریدار"), or_dash(buyer.value(QStringLiteral("address")))},
        {QStringLiteral("شعبه"), or_dash(buyer.value(QStringLiteral("branch")))},
    });

    r.section(QStringLiteral("مشخصات بارنامه"));
    // The kind follows the cargo in brackets, and only if it is known, so no empty brackets
    // appear.
    QString cargo = or_dash(bill.value(QStringLiteral("cargo")));
    const QString kind = text_or(bill.value(QStringLiteral("cargo_kind")));
    if (!kind.isEmpty())
        cargo += QStringLiteral(" (") + kind + QStringLiteral(")");
    r.key_values({{QStringLiteral("شماره بارنامه"), or_dash(bill.value(QStringLiteral("bill_no")))},
                  {QStringLiteral("تاریخ بارنامه"), or_dash(bill.value(QStringLiteral("date")))},
                  {QStringLiteral("مبدأ"), or_dash(bill.value(QStringLiteral("origin")))},
                  {QStringLiteral("مقصد"), or_dash(bill.value(QStringLiteral("destination")))},
                  {QStringLiteral("راننده"), or_dash(bill.value(QStringLiteral("driver_name")))},
                  {QStringLiteral("نوع بار"), cargo}},
                 3);

    r.section(QStringLiteral("شرح فاکتور"));
    // The freight line is there in any case; the VAT line is added only for a tax other than 0. A
    // freight of 5 at 9 percent gives 0.45, which rounds to 0, so the table keeps a single line.
    QList<QVariantList> lines {{fig.value(QStringLiteral("line")).toString(), amount}};
    if (tax != 0)
        lines.append({QStringLiteral("مالیات بر ارزش افزوده (")
                          + cells::general(fig.value(QStringLiteral("vat_rate")).toDouble()) + QStringLiteral("٪)"),
                      tax});
    engine::TableOptions o;
    o.totals = QVariantList {QStringLiteral("جمع فاکتور"), total};
    o.money_cols = {1};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    o.widths = QList<double> {4, 1.6};
    o.sheet_name = QStringLiteral("فاکتور فروش");
    r.table({QStringLiteral("شرح"), QStringLiteral("مبلغ (ریال)")}, lines, o);

    // The payable total is repeated in digits and in words, both from the same value as the
    // table's total row.
    r.paragraph(QStringLiteral("جمع فاکتور: ") + app::core::money::fmt_amount(total) + QStringLiteral(" ریال (")
                    + app::core::money::to_words(total) + QStringLiteral(" ریال)"),
                engine::INK, 10.5, true);
    // Goes by the kept switch and not by the tax amount. With VAT on but a tax of 0, neither the
    // VAT line nor this note is printed.
    if (!fig.value(QStringLiteral("vat_enabled")).toBool())
        r.note(QStringLiteral("مالیات بر ارزش افزوده در این فاکتور محاسبه نشده است (در تنظیمات خاموش است)."));
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
