// The batch send runner and the conversation around a send.
#include "app/ui/pages/sms_pages/send.h"

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/redact.h"
#include "app/services/base/base.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/runner.h"
#include "app/services/sms/sms.h"
#include "app/ui/jobs.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace app::ui::pages::sms_pages {

namespace sms = app::services::sms;
namespace sp = app::services::sms_process;
namespace W = app::ui::widgets;
using app::services::base::Context;
using app::services::base::ServiceError;

namespace {

app::core::log::Logger send_log() { return app::core::log::get(QStringLiteral("app.ui.pages.sms_pages")); }

bool present(const QVariant& value) { return !value.isNull() && !value.toString().isEmpty(); }
QVariant or_null(const QVariant& value) { return present(value) ? value : QVariant(); }

// The name a row is shown under: its name, else its mobile.
QString who(const QVariantMap& row)
{
    const QVariant name = row.value(QStringLiteral("name"));
    return present(name) ? name.toString() : row.value(QStringLiteral("mobile")).toString();
}

// One item of the queue between the runner thread and the user-interface
// thread: an event of the batch, or the end marker.
struct Item {
    bool end = false;
    QString tag;
    QVariantMap job;
    QVariantMap result;
    // The end marker's batch result, or what made the batch fail.
    sp::BatchResult batch;
    bool failed = false;
};

// What the runner thread and the user-interface thread share; kept alive by
// both, so a runner left behind after the bounded join still has it.
struct Shared {
    std::mutex lock;
    std::deque<Item> items;
    std::atomic_bool stop{false};
    std::condition_variable exited_cv;
    bool exited = false;

    void put(Item item)
    {
        std::lock_guard<std::mutex> guard(lock);
        items.push_back(std::move(item));
    }
    std::optional<Item> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (items.empty())
            return std::nullopt;
        Item item = std::move(items.front());
        items.pop_front();
        return item;
    }
};

using app::ui::jobs::StopDialog;

// Listens, while a batch runs, for the "sms" topic and withdraws from it every
// number of the batch that is blocked by then.
class WithdrawOnBlock {
public:
    WithdrawOnBlock(Context& ctx, QSet<QString> numbers, std::shared_ptr<sp::Withdrawn> withdrawn) : ctx_(ctx)
    {
        id_ = ctx.add_listener(
            [&ctx, numbers = std::move(numbers), withdrawn = std::move(withdrawn)](const QString& topic) {
                if (topic != QLatin1String("sms"))
                    return;
                // Blocked, or held until a person judges a reply that may ask to stop.
                QSet<QString> out = app::services::sms_policy::blocked(ctx);
                out.unite(app::services::sms_policy::under_review(ctx));
                for (const QString& number : numbers)
                    if (out.contains(number))
                        withdrawn->add(number);
            });
    }
    ~WithdrawOnBlock() { ctx_.remove_listener(id_); }
    WithdrawOnBlock(const WithdrawOnBlock&) = delete;
    WithdrawOnBlock& operator=(const WithdrawOnBlock&) = delete;

private:
    Context& ctx_;
    int id_ = 0;
};

struct RunState {
    int done = 0;
    int sent = 0;
    int failed = 0;
    QStringList errors;
    QVariantList failed_rows;
    QVariantList sent_rows;
    QVariantList uncertain_rows;
    QVariantList unread_rows;
    QVariantList withdrawn_rows;
    QSet<int> reported;
    // The row whose send the child began and has not reported yet; -1 when none.
    int in_flight = -1;
    bool any_event = false;
    // Job key -> the send-log row written when its send began, «نامشخص» until
    // its result settles it.
    QHash<int, qint64> row_ids;
    // Log writes that failed, tried again once the batch is over.
    struct Unlogged {
        QVariantMap entry;
        bool ok = false;
        qint64 id = 0;  // the row to settle; 0: a row to write
    };
    QList<Unlogged> unlogged;
};

// How a recipient is named in a list: "name (mobile)", or the mobile alone.
QString named(const QVariantMap& row)
{
    const QString mobile = row.value(QStringLiteral("mobile")).toString();
    const QVariant name = row.value(QStringLiteral("name"));
    return present(name) ? name.toString() + QStringLiteral(" (") + mobile + QStringLiteral(")") : mobile;
}

// The first `most` recipients one a line, and how many more there are.
QString name_lines(const QVariantList& rows, int most = 30)
{
    QStringList lines;
    for (qsizetype i = 0; i < rows.size() && i < most; ++i)
        lines << named(rows[i].toMap());
    if (rows.size() > most)
        lines << QStringLiteral("… و %1 گیرنده دیگر").arg(rows.size() - most);
    return lines.join(QLatin1Char('\n'));
}

void add_line(QStringList& lines, const QString& line)
{
    if (!lines.contains(line))
        lines.append(line);
}

int count_of(const QVariantMap& map, const QString& key) { return map.value(key).toInt(); }

QVariantList list_of(const QVariantMap& map, const QString& key) { return map.value(key).toList(); }

QList<QVariantMap> maps(const QVariantList& list)
{
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const QVariant& v : list)
        out.append(v.toMap());
    return out;
}

}  // namespace

std::optional<QVariantMap> _run_send(QWidget* parent, Context& ctx, const QList<QVariantMap>& targets,
                                     const QString& kind, const RunOptions& options)
{
    sms::Prepared prep;
    try {
        prep = options.prepare ? options.prepare(ctx, targets) : sms::prepare_targets(ctx, targets);
    } catch (const ServiceError& refusal) {
        W::error(parent, QString::fromUtf8(refusal.what()), SEND_TITLE);
        return std::nullopt;
    }
    const QList<QVariantMap> rows = prep.targets;
    if (rows.isEmpty()) {
        W::error(parent, NO_VALID_TEXT);
        return std::nullopt;
    }
    const int n = int(rows.size());
    QList<QVariantMap> jobs;
    jobs.reserve(n);
    for (int i = 0; i < n; ++i)
        jobs.append({{QStringLiteral("key"), i},
                     {QStringLiteral("mobile"), rows[i].value(QStringLiteral("mobile"))},
                     {QStringLiteral("text"), rows[i].value(QStringLiteral("text"))}});

    const QVariantMap config = prep.config.to_map();
    auto shared = std::make_shared<Shared>();
    sp::Options batch_options;
    batch_options.gap = prep.gap;
    if (options.cap > 0)
        batch_options.cap = options.cap;
    batch_options.worker_cmd = options.worker_cmd;
    batch_options.on_spawn = options.on_spawn;
    if (!options.prepare) {
        // No send begins after the sending hours end, however long the batch
        // runs (a caller standing in for the gate sets its own rules).
        const QDateTime now = app::core::clock::now();
        const QDateTime end(now.date(), QTime(app::services::sms_policy::QUIET_FROM, 0));
        batch_options.send_for = std::max(0.001, double(now.msecsTo(end)) / 1000.0);
    }
    // Nor one that would pass the day's cap.
    batch_options.parts_left = prep.parts_left;
    batch_options.stop = &shared->stop;
    batch_options.on_event = [shared](const QString& event, const QVariantMap& job, const QVariantMap& result) {
        shared->put(Item{false, event, job, result, {}, false});
    };
    // A number of this batch blocked while it runs (a stop reply stored by the
    // inbox poller or a read, a reply applied as a stop by hand) is withdrawn
    // from it: the block's topic comes after its commit, on this thread.
    batch_options.withdrawn = std::make_shared<sp::Withdrawn>();
    QSet<QString> numbers;
    for (const QVariantMap& row : rows)
        numbers.insert(app::services::sms_policy::_norm(row.value(QStringLiteral("mobile"))));
    std::optional<WithdrawOnBlock> withdraw_on_block(std::in_place, ctx, numbers, batch_options.withdrawn);

    // The end marker goes into the queue however the batch ends, so the wait
    // below always ends.
    std::thread runner([shared, config, jobs, batch_options] {
        Item end;
        end.end = true;
        try {
            end.batch = sp::run_process_batch(config, jobs, batch_options);
        } catch (const std::exception& failure) {
            send_log().exception(QStringLiteral("sms batch failed"),
                                 W::_failure_kind(failure) + QStringLiteral(": ")
                                     + app::core::redact::mask_secrets(QString::fromUtf8(failure.what())));
            end.failed = true;
        } catch (...) {
            send_log().error(QStringLiteral("sms batch failed with an unknown failure"));
            end.failed = true;
        }
        shared->put(std::move(end));
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->exited = true;
        shared->exited_cv.notify_all();
    });

    auto* window =
        new StopDialog(QStringLiteral("در حال ارسال %1 پیامک ...").arg(n), QStringLiteral("توقف"), 0, n, parent);
    // "توقف" only asks the batch to stop; the window stays until it has.
    QObject::disconnect(window, SIGNAL(canceled()), window, SLOT(cancel()));
    window->setWindowTitle(SEND_TITLE);
    W::leave_room_for_title(window);
    window->setLayoutDirection(Qt::RightToLeft);
    window->setWindowModality(Qt::ApplicationModal);
    window->setMinimumDuration(0);
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setValue(0);

    QEventLoop loop;
    RunState state;
    std::optional<Item> end;
    QPointer<StopDialog> guard(window);

    const auto on_cancel = [&] {
        shared->stop = true;
        if (guard)
            guard->setLabelText(QStringLiteral("در حال توقف ..."));
    };

    // The send-log entry of a row with the result it has.
    const auto entry_for = [&](const QVariantMap& row, const QVariantMap& result) {
        const bool ok = result.value(QStringLiteral("ok")).toBool();
        QVariant error = ok ? QVariant() : or_null(result.value(QStringLiteral("error")));
        if (!ok && result.value(QStringLiteral("uncertain")).toBool())
            error = sms::UNKNOWN_MARK + error.toString();
        else if (ok && result.value(QStringLiteral("unread")).toBool())
            error = sms::UNREAD_NOTE;
        const QString row_kind = row.value(QStringLiteral("kind")).toString();
        const QString text = row.value(QStringLiteral("text")).toString();
        QVariantMap entry{
            {QStringLiteral("kind"), kind},
            {QStringLiteral("mobile"), row.value(QStringLiteral("mobile"))},
            {QStringLiteral("name"), or_null(row.value(QStringLiteral("name")))},
            {QStringLiteral("driver_id"),
             row_kind == QLatin1String("driver") ? row.value(QStringLiteral("id")) : QVariant()},
            {QStringLiteral("contact_id"),
             row_kind == QLatin1String("contact") ? row.value(QStringLiteral("id")) : QVariant()},
            {QStringLiteral("text"), text},
            {QStringLiteral("template"), or_null(row.value(QStringLiteral("template")))},
            {QStringLiteral("parts"), app::services::sms_policy::parts(text)},
            {QStringLiteral("status"), ok ? QStringLiteral("sent") : QStringLiteral("failed")},
            {QStringLiteral("provider"), prep.config.provider},
            // A refusal's number is no message's reference.
            {QStringLiteral("provider_ref"), ok ? or_null(result.value(QStringLiteral("ref"))) : QVariant()},
            {QStringLiteral("error"), error},
        };
        if (present(row.value(QStringLiteral("pass"))))
            entry.insert(QStringLiteral("pass"), row.value(QStringLiteral("pass")));
        return entry;
    };

    // The row a message leaves as it is handed to the panel: «نامشخص», and so
    // counted toward the day's cap, until its result settles it; should the
    // program end first, it stays so.
    const auto started_entry = [&](const QVariantMap& row) {
        return entry_for(row, {{QStringLiteral("ok"), false},
                               {QStringLiteral("uncertain"), true},
                               {QStringLiteral("error"), IN_FLIGHT_ERROR}});
    };
    const auto log_started = [&](int key, const QVariantMap& row) {
        if (state.row_ids.contains(key))
            return;  // a fresh child sends it again: still the one row
        try {
            state.row_ids.insert(key, sms::_log(ctx, started_entry(row)));
        } catch (const std::exception& failure) {
            // Its result writes the whole row.
            send_log().exception(QStringLiteral("sms log write failed"),
                                 W::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
        }
    };

    const auto log_result = [&](int key, const QVariantMap& row, const QVariantMap& result) {
        const QVariantMap entry = entry_for(row, result);
        const bool ok = result.value(QStringLiteral("ok")).toBool();
        const qint64 id = state.row_ids.value(key, 0);
        try {
            if (id)
                sms::_settle_log(ctx, id, entry);
            else
                sms::_log(ctx, entry);
        } catch (const std::exception& failure) {
            // The message's fate is known and counted; its row is written again
            // once the batch is over.
            send_log().exception(QStringLiteral("sms log write failed"),
                                 W::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
            state.unlogged.append({entry, ok, id});
        }
    };

    // The log writes of one pass, in the order of its events.
    struct LogWrite {
        bool started = false;
        int key = 0;
        QVariantMap result;
    };
    // One transaction for a pass's rows (each row still audited): a batch
    // without gaps brings dozens of events a pass, and a commit each, with the
    // checkpoints their pages bring, held the window between two passes far
    // longer than the pass itself. Should the pass's transaction fail, its rows
    // are written one by one as before, each failure kept for the retry after
    // the batch.
    const auto write_pass = [&](const QList<LogWrite>& writes) {
        if (writes.isEmpty())
            return;
        QHash<int, qint64> begun;
        try {
            ctx.db.write([&](app::core::db::Connection& c) {
                for (const LogWrite& w : writes) {
                    const QVariantMap& row = rows[w.key];
                    if (w.started) {
                        if (!state.row_ids.contains(w.key) && !begun.contains(w.key))
                            begun.insert(w.key, sms::_log(ctx, started_entry(row), &c));
                        continue;
                    }
                    const qint64 id = begun.value(w.key, state.row_ids.value(w.key, 0));
                    if (id)
                        sms::_settle_log(ctx, id, entry_for(row, w.result), &c);
                    else
                        sms::_log(ctx, entry_for(row, w.result), &c);
                }
            });
        } catch (const std::exception& failure) {
            send_log().exception(QStringLiteral("sms log writes of a pass failed; written one by one"),
                                 W::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
            for (const LogWrite& w : writes) {
                if (w.started)
                    log_started(w.key, rows[w.key]);
                else
                    log_result(w.key, rows[w.key], w.result);
            }
            return;
        }
        state.row_ids.insert(begun);
    };

    // One pass empties the queue; the window shows where the pass ended (one
    // label and one value per pass, however many events it took).
    const auto drain = [&] {
        QString label;
        bool progressed = false;
        QList<LogWrite> writes;
        while (!end) {
            std::optional<Item> item = shared->take();
            if (!item)
                break;
            if (item->end) {
                end = std::move(item);
                loop.quit();
                break;
            }
            const int key = item->job.value(QStringLiteral("key")).toInt();
            if (key < 0 || key >= n)
                continue;
            const QVariantMap& row = rows[key];
            if (item->tag == QLatin1String("started")) {
                state.any_event = true;
                if (state.reported.contains(key))
                    continue;
                state.in_flight = key;
                writes.append({true, key, {}});
                label = QStringLiteral("ارسال به %1 (%2 از %3)").arg(who(row)).arg(key + 1).arg(n);
            } else if (item->tag == QLatin1String("done")) {
                state.any_event = true;
                if (state.reported.contains(key))
                    continue;
                state.reported.insert(key);
                if (state.in_flight == key)
                    state.in_flight = -1;
                const QVariantMap& result = item->result;
                const QString detail = result.value(QStringLiteral("detail")).toString();
                if (!detail.isEmpty())
                    send_log().warning(QStringLiteral("sms to %1 failed: %2")
                                           .arg(row.value(QStringLiteral("mobile")).toString(), detail));
                writes.append({false, key, result});
                ++state.done;
                if (result.value(QStringLiteral("ok")).toBool()) {
                    ++state.sent;
                    state.sent_rows.append(row);
                    if (result.value(QStringLiteral("unread")).toBool())
                        state.unread_rows.append(row);
                } else {
                    ++state.failed;
                    state.failed_rows.append(row);
                    const bool uncertain = result.value(QStringLiteral("uncertain")).toBool();
                    if (uncertain)
                        state.uncertain_rows.append(row);
                    QString line = who(row) + QStringLiteral(": ") + (uncertain ? sms::UNKNOWN_MARK : QString())
                                   + result.value(QStringLiteral("error")).toString();
                    const QString hint = result.value(QStringLiteral("hint")).toString();
                    if (!hint.isEmpty())
                        line += QStringLiteral(" (") + hint + QStringLiteral(")");
                    add_line(state.errors, line);
                }
                progressed = true;
            } else if (item->tag == QLatin1String("withdrawn")) {
                // Not begun: neither sent nor failed, and not left for a continuation.
                state.any_event = true;
                if (state.reported.contains(key))
                    continue;
                state.reported.insert(key);
                ++state.done;
                state.withdrawn_rows.append(row);
                progressed = true;
            }
        }
        write_pass(writes);
        if (guard && !label.isEmpty())
            guard->setLabelText(label);
        if (guard && progressed)
            guard->setValue(std::min(state.done, n));
        if (options.on_tick && guard && !end)
            options.on_tick(guard.data());
    };

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, drain);
    timer.start(100);
    QObject::connect(window, &QProgressDialog::canceled, window, on_cancel);
    window->show();
    if (options.on_tick)
        QTimer::singleShot(0, &loop, [&] {
            if (guard && !end)
                options.on_tick(guard.data());
        });
    loop.exec();
    timer.stop();
    withdraw_on_block.reset();
    {
        std::unique_lock<std::mutex> wait(shared->lock);
        shared->exited_cv.wait_for(wait, std::chrono::seconds(10), [&] { return shared->exited; });
    }
    if (shared->exited)
        runner.join();
    else
        runner.detach();  // keeps `shared` alive by itself
    if (guard) {
        guard->finishing = true;
        guard->close();
        guard->deleteLater();
    }

    const bool batch_failed = end && end->failed;
    if (batch_failed && !state.any_event) {
        W::error(parent, BATCH_FAILED_TEXT, SEND_TITLE);
        return std::nullopt;
    }

    const bool held = end && end->batch.held;
    const bool stopped = batch_failed || held || (end && end->batch.stopped);
    const int in_flight = stopped && state.in_flight >= 0 && !state.reported.contains(state.in_flight)
                              ? state.in_flight
                              : -1;
    // The message under way when the batch ended without its result: its row
    // says so, and stays «نامشخص».
    if (in_flight >= 0 && state.row_ids.contains(in_flight)) {
        const QVariantMap settled{{QStringLiteral("status"), QStringLiteral("failed")},
                                  {QStringLiteral("error"), sms::UNKNOWN_MARK + STOPPED_IN_FLIGHT_ERROR}};
        try {
            sms::_settle_log(ctx, state.row_ids.value(in_flight), settled);
        } catch (const std::exception& failure) {
            send_log().exception(QStringLiteral("sms log write failed"),
                                 W::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
        }
    }

    // Log rows that could not be written while the batch ran get one more try.
    QStringList unlogged_sent;
    for (const RunState::Unlogged& pending : state.unlogged) {
        try {
            if (pending.id)
                sms::_settle_log(ctx, pending.id, pending.entry);
            else
                sms::_log(ctx, pending.entry);
        } catch (const std::exception& failure) {
            send_log().exception(QStringLiteral("sms log write failed again"),
                                 W::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
            // A row left «نامشخص» still stands for the message; only one with
            // no row at all must be named.
            if (pending.ok && !pending.id)
                unlogged_sent.append(named(pending.entry));
        }
    }
    if (!unlogged_sent.isEmpty())
        W::error(parent, unlogged_text(unlogged_sent), SEND_TITLE);

    QStringList errors = state.errors;
    if (batch_failed)
        errors.prepend(BATCH_FAILED_TEXT);
    if (held)
        errors.prepend(end->batch.cap_reached ? CAP_REACHED_TEXT() : HOURS_OVER_TEXT);
    if (end)
        for (const QString& line : end->batch.errors)
            add_line(errors, line);
    errors = errors.mid(0, 10);
    QVariantList remaining;
    if (stopped)
        for (int i = 0; i < n; ++i)
            if (!state.reported.contains(i))
                remaining.append(rows[i]);

    ctx.audit(QStringLiteral("sms"), QStringLiteral("sms"), {},
              QVariantMap{{QStringLiteral("kind"), kind},
                          {QStringLiteral("sent"), state.sent},
                          {QStringLiteral("failed"), state.failed},
                          {QStringLiteral("stopped"), stopped}});
    ctx.notify(QStringLiteral("sms"));

    return QVariantMap{
        {QStringLiteral("sent"), state.sent},
        {QStringLiteral("failed"), state.failed},
        {QStringLiteral("skipped"), prep.skipped},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("total"), int(targets.size())},
        {QStringLiteral("stopped"), stopped},
        {QStringLiteral("held"), held},
        {QStringLiteral("failed_rows"), state.failed_rows},
        {QStringLiteral("blocked"), prep.blocked},
        {QStringLiteral("remaining"), remaining},
        {QStringLiteral("sent_rows"), state.sent_rows},
        {QStringLiteral("uncertain_rows"), state.uncertain_rows},
        {QStringLiteral("unread_rows"), state.unread_rows},
        {QStringLiteral("withdrawn_rows"), state.withdrawn_rows},
        {QStringLiteral("in_flight"), in_flight >= 0 ? QVariant(rows[in_flight]) : QVariant()},
    };
}

QString unlogged_text(const QStringList& who)
{
    return QStringLiteral("این %1 پیامک فرستاده شد ولی در «سوابق ارسال» ثبت نشد؛ آن‌ها را دوباره نفرستید:\n")
               .arg(who.size())
           + who.join(QLatin1Char('\n'));
}

const QString& CAP_REACHED_TEXT()
{
    static const QString text = QStringLiteral("سقف ارسال روزانه %1 قطعه پر شد؛ به بقیه گیرندگان پیامکی فرستاده نشد.")
                                    .arg(app::services::sms_policy::DAILY_CAP);
    return text;
}

QString uncertain_text(int count)
{
    return QStringLiteral("%1 گیرنده نتیجه نامشخص دارند؛ پیش از ارسال دوباره «سوابق ارسال» را ببینید.").arg(count);
}

QString unread_text(const QVariantList& rows)
{
    return QStringLiteral("%1 پیامک با پاسخ ناشناخته پنل «ارسال‌شده» شمرده شد؛ رسیدن آن‌ها را از این گیرندگان بپرسید:\n")
               .arg(rows.size())
           + name_lines(rows);
}

QString held_text(const QVariantList& rows)
{
    return QStringLiteral("به این %1 گیرنده پیامکی فرستاده نشد؛ بعداً فقط به آن‌ها بفرستید:\n").arg(rows.size())
           + name_lines(rows);
}

QString withdrawn_text(int count)
{
    return QStringLiteral("%1 گیرنده در میان ارسال درخواست لغو دادند و پیامکی به آن‌ها فرستاده نشد.").arg(count);
}

QString in_flight_text(const QString& who)
{
    return QStringLiteral("پیامک به %1 هنگام توقف در حال ارسال بود و شاید رسیده باشد؛ می‌توانید بدون او ادامه دهید "
                          "یا پیامک را دوباره برایش بفرستید.")
        .arg(who);
}

std::optional<QVariantMap> send_rows(QWidget* parent, Context& ctx, const QList<QVariantMap>& rows,
                                     const QString& kind, const RunOptions& options)
{
    QList<QVariantMap> valid;
    for (const QVariantMap& row : rows)
        if (row.value(QStringLiteral("valid")).toBool())
            valid.append(row);
    if (valid.isEmpty()) {
        W::error(parent, NO_VALID_TEXT);
        return std::nullopt;
    }
    std::optional<QVariantMap> first = _run_send(parent, ctx, valid, kind, options);
    if (!first)
        return std::nullopt;
    QVariantMap current = *first;
    int sent = count_of(current, QStringLiteral("sent"));
    int failed = count_of(current, QStringLiteral("failed"));
    // Gathered over the first batch and its continuations.
    QStringList errors = current.value(QStringLiteral("errors")).toStringList();
    QVariantList failed_rows = list_of(current, QStringLiteral("failed_rows"));
    QVariantList uncertain_rows = list_of(current, QStringLiteral("uncertain_rows"));
    QVariantList unread_rows = list_of(current, QStringLiteral("unread_rows"));
    QVariantList sent_rows = list_of(current, QStringLiteral("sent_rows"));
    QVariantList withdrawn_rows = list_of(current, QStringLiteral("withdrawn_rows"));

    // A batch held by the sending hours or the day's cap is not offered to go
    // on: a new batch would be refused for the same reason.
    while (current.value(QStringLiteral("stopped")).toBool() && !current.value(QStringLiteral("held")).toBool()
           && !list_of(current, QStringLiteral("remaining")).isEmpty()) {
        QVariantList remaining = list_of(current, QStringLiteral("remaining"));
        QString question = QStringLiteral("ارسال متوقف شد. %1 پیامک فرستاده شد و %2 گیرنده مانده است.")
                               .arg(sent)
                               .arg(remaining.size());
        const QVariant in_flight = current.value(QStringLiteral("in_flight"));
        if (!in_flight.isValid()) {
            if (!W::confirm(parent, question + QStringLiteral("\n\nادامه می‌دهید؟"), SEND_TITLE))
                break;
        } else {
            // Going on sends that message again, and it may have arrived: the
            // user may leave its recipient out.
            question += QLatin1Char('\n') + in_flight_text(who(in_flight.toMap()));
            const QMessageBox::StandardButton answer =
                W::choose(parent, QMessageBox::Question, SEND_TITLE, question + QStringLiteral("\n\nادامه می‌دهید؟"),
                          {{QMessageBox::Yes, QStringLiteral("ادامه بدون این گیرنده")},
                           {QMessageBox::Retry, QStringLiteral("ادامه و ارسال دوباره به او")},
                           {QMessageBox::No, QStringLiteral("خیر")}},
                          QMessageBox::No);
            if (answer != QMessageBox::Yes && answer != QMessageBox::Retry)
                break;
            if (answer == QMessageBox::Yes) {
                // Left out, its outcome unknown: never offered a second try.
                remaining.removeOne(in_flight);
                ++failed;
                failed_rows.append(in_flight);
                uncertain_rows.append(in_flight);
                add_line(errors, who(in_flight.toMap()) + QStringLiteral(": ") + sms::UNKNOWN_MARK
                                     + STOPPED_IN_FLIGHT_ERROR);
                current.insert(QStringLiteral("remaining"), remaining);
                current.insert(QStringLiteral("in_flight"), QVariant());
                if (remaining.isEmpty())
                    break;
            }
        }
        std::optional<QVariantMap> next = _run_send(parent, ctx, maps(remaining), kind, options);
        if (!next)
            break;
        current = *next;
        sent += count_of(current, QStringLiteral("sent"));
        failed += count_of(current, QStringLiteral("failed"));
        for (const QString& line : current.value(QStringLiteral("errors")).toStringList())
            add_line(errors, line);
        errors = errors.mid(0, 10);
        failed_rows += list_of(current, QStringLiteral("failed_rows"));
        uncertain_rows += list_of(current, QStringLiteral("uncertain_rows"));
        unread_rows += list_of(current, QStringLiteral("unread_rows"));
        sent_rows += list_of(current, QStringLiteral("sent_rows"));
        withdrawn_rows += list_of(current, QStringLiteral("withdrawn_rows"));
    }

    QVariantMap result = current;
    result.insert(QStringLiteral("sent"), sent);
    result.insert(QStringLiteral("failed"), failed);
    result.insert(QStringLiteral("errors"), errors);
    result.insert(QStringLiteral("failed_rows"), failed_rows);
    result.insert(QStringLiteral("uncertain_rows"), uncertain_rows);
    result.insert(QStringLiteral("unread_rows"), unread_rows);
    result.insert(QStringLiteral("sent_rows"), sent_rows);
    result.insert(QStringLiteral("withdrawn_rows"), withdrawn_rows);

    // Whom a held batch left unsent: a later send of the same choice would
    // reach again those who have the message.
    const QVariantList held_rows = current.value(QStringLiteral("held")).toBool()
                                       ? list_of(current, QStringLiteral("remaining"))
                                       : QVariantList();
    const QString notes =
        (held_rows.isEmpty() ? QString() : QStringLiteral("\n\n") + held_text(held_rows))
        + (unread_rows.isEmpty() ? QString() : QStringLiteral("\n\n") + unread_text(unread_rows))
        + (withdrawn_rows.isEmpty() ? QString() : QStringLiteral("\n\n") + withdrawn_text(int(withdrawn_rows.size())));
    if (failed == 0 && errors.isEmpty()) {
        W::info(parent, QStringLiteral("%1 پیامک با موفقیت ارسال شد.").arg(sent) + notes, SEND_TITLE);
        return result;
    }
    QString summary = QStringLiteral("ارسال‌شده: %1\nناموفق: %2\n\n%3")
                          .arg(sent)
                          .arg(failed)
                          .arg(errors.mid(0, 6).join(QLatin1Char('\n')));
    if (!uncertain_rows.isEmpty())
        summary += QStringLiteral("\n\n") + uncertain_text(int(uncertain_rows.size()));
    summary += notes;
    // Only messages the panel refused go again: where the outcome is not known
    // the message may already have arrived.
    QVariantList refused;
    for (const QVariant& row : failed_rows)
        if (!uncertain_rows.contains(row))
            refused.append(row);
    if (refused.isEmpty()) {
        W::error(parent, summary, RESULT_TITLE);
        return result;
    }
    const QString question =
        summary
        + QStringLiteral("\n\nپیامک %1 گیرنده ناموفق دوباره فرستاده شود؟\n(به کسانی که پیامک رسیده، دوباره فرستاده نمی‌شود.)")
              .arg(refused.size());
    if (!W::confirm(parent, question, RESULT_TITLE))
        return result;
    std::optional<QVariantMap> again = _run_send(parent, ctx, maps(refused), kind, options);
    if (!again)
        return result;
    const int again_sent = count_of(*again, QStringLiteral("sent"));
    result.insert(QStringLiteral("sent"), sent + again_sent);
    sent_rows += list_of(*again, QStringLiteral("sent_rows"));
    result.insert(QStringLiteral("sent_rows"), sent_rows);
    withdrawn_rows += list_of(*again, QStringLiteral("withdrawn_rows"));
    result.insert(QStringLiteral("withdrawn_rows"), withdrawn_rows);
    W::info(parent, QStringLiteral("در تلاش دوم %1 پیامک فرستاده شد.").arg(again_sent), SEND_TITLE);
    return result;
}

}  // namespace app::ui::pages::sms_pages
