#pragma once
// Monthly figures of the national electronic bill-of-lading system (EBL) and
// their reconciliation with the bills and the daily cash sheets.

#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace app::services::ebl {

using app::services::base::Context;

// Saves a month's figures (`rid` 0: a new record); answers the record's id.
// Requires `ebl.edit`, and `remove` `ebl.delete`: rights that only full
// access ("*") holds.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0);
void remove(Context& ctx, qint64 rid);
// Records (of one year when `year` is not 0), newest month first, with `month_label`.
QList<QVariantMap> list_ebl(Context& ctx, int year = 0);
// year, month, label, ebl (record or null), summary, rows (six), checks (three),
// period_available and period_note. While no month summary is connected the
// program's figures are unavailable: rows and checks carry null values, and
// period_note says so in Persian. The daily sheets' side (the last row and the
// first check) is the sheets' own commission, whichever source the summary's
// revenue is taken from; null while that source is not connected.
QVariantMap reconciliation(Context& ctx, int year, int month);

// The period figures and the days without a cash sheet come from the finance
// and daily cash services, which connect them here when the program starts.
struct PeriodSources {
    // finance.summary of one month.
    std::function<QVariantMap(Context&, int year, int month)> month_summary;
    // daily.missing_days between two dates.
    std::function<QStringList(Context&, const QString& date_from, const QString& date_to)> missing_days;
    // The commission recorded in the daily sheets between two dates.
    std::function<qint64(Context&, const QString& date_from, const QString& date_to)> sheets_commission{};
};
void connect_period_sources(PeriodSources sources);

}  // namespace app::services::ebl
