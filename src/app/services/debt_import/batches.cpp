// Opening-debt import batches: the list, undo while nothing is received, the
// sample workbooks and the debts of one batch.
#include "app/services/debt_import/debt_import.h"

#include "app/core/db/checkpoints.h"
#include "app/core/xlsx_temp.h"

#include <xlsxwriter.h>

namespace app::services::debt_import {

using app::core::db::Connection;
using base::ServiceError;

namespace {

// The short note for the list. `undo` raises its own longer messages when it refuses.
const QString NOT_UNDOABLE = QStringLiteral("روی بعضی بدهی‌ها دریافت ثبت شده — قابل برگشت نیست");


// Writes one right-to-left sheet, `rows` from the top left cell and `widths` by column index.
// Throws ServiceError with the path when the file cannot be created or finished.
QString write_sheet(const QString& path, const QString& title, const QList<QVariantList>& rows,
                    const QList<double>& widths)
{
    // The writer's temporary files go to a folder of this write, removed when it ends.
    app::core::xlsx_temp::Folder parts;
    // `parts` is declared before the workbook and must outlive workbook_close, since the library
    // still uses the temporary folder while it puts the file together.
    lxw_workbook_options options{};
    options.tmpdir = parts.tmpdir();
    lxw_workbook* wb = workbook_new_opt(path.toUtf8().constData(), &options);
    if (!wb)
        throw ServiceError(QStringLiteral("فایل نمونه ذخیره نشد:") + QLatin1Char('\n') + path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, title.toUtf8().constData());
    worksheet_right_to_left(ws);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // The cell's type follows the QVariant's. A mobile such as 09121234567 has to be a
            // QString, because as a number it would lose its leading zero; amounts are given as
            // integers so that the workbook holds real numbers.
            if (v.typeId() == QMetaType::QString)
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
        }
    // A width of 0 leaves that column at the default width.
    for (int c = 0; c < widths.size(); ++c)
        if (widths[c] > 0)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // libxlsxwriter writes the file on close, so a full disk or a file locked by another program
    // shows up here and not in the calls above.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw ServiceError(QStringLiteral("فایل نمونه ذخیره نشد:") + QLatin1Char('\n') + path);
    return path;
}

}  // namespace

// Lists the newest batch first, with totals over its debts.
QVariantList batches(Context& ctx)
{
    ctx.require(QStringLiteral("debts.view"));
    // The inner join leaves out a batch whose debts have all been deleted one by one. The totals
    // come from the debts as they are now, so later edits to a debt change the batch's amount.
    const QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral(
        "SELECT b.*, COUNT(d.id) AS debts_count, COALESCE(SUM(d.debit), 0) AS amount, "
        "COALESCE(SUM(d.credit), 0) AS received FROM import_batches b "
        "JOIN debts d ON d.import_batch_id = b.id GROUP BY b.id ORDER BY b.id DESC"));
    QVariantList out;
    for (QVariantMap row : rows) {
        // A hint for the page, taken from the credit sum alone. `undo` tests again in its
        // transaction and also looks for receipt rows, so its answer is the one that counts.
        const bool can = row.value(QStringLiteral("received")).toLongLong() == 0;
        row.insert(QStringLiteral("can_undo"), can);
        row.insert(QStringLiteral("undo_note"), can ? QString() : NOT_UNDOABLE);
        out.append(row);
    }
    return out;
}

// Deletes a batch with its debts, all or nothing, and answers how many debts went. One debt with a
// receipt blocks the whole batch.
QVariantMap undo(Context& ctx, qint64 batch_id)
{
    ctx.require_write(QStringLiteral("debts.delete"));
    const QVariantMap params {{QStringLiteral("b"), batch_id}};
    // A batch of thousands of debts goes in one statement: the long-run
    // settings keep its journal in memory and its log copied once after it.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db, app::core::db::DEFERRED_WAL_BYTES,
                                                   app::core::db::DeferredCheckpoints::Transactions::Large);
    const qint64 deleted = ctx.db.write([&](Connection& c) {
        // The tests run inside the transaction, so a receipt recorded meanwhile still stops the undo.
        const qint64 received = c.scalar(QStringLiteral("SELECT COALESCE(SUM(credit), 0) FROM debts "
                                                        "WHERE import_batch_id = :b"),
                                         params)
                                    .toLongLong();
        if (received != 0)
            throw ServiceError(QStringLiteral(
                "روی بعضی از این بدهی‌ها دریافت ثبت شده است؛ برای حفظ سوابق مالی، این ورود قابل برگشت نیست. "
                "بدهی‌های اشتباه را تک‌تک اصلاح یا حذف کنید."));
        // The credit sum alone is not enough: it can be zero while receipt rows still point at the
        // debts. Payments and offsets are counted together, so one payment and no offsets gives 1
        // and refuses the undo.
        const qint64 receipts =
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM debt_payments WHERE debt_id IN "
                                    "(SELECT id FROM debts WHERE import_batch_id = :b)"),
                     params)
                .toLongLong() +
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM offset_ledger WHERE debt_id IN "
                                    "(SELECT id FROM debts WHERE import_batch_id = :b)"),
                     params)
                .toLongLong();
        if (receipts != 0)
            throw ServiceError(QStringLiteral("برای این بدهی‌ها دریافت ثبت شده است و قابل برگشت نیستند."));
        // Read before the delete, because the audit entry lists each debt's id, driver, date and
        // amount and nothing could be read afterwards.
        const QList<QVariantMap> debts = c.fetchall(
            QStringLiteral("SELECT id, driver_id, date, debit FROM debts WHERE import_batch_id = :b ORDER BY id"), params);
        QVariantList listed;
        for (const QVariantMap& d : debts)
            listed.append(d);
        // The debts go before the batch row they refer to.
        c.execute(QStringLiteral("DELETE FROM debts WHERE import_batch_id = :b"), params);
        c.execute(QStringLiteral("DELETE FROM import_batches WHERE id = :b"), params);
        // The entry is filed under "debts", but its id is the batch's; the ids of the deleted
        // debts are in the details.
        ctx.audit(QStringLiteral("delete"), QStringLiteral("debts"), batch_id,
                  QVariantMap {{QStringLiteral("undo_import"), int(debts.size())}, {QStringLiteral("debts"), listed}},
                  &c);
        ctx.notify(QStringLiteral("debts"), &c);
        return qint64(debts.size());
    });
    return {{QStringLiteral("deleted"), deleted}};
}

// The first row is the header. The column order is tied to the widths in write_template, so a
// column added or moved here needs the same change there.
QList<QVariantList> template_rows()
{
    return {
        {QStringLiteral("تاریخ"), QStringLiteral("نام راننده"), QStringLiteral("پلاک"), QStringLiteral("موبایل"),
         QStringLiteral("مقصد"), QStringLiteral("مبلغ بدهی"), QStringLiteral("توضیحات")},
        {QStringLiteral("1405/05/12"), QStringLiteral("علی رضایی"), QStringLiteral("ایران 18 - 751 ع 95"),
         QStringLiteral("09121234567"), QStringLiteral("تهران"), 12500000, QStringLiteral("بدهی کمیسیون تیرماه")},
        {QStringLiteral("1405/06/03"), QStringLiteral("حسن محمدی"), QStringLiteral("28 ع 373 24"),
         QStringLiteral("09351234567"), QStringLiteral("مشهد"), 8400000, QStringLiteral("کسری صندوق")},
    };
}

// The empty description is still a QString, so write_sheet treats it as text and not as the number
// 0.
QList<QVariantList> template_rows_by_bill_no()
{
    return {
        {QStringLiteral("شماره بارنامه"), QStringLiteral("توضیحات")},
        {QStringLiteral("B-1001"), QString()},
        {QStringLiteral("B-1002"), QStringLiteral("کمیسیون تیرماه")},
    };
}

QString write_template(const QString& path)
{
    // Seven widths for the seven columns of template_rows; the two zeros are the plate and
    // destination columns.
    return write_sheet(path, QStringLiteral("بدهی‌های قبلی"), template_rows(), {12, 22, 0, 14, 0, 16, 30});
}

QString write_template_by_bill_no(const QString& path)
{
    return write_sheet(path, QStringLiteral("بدهی با شماره بارنامه"), template_rows_by_bill_no(), {16, 40});
}

// Gives each debt of the batch with its driver's name, by debt date and then by id. Zero-padded
// dates with the year first, such as 1405/05/12, sort correctly as text. An unknown batch gives an
// empty list.
QVariantList select_debts(Context& ctx, qint64 batch_id)
{
    QVariantList out;
    for (const QVariantMap& row : ctx.db.fetchall(
             QStringLiteral("SELECT d.*, r.full_name AS driver_name FROM debts d JOIN drivers r ON r.id = d.driver_id "
                            "WHERE d.import_batch_id = :b ORDER BY d.date, d.id"),
             {{QStringLiteral("b"), batch_id}}))
        out.append(row);
    return out;
}

}  // namespace app::services::debt_import
