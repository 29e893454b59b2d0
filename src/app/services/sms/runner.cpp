#include "app/services/sms/runner.h"

#include "app/core/child_process.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/services/sms/policy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

namespace app::services::sms_process {

namespace {

namespace cp = core::child_process;
using Clock = cp::Clock;

constexpr auto POLL_PERIOD = std::chrono::milliseconds(100);
constexpr auto KILL_WAIT = std::chrono::seconds(5);
constexpr auto READER_JOIN = std::chrono::seconds(2);
// Far beyond any event line; a longer one is skipped unread.
constexpr size_t MAX_LINE = 1 << 20;

std::mutex active_lock;
int active = 0;

struct Raise {
    Raise()
    {
        std::lock_guard lock(active_lock);
        ++active;
    }
    ~Raise()
    {
        std::lock_guard lock(active_lock);
        --active;
    }
    Raise(const Raise&) = delete;
    Raise& operator=(const Raise&) = delete;
};

// One child's output lines, handed from its reader thread to the runner. Each
// queue belongs to exactly one child, so a late line of a killed child can
// never be taken for a line of its successor.
class LineQueue {
public:
    struct Nothing {};
    struct End {};
    using Item = std::variant<Nothing, End, std::string>;

    void push(std::optional<std::string> line)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }
    Item pop(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, wait, [this] { return !items_.empty(); }))
            return Nothing{};
        std::optional<std::string> line = std::move(items_.front());
        items_.pop_front();
        if (!line)
            return End{};
        return std::move(*line);
    }
    bool pending()
    {
        std::lock_guard lock(mutex_);
        return !items_.empty();
    }
    bool wait_finished(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return finished_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<std::string>> items_;
    bool finished_ = false;
};

// Reads a child's output until it ends. The thread owns the descriptor and
// the queue's share; it is detached, so a child that leaves its output open
// past the kill never holds up the batch.
void start_reader(int fd, const std::shared_ptr<LineQueue>& queue)
{
    std::thread([fd, queue] {
        try {
            cp::LineReader reader(fd, MAX_LINE);
            while (std::optional<std::string> line = reader.next())
                queue->push(std::move(*line));
        } catch (...) {
        }
        queue->push(std::nullopt);
        ::close(fd);
        queue->finish();
    }).detach();
}

// JSON with every character outside ASCII escaped: the bytes on the pipe are
// plain ASCII whatever either side's locale is.
QByteArray ascii_json(const QVariant& value)
{
    const QString text = core::json::dumps(value);
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(char(c.unicode()));
        else
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}

bool truthy(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

QString text_of(const QJsonValue& v)
{
    if (!truthy(v))
        return QString();
    return v.isString() ? v.toString() : core::json::dumps(v.toVariant());
}

QString key_form(const QVariant& key) { return core::json::dumps(key); }

// A key as it came back from the child, in the form keys are compared by.
QString key_form(const QJsonValue& key)
{
    if (key.isDouble()) {
        const double d = key.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
    }
    return core::json::dumps(key.toVariant());
}

QVariantMap make_result(bool ok, const QString& error, const QString& hint, const QString& ref, bool uncertain,
                        bool unread = false, const QString& detail = {})
{
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("error"), error},
            {QStringLiteral("hint"), hint},
            {QStringLiteral("ref"), ref},
            {QStringLiteral("uncertain"), uncertain},
            {QStringLiteral("unread"), unread},
            {QStringLiteral("detail"), detail}};
}

QVariantMap runner_failure(const QString& message) { return make_result(false, message, {}, {}, true); }

void check_jobs(const QList<QVariantMap>& jobs)
{
    QSet<QString> keys;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        for (const char* field : {"key", "mobile", "text"})
            if (!jobs[i].contains(QLatin1String(field)))
                throw std::invalid_argument("sms job " + std::to_string(i) + " has no " + field);
        const QVariant key = jobs[i].value(QStringLiteral("key"));
        const bool integer = key.typeId() == QMetaType::Int || key.typeId() == QMetaType::LongLong
                             || key.typeId() == QMetaType::UInt || key.typeId() == QMetaType::ULongLong
                             || key.typeId() == QMetaType::Long;
        if (!integer && key.typeId() != QMetaType::QString)
            throw std::invalid_argument("sms job " + std::to_string(i) + ": the key is neither text nor an integer");
        // One result per key: a repeated key would make two jobs one.
        if (keys.contains(key_form(key)))
            throw std::invalid_argument("sms job " + std::to_string(i) + " repeats a key");
        keys.insert(key_form(key));
    }
}

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class Batch {
public:
    Batch(const QVariantMap& config, const QList<QVariantMap>& jobs, const Options& options, const QStringList& cmd)
        : config_(config), jobs_(jobs), options_(options), cmd_(cmd), remaining_(jobs)
    {
    }

    BatchResult run()
    {
        while (!remaining_.isEmpty() && !result_.stopped && !result_.panel_down && !result_.held) {
            if (options_.send_for > 0 && seconds_left() <= 0) {
                result_.held = true;
                break;
            }
            if (options_.parts_left >= 0 && parts_of(remaining_.first()) > parts_left()) {
                result_.held = true;
                result_.cap_reached = true;
                break;
            }
            run_child();
        }
        if (result_.panel_down)
            note_error(PANEL_DOWN_MESSAGE());
        for (const auto& [key, r] : std::as_const(result_.results))
            if (r.value(QStringLiteral("ok")).toBool())
                ++result_.sent;
        for (const QVariantMap& job : jobs_) {
            const QVariantMap r = result_.result(job.value(QStringLiteral("key")));
            if (!r.isEmpty() && !r.value(QStringLiteral("ok")).toBool())
                result_.failed_keys.append(job.value(QStringLiteral("key")));
        }
        result_.failed = int(result_.failed_keys.size());
        for (const QVariantMap& job : std::as_const(remaining_))
            result_.remaining_keys.append(job.value(QStringLiteral("key")));
        return result_;
    }

private:
    // Seconds of `send_for` left.
    double seconds_left() const
    {
        return options_.send_for - std::chrono::duration<double>(Clock::now() - started_).count();
    }

    static int parts_of(const QVariantMap& job)
    {
        return sms_policy::parts(text_of(QJsonValue::fromVariant(job.value(QStringLiteral("text")))));
    }

    // Parts of `parts_left` not yet used by a message that went, or may have
    // gone, out (a refusal uses none).
    qint64 parts_left() const { return std::max<qint64>(options_.parts_left - parts_used_, 0); }

    QByteArray payload() const
    {
        QVariantList jobs;
        for (const QVariantMap& job : remaining_)
            jobs.append(QVariant::fromValue(core::json::OrderedMap()
                                                .add(QStringLiteral("key"), job.value(QStringLiteral("key")))
                                                .add(QStringLiteral("mobile"), job.value(QStringLiteral("mobile")))
                                                .add(QStringLiteral("text"), job.value(QStringLiteral("text")))));
        core::json::OrderedMap document;
        document.add(QStringLiteral("config"), config_)
            .add(QStringLiteral("jobs"), jobs)
            .add(QStringLiteral("gap"), options_.gap)
            .add(QStringLiteral("parent_pid"), qlonglong(::getpid()))
            .add(QStringLiteral("send_for"), options_.send_for > 0 ? std::max(seconds_left(), 0.001) : 0.0);
        if (options_.parts_left >= 0)
            document.add(QStringLiteral("parts_left"), parts_left());
        // The misses in a row so far: the child stops where this runner's
        // count reaches its limit, so no request leaves after the miss that
        // judges the panel down.
        if (consecutive_timeouts_ > 0)
            document.add(QStringLiteral("misses"), consecutive_timeouts_);
        if (options_.withdrawn)
            // Each job then waits for a "go" on the input, which stays open.
            document.add(QStringLiteral("ask"), true);
        return ascii_json(QVariant::fromValue(document));
    }

    cp::Child spawn() const
    {
        cp::SpawnSpec spec;
        spec.program = cmd_.first().toStdString();
        for (qsizetype i = 1; i < cmd_.size(); ++i)
            spec.args.push_back(cmd_[i].toStdString());
        spec.stderr_to = cp::Stream::Null;
        return cp::Child::spawn(spec);
    }

    void run_child()
    {
        cp::Child child = spawn();
        if (options_.on_spawn)
            options_.on_spawn(child.pid());
        // A child already gone shows as the end of its output. The end of the
        // input ends the document, unless the child is to hear answers.
        if (options_.withdrawn) {
            child.write_stdin(payload().toStdString() + '\n');
        } else {
            child.write_stdin(payload().toStdString());
            child.close_stdin();
        }
        const auto queue = std::make_shared<LineQueue>();
        start_reader(child.take_stdout(), queue);

        QVariantMap current = remaining_.first();
        auto deadline = after(options_.gap + GAP_MARGIN);
        bool reported = false;
        bool proc_done = false;
        for (;;) {
            const LineQueue::Item item = queue->pop(POLL_PERIOD);
            if (std::holds_alternative<LineQueue::End>(item)) {
                proc_done = true;
                break;
            }
            if (const std::string* line = std::get_if<std::string>(&item)) {
                const QJsonObject event = parse(*line);
                if (!event.isEmpty() && key_form(event.value(QLatin1String("key")))
                                            == key_form(current.value(QStringLiteral("key")))) {
                    const QString name = event.value(QLatin1String("event")).toString();
                    if (name == QLatin1String("held")) {
                        result_.held = true;
                        result_.cap_reached = text_of(event.value(QLatin1String("reason"))) == QLatin1String("cap");
                        break;
                    }
                    if (name == QLatin1String("ready") && options_.withdrawn) {
                        // A stop asked meanwhile begins nothing more.
                        if (options_.stop && options_.stop->load()) {
                            child.kill_and_reap(KILL_WAIT);
                            result_.stopped = true;
                            break;
                        }
                        // Judged at the last moment before the send begins. A
                        // number withdrawn after its "go" is not recalled: that
                        // message is on its way.
                        const bool skip = withdrawn(current);
                        child.write_stdin(answer(current, skip));
                        if (!skip)
                            continue;
                        withdraw(current);
                        remaining_.removeFirst();
                        if (remaining_.isEmpty())
                            break;
                        current = remaining_.first();
                        deadline = after(options_.gap + GAP_MARGIN);
                        continue;
                    }
                    if (name == QLatin1String("started")) {
                        begun_.insert(key_form(current.value(QStringLiteral("key"))));
                        deadline = after(options_.cap);
                        notify(QStringLiteral("started"), current, {});
                        continue;
                    }
                    if (name == QLatin1String("done")) {
                        const bool ok = truthy(event.value(QLatin1String("ok")));
                        record(current, make_result(ok, text_of(event.value(QLatin1String("error"))),
                                                    text_of(event.value(QLatin1String("hint"))),
                                                    text_of(event.value(QLatin1String("ref"))),
                                                    !ok && truthy(event.value(QLatin1String("uncertain"))),
                                                    ok && truthy(event.value(QLatin1String("unread"))),
                                                    text_of(event.value(QLatin1String("detail")))));
                        reported = true;
                        remaining_.removeFirst();
                        // The gateway's own time-out or a panel out of reach is a
                        // miss like the runner's: it does not end the streak.
                        if (!ok && truthy(event.value(QLatin1String("unanswered")))) {
                            if (++consecutive_timeouts_ >= MAX_CONSECUTIVE_TIMEOUTS) {
                                result_.panel_down = true;
                                note_error(TIMEOUT_MESSAGE());
                                // The child stops at the same count: the rest
                                // were not begun.
                                fail_remaining(TIMEOUT_MESSAGE());
                                break;
                            }
                        } else {
                            consecutive_timeouts_ = 0;
                        }
                        if (remaining_.isEmpty())
                            break;
                        current = remaining_.first();
                        reported = false;
                        deadline = after(options_.gap + GAP_MARGIN);
                        continue;
                    }
                }
                // Any other line is followed by the checks below once the lines
                // already queued are handled (a "done" among them still counts),
                // so that a child writing nothing but noise cannot outlast its
                // deadline or a stop.
                if (queue->pending())
                    continue;
            }
            if (options_.stop && options_.stop->load()) {
                child.kill_and_reap(KILL_WAIT);
                result_.stopped = true;
                break;
            }
            if (Clock::now() > deadline) {
                child.kill_and_reap(KILL_WAIT);
                record(current, runner_failure(TIMEOUT_MESSAGE()));
                note_error(TIMEOUT_MESSAGE());
                remaining_.removeFirst();
                if (++consecutive_timeouts_ >= MAX_CONSECUTIVE_TIMEOUTS) {
                    result_.panel_down = true;
                    fail_remaining(TIMEOUT_MESSAGE());
                }
                break;
            }
        }
        child.kill_and_reap(KILL_WAIT);
        queue->wait_finished(READER_JOIN);

        if (proc_done && !reported && !result_.stopped && !result_.panel_down && !result_.held
            && !remaining_.isEmpty()) {
            // The child ended without the current job's "done": the next child
            // starts with it again, even when it had been "started".
            if (crash_respawns_ < MAX_CRASH_RESPAWNS) {
                ++crash_respawns_;
                return;
            }
            fail_remaining(CRASH_MESSAGE());
            note_error(CRASH_MESSAGE());
        }
    }

    static QJsonObject parse(const std::string& line)
    {
        if (line.empty())
            return {};
        QJsonParseError error{};
        // Bytes that are not UTF-8 become replacement characters: a spoiled
        // line is at worst not JSON.
        const QByteArray text = QString::fromUtf8(line.data(), qsizetype(line.size())).toUtf8();
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
    }

    void record(const QVariantMap& job, const QVariantMap& result)
    {
        result_.results.append({job.value(QStringLiteral("key")), result});
        if (options_.parts_left >= 0
            && (result.value(QStringLiteral("ok")).toBool() || result.value(QStringLiteral("uncertain")).toBool()))
            parts_used_ += parts_of(job);
        notify(QStringLiteral("done"), job, result);
    }

    // Settles every job left unsent: failed with `message`, or withdrawn
    // when its number was. Only a job a child had begun may have reached the
    // panel; one never begun is a plain failure, free to be sent again.
    void fail_remaining(const QString& message)
    {
        for (const QVariantMap& job : std::as_const(remaining_)) {
            if (withdrawn(job))
                withdraw(job);
            else if (begun_.contains(key_form(job.value(QStringLiteral("key")))))
                record(job, runner_failure(message));
            else
                record(job, make_result(false, message, {}, {}, false));
        }
        remaining_.clear();
    }

    bool withdrawn(const QVariantMap& job) const
    {
        return options_.withdrawn && options_.withdrawn->contains(job.value(QStringLiteral("mobile")).toString());
    }

    // The job is settled unsent: no result, neither sent nor failed.
    void withdraw(const QVariantMap& job)
    {
        result_.withdrawn_keys.append(job.value(QStringLiteral("key")));
        notify(QStringLiteral("withdrawn"), job, {});
    }

    // The answer line to the child's "ready" for `job`.
    static std::string answer(const QVariantMap& job, bool skip)
    {
        core::json::OrderedMap line;
        line.add(QStringLiteral("key"), job.value(QStringLiteral("key")))
            .add(QStringLiteral("answer"), skip ? QStringLiteral("skip") : QStringLiteral("go"));
        return (ascii_json(QVariant::fromValue(line)) + '\n').toStdString();
    }

    void note_error(const QString& message)
    {
        if (!message.isEmpty() && !result_.errors.contains(message))
            result_.errors.append(message);
    }

    void notify(const QString& event, const QVariantMap& job, const QVariantMap& result) const
    {
        if (!options_.on_event)
            return;
        try {
            options_.on_event(event, job, result);
        } catch (const std::exception& e) {
            core::log::get(QStringLiteral("app.services.sms_process"))
                .error(QStringLiteral("sms on_event failed: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n')
                       + QString::fromStdString(core::platform::call_chain()));
        } catch (...) {
            core::log::get(QStringLiteral("app.services.sms_process"))
                .error(QStringLiteral("sms on_event failed\n") + QString::fromStdString(core::platform::call_chain()));
        }
    }

    const QVariantMap& config_;
    const QList<QVariantMap>& jobs_;
    const Options& options_;
    const QStringList cmd_;
    QList<QVariantMap> remaining_;
    BatchResult result_;
    int consecutive_timeouts_ = 0;
    int crash_respawns_ = 0;
    // Jobs some child has written "started" for (in their key form).
    QSet<QString> begun_;
    qint64 parts_used_ = 0;
    const Clock::time_point started_ = Clock::now();
};

}  // namespace

const QString& TIMEOUT_MESSAGE()
{
    static const QString text =
        QStringLiteral("پنل پیامک در زمان معقول پاسخ نداد (مهلت ارسال تمام شد). اینترنت یا در دسترس بودن پنل را بررسی کنید.");
    return text;
}

const QString& CRASH_MESSAGE()
{
    static const QString text = QStringLiteral("فرایند ارسال پیامک به‌طور غیرمنتظره متوقف شد.");
    return text;
}

const QString& PANEL_DOWN_MESSAGE()
{
    static const QString text = QStringLiteral(
        "چند ارسال پیاپی بی‌پاسخ ماند؛ به نظر می‌رسد پنل پیامک در دسترس نیست. ارسال متوقف شد تا وقتی پنل برگشت، دوباره تلاش کنید.");
    return text;
}

void Withdrawn::add(const QString& mobile)
{
    const QString normal = sms_policy::_norm(mobile);
    if (normal.isEmpty())
        return;
    std::lock_guard lock(mutex_);
    numbers_.insert(normal);
}

bool Withdrawn::contains(const QString& mobile) const
{
    const QString normal = sms_policy::_norm(mobile);
    std::lock_guard lock(mutex_);
    return !normal.isEmpty() && numbers_.contains(normal);
}

QVariantMap BatchResult::result(const QVariant& key) const
{
    const QString wanted = key_form(key);
    for (const auto& [k, r] : results)
        if (key_form(k) == wanted)
            return r;
    return {};
}

BatchResult run_process_batch(const QVariantMap& config, const QList<QVariantMap>& jobs, const Options& options)
{
    const Raise raised;
    check_jobs(jobs);
    if (!std::isfinite(options.gap) || !std::isfinite(options.cap))
        throw std::invalid_argument("sms batch: gap and cap must be finite");
    const QStringList cmd = options.worker_cmd.isEmpty() ? worker_command() : options.worker_cmd;
    if (cmd.isEmpty() || cmd.first().isEmpty())
        throw cp::SpawnError("sms batch: no program to start");
    return Batch(config, jobs, options, cmd).run();
}

int active_count()
{
    std::lock_guard lock(active_lock);
    return active;
}

QStringList worker_command()
{
    const std::string program = core::platform::executable_path();
    if (program.empty())
        return {};
    return {QString::fromStdString(program), QStringLiteral("--sms-worker")};
}

}  // namespace app::services::sms_process
