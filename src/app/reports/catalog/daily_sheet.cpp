/*
 * Prints the cash sheet of one day: its header, headline figures, a reconciliation from commission
 * down to the remaining variance, the day's new debts, the receipts for earlier debts, and the
 * notes. The amounts come from the map that the daily service returns; apart from signs and one
 * cash line, nothing is calculated here. The day must already be saved, or the report is refused.
 */
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/cells.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/daily/daily.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace daily = app::services::daily;
using app::services::base::ServiceError;

namespace {

using cells::text_or;

using cells::amount;

// Scans the list of code and title pairs in turn; a code that isn't listed gives an empty string,
// so its cell in the receipts table stays blank.
QString method_title(const QString& code)
{
    for (const auto& [key, title] : app::core::db::PAYMENT_METHODS())
        if (key == code)
            return title;
    return {};
}

}  // namespace

Report daily_sheet(Context& ctx, const QString& date)
{
    ctx.require(QStringLiteral("daily.view"));
    const QVariantMap s = daily::get_sheet(ctx, date, false);
    // A null id marks a day without a stored sheet. The check precedes the Report, so such a day
    // gives an error instead of a page of zeros.
    if (s.value(QStringLiteral("id")).isNull())
        throw ServiceError(QStringLiteral("صندوق این روز هنوز ذخیره نشده است."));

    Report r(&ctx, QStringLiteral("صندوق روزانه"), app::core::jalali::long_date(date));
    // Only the exact text "closed" counts as closed; another or a missing status prints as open.
    // The commission source works likewise, with manual entry as the fallback.
    const bool closed = s.value(QStringLiteral("status")).toString() == QLatin1String("closed");
    const bool from_bills = s.value(QStringLiteral("commission_source")).toString() == QLatin1String("bills");
    r.key_values({
        {QStringLiteral("تاریخ"), s.value(QStringLiteral("weekday")).toString() + QLatin1Char(' ') + date},
        {QStringLiteral("تنظیم‌کننده"), text_or(s.value(QStringLiteral("preparer")), QStringLiteral("—"))},
        {QStringLiteral("وضعیت صندوق"), closed ? QStringLiteral("بسته‌شده") : QStringLiteral("باز")},
        {QStringLiteral("منبع کمیسیون"), from_bills ? QStringLiteral("بارنامه‌ها") : QStringLiteral("ورود دستی")},
    });

    // The sign carries the meaning: above zero the sheet is in debit, with something left out, and
    // below zero it is in credit, with a receipt not recorded. Only exactly zero is balanced, and
    // the colour below follows the same test.
    const qint64 variance = amount(s, "variance");
    const QString balance_note = variance == 0  ? QStringLiteral("صندوق تراز است")
                                 : variance > 0 ? QStringLiteral("بدهکار (از قلم افتاده)")
                                                : QStringLiteral("بستانکار (دریافت ثبت‌نشده)");
    r.kpis({
        {QStringLiteral("جمع کمیسیون"), amount(s, "commission_total"), engine::ACCENT},
        {QStringLiteral("دریافتی صندوق"), amount(s, "collected"), engine::GOOD},
        {QStringLiteral("بدهکاران امروز"), amount(s, "new_debts_total"), engine::WARN},
        {QStringLiteral("مانده مغایرت"), variance, variance == 0 ? engine::GOOD : engine::BAD, balance_note},
    });

    r.section(QStringLiteral("خلاصه صندوق"));
    // Deductions are stored negated, so the reader can add the column downwards without changing
    // signs.
    QList<QVariantList> lines {
        {QStringLiteral("جمع کمیسیون"), amount(s, "commission_total")},
        {QStringLiteral("کسر: مجموع کارتخوان"), -amount(s, "card_total")},
    };
    // The rows add up to "مغایرت". Net cash is the cash less the swap; once the
    // swap stands as a row of its own, the cash row deducts the whole cash
    // received, or the swap would count twice.
    const qint64 swap = amount(s, "card_swap_prev");
    // Both branches contribute the same net amount. With effective cash of 700 and a swap of 300,
    // the rows are +300 and -1000, which makes -700; without the split, a single row shows the net
    // cash.
    if (swap != 0) {
        lines.append({QStringLiteral("پرداخت نقد از مانده قبل (انتقال از نقد به کارتخوان)"), swap});
        lines.append({QStringLiteral("کسر: دریافتی نقد"), -(amount(s, "cash_effective") + swap)});
    } else {
        lines.append({QStringLiteral("کسر: دریافتی نقد (خالص)"), -amount(s, "cash_effective")});
    }
    lines.append({QStringLiteral("کسر: کارت به کارت"), -amount(s, "card_to_card")});
    lines.append({QStringLiteral("کسر: بدهی امروز رانندگان"), -amount(s, "new_debts_total")});
    lines.append({QStringLiteral("اضافه: دریافت بدهی قبلی"), amount(s, "prev_debts_received")});
    // This row is a subtotal of the rows above it, so adding up the whole column would count them
    // twice. The discount and the extra receipts below lead on from it to the remaining variance
    // in the totals row.
    lines.append({QStringLiteral("مغایرت"), amount(s, "difference")});
    lines.append({QStringLiteral("کسر: تخفیف"), -amount(s, "discount")});
    lines.append({QStringLiteral("اضافه: اضافه دریافت"), amount(s, "extra_received")});
    engine::TableOptions summary;
    // The variance is taken from the sheet and not summed from the lines, so a changed or added
    // line doesn't alter it.
    summary.totals = QVariantList {QStringLiteral("مانده مغایرت صندوق"), variance};
    summary.widths = QList<double> {4, 2};
    summary.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    summary.money_cols = {1};
    summary.font_size = 10.5;
    // The three tables each carry a sheet name of their own.
    summary.sheet_name = QStringLiteral("صندوق");
    r.table({QStringLiteral("شرح"), QStringLiteral("مبلغ")}, lines, summary);

    r.section(QStringLiteral("بدهکاران امروز"));
    QList<QVariantList> debts;
    // A missing or empty list makes the loop do nothing, and the table is still added with its
    // totals row.
    for (const QVariant& v : s.value(QStringLiteral("new_debts")).toList()) {
        const QVariantMap d = v.toMap();
        debts.append({text_or(d.value(QStringLiteral("driver_name"))), text_or(d.value(QStringLiteral("plate"))),
                      text_or(d.value(QStringLiteral("category_label"))), text_or(d.value(QStringLiteral("destination"))),
                      text_or(d.value(QStringLiteral("description"))), amount(d, "debit")});
    }
    engine::TableOptions new_debts;
    // The total is the sheet's stored figure, the same one the summary deducts, rather than a sum
    // of the rows listed here. The receipts table further down does the same with the earlier
    // debts received.
    new_debts.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), QString(),
                                     amount(s, "new_debts_total")};
    new_debts.widths = QList<double> {3, 2.4, 1.4, 1.5, 1.4, 2};
    new_debts.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"),
                                    QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l")};
    new_debts.money_cols = {5};
    new_debts.font_size = 10;
    new_debts.sheet_name = QStringLiteral("بدهی جدید");
    r.table({QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("نوع"), QStringLiteral("مقصد"),
             QStringLiteral("توضیحات"), QStringLiteral("مبلغ")},
            debts, new_debts);

    r.section(QStringLiteral("دریافت بدهی‌های قبلی"));
    QList<QVariantList> receipts;
    for (const QVariant& v : s.value(QStringLiteral("receipts")).toList()) {
        const QVariantMap p = v.toMap();
        // The stored method code is replaced by its title. The four cells follow the four headers,
        // with the amount last at index 3, which is the money column.
        receipts.append({text_or(p.value(QStringLiteral("driver_name"))), text_or(p.value(QStringLiteral("debt_date"))),
                         method_title(p.value(QStringLiteral("method")).toString()), amount(p, "amount")});
    }
    engine::TableOptions received;
    received.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), amount(s, "prev_debts_received")};
    received.widths = QList<double> {3, 1.5, 1.5, 2};
    received.aligns = QStringList {QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("l")};
    received.money_cols = {3};
    received.font_size = 10;
    received.sheet_name = QStringLiteral("دریافت‌ها");
    r.table({QStringLiteral("راننده"), QStringLiteral("تاریخ بدهی"), QStringLiteral("روش"), QStringLiteral("مبلغ")},
            receipts, received);

    const QString notes = text_or(s.value(QStringLiteral("notes")));
    // Blank notes are skipped so that no label appears without text after it.
    if (!notes.isEmpty())
        r.note(QStringLiteral("توضیحات: ") + notes);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
