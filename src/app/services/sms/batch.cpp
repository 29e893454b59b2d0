// Batch preparation and the in-process batch sender.
#include "app/services/sms/sms.h"

#include "app/services/sms/policy.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace app::services::sms {

namespace {

// Null and the empty string both count as absent, but a number 0 or a false is present because its
// text isn't empty. Callers that need truth must also test toBool().
bool present(const QVariant& value) { return !value.isNull() && !value.toString().isEmpty(); }

// Keeps empty strings out of the log entry, so an absent name or template is recorded as null.
QVariant empty_as_null(const QVariant& value) { return present(value) ? value : QVariant(); }

// Messages per minute as stored: empty or not a number gives 60, a fraction is cut.
double batch_gap(Context& ctx)
{
    const QVariant stored = ctx.db.get_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("60"));
    const QString text = stored.isNull() ? QString() : stored.toString().trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Returns seconds between sends, with the rate cut to a whole number first: "20" gives 3.0,
    // "12.9" counts as 12 and gives 5.0. A rate of zero or below, or a fraction such as "0.5" cut
    // to 0, gives 0.0, which means no waiting.
    const qint64 rate = text.isEmpty() || !ok || !std::isfinite(value) ? 60 : qint64(value);
    return rate > 0 ? 60.0 / double(rate) : 0.0;
}

}  // namespace

// The filters run in a fixed order: validity, repeats, blocked numbers, numbers under review. Each
// row is dropped by one of them at most, so skipped adds up without double counting. Ten rows with
// 2 invalid, 1 repeated, 1 blocked and 1 under review leave 5 targets and skipped = 5.
Prepared prepare_targets(Context& ctx, const QList<QVariantMap>& rows)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    Prepared prepared;
    QList<QVariantMap> targets;
    // One message per number on every road: two rows of one phone (one owner's
    // two trucks, a contact who is also a driver) give one target, the first.
    QSet<QString> numbers;
    for (const QVariantMap& row : rows) {
        if (!(present(row.value(QStringLiteral("valid"))) && row.value(QStringLiteral("valid")).toBool() &&
              present(row.value(QStringLiteral("mobile")))))
            continue;
        const QString normal = sms_policy::_norm(row.value(QStringLiteral("mobile")));
        // A number that can't be normalized is compared by its trimmed text, so repeats of it are
        // still caught and it doesn't collide with others under one empty key.
        const QString number = normal.isEmpty() ? row.value(QStringLiteral("mobile")).toString().trimmed() : normal;
        if (numbers.contains(number)) {
            ++prepared.repeated;
            continue;
        }
        numbers.insert(number);
        targets.append(row);
    }
    // Covers both invalid and repeated rows; repeated is a part of skipped, not an addition to it.
    prepared.skipped = int(rows.size() - targets.size());
    auto [sendable, blocked] = sms_policy::filter_recipients(ctx, targets);
    prepared.blocked = int(blocked.size());
    prepared.skipped += prepared.blocked;
    // A reply waiting for review as a possible stop request holds its number
    // out until a person decides.
    const QSet<QString> reviewed = sms_policy::under_review(ctx);
    for (const QVariantMap& row : sendable) {
        // Must use the same _norm form as the reviewed set, or a number written differently would
        // slip past the hold.
        if (reviewed.contains(sms_policy::_norm(row.value(QStringLiteral("mobile")))))
            ++prepared.under_review;
        else
            prepared.targets.append(row);
    }
    prepared.skipped += prepared.under_review;
    // Parts are summed only over the final targets, so rows already dropped don't weigh on the
    // sending limit. A long text can count as several parts.
    qint64 need = 0;
    for (const QVariantMap& row : prepared.targets)
        need += parts(row.value(QStringLiteral("text")).toString());
    sms_policy::check_can_send(ctx, need, false);
    // Held at zero when today's use is already above DAILY_CAP.
    prepared.parts_left = std::max<qint64>(sms_policy::DAILY_CAP - sms_policy::used_today(ctx), 0);
    prepared.config = require_ready(ctx);
    prepared.gap = batch_gap(ctx);
    return prepared;
}

QVariantMap send_batch(Context& ctx, const QList<QVariantMap>& rows, const QString& kind, const Progress& progress,
                       const std::function<bool()>& cancelled)
{
    // All filtering and limit checks happen before the first message, so an exception from them
    // leaves nothing sent.
    const Prepared prepared = prepare_targets(ctx, rows);
    const QList<QVariantMap>& targets = prepared.targets;
    // An empty std::function throws when called, so a caller without a cancel callback is handled
    // by the first test.
    const auto stop_asked = [&] { return cancelled && cancelled(); };
    int sent = 0;
    int failed = 0;
    QStringList errors;
    QVariantList failed_rows;
    bool stopped = false;
    QElapsedTimer clock;
    clock.start();
    // -1 marks that nothing has been sent yet, so the first message goes out without a wait.
    qint64 last_start = -1;
    const qint64 gap_ms = qint64(prepared.gap * 1000.0);

    for (int i = 0; i < targets.size(); ++i) {
        const QVariantMap& row = targets.at(i);
        if (stop_asked()) {
            stopped = true;
            break;
        }
        if (gap_ms > 0 && last_start >= 0) {
            // Spaced from the start of the previous send, slept in short slices.
            while (true) {
                // With a gap of 3000 ms, a send started at 1000 and finished at 2200 leaves 1800
                // ms to wait; a send slower than the gap leaves none. Slices of at most 200 ms let
                // a cancel be noticed quickly even when the gap is long.
                const qint64 left = last_start + gap_ms - clock.elapsed();
                if (left <= 0 || stop_asked())
                    break;
                QThread::msleep(ulong(std::min<qint64>(left, 200)));
            }
            // The wait loop ends either because the time is up or because of a cancel, so the
            // cancel is asked again before sending.
            if (stop_asked()) {
                stopped = true;
                break;
            }
        }
        last_start = clock.elapsed();
        const QString mobile = row.value(QStringLiteral("mobile")).toString();
        const QString text = row.value(QStringLiteral("text")).toString();
        const auto [res, abandoned] = _send_one_hard(prepared.config, mobile, text, cancelled);
        if (abandoned) {
            stopped = true;
            break;
        }
        // A missing result counts as a failure, and its entry is logged with a null error.
        const bool ok = res && res->ok;
        const QString row_kind = row.value(QStringLiteral("kind")).toString();
        // The row's id goes into driver_id or contact_id according to the row's own kind, while
        // the entry's kind is the one given for the whole batch.
        QVariantMap entry{
            {QStringLiteral("kind"), kind},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("name"), empty_as_null(row.value(QStringLiteral("name")))},
            {QStringLiteral("driver_id"),
             row_kind == QLatin1String("driver") ? row.value(QStringLiteral("id")) : QVariant()},
            {QStringLiteral("contact_id"),
             row_kind == QLatin1String("contact") ? row.value(QStringLiteral("id")) : QVariant()},
            {QStringLiteral("text"), text},
            {QStringLiteral("template"), empty_as_null(row.value(QStringLiteral("template")))},
            {QStringLiteral("parts"), parts(text)},
            {QStringLiteral("status"), ok ? QStringLiteral("sent") : QStringLiteral("failed")},
            {QStringLiteral("provider"), prepared.config.provider},
            {QStringLiteral("provider_ref"), ok && !res->ref.isEmpty() ? QVariant(res->ref) : QVariant()},
            // An unknown outcome is marked so, and counts toward the day's cap.
            {QStringLiteral("error"), ok || !res ? QVariant() : logged_error(*res)},
        };
        if (present(row.value(QStringLiteral("pass"))))
            entry.insert(QStringLiteral("pass"), row.value(QStringLiteral("pass")));
        try {
            _log(ctx, entry);
        } catch (const std::exception&) {
            // If the message went out but couldn't be logged, the caller gets LOG_FAILED_TEXT
            // instead of the storage error, so the failure isn't mistaken for an unsent message.
            // Either throw ends the batch, so later messages don't go out unlogged.
            if (ok)
                throw base::ServiceError(LOG_FAILED_TEXT);
            throw;
        }
        if (ok) {
            ++sent;
        } else {
            ++failed;
            failed_rows.append(row);
            const QString who = present(row.value(QStringLiteral("name"))) ? row.value(QStringLiteral("name")).toString()
                                                                           : mobile;
            QString line = who + QStringLiteral(": ") + (res ? res->error : QString());
            if (res && !res->hint.isEmpty())
                line += QStringLiteral(" (") + res->hint + QStringLiteral(")");
            // Identical lines are kept once and the result carries the first ten, while
            // failed_rows holds every failed row.
            if (!errors.contains(line))
                errors.append(line);
        }
        // Called after the row is logged and counted, with a position starting at 1, for failed
        // rows as well as sent ones.
        if (progress)
            progress(i + 1, int(targets.size()), row);
    }

    // One audit entry covers the whole run and is also written after a stop, with the counts
    // reached by then.
    ctx.audit(QStringLiteral("sms"), QStringLiteral("sms"), {},
              QVariantMap{{QStringLiteral("kind"), kind},
                          {QStringLiteral("sent"), sent},
                          {QStringLiteral("failed"), failed},
                          {QStringLiteral("stopped"), stopped}});
    ctx.notify(QStringLiteral("sms"));

    QVariantList remaining;
    if (stopped) {
        // Each finished row raises exactly one of sent and failed, so their sum is the index of
        // the first unfinished row. With 3 sent and 1 failed out of 10, remaining starts at index
        // 4 and holds 6 rows. Any new way to skip a row in the loop must keep this sum in step.
        for (int i = sent + failed; i < targets.size(); ++i)
            remaining.append(targets.at(i));
    }
    return {
        {QStringLiteral("sent"), sent},
        {QStringLiteral("failed"), failed},
        {QStringLiteral("skipped"), prepared.skipped},
        {QStringLiteral("errors"), QStringList(errors.mid(0, 10))},
        {QStringLiteral("total"), int(rows.size())},
        {QStringLiteral("stopped"), stopped},
        {QStringLiteral("failed_rows"), failed_rows},
        {QStringLiteral("blocked"), prepared.blocked},
        {QStringLiteral("under_review"), prepared.under_review},
        {QStringLiteral("remaining"), remaining},
    };
}

}  // namespace app::services::sms
