/*
 * Performs an HTTP request as a chain of single libcurl transfers, deciding itself after each one
 * whether a redirect may be followed. perform() checks the library and the scheme, then calls
 * one_exchange() per hop, which sets up a new handle and lets three callbacks fill one Transfer.
 * The callbacks end a transfer by their return value and leave a flag in the Transfer, from which
 * one_exchange() tells a wanted stop from a failure. The CA path is the one setting shared between
 * calls, and a mutex guards it.
 */
#include "app/core/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace app::core::http_client {

namespace {

std::mutex ca_mutex;
std::string ca_file;

// Returns a copy, so a set_ca_file() call during a transfer cannot change the string that transfer
// uses.
std::string current_ca_file()
{
    const std::lock_guard lock(ca_mutex);
    return ca_file;
}

// State of one hop, living on the stack of one_exchange(). The sink and abort pointers are
// borrowed and must outlive the transfer.
struct Transfer {
    QByteArray body;
    qsizetype cap = 0;
    bool capped = false;
    int line_status = 0;
    QString reason;
    qint64 content_length = -1;
    const std::function<bool(const char*, qsizetype, qint64)>* sink = nullptr;
    bool sink_stopped = false;
    const std::function<bool()>* abort = nullptr;
};

// Returning anything but `length` makes libcurl fail with CURLE_WRITE_ERROR. The `capped` and
// `sink_stopped` flags record which deliberate stop caused it.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Only 2xx bodies reach the sink. The body of a redirect or an error reply is collected below,
    // so the receiver never takes it for the wanted data.
    if (t->sink && *t->sink && t->line_status >= 200 && t->line_status < 300) {
        if (length > 0 && !(*t->sink)(data, qsizetype(length), t->content_length)) {
            t->sink_stopped = true;
            return 0;
        }
        return length;
    }
    // With a cap of 10, 8 bytes held and 5 arriving, 2 are appended and the transfer stops. A body
    // that exactly fills the cap stops here too, and one_exchange() counts both as success.
    const qsizetype room = t->cap - t->body.size();
    if (room > 0)
        t->body.append(data, std::min<qsizetype>(room, qsizetype(length)));
    if (t->body.size() >= t->cap && length > 0) {
        // Enough has been read: the rest of the reply is not wanted.
        t->capped = true;
        return 0;
    }
    return length;
}

// libcurl calls this once per header line, the status line included, and before the body, so
// on_body() can rely on the status and length stored here.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": a new reply begins (an interim one or the final).
        const QList<QByteArray> parts = line.split(' ');
        t->line_status = parts.size() > 1 ? parts[1].toInt() : 0;
        // In "HTTP/1.1 404 Not Found" the second space is at index 12, so the reason is the text
        // from 13. Without a second space the reason stays empty.
        const qsizetype second = line.indexOf(' ', line.indexOf(' ') + 1);
        t->reason = second > 0 ? QString::fromUtf8(line.mid(second + 1)).trimmed() : QString();
        // A length declared by an earlier reply on this transfer must not be reported for the new
        // one.
        t->content_length = -1;
    } else if (line.size() > 15 && line.first(15).compare("content-length:", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        // The header name and its colon take 15 characters, so " 120" is left and gives 120. A
        // negative or unreadable number counts as undeclared, -1.
        const qint64 declared = line.mid(15).trimmed().toLongLong(&ok);
        t->content_length = ok && declared >= 0 ? declared : -1;
    }
    return length;
}

// A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK. The empty test comes first
// because calling an empty std::function throws.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    return (t->abort && *t->abort && (*t->abort)()) ? 1 : 0;
}

// Groups libcurl codes into the few names callers see. CURLE_WRITE_ERROR has no case, since
// one_exchange() handles the deliberate stops before asking here.
QString error_kind(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Timeout");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("NameResolutionError");
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("ConnectionError");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("SSLError");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("InvalidURL");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Aborted");
    default:
        return QStringLiteral("RequestError");
    }
}

// Prefers the detailed text libcurl left in the error buffer and falls back on its general text
// for the code.
QString error_message(CURLcode code, const char* buffer)
{
    QString text = QString::fromUtf8(buffer).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        text = QStringLiteral("getaddrinfo failed: ") + text;
    if (code == CURLE_ABORTED_BY_CALLBACK)
        text = QStringLiteral("the transfer was stopped");
    return text;
}

struct Origin {
    QString scheme;
    QString host;
    QString port;
};

Origin origin_of(const QByteArray& url)
{
    Origin o;
    CURLU* u = curl_url();
    if (!u)
        return o;
    if (curl_url_set(u, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        const auto part = [u](CURLUPart which, unsigned flags) {
            char* value = nullptr;
            QString out;
            if (curl_url_get(u, which, &value, flags) == CURLUE_OK && value)
                out = QString::fromUtf8(value);
            // The string from curl_url_get() belongs to the caller and has to be released with
            // curl_free(), which accepts null.
            curl_free(value);
            return out;
        };
        o.scheme = part(CURLUPART_SCHEME, 0).toLower();
        o.host = part(CURLUPART_HOST, 0).toLower();
        o.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }
    curl_url_cleanup(u);
    return o;
}

// A redirect is followed only to https on the very host (and port) first asked.
bool may_follow(const Origin& first, const QByteArray& target)
{
    const Origin to = origin_of(target);
    return to.scheme == QLatin1String("https") && !to.host.isEmpty() && to.host == first.host
           && to.port == first.port;
}

bool has_scheme(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

// Result of one transfer, with the redirect target kept apart so that perform() can judge it.
struct Hop {
    Reply reply;
    QByteArray redirect;
};

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs a single transfer and never follows a redirect. `url`, `body` and `abort` are used by
// pointer during the transfer, so they must stay alive and unchanged until it returns.
Hop one_exchange(const Request& request, const QByteArray& url, bool post, const QByteArray& body, int timeout,
                 long total_ms, qsizetype cap, const std::function<bool()>& abort)
{
    const QList<QPair<QByteArray, QByteArray>>& headers = request.headers;
    Hop hop;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        hop.reply.error_kind = QStringLiteral("RequestError");
        hop.reply.error_message = QStringLiteral("the HTTP library could not start a request");
        return hop;
    }
    CURL* c = easy.get();
    Transfer t;
    t.cap = std::max<qsizetype>(cap, 1);
    t.abort = &abort;
    t.sink = &request.sink;
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* raw_list = nullptr;
    bool has_expect = false;
    for (const auto& [name, value] : headers) {
        has_expect = has_expect || name.compare("Expect", Qt::CaseInsensitive) == 0;
        // libcurl reads "Name;" as a header with an empty value, whereas "Name:" would remove the
        // header.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        raw_list = curl_slist_append(raw_list, line.constData());
    }
    // An "Expect:" line without a value stops libcurl from adding "Expect: 100-continue" to larger
    // POSTs and waiting for the answer. A caller's own Expect header is left alone.
    if (!has_expect)
        raw_list = curl_slist_append(raw_list, "Expect:");
    // libcurl does not copy the list, so it has to live until the transfer is over.
    const std::unique_ptr<curl_slist, ListDeleter> list(raw_list);

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Left off because libcurl would follow to other hosts; perform() tests each target with
    // may_follow().
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = current_ca_file();
    if (!ca.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        // Clears the default certificate directory, so only the given file is consulted.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeout));
    // Less than 1 byte per second for `timeout` seconds counts as a stall and ends as a timeout. A
    // slow but moving transfer goes on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(timeout));
    if (total_ms > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total_ms);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    if (request.buffer_size > 0)
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, request.buffer_size);
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes; libcurl would otherwise measure it
        // with strlen().
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    // The progress callback, and with it `abort`, is called only when this is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    long request_size = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &request_size);
    hop.reply.request_sent = request_size > 0;
    // Reaching the cap surfaces as a write error, yet the reply is good as far as it was wanted.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.capped && status > 0)) {
        hop.reply.exchanged = true;
        hop.reply.status = int(status);
        // The reason is used only if it came with the status libcurl reports.
        hop.reply.reason = t.line_status == int(status) ? t.reason : QString();
        hop.reply.body = std::move(t.body);
        char* location = nullptr;
        // libcurl gives the target as an absolute URL in memory owned by the handle, hence the
        // copy before the handle is freed.
        if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            hop.redirect = QByteArray(location);
        return hop;
    }
    if (code == CURLE_WRITE_ERROR && t.sink_stopped) {
        hop.reply.error_kind = QStringLiteral("Stopped");
        hop.reply.error_message = QStringLiteral("the receiver of the body ended the transfer");
        return hop;
    }
    hop.reply.error_kind = error_kind(code);
    hop.reply.error_message = error_message(code, errors);
    return hop;
}

}  // namespace

QString global_init()
{
    // Initialisation of a local static runs once even when several threads arrive together.
    static const QString answer = [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        return code == CURLE_OK ? QString() : QString::fromUtf8(curl_easy_strerror(code));
    }();
    return answer;
}

void set_ca_file(const QString& path)
{
    const std::lock_guard lock(ca_mutex);
    ca_file = path.toStdString();
}

Reply perform(const Request& request, int timeout, qsizetype body_cap, const std::function<bool()>& abort)
{
    const QString init_error = global_init();
    if (!init_error.isEmpty()) {
        Reply r;
        r.error_kind = QStringLiteral("RequestError");
        r.error_message = init_error;
        return r;
    }
    // libcurl guesses a scheme when none is given, so such addresses are refused beforehand.
    if (!has_scheme(request.url)) {
        Reply r;
        r.error_kind = QStringLiteral("InvalidURL");
        r.error_message = QStringLiteral("the address has no http:// or https:// scheme");
        return r;
    }
    const Origin first = origin_of(request.url);
    QByteArray url = request.url;
    bool post = request.post;
    QByteArray body = request.body;
    // Zero would select libcurl's default connect timeout and switch the stall check off.
    timeout = std::max(timeout, 1);
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so all hops share one time budget.
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(request.total_timeout, 0));
    for (int redirects = 0;; ++redirects) {
        long total_ms = 0;
        if (request.total_timeout > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // At least 1 ms, because 0 would mean no limit; a hop starting after the deadline thus
            // times out almost at once.
            total_ms = long(std::max<qint64>(left, 1));
        }
        Hop hop = one_exchange(request, url, post, body, timeout, total_ms, body_cap, abort);
        const int status = hop.reply.status;
        const bool redirect = hop.reply.exchanged && status >= 300 && status < 400 && !hop.redirect.isEmpty();
        // A redirect that is not followed is returned as an ordinary 3xx reply. With max_redirects
        // 3 there are at most four exchanges.
        if (!redirect || redirects >= request.max_redirects || !may_follow(first, hop.redirect))
            return std::move(hop.reply);
        // Other redirects, such as 307 and 308, repeat the method and the body.
        url = hop.redirect;
        // As browsers do: 303 always, and 301/302 after a POST, go on with GET.
        if (status == 303 || ((status == 301 || status == 302) && post)) {
            post = false;
            body.clear();
        }
    }
}

}  // namespace app::core::http_client
