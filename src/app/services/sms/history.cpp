// The send log read back: the filtered list and its totals.
#include "app/services/sms/sms.h"

#include "app/core/jalali.h"
#include "app/services/sms/policy.h"

#include <mutex>

namespace app::services::sms {

namespace db = app::core::db;

namespace {

// The WHERE part shared by the list and its totals, every value bound.
QString history_where(const HistoryFilter& filter, db::Params& params)
{
    // The always-true condition lets every filter below append its own " AND ..."; a filter with
    // all fields empty therefore selects the whole log.
    QString sql = QStringLiteral(" WHERE 1=1");
    // Both date bounds are inclusive: the same day in date_from and date_to selects just that day,
    // and an empty bound leaves its side open.
    if (!filter.date_from.isEmpty()) {
        sql += QStringLiteral(" AND date >= :f");
        params.insert(QStringLiteral("f"), filter.date_from);
    }
    if (!filter.date_to.isEmpty()) {
        sql += QStringLiteral(" AND date <= :t");
        params.insert(QStringLiteral("t"), filter.date_to);
    }
    if (!filter.kind.isEmpty()) {
        sql += QStringLiteral(" AND kind = :k");
        params.insert(QStringLiteral("k"), filter.kind);
    }
    if (!filter.status.isEmpty()) {
        sql += QStringLiteral(" AND status = :s");
        params.insert(QStringLiteral("s"), filter.status);
    }
    // Digits typed in Persian are turned into Latin ones first, so ۰۹۱۲ searches for 0912; a
    // search of spaces alone adds no condition.
    const QString q = app::core::jalali::to_latin_digits(filter.q).trimmed();
    if (!q.isEmpty()) {
        // Found literally, as in every search box of the program.
        sql += QStringLiteral(" AND (mobile LIKE :q ESCAPE '\\' OR name LIKE :q ESCAPE '\\' OR text LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    return sql;
}

// Has to run before a statement that calls sms_parts(), as in totals; call_once lets concurrent
// callers wait until the one registration is finished.
void ensure_sms_parts_function()
{
    static std::once_flag once;
    std::call_once(once, [] { sms_policy::register_sql_functions(); });
}

}  // namespace

// Newest rows first, cut at HISTORY_LIMIT, so the list can hold fewer rows than the `total` that
// totals counts for the same filter.
db::Rows history(Context& ctx, const HistoryFilter& filter)
{
    ctx.require(QStringLiteral("sms.view"));
    db::Params params;
    const QString sql = QStringLiteral("SELECT * FROM sms_log") + history_where(filter, params) +
                        QStringLiteral(" ORDER BY id DESC LIMIT ") + QString::number(HISTORY_LIMIT);
    db::Rows rows = ctx.db.fetchall(sql, params);
    for (db::Row& row : rows) {
        const QString status = row.value(QStringLiteral("status")).toString();
        row.insert(QStringLiteral("kind_label"), kind_title(row.value(QStringLiteral("kind")).toString()));
        QString label = QStringLiteral("ناموفق");
        if (status == QLatin1String("sent"))
            label = QStringLiteral("ارسال شد");
        else if (row.value(QStringLiteral("error")).toString().startsWith(UNKNOWN_MARK))
            label = QStringLiteral("نامشخص");  // the panel may have taken it
        row.insert(QStringLiteral("status_label"), label);
        // Counted for every row, sent or not, so adding up this column can give more than the
        // `parts` of totals, which takes sent rows only.
        row.insert(QStringLiteral("parts"), parts(row.value(QStringLiteral("text")).toString()));
    }
    return rows;
}

QVariantMap totals(Context& ctx, const HistoryFilter& filter)
{
    ctx.require(QStringLiteral("sms.view"));
    ensure_sms_parts_function();
    db::Params params;
    // In SQLite a comparison yields 1 or 0, so SUM(status = 'sent') counts the sent rows. SUM over
    // no rows is NULL, which COALESCE turns into 0.
    const QString sql =
        QStringLiteral("SELECT COUNT(*) AS total, COALESCE(SUM(status = 'sent'), 0) AS sent, "
                       "COALESCE(SUM(CASE WHEN status = 'sent' THEN sms_parts(text) ELSE 0 END), 0) AS parts "
                       "FROM sms_log") +
        history_where(filter, params);
    const std::optional<db::Row> row = ctx.db.fetchone(sql, params);
    // Whatever is not "sent" counts as failed, including rows that history labels as uncertain: 10
    // rows with 7 sent give failed = 3.
    const qint64 total = row ? row->value(QStringLiteral("total")).toLongLong() : 0;
    const qint64 sent = row ? row->value(QStringLiteral("sent")).toLongLong() : 0;
    return {
        {QStringLiteral("total"), total},
        {QStringLiteral("sent"), sent},
        {QStringLiteral("failed"), total - sent},
        {QStringLiteral("parts"), row ? row->value(QStringLiteral("parts")).toLongLong() : 0},
    };
}

// The permission check is left to totals; kind, status and search text stay empty and so do not
// narrow the figures.
QVariantMap stats(Context& ctx, const QString& date_from, const QString& date_to)
{
    HistoryFilter filter;
    filter.date_from = date_from;
    filter.date_to = date_to;
    return totals(ctx, filter);
}

}  // namespace app::services::sms
