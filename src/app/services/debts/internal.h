#pragma once
// Steps of the debtors ledger shared by its source files.

#include "app/core/jalali.h"
#include "app/services/debts/debts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace app::services::debts {

extern const QString DEBTS;
extern const QString DEBT;

// The deletion of a debt on `c` (the tests of `delete_` after the permission);
// answers the date of the still existing sheet it was entered on, else empty.
QString _delete_debt(Context& ctx, Connection& c, qint64 rid, bool force_daily);
// The deletion of a receipt on `c` (the tests of `delete_payment` after the
// permission) with the status rule; answers the deleted row, null when none.
std::optional<QVariantMap> _delete_receipt(Context& ctx, Connection& c, qint64 payment_id, bool allow_offset);
// After a commit that deleted receipts of these dates: each day's sheet
// refreshed once, in order.
void _refresh_days(Context& ctx, const QStringList& dates);

// Whole days from each date to the reference day, computed once per distinct
// date; a stored text that is not a date gives null (an unknown count).
class DayCounter {
public:
    explicit DayCounter(QString reference) : reference_(std::move(reference)) {}
    QVariant days_from(const QString& date)
    {
        const auto found = cache_.constFind(date);
        if (found != cache_.constEnd())
            return *found;
        QVariant days;
        try {
            days = app::core::jalali::days_between(date, reference_);
        } catch (const app::core::jalali::InvalidDate&) {
        }
        cache_.insert(date, days);
        return days;
    }

private:
    QString reference_;
    QHash<QString, QVariant> cache_;
};

inline QString reference_day(const QString& as_of) { return as_of.isEmpty() ? app::core::jalali::today() : as_of; }

// The bounds of one age filter of the list (lists.cpp).
struct AgeRange;

// `ids` as one JSON array, bound as a single parameter whatever their number.
QString json_ids(const std::vector<qint64>& ids);
// The plate text of a row, joined from the parts as read when they are texts
// (`first` is the position of plate_two, the other three follow); `buffer`
// is reused from row to row.
QString plate_of(const CompactRow& row, int first, std::string& buffer);
// The display fields every list row gains.
const QStringList& DISPLAY_KEYS();
// Fills the display fields (DISPLAY_KEYS, already among the rows' columns)
// against the reference day, keeping the rows within `age` when given.
void add_display_fields(CompactRows& rows, const QString& reference, const AgeRange* age);
// Whether `f` asks for the ledger as on a day before today.
bool on_past_day(const ListFilter& f);
// The condition of a list status; empty for one it does not know.
QString status_condition(const QString& status, QVariantMap& params, const QString& reference);
// The debts unsettled at the end of the past day bound as :as_on_day with
// `columns` of the debt, their credit on that day and the status it gives,
// read from the other side of the day: the stored credit less the receipts
// dated after it. Every write of a receipt, a debit or a debt sets the stored
// credit to the sum of the debt's receipts and the status from it by the
// ledger's rule, and a receipt is never below 1 rial, so a debt unsettled now
// was unsettled on every earlier day, and a debt settled now with no receipt
// after the day was settled on it: only the debts unsettled now (from their
// own index) and those the later receipts touch are read, not every debt of
// the years before the day. `with_settled_date`: a null `settled_date` after
// the status, as the rebuilt ledger has it for an unsettled debt.
QString unsettled_on_day_from_later(const QStringList& columns, bool with_settled_date = false);
// Whether the receipts dated after the past day `day` are fewer than the debts
// dated up to it: the ledger of that day is then read from the later receipts;
// a day far back has few debts before it and reads their receipts up to it
// instead. The count of the debts stops once it passes the other.
bool later_side_smaller(Context& ctx, const QString& day);
// Whether the list for `f` reads the ledger of its past day from the receipts
// after it: a status that keeps only the debts unsettled on the day, and a
// recent day.
bool list_from_later(Context& ctx, const ListFilter& f);
// The debts table of a query for `f`: the stored one, or the ledger as on a
// past day (`from_later`: its unsettled debts only, read from the later receipts).
QString debts_source(const ListFilter& f, QVariantMap& params, bool from_later = false);
// The FROM and WHERE of the list for `f`, shared by the list and its aggregates.
std::pair<QString, QVariantMap> list_source(const ListFilter& f, const QString& reference, bool from_later = false);
// The due day of a row counted as overdue on the reference day (bound as
// :as_of_day), else null; the rows' day counts follow from it.
extern const QString OVERDUE_DUE;

}  // namespace app::services::debts
