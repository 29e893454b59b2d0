// Sending one message under the whole gate, the hard-capped send, the test send
// and the one writer of the send log.
#include "app/services/sms/sms.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/sms/policy.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace app::services::sms {

namespace db = app::core::db;
namespace gateway = app::core::sms_gateway;
using base::ServiceError;

namespace {

std::atomic<int> g_live_sends{0};

app::core::log::Logger sms_logger() { return app::core::log::get(LOGGER_NAME); }

// The log entry's text with the `pass` value masked: the raw value and the form
// the text builder put into the text.
QString masked_text(const QString& text, const QVariant& pass)
{
    if (pass.isNull())
        return text;
    QString out = text;
    const QString cleaned = sms_policy::clean_value(QStringLiteral("pass"), pass);
    const QString raw = pass.toString().trimmed();
    for (const QString& value : {cleaned, raw}) {
        if (!value.isEmpty())
            out.replace(value, PASS_MASK);
    }
    return out;
}

QVariant null_if_empty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// One send on its own thread: the box it fills and the flag that ends it.
struct SendBox {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<SendResult> result;
    bool finished = false;
    std::atomic<bool> give_up{false};
};

SendResult failed_result(const QString& error, const QString& hint = {}, bool uncertain = false)
{
    SendResult r;
    r.ok = false;
    r.error = error;
    r.hint = hint;
    r.uncertain = uncertain;
    return r;
}

// Waits up to `seconds` for the thread to finish; true when it has.
bool wait_finished(SendBox& box, double seconds)
{
    std::unique_lock lock(box.mutex);
    return box.changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                                [&] { return box.finished; });
}

// Ends the call of a given-up send: the gateway sees its abort test answer true
// and stops the transfer, which the caller waits a moment for.
void end_send(const std::shared_ptr<SendBox>& box)
{
    box->give_up = true;
    wait_finished(*box, 2.0);
}

// The threads the capped sends run on. A send needs a thread of its own, but
// the TLS library sets up its state anew on every fresh thread, which costs
// more than the exchange itself on a near panel; so a finished send's thread
// waits for the next send (a batch runs on one thread) and ends after
// SENDER_IDLE without one. A send is never queued behind another: with no
// idle thread, a new one starts.
class SenderPool {
public:
    static constexpr std::chrono::seconds SENDER_IDLE{30};

    void run(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ >= jobs_.size()) {
            wake_.notify_one();
            return;
        }
        std::thread([this] { serve(); }).detach();
    }

private:
    void serve()
    {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "sms-send-one");
#endif
        std::unique_lock lock(mutex_);
        while (true) {
            if (jobs_.empty()) {
                ++idle_;
                const bool woken = wake_.wait_for(lock, SENDER_IDLE, [this] { return !jobs_.empty(); });
                --idle_;
                if (!woken)
                    return;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
};

// Never destroyed: its idle threads may still wait on it while the process ends.
SenderPool& sender_pool()
{
    static SenderPool* pool = new SenderPool;
    return *pool;
}

}  // namespace

int _live_sends() { return g_live_sends.load(); }

QVariant logged_error(const SendResult& res)
{
    if (res.uncertain)
        return UNKNOWN_MARK + res.error;
    return res.error.isEmpty() ? QVariant() : QVariant(res.error);
}

qint64 _log(Context& ctx, const QVariantMap& row, db::Connection* conn)
{
    QVariantMap entry;
    const QString stamp = app::core::jalali::now_str();
    entry.insert(QStringLiteral("date"), app::core::jalali::today());
    entry.insert(QStringLiteral("time"), stamp.mid(11, 5));
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        entry.insert(it.key(), it.value());
    if (entry.contains(QStringLiteral("pass"))) {
        entry.insert(QStringLiteral("text"),
                     masked_text(entry.value(QStringLiteral("text")).toString(), entry.value(QStringLiteral("pass"))));
        entry.remove(QStringLiteral("pass"));
    }
    return base::insert_row(ctx, QStringLiteral("sms_log"), entry, QStringLiteral("sms"), conn);
}

void _settle_log(Context& ctx, qint64 id, const QVariantMap& fields, db::Connection* conn)
{
    // What the send's end tells; the row keeps its recipient, text and moment.
    QVariantMap settled;
    for (const char* key : {"status", "provider_ref", "error"})
        settled.insert(QLatin1String(key), fields.value(QLatin1String(key)));
    base::update_row(ctx, QStringLiteral("sms_log"), id, settled, QStringLiteral("sms"), conn);
}

QVariantMap send_one(Context& ctx, const QVariant& mobile, const QString& text, const SendOptions& options)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    const int n = parts(text);
    sms_policy::check_can_send(ctx, n, options.test);
    if (sms_policy::is_blocked(ctx, mobile))
        throw ServiceError(BLOCKED_TEXT);
    if (sms_policy::is_under_review(ctx, mobile))
        throw ServiceError(UNDER_REVIEW_TEXT);
    const SmsConfig cfg = require_ready(ctx);

    const SendResult res = gateway::send(cfg, mobile, text);
    if (!res.detail.isEmpty())
        sms_logger().warning(QStringLiteral("sms to %1 failed: %2").arg(mobile.toString(), res.detail));

    const std::optional<QString> normal = gateway::normalize_mobile(mobile);
    QVariantMap entry{
        {QStringLiteral("kind"), options.kind},
        {QStringLiteral("mobile"), normal ? *normal : (mobile.isNull() ? QString() : mobile.toString())},
        {QStringLiteral("name"), null_if_empty(options.name)},
        {QStringLiteral("driver_id"), options.driver_id},
        {QStringLiteral("contact_id"), options.contact_id},
        {QStringLiteral("text"), text},
        {QStringLiteral("template"), null_if_empty(options.template_key)},
        {QStringLiteral("parts"), n},
        {QStringLiteral("status"), res.ok ? QStringLiteral("sent") : QStringLiteral("failed")},
        {QStringLiteral("provider"), cfg.provider},
        {QStringLiteral("provider_ref"), res.ok ? null_if_empty(res.ref) : QVariant()},
        {QStringLiteral("error"), res.ok ? QVariant() : logged_error(res)},
    };
    if (!options.pass.isEmpty())
        entry.insert(QStringLiteral("pass"), options.pass);
    try {
        _log(ctx, entry);
    } catch (const std::exception& e) {
        if (!res.ok)
            throw;
        // The message is out: a bare failure here would invite sending it again.
        sms_logger().error(QStringLiteral("sms to %1 was sent but its send-log row was not written: %2")
                               .arg(entry.value(QStringLiteral("mobile")).toString(), QString::fromUtf8(e.what())));
        throw ServiceError(LOG_FAILED_TEXT);
    }

    const QVariant code = res.details.value(QStringLiteral("code"));
    const QVariant panel = res.details.value(QStringLiteral("panel"));
    return {
        {QStringLiteral("ok"), res.ok},
        {QStringLiteral("error"), res.error},
        {QStringLiteral("hint"), res.hint},
        {QStringLiteral("ref"), res.ref},
        {QStringLiteral("request"), res.request},
        {QStringLiteral("response"), res.response},
        {QStringLiteral("code"), code.isNull() ? 0 : code.toInt()},
        {QStringLiteral("panel"), panel.isNull() ? QString() : panel.toString()},
        {QStringLiteral("unknown"), res.details.value(QStringLiteral("unknown"), false).toBool()},
    };
}

std::pair<std::optional<SendResult>, bool> _send_one_hard(const SmsConfig& cfg, const QVariant& mobile,
                                                          const QString& text,
                                                          const std::function<bool()>& cancelled, double cap)
{
    auto box = std::make_shared<SendBox>();
    QElapsedTimer clock;
    clock.start();
    const qint64 cap_ms = qint64(cap * 1000.0);
    ++g_live_sends;
    sender_pool().run([box, cfg, mobile, text, cap_ms, clock] {
        // The transfer itself ends when the caller gives up or the cap passes.
        const gateway::AbortTest abort = [box, clock, cap_ms] {
            return box->give_up.load() || clock.elapsed() >= cap_ms;
        };
        SendResult result;
        try {
            result = gateway::send(cfg, mobile, text, gateway::TIMEOUT, abort);
        } catch (const std::exception& e) {
            result = failed_result(QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") +
                                   QString::fromUtf8(e.what()));
        }
        {
            std::lock_guard lock(box->mutex);
            if (!box->give_up.load())
                box->result = std::move(result);
            // Counted out before it shows finished: a caller that saw it
            // finish sees no send of its own still running.
            --g_live_sends;
            box->finished = true;
        }
        box->changed.notify_all();
    });

    while (true) {
        {
            std::lock_guard lock(box->mutex);
            if (box->finished)
                break;
        }
        if (cancelled && cancelled()) {
            if (wait_finished(*box, 0.05))
                break;
            end_send(box);
            return {std::nullopt, true};
        }
        const double left = double(cap_ms - clock.elapsed()) / 1000.0;
        if (left <= 0)
            break;
        wait_finished(*box, std::min(0.25, left));
    }

    bool finished = false;
    {
        std::lock_guard lock(box->mutex);
        finished = box->finished;
    }
    if (!finished) {
        sms_logger().warning(QStringLiteral("sms send to %1 exceeded the %2s hard cap; marking failed")
                                 .arg(mobile.toString())
                                 .arg(cap, 0, 'f', 0));
        end_send(box);
        return {failed_result(TIMEOUT_ERROR, TIMEOUT_HINT, true), false};
    }
    std::optional<SendResult> result;
    {
        std::lock_guard lock(box->mutex);
        result = box->result;
    }
    if (!result)
        return {failed_result(UNKNOWN_OUTCOME), false};
    return {result, false};
}

QVariantMap send_test(Context& ctx, const QVariant& mobile)
{
    const QString text = sms_policy::build_text(ctx, QStringLiteral("test_line"), {});
    SendOptions options;
    options.kind = QStringLiteral("test");
    options.name = QStringLiteral("تست");
    options.template_key = QStringLiteral("test_line");
    options.test = true;
    QVariantMap res = send_one(ctx, mobile, text, options);
    res.insert(QStringLiteral("diagnosis"), diagnose(ctx, res));
    return res;
}

}  // namespace app::services::sms
