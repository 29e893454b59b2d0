/*
 * Shared table helpers for the catalogue's reports: the daily sheets table with its totals row,
 * Excel-only sheets, and the note about rows left out of print. The daily table has twelve columns
 * matched purely by position, so daily_headers, amounts_of, DAILY_MONEY_COLS and the alignments in
 * _daily_table must change together.
 */
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/cells.h"

#include "app/services/daily/daily.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;

namespace {

const QStringList& daily_headers()
{
    static const QStringList headers {
        QStringLiteral("تاریخ"),       QStringLiteral("روز"),         QStringLiteral("کمیسیون"),
        QStringLiteral("کارتخوان"),    QStringLiteral("نقد خالص"),     QStringLiteral("کارت‌به‌کارت"),
        QStringLiteral("بدهی امروز"),  QStringLiteral("دریافت بدهی قبلی"), QStringLiteral("مغایرت"),
        QStringLiteral("تخفیف−اضافه"), QStringLiteral("مانده"),        QStringLiteral("تنظیم‌کننده"),
    };
    return headers;
}

const QSet<int> DAILY_MONEY_COLS {2, 3, 4, 5, 6, 7, 8, 9, 10};

using cells::amount;

// Gives the nine amounts for columns 2 to 10, for a single day and for the summed map alike, which
// keeps the totals under their own columns. Discount and extra share a column as a net figure: 300
// less 100 shows 200.
QVariantList amounts_of(const QVariantMap& m)
{
    return {amount(m, "commission_total"),   amount(m, "card_total"),        amount(m, "cash_effective"),
            amount(m, "card_to_card"),       amount(m, "new_debts_total"),   amount(m, "prev_debts_received"),
            amount(m, "difference"),         amount(m, "discount") - amount(m, "extra_received"),
            amount(m, "variance")};
}

QVariantList day_row(const QVariantMap& s)
{
    const QVariant preparer = s.value(QStringLiteral("preparer"));
    QVariantList row {s.value(QStringLiteral("date")).toString(), s.value(QStringLiteral("weekday")).toString()};
    row += amounts_of(s);
    row.append(preparer.isNull() ? QString() : preparer.toString());
    return row;
}

QVariantList total_row(const QList<QVariantMap>& sheets)
{
    QVariantList row {QStringLiteral("جمع"), QString()};
    row += amounts_of(app::services::daily::sum_sheets(sheets));
    row.append(QString());
    return row;
}

}  // namespace

void _cap_note(Report& rep, qsizetype left_out, const QString& what)
{
    rep.note(QStringLiteral("برای چاپ تک‌صفحه‌ای، ") + QString::number(left_out) + QLatin1Char(' ') + what
             + QStringLiteral(" دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است."));
}

void _excel_sheet(Report& rep, const QString& name, const QStringList& headers, const QList<QVariantList>& rows,
                  const QSet<int>& money_cols, bool totals_last)
{
    // Excel allows at most 31 characters in a sheet name.
    engine::Sheet sheet {name.left(31), headers};
    sheet.rows = rows;
    sheet.money_cols = money_cols;
    // Without rows there is no last row to mark as totals.
    sheet.has_totals = totals_last && !rows.isEmpty();
    rep.sheets.append(std::move(sheet));
}

void _daily_table(Report& rep, const QList<QVariantMap>& sheets, const QString& sheet_name)
{
    QList<QVariantList> rows;
    QStringList colors;
    rows.reserve(sheets.size());
    for (const QVariantMap& s : sheets) {
        rows.append(day_row(s));
        // An entry is added even when there is no variance, so that the colour at index i belongs
        // to the row at index i.
        colors.append(amount(s, "variance") != 0 ? QStringLiteral("#FEF2F2") : QString());
    }
    engine::TableOptions o;
    o.totals = total_row(sheets);
    o.money_cols = DAILY_MONEY_COLS;
    o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c")};
    // Nine amount columns follow the two centred ones; the preparer's alignment after the loop
    // makes twelve.
    for (int c = 2; c <= 10; ++c)
        o.aligns->append(QStringLiteral("l"));
    o.aligns->append(QStringLiteral("r"));
    o.row_colors = colors;
    o.font_size = 6.6;
    o.sheet_name = sheet_name;
    rep.table(daily_headers(), rows, o);
}

// The scratch report has no context, so it reads no settings or company profile. The name must not
// be empty: the table writes a sheet just when it has a name, and last() needs one to exist.
void _daily_sheet_excel(Report& rep, const QList<QVariantMap>& sheets, const QString& name)
{
    // The same table drawn on a scratch document, so the two sheets cannot drift apart.
    Report scratch(nullptr, QString());
    _daily_table(scratch, sheets, name);
    rep.sheets.append(scratch.sheets.last());
}

}  // namespace app::reports::catalog
