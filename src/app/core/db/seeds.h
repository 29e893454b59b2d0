#pragma once
// First-run seeds and one-off data fixes of a company file. Each takes the
// open connection of the opening's transaction: it never commits, never
// catches a database error, and adds only what is missing.

#include "app/core/db/db.h"

namespace app::core::db {

// Retires the uncoded categories of older files, then inserts every default
// group (with its subgroups) whose code is not present yet.
void seed_expense_categories(Connection& c);

// The amounts of one bill that the fee recomputation reads (whole rials).
struct BillFees {
    qint64 freight = 0;
    qint64 commission = 0;
    qint64 terminal = 0;
    qint64 insurance = 0;
};
struct BillFeeSplit {
    qint64 company_share = 0;
    qint64 insurance = 0;
    qint64 fixed_fees = 0;
};
// The recomputation's rule for one bill, given the three percentages.
BillFeeSplit split_bill_fees(const BillFees& bill, double company_pct, double terminal_pct, double insurance_pct);

// Splits the fees of every bill into company share, insurance and fixed fees;
// run once, when a file first gains `bills`.`fixed_fees`.
void _recompute_bill_fees(Connection& c);

// Gives every plate that has bank numbers on a driver file or a bill, but no
// `plate_banks` row, a row of its own.
void _seed_plate_banks(Connection& c);

// Brings the texts the program itself seeded in older files to their written
// form with half-spaces (U+200C), each only where it still holds the seeded
// form without them: the items of the four settings lists `vehicle_types`,
// `body_types`, `cargo_kinds` and `report_signatures` (an item that restoring
// makes a second copy of one already listed goes), the names of the default
// expense categories by their codes, and the plate bank notes of the seed.
// Typed data, the audit log, the SMS log and words copied into drivers and
// bills are never touched. Changes nothing on a second run.
void _restore_half_spaces(Connection& c);

// The condition of the partial index ix_bills_bank_numbers; the plate bank
// seed's query repeats it (on its bills alias) so that SQLite can use that index.
inline const QString BILL_HAS_BANK_NUMBERS =
    QStringLiteral("(card_no IS NOT NULL AND card_no<>'') OR (sheba IS NOT NULL AND sheba<>'')");

inline const QString PLATE_BANK_DISAGREE_NOTE =
    QStringLiteral("چند پرونده با همین پلاک شماره متفاوت داشتند؛ تازه‌ترین انتخاب شد. یک‌بار بررسی کنید.");
inline const QString PLATE_BANK_FROM_BILLS_NOTE =
    QStringLiteral("از روی بارنامه‌های همین پلاک برداشته شد؛ یک‌بار بررسی کنید.");

}  // namespace app::core::db
