// The opening import preview.
#include "app/services/bill_import/bill_import.h"
#include "app/services/bill_import/unread_formula.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include <QSet>

namespace app::services::bill_import {

// پیش‌نمایش کامل ورود «بارنامه‌های قدیمی» (افتتاحیه) پیش از ثبت.
// Every data row gets the status new, duplicate or error with its reason.
// Nothing changes in the database, and no driver file is created at this stage
// either.
QVariantMap preview_opening(base::Context& ctx, const QString& path, const ColumnMapping& given,
                            const QString& default_date_text, const RowControl& control)
{
    // Reading the file and looking bills up needs only the view right. The import run, which
    // writes, asks for bills.edit instead.
    ctx.require(QStringLiteral("bills.view"));
    const HeaderInfo info = _header_info(path);
    // A mapping from the caller replaces the detected one as a whole, with no merging of the two.
    // The header row still comes from the detection.
    const ColumnMapping mapping = given.isEmpty() ? info.mapping : given;
    // Both duplicate checks below compare bill numbers, so without this column no row could be
    // told from one already stored.
    if (!mapping.contains(QStringLiteral("bill_no")))
        throw base::ServiceError(QStringLiteral("ستون «شماره بارنامه» در فایل پیدا نشد."));
    // A default date that cannot be normalised is dropped without an error here. Rows that then
    // end up with no date are marked one by one instead.
    std::optional<QString> default_date;
    if (!default_date_text.isEmpty()) {
        const QString d = app::core::jalali::normalize(default_date_text);
        if (!d.isNull())
            default_date = d;
    }

    QVariantList items;
    // Holds only the numbers of rows that passed every check before the duplicate test. A faulty
    // row does not claim its number, so a later correct row with the same number can still be new.
    QSet<QString> seen;
    int ready = 0, duplicates = 0, errors = 0;
    qint64 freight_total = 0, commission_total = 0;
    const int count = int(info.rows.size());
    for (int i = info.header_row + 1; i < count; ++i) {
        // Stopping throws away the whole preview, while the import run keeps the rows done so far
        // and returns their result.
        if (control.stopped())
            throw Stopped();
        // Blank rows count towards the progress. With the header at index 2 and 10 rows in all,
        // index 3 reports 0 of 7 and index 9 reports 6 of 7.
        control.report(i - info.header_row - 1, count - info.header_row - 1);
        const Row& row = info.rows[i];
        if (_is_blank(row, mapping))
            continue;
        const auto g = [&](const char* key) {
            const int column = mapping.value(QLatin1String(key));
            return column >= 0 && column < row.size() ? row[column] : QVariant();
        };
        std::optional<QVariantMap> plate;
        if (const QVariant cell = g("plate"); !_is_false(cell))
            plate = drivers::parse_plate_string(cell, g("plate_iran"));

        const std::optional<QString> date = _to_date(g("date"), default_date);
        const std::optional<QString> bill_no = _text(g("bill_no"));
        const std::optional<QString> driver_name = _text(g("driver_name"));
        QString plate_shown;
        // When no plate could be parsed, the cell's own text is shown so the user can see what was
        // in the file. That text does not count as a plate in the checks below.
        if (plate)
            plate_shown = drivers::plate_text(*plate);
        else
            plate_shown = _text(g("plate")).value_or(QString());
        const qint64 freight = app::core::money::parse_amount(g("freight_amount"));
        const qint64 commission = app::core::money::parse_amount(g("commission_amount"));

        QString status = QStringLiteral("new");
        QString note;
        // The first condition that holds decides the status, so a row carries one reason even when
        // several things are wrong with it.
        if (has_unread_formula(row, mapping)) {
            // The run refuses such a row, so it is never ready.
            status = QStringLiteral("error");
            note = unread_formula_message();
        } else if (!bill_no) {
            status = QStringLiteral("error");
            note = QStringLiteral("شماره بارنامه خالی است");
        } else if (!date) {
            status = QStringLiteral("error");
            note = QStringLiteral("تاریخ نامعتبر است");
        } else if (freight <= 0 && commission <= 0) {
            // One positive amount is enough: freight 0 with a commission of 500 goes on, while 0
            // and 0 stops here.
            status = QStringLiteral("error");
            note = QStringLiteral("کرایه و سهم راننده خالی است");
        } else if (!app::core::money::within_max_amount(freight)) {
            status = QStringLiteral("error");
            note = app::core::money::max_amount_message(QStringLiteral("کرایه"));
        } else if (!app::core::money::within_max_amount(commission)) {
            status = QStringLiteral("error");
            note = app::core::money::max_amount_message(QStringLiteral("سهم راننده (کمیسیون)"));
        } else if (!plate && !driver_name) {
            status = QStringLiteral("error");
            note = QStringLiteral("نام راننده و پلاک خالی است");
        } else if (seen.contains(*bill_no)) {
            status = QStringLiteral("duplicate");
            note = QStringLiteral("تکراری در همین فایل");
        } else {
            // The number is noted before the database is asked, so each one is looked up once. If
            // 1205 stands in three valid rows, the first is checked against the stored bills and
            // the other two are duplicates within the file.
            seen.insert(*bill_no);
            const auto found = ctx.db.fetchone(QStringLiteral("SELECT id, source FROM bills WHERE bill_no=:b"),
                                               {{QStringLiteral("b"), *bill_no}});
            if (found) {
                status = QStringLiteral("duplicate");
                note = QStringLiteral("قبلا در برنامه ثبت شده");
                if (found->value(QStringLiteral("source")).toString() == QLatin1String("opening"))
                    note += QStringLiteral(" (افتتاحیه)");
            }
        }
        // The sums take in new rows only, so they belong to the ready count and not to the total.
        if (status == QLatin1String("new")) {
            ++ready;
            freight_total += freight;
            commission_total += commission;
        } else if (status == QLatin1String("duplicate")) {
            ++duplicates;
        } else {
            ++errors;
        }
        // Refused and duplicate rows are listed too, which keeps total equal to ready plus
        // duplicates plus errors.
        items.append(QVariantMap{{QStringLiteral("date"), _stored(date)},
                                 {QStringLiteral("bill_no"), _stored(bill_no)},
                                 {QStringLiteral("driver_name"), _stored(driver_name)},
                                 {QStringLiteral("plate"), plate_shown},
                                 {QStringLiteral("freight_amount"), freight},
                                 {QStringLiteral("commission_amount"), commission},
                                 {QStringLiteral("status"), status},
                                 {QStringLiteral("note"), note}});
    }
    return {{QStringLiteral("headers"), info.headers},
            {QStringLiteral("header_row"), info.header_row},
            {QStringLiteral("mapping"), mapping_map(mapping)},
            {QStringLiteral("items"), items},
            {QStringLiteral("total"), int(items.size())},
            {QStringLiteral("ready"), ready},
            {QStringLiteral("duplicates"), duplicates},
            {QStringLiteral("errors"), errors},
            {QStringLiteral("freight_total"), freight_total},
            {QStringLiteral("commission_total"), commission_total}};
}

}  // namespace app::services::bill_import
