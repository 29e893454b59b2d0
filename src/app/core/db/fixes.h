#pragma once
// Data fixes of the opening migration that mend rows older programs wrote.
// Each is idempotent and runs on the migration's connection, inside its
// transaction.

namespace app::core::db {

class Connection;

// Stored plate keys written with the Arabic yeh (U+064A) or kaf (U+0643) get
// the Persian letters new keys are made with, in drivers, plate_banks,
// plate_history and offset_ledger. Two plate bank records that become one key
// are merged: the one holding a number stays (the newer when both hold one),
// its empty owner name, note and plate text taken from the other; the merge is
// logged.
void _unify_plate_keys(Connection& c);

// Marks the commission debts that an after-receipt payment booked for a
// bill's unbooked commission, as far as the older rows tell: outside any
// sheet, source "manual", category "commission", the bill's own date and
// commission, and the description the payment writes.
void _mark_payment_booked_debts(Connection& c);

// A panel password or API key (settings sms_password, sms_api_key) that an
// older program stored in the clear is stored through the secret box. Values
// already sealed are left alone; when the key file cannot be used the values
// stay as they are (read unchanged) and the next opening tries again.
void _seal_sms_secrets(Connection& c);

// Each driver's balance (the sum of debit - credit of the debts) and bill
// count, kept in `driver_figures` by triggers on debts and bills, so every
// write that changes them changes the figures in its own transaction. Creates
// the table and triggers when missing or different from this program's, and
// then fills the table from the debts and bills; otherwise leaves it as it is.
void _keep_driver_figures(Connection& c);

// Whether `driver_figures` and every trigger that keeps it are in the file (a
// file opened read-only may come from a program without them).
bool driver_figures_kept(Connection& c);

// The figures of `driver_figures`, computed from the debts and bills.
extern const char* const DRIVER_FIGURES_COMPUTED_SQL;

}  // namespace app::core::db
