#include "app/services/sms/worker.h"

#include "app/core/child_process.h"

#include "app/core/json.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariantMap>
#include <QStringDecoder>

#include <cxxabi.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace app::services::sms_worker {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SLICE_SECONDS = 0.2;
// The longest wait for the runner's answer to a "ready" line.
constexpr auto ANSWER_WAIT = std::chrono::seconds(20);
// Far beyond any answer line; unframed bytes past it are dropped.
constexpr qsizetype MAX_ANSWER = 1 << 16;

// A failure that ends the child with status 1.
struct Unusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parent's liveness through a pidfd opened once: polling it without waiting
// tells a running process from an ended one, and a recycled process id can never
// be mistaken for the parent. Without pidfds (ENOSYS) the parent is ours while
// we have not been handed to another process.
class ParentWatch {
public:
    explicit ParentWatch(long pid) : pid_(pid)
    {
        if (pid_ == 0)
            return;
        fd_ = int(::syscall(SYS_pidfd_open, pid_t(pid_), 0));
        if (fd_ < 0)
            no_pidfd_ = errno == ENOSYS;
    }
    ~ParentWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    bool alive() const
    {
        if (pid_ == 0)
            return true;
        if (fd_ < 0)
            return no_pidfd_ && long(::getppid()) == pid_;
        pollfd p{fd_, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, 0);
        } while (r < 0 && errno == EINTR);
        return r == 0;
    }

private:
    long pid_;
    int fd_ = -1;
    bool no_pidfd_ = false;
};

bool sleep_chunked(double seconds, const ParentWatch& parent)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
    for (;;) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return true;
        if (!parent.alive())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(
            remaining, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(SLICE_SECONDS))));
    }
}

void write_all(int fd, const QByteArray& data)
{
    if (!app::core::child_process::write_fully(fd, {data.constData(), size_t(data.size())}))
        throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
}

void diagnose(int err_fd, const std::string& text)
{
    const QByteArray line = QByteArray::fromStdString(text) + '\n';
    ::write(err_fd, line.constData(), size_t(line.size()));
}

// Standard input: the batch document, then (when it asks) the runner's answers.
struct Input {
    int fd;
    QByteArray pending;  // bytes read past what was taken
    bool ended = false;

    // Reads what is there into `pending`; false at the end of input.
    bool fill()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
            if (n == 0) {
                ended = true;
                return false;
            }
            pending.append(chunk, n);
            return true;
        }
    }
};

// The document as one JSON value of any kind, wrapped in an array so that a
// document of any kind parses (more than one value is not one document).
QJsonDocument parse_document(const QByteArray& bytes, QJsonParseError* error)
{
    return QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("\n]"), error);
}

// A line that is by itself a whole document asking for answers ("ask": true).
bool asking_document(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = parse_document(line, &error);
    return error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1
           && doc.array().at(0).toObject().value(QLatin1String("ask")).toBool();
}

// The document: the whole input up to its end, or, when its first line is by
// itself a document that asks for answers, that line (what follows is the
// runner's answers).
QByteArray read_document(Input& in)
{
    bool first_line = true;
    while (in.fill()) {
        const qsizetype at = first_line ? in.pending.indexOf('\n') : -1;
        if (at < 0)
            continue;
        first_line = false;
        if (asking_document(in.pending.left(at))) {
            QByteArray document = in.pending.left(at);
            in.pending.remove(0, at + 1);
            return document;
        }
    }
    QByteArray document;
    document.swap(in.pending);
    return document;
}

// Throws with a description when the document is not one UTF-8 JSON document.
QJsonValue read_payload(Input& in)
{
    const QByteArray bytes = read_document(in);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw std::runtime_error("the input is not UTF-8");
    if (text.trimmed().isEmpty())
        throw std::runtime_error("no input");
    QJsonParseError error{};
    const QJsonDocument doc = parse_document(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw std::runtime_error("not one JSON document"
                                 + (error.error != QJsonParseError::NoError
                                        ? ": " + error.errorString().toStdString() : std::string()));
    return doc.array().at(0);
}

// Missing, null, false, 0, "", [] and {} all mean "not given".
bool given(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return false;
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    }
    return false;
}

double number_of(const QJsonValue& v, const char* name)
{
    if (!given(v))
        return 0;
    double d = 0;
    bool ok = false;
    if (v.isDouble()) {
        d = v.toDouble();
        ok = true;
    } else if (v.isString()) {
        d = v.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        throw Unusable(std::string(name) + " is neither a number nor numeric text");
    return d;
}

long integer_of(const QJsonValue& v, const char* name)
{
    if (!given(v))
        return 0;
    if (v.isDouble() && std::isfinite(v.toDouble()) && std::abs(v.toDouble()) < 1e15)
        return long(std::trunc(v.toDouble()));
    bool ok = false;
    const qlonglong n = v.isString() ? v.toString().trimmed().toLongLong(&ok) : 0;
    if (!ok)
        throw Unusable(std::string(name) + " is neither a number nor numeric text");
    return long(n);
}

// A text field of a job or of the configuration: text as it is, other values as their JSON text.
QString text_of(const QJsonValue& v)
{
    if (!given(v))
        return QString();
    return v.isString() ? v.toString() : core::json::dumps(v.toVariant());
}

QString key_text(const QJsonValue& key)
{
    return key.isUndefined() ? QStringLiteral("null") : core::json::dumps(key.toVariant());
}

void emit_line(int fd, const QString& line) { write_all(fd, line.toUtf8() + '\n'); }

void emit_started(int fd, const QString& key)
{
    emit_line(fd, QStringLiteral("{\"key\": ") + key + QStringLiteral(", \"event\": \"started\"}"));
}

void emit_ready(int fd, const QString& key)
{
    emit_line(fd, QStringLiteral("{\"key\": ") + key + QStringLiteral(", \"event\": \"ready\"}"));
}

// The runner's answer to the "ready" line of the job `key`: true for "go",
// false for anything else of that key ("skip"); nullopt when none comes in
// time, the input ends or the parent is gone. Lines of other keys and noise
// are passed over.
std::optional<bool> await_answer(Input& in, const QString& key, const ParentWatch& parent)
{
    const auto deadline = Clock::now() + ANSWER_WAIT;
    for (;;) {
        const qsizetype end = in.pending.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = in.pending.left(end);
            in.pending.remove(0, end + 1);
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            if (!answer.isEmpty() && key_text(answer.value(QLatin1String("key"))) == key)
                return answer.value(QLatin1String("answer")).toString() == QLatin1String("go");
            continue;
        }
        if (in.pending.size() > MAX_ANSWER)
            in.pending.clear();
        if (in.ended || !parent.alive())
            return std::nullopt;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return std::nullopt;
        pollfd p{in.fd, POLLIN, 0};
        const auto slice = std::min<Clock::duration>(
            left, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(SLICE_SECONDS)));
        const int r = ::poll(&p, 1, int(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
        if (r < 0 && errno != EINTR)
            return std::nullopt;
        if (r > 0)
            in.fill();
    }
}

// A job held back by the sending hours (`cap` false) or by the day's cap.
void emit_held(int fd, const QString& key, bool cap = false)
{
    emit_line(fd, QStringLiteral("{\"key\": ") + key + QStringLiteral(", \"event\": \"held\"")
                      + (cap ? QStringLiteral(", \"reason\": \"cap\"}") : QStringLiteral("}")));
}

void emit_done(int fd, const QString& key, const Outcome& o)
{
    namespace json = core::json;
    emit_line(fd, QStringLiteral("{\"key\": ") + key + QStringLiteral(", \"event\": \"done\", \"ok\": ")
                      + (o.ok ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", \"error\": ")
                      + json::quote(o.error) + QStringLiteral(", \"hint\": ") + json::quote(o.hint)
                      + QStringLiteral(", \"ref\": ") + json::quote(o.ref)
                      // Written only when set, so the lines of plain outcomes stay as they were.
                      + (o.uncertain ? QStringLiteral(", \"uncertain\": true") : QString())
                      + (o.unread ? QStringLiteral(", \"unread\": true") : QString())
                      + (o.unanswered ? QStringLiteral(", \"unanswered\": true") : QString())
                      + (o.detail.isEmpty() ? QString() : QStringLiteral(", \"detail\": ") + json::quote(o.detail))
                      + QLatin1Char('}'));
}

std::string kind_of(const std::exception& e)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

int work(const QJsonValue& payload, Input& in, int out_fd, const Send& send)
{
    if (!payload.isObject())
        throw Unusable("the document is not an object");
    const QJsonObject document = payload.toObject();
    const QJsonValue config_value = document.value(QLatin1String("config"));
    if (given(config_value) && !config_value.isObject())
        throw Unusable("config is not an object");
    const QJsonObject config = config_value.isObject() ? config_value.toObject() : QJsonObject();
    const QJsonValue jobs_value = document.value(QLatin1String("jobs"));
    if (given(jobs_value) && !jobs_value.isArray())
        throw Unusable("jobs is not a list");
    const QJsonArray jobs = jobs_value.isArray() ? jobs_value.toArray() : QJsonArray();
    const double gap = number_of(document.value(QLatin1String("gap")), "gap");
    const long parent_pid = integer_of(document.value(QLatin1String("parent_pid")), "parent_pid");
    // Seconds from now in which sends may begin (the sending hours' end); 0: no end.
    const double send_for = number_of(document.value(QLatin1String("send_for")), "send_for");
    const auto send_until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(std::max(send_for, 0.0)));

    // SMS parts the day's cap still allows; without the field, no cap.
    const QJsonValue parts_value = document.value(QLatin1String("parts_left"));
    const bool capped = !parts_value.isUndefined() && !parts_value.isNull();
    double parts_left = capped ? number_of(parts_value, "parts_left") : 0.0;

    // Each job waits for the runner's word before it begins.
    const bool ask = document.value(QLatin1String("ask")).toBool();
    // Sends the panel left unanswered in a row, counted from the runner's
    // own count when this child takes over a batch. At the runner's limit it
    // judges the panel down, and this child begins nothing more: no request
    // leaves after the miss that decides it, however late the runner reads it.
    long misses = std::max(integer_of(document.value(QLatin1String("misses")), "misses"), 0L);

    const ParentWatch parent(parent_pid);
    // The gap follows a send; a job the runner skipped sent nothing.
    bool pause_due = false;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (misses >= sms_process::MAX_CONSECUTIVE_TIMEOUTS)
            return 0;
        if (!parent.alive())
            return 0;
        if (pause_due && gap != 0 && !sleep_chunked(gap, parent))
            return 0;
        pause_due = false;
        if (!parent.alive())
            return 0;
        if (!jobs[i].isObject())
            throw Unusable("job " + std::to_string(i) + " is not an object");
        const QJsonObject job = jobs[i].toObject();
        const QString key = key_text(job.value(QLatin1String("key")));
        if (send_for > 0 && Clock::now() >= send_until) {
            // Past the sending hours: this job and the rest wait, unsent.
            emit_held(out_fd, key);
            return 0;
        }
        const QString text = text_of(job.value(QLatin1String("text")));
        const int parts = sms_policy::parts(text);
        if (capped && parts > parts_left) {
            // The day's cap would be passed: this job and the rest wait, unsent.
            emit_held(out_fd, key, true);
            return 0;
        }
        if (ask) {
            // The last moment before the send: the runner may have withdrawn
            // the number meanwhile. Without an answer nothing more is begun.
            emit_ready(out_fd, key);
            const std::optional<bool> go = await_answer(in, key, parent);
            if (!go)
                return 0;
            if (!*go)
                continue;
            if (!parent.alive())
                return 0;
        }
        pause_due = true;
        emit_started(out_fd, key);
        try {
            const Outcome outcome = send(config, text_of(job.value(QLatin1String("mobile"))), text);
            // A message that went, or may have gone, takes its parts from the day's room.
            if (outcome.ok || outcome.uncertain)
                parts_left -= parts;
            misses = !outcome.ok && outcome.unanswered ? misses + 1 : 0;
            emit_done(out_fd, key, outcome);
        } catch (const std::exception& e) {
            misses = 0;
            Outcome failed;
            failed.error = QString::fromStdString(kind_of(e) + ": " + e.what());
            emit_done(out_fd, key, failed);
        }
    }
    return 0;
}

}  // namespace

int main(int call_timeout)
{
    // A parent that is gone makes writes fail; they must not end the child unseen.
    std::signal(SIGPIPE, SIG_IGN);
    namespace gateway = core::sms_gateway;
    const int timeout = call_timeout > 0 ? call_timeout : gateway::TIMEOUT;
    const Send send = [timeout](const QJsonObject& config, const QString& mobile, const QString& text) {
        QVariantMap fields;
        for (auto it = config.begin(); it != config.end(); ++it)
            if (!it.value().isNull() && !it.value().isUndefined())
                fields.insert(it.key(), it.value().isString() ? it.value().toString() : text_of(it.value()));
        const gateway::SendResult r = gateway::send(gateway::SmsConfig::from_map(fields), mobile, text, timeout);
        Outcome o{r.ok, r.error, r.hint, r.ref};
        o.uncertain = !r.ok && r.uncertain;
        o.unread = r.ok && r.details.value(QStringLiteral("unknown")).toBool();
        // Judged by the library's kind of failure: the error is words for the
        // clerk, and a password masked in them may have been any word.
        for (const char* kind : {"Timeout", "ConnectionError", "NameResolutionError"})
            o.unanswered = o.unanswered || (!r.ok && r.error_kind == QLatin1String(kind));
        o.detail = r.detail;
        return o;
    };
    const Prepare prepare = []() -> std::optional<std::string> {
        const QString failure = gateway::global_init();
        if (failure.isEmpty())
            return std::nullopt;
        return failure.toStdString();
    };
    return _run(0, 1, 2, send, prepare);
}

bool _parent_alive(long pid) { return ParentWatch(pid).alive(); }

bool _sleep_chunked(double seconds, long parent_pid) { return sleep_chunked(seconds, ParentWatch(parent_pid)); }

int _run(int in_fd, int out_fd, int err_fd, const Send& send, const Prepare& prepare)
{
    Input in{in_fd, {}, false};
    QJsonValue payload;
    try {
        payload = read_payload(in);
    } catch (const std::exception& e) {
        diagnose(err_fd, std::string("sms worker: bad input: ") + e.what());
        return 2;
    }
    if (const std::optional<std::string> failure = prepare ? prepare() : std::nullopt) {
        diagnose(err_fd, "sms worker: import failed: " + *failure);
        return 2;
    }
    try {
        return work(payload, in, out_fd, send);
    } catch (const std::exception& e) {
        diagnose(err_fd, std::string("sms worker: ") + e.what());
        return 1;
    } catch (...) {
        diagnose(err_fd, "sms worker: unknown failure");
        return 1;
    }
}

}  // namespace app::services::sms_worker
