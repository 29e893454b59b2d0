#pragma once
// Opening debts: drivers' debts from the company's earlier books brought into
// the debtors ledger as opening debts (source and category `opening`, outside
// any daily cash sheet), by driver name and amount or by bill number (the
// bill's commission), each run one batch that can be listed and undone while
// nothing has been received on it; and the sample workbooks of both forms.
//
// Also the debtors workbook an office kept before the program: one debt per row
// (date, driver name, mobile, plate, destination, debit, credit, description,
// settlement date), read from every sheet of an xlsx file. Each row with a
// positive debit and a driver name becomes a debt of that driver (found by
// plate, then by name, created when absent); the credit becomes a receipt.

#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::debt_import {

using app::services::base::Context;

// Field key -> zero-based column of the header row. A header equal to one of a
// field's names wins over one that only contains a name; among equals the
// leftmost column. The debt date falls back to the exact "تاریخ" column when it
// matched the settlement date's column.
QHash<QString, int> _map_columns(const QStringList& headers);
// A cell as a Jalali date: dates converted from the Gregorian calendar (years
// after 1700), texts normalised; nullopt for an empty cell or a value that is
// no date.
std::optional<QString> _cell_date(const QVariant& value);
// The text of a cell: numbers without a fraction as their digits; empty for an
// empty cell and for the number 0.
QString _cell_text(const QVariant& value);

// `added`, `skipped`, `errors` (at most 50 "ردیف N: message" lines). Requires
// `debts.edit`; rows are committed one by one.
QVariantMap import_excel(Context& ctx, const QString& path);

// ---- opening debts ----

using bill_import::ColumnMapping;
using bill_import::Field;
// Reports step `done` of `total`; called between rows, on the caller's thread.
using Progress = std::function<void(int done, int total)>;

extern const QList<Field> FIELDS;
extern const QStringList REQUIRED;
extern const QString CATEGORY;
extern const QList<Field> BY_NUMBER_FIELDS;
extern const QStringList BY_NUMBER_REQUIRED;

// Best-scoring column per field of `fields` (FIELDS when null).
ColumnMapping auto_mapping(const QStringList& headers, const QList<Field>* fields = nullptr);
// True for a row with no text, or none in the mapped required columns within it.
bool _blank(const bill_import::Row& row, const ColumnMapping& mapping);
// A bill number from a cell: a whole real without its ".0", Latin digits, trimmed.
QString _bill_no_text(const QVariant& v);

// The rows of a by-driver file with `status` (`new`, `duplicate`, `error`),
// `note` and the counts `total`, `ready`, `duplicates`, `errors`, `amount`,
// `drivers`. Requires `debts.view`; writes nothing.
QVariantMap preview(Context& ctx, const QString& path, const ColumnMapping& mapping = {},
                    const std::optional<QString>& default_date = std::nullopt, const Progress& progress = {});
// Records the ready rows as one batch in one transaction: the batch row, the
// driver files created, the debts, the count and the import audit entry. A
// row whose debt is stored by now (same date and debit, same driver or exact
// name) is passed over. `batch_id`, `added`, `skipped`, `amount`, `drivers`,
// `drivers_created`. Requires `debts.edit` (and `drivers.edit` for a new file).
QVariantMap run(Context& ctx, const QVariantList& items, const QString& file_name = {}, int due_days = 0,
                const Progress& progress = {});
// The rows of a file of bill numbers, each the commission of its bill; also
// `not_found` and `ambiguous`. Requires `debts.view`; `default_date` is unused.
QVariantMap preview_by_bill_no(Context& ctx, const QString& path, const ColumnMapping& mapping = {},
                               const std::optional<QString>& default_date = std::nullopt,
                               const Progress& progress = {});
// As `run` for bill-number rows; a bill that meanwhile got an opening debt is passed over.
QVariantMap run_by_bill_no(Context& ctx, const QVariantList& items, const QString& file_name = {}, int due_days = 0,
                           const Progress& progress = {});

// The batches that still hold debts, newest first, with `debts_count`,
// `amount`, `received`, `can_undo` and `undo_note`. Requires `debts.view`.
QVariantList batches(Context& ctx);
// Deletes the batch's debts and its row in one transaction while nothing has
// been received on them; the audit entry lists the deleted debts. `deleted`.
// Requires `debts.delete`.
QVariantMap undo(Context& ctx, qint64 batch_id);
// The sample workbooks: header row first; each call a fresh list.
QList<QVariantList> template_rows();
QList<QVariantList> template_rows_by_bill_no();
QString write_template(const QString& path);
QString write_template_by_bill_no(const QString& path);
// The batch's debts with the driver's name, by date and id.
QVariantList select_debts(Context& ctx, qint64 batch_id);

}  // namespace app::services::debt_import
