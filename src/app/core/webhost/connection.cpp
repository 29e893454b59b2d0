#include "app/core/http_client.h"
#include "app/core/text.h"
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <curl/curl.h>

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <utility>

namespace app::core::webhost {

namespace {

constexpr long TRANSFER_BLOCK = 262144;

int reply_code(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

// Paths reach the server inside command lines: a line break or a NUL in one
// would end the command early and start another.
void check_path(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw FtpError(FtpError::Kind::File, 0, QStringLiteral("a path holds a control character"));
}

// The URL path for an absolute remote path: "%2F" then each segment encoded.
QByteArray url_path(const QString& path, bool folder)
{
    check_path(path);
    QByteArray out = "%2F";
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(pieces[i]);
    }
    if (folder && !pieces.isEmpty())
        out += '/';
    return out;
}

}  // namespace

// How often a transfer that waits on a silent server asks whether the user
// has stopped: libcurl's own loop asks only once a second then.
constexpr long STOP_POLL_MS = 50;

// How long the end of a session waits for the reply to QUIT. Whatever the
// session did is done by then, so a server that keeps silent is only left.
constexpr long QUIT_WAIT_S = 3;

namespace {

// The end of a session speaks only over the connection it ends: a connection
// the server has dropped meanwhile is not opened again to say goodbye.
curl_socket_t no_new_socket(void*, curlsocktype, curl_sockaddr*)
{
    return CURL_SOCKET_BAD;
}

}  // namespace

struct Connection::Impl {
    CURL* easy = nullptr;
    // The exchanges run through this handle, which keeps the logged-in
    // control connection between them.
    CURLM* multi = nullptr;
    QByteArray base_url;
    std::string user;
    std::string password;
    bool tls = true;
    bool verify_name = true;
    std::string pinned_key;  // with the name check off: the one key accepted
    long timeout = 30;
    std::function<bool()> stop;
    QList<QByteArray> replies;
    char errors[CURL_ERROR_SIZE] = {};
    // The last exchange left its logged-in control connection open for the next.
    bool session_open = false;

    ~Impl() { end_session(); }

    // Ends the session with QUIT through the loop that hears the stop: the
    // reply is awaited QUIT_WAIT_S at most. Left to itself, libcurl would send
    // QUIT when the handles go and wait for the reply as long as for any other
    // (`timeout`), deaf to the stop. An empty exchange that may not keep its
    // connection makes libcurl end it at once, on this handle, with its limits
    // and its progress callback. A connection already broken goes without.
    void end_session()
    {
        if (easy && multi && std::exchange(session_open, false)) {
            apply_base(command_url());
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, QUIT_WAIT_S);
            // However long the session stood idle, this is the connection to end.
            curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 24L * 3600L);
            curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, no_new_socket);
            transfer();
        }
        release();
    }

    // Frees the handles; a connection still open then is closed by libcurl.
    void release()
    {
        if (multi)
            curl_multi_cleanup(multi);
        multi = nullptr;
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->replies.append(QByteArray(data, qsizetype(size * count)).trimmed());
        return size * count;
    }

    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Impl*>(user);
        return self->stop && self->stop() ? 1 : 0;
    }

    // The last complete reply line of the exchange ("226 Transfer complete").
    QByteArray last_reply() const
    {
        for (qsizetype i = replies.size() - 1; i >= 0; --i) {
            const QByteArray& line = replies[i];
            if (line.size() >= 3 && reply_code(line) >= 100 && (line.size() == 3 || line[3] == ' '))
                return line;
        }
        return {};
    }

    void apply_base(const QByteArray& url)
    {
        curl_easy_reset(easy);
        errors[0] = 0;
        replies.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, tls ? "ftp,ftps" : "ftp");
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // No proxy from the environment (ftp_proxy, all_proxy): through an HTTP
        // proxy libcurl would speak FTP over HTTP, without TLS, with the
        // password in the request.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout);
        if (tls) {
            // Never a plain fallback: TLS on the control and every data connection.
            curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
            // libcurl 7.88 ends a TLS 1.3 data connection of an upload before the
            // server has read its last records, and the file is stored short
            // while the transfer counts as done; TLS 1.2 does not lose them.
            curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                             long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            // Without the name check the chain is still verified, and only the
            // one key the user accepted for this server is taken.
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify_name ? 2L : 0L);
            if (!verify_name)
                curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, pinned_key.c_str());
            const std::string ca = detail::ca_file();
            if (!ca.empty()) {
                curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
                curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            }
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
    }

    [[noreturn]] void raise(CURLcode code)
    {
        long response = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
        const QByteArray reply = last_reply();
        QString text = QString::fromUtf8(errors).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        using K = FtpError::Kind;
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            throw FtpError(K::Stopped, 0, QStringLiteral("the transfer was stopped"));
        case CURLE_PEER_FAILED_VERIFICATION:
            throw FtpError(K::CertVerify, 0, text);
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            throw FtpError(K::KeyChanged, 0, text);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_INVALIDCERTSTATUS:
            throw FtpError(K::Tls, 0, text);
        case CURLE_USE_SSL_FAILED:
            throw FtpError(K::NoTls, reply_code(reply), reply.isEmpty() ? text : QString::fromUtf8(reply));
        case CURLE_OPERATION_TIMEDOUT:
            // libcurl reports a 421 greeting ("too many connections") as a time-out.
            if (reply_code(reply) == 421)
                throw FtpError(K::Temporary, 421, QString::fromUtf8(reply));
            throw FtpError(K::Network, 0, text);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            throw FtpError(K::Network, 0, text);
        case CURLE_URL_MALFORMAT:
            // Paths are encoded: only a server name typed with a path or a port
            // after it makes a bad address, which is a name that does not resolve.
            throw FtpError(K::Network, 0, text);
        case CURLE_READ_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE:
        case CURLE_OUT_OF_MEMORY:
            throw FtpError(K::File, 0, text);
        default:
            break;
        }
        const int code_of_reply = reply_code(reply);
        const int c = code_of_reply >= 100 ? code_of_reply : int(response);
        const QString shown = c >= 400 && !reply.isEmpty() ? QString::fromUtf8(reply) : text;
        if (c >= 400 && c < 500)
            throw FtpError(K::Temporary, c, shown);
        if (c >= 500 && c < 600)
            throw FtpError(K::Permanent, c, shown);
        if (code == CURLE_WEIRD_SERVER_REPLY && c == 0)
            throw FtpError(K::Malformed, 0, text);
        throw FtpError(K::Unexpected, c, text);
    }

    void perform(const QByteArray& url, const std::function<void(CURL*)>& setup)
    {
        if (stop && stop())
            throw FtpError(FtpError::Kind::Stopped, 0, QStringLiteral("the transfer was stopped"));
        apply_base(url);
        if (setup)
            setup(easy);
        const CURLcode code = transfer();
        if (code != CURLE_OK)
            raise(code);
    }

    // The exchange, polled often enough that a stop reaches the progress
    // callback at once, also while the server says nothing.
    CURLcode transfer()
    {
        if (!multi) {
            multi = curl_multi_init();
            if (!multi)
                return CURLE_OUT_OF_MEMORY;
            curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            return CURLE_FAILED_INIT;
        CURLcode result = CURLE_FAILED_INIT;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            int left = 0;
            bool done = false;
            while (const CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    done = true;
                }
            if (done || running == 0)
                break;
            // After the server names a data port, libcurl 7.88 may open the
            // data connection only at its next call while it watches no
            // socket meanwhile: that call comes at once instead of after the
            // stop's interval (or libcurl's own 200 ms), which would otherwise
            // hold up one file in a few.
            fd_set reads, writes, errors_set;
            FD_ZERO(&reads);
            FD_ZERO(&writes);
            FD_ZERO(&errors_set);
            int watched = -1;
            curl_multi_fdset(multi, &reads, &writes, &errors_set, &watched);
            if (curl_multi_poll(multi, nullptr, 0, watched < 0 ? 1 : STOP_POLL_MS, nullptr) != CURLM_OK)
                break;
        }
        // libcurl tells the socket only of a connection it keeps for reuse,
        // and only while the handle is still added.
        curl_socket_t kept = CURL_SOCKET_BAD;
        session_open = curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &kept) == CURLE_OK && kept != CURL_SOCKET_BAD;
        curl_multi_remove_handle(multi, easy);
        return result;
    }

    QByteArray url(const QByteArray& path) const { return base_url + path; }

    // The server's own certificate of the last exchange that asked for it
    // (CURLOPT_CERTINFO); empty when libcurl gave none.
    PeerCertificate server_certificate() const
    {
        curl_certinfo* info = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
            return {};
        for (const curl_slist* field = info->certinfo[0]; field; field = field->next)
            if (std::strncmp(field->data, "Cert:", 5) == 0)
                return _certificate_of_pem(QByteArray(field->data + 5));
        return {};
    }

    // One listing of `path`, its caps kept while it arrives.
    template <typename Setup>
    QByteArray listing(const QByteArray& url_path, const QString& path, const Setup& setup);
    // Commands go with the root as an absolute folder: on a reused connection
    // libcurl then sends them alone, without first changing back to the login
    // folder.
    QByteArray command_url() const { return base_url + "%2F"; }
};

namespace {

struct Slist {
    curl_slist* list = nullptr;
    Slist(std::initializer_list<QByteArray> lines)
    {
        for (const QByteArray& line : lines)
            list = curl_slist_append(list, line.constData());
    }
    ~Slist() { curl_slist_free_all(list); }
    Slist(const Slist&) = delete;
    Slist& operator=(const Slist&) = delete;
};

struct Source {
    QFile* file = nullptr;
    const QByteArray* bytes = nullptr;
    qint64 offset = 0;
    bool failed = false;
};

size_t read_source(char* buffer, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Source*>(user);
    const qint64 room = qint64(size * count);
    if (s->file) {
        const qint64 got = s->file->read(buffer, room);
        if (got < 0) {
            s->failed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }
    const qint64 n = std::min(room, qint64(s->bytes->size()) - s->offset);
    std::memcpy(buffer, s->bytes->constData() + s->offset, size_t(n));
    s->offset += n;
    return size_t(n);
}

// A listing read up to its caps; past them the transfer is ended.
struct Listing {
    QByteArray body;
    qsizetype lines = 0;
    bool over = false;
};

size_t append_listing(char* data, size_t size, size_t count, void* user)
{
    auto* listing = static_cast<Listing*>(user);
    const qsizetype n = qsizetype(size * count);
    listing->lines += std::count(data, data + n, '\n');
    if (listing->body.size() + n > MAX_LISTING_BYTES || listing->lines > MAX_LISTING_NAMES) {
        listing->over = true;
        return 0;
    }
    listing->body.append(data, n);
    return size * count;
}

}  // namespace

template <typename Setup>
QByteArray Connection::Impl::listing(const QByteArray& path_part, const QString& path, const Setup& setup)
{
    Listing out;
    try {
        perform(url(path_part), [&](CURL* c) {
            setup(c);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_listing);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
        });
    } catch (const FtpError&) {
        if (out.over)
            throw WebHostError(LISTING_TOO_LONG.arg(path));
        throw;
    }
    return std::move(out.body);
}

Connection::Connection(std::unique_ptr<Impl> impl) : d(std::move(impl)) { }

Connection::~Connection()
{
    quit();
}

void Connection::quit()
{
    if (d)
        d->end_session();
}

void Connection::close()
{
    // A broken connection is not kept open: it goes without QUIT.
    quit();
}

void Connection::set_stop(std::function<bool()> stop)
{
    d->stop = std::move(stop);
}

QString Connection::command(const QString& line)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    check_path(line);
    // "*": libcurl would drop the whole control connection on a refused
    // command; the reply is judged here instead, and the connection stays.
    const Slist quote{"*" + line.toUtf8()};
    d->perform(d->command_url(), [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, quote.list);
    });
    const QByteArray reply = d->last_reply();
    const int code = reply_code(reply);
    using K = FtpError::Kind;
    if (code >= 400 && code < 500)
        throw FtpError(K::Temporary, code, QString::fromUtf8(reply));
    if (code >= 500 && code < 600)
        throw FtpError(K::Permanent, code, QString::fromUtf8(reply));
    if (code < 100 || code >= 600)
        throw FtpError(K::Malformed, 0, QString::fromUtf8(reply));
    return QString::fromUtf8(reply);
}

void Connection::rename(const QString& from, const QString& to)
{
    command(QStringLiteral("RNFR ") + from);
    command(QStringLiteral("RNTO ") + to);
}

qint64 Connection::size(const QString& path)
{
    // SIZE is exact only in image mode, which some servers insist on.
    command(QStringLiteral("TYPE I"));
    const QString reply = command(QStringLiteral("SIZE ") + path);
    bool ok = false;
    const qint64 n = reply.mid(4).trimmed().toLongLong(&ok);
    if (!reply.startsWith(QLatin1String("213 ")) || !ok)
        throw FtpError(FtpError::Kind::Unexpected, reply_code(reply.toUtf8()), reply);
    return n;
}

void Connection::stor_file(const QString& remote_path, const QString& local_path)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    QFile file(local_path);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(FtpError::Kind::File, 0,
                       QStringLiteral("cannot read %1: %2").arg(local_path, file.errorString()));
    Source source;
    source.file = &file;
    d->perform(d->url(url_path(remote_path, false)), [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, TRANSFER_BLOCK);
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, read_source);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
    });
}

void Connection::stor_bytes(const QString& remote_path, const QByteArray& bytes)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    Source source;
    source.bytes = &bytes;
    d->perform(d->url(url_path(remote_path, false)), [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, read_source);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
    });
}

QList<ListEntry> Connection::mlsd(const QString& path)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    const QByteArray body = d->listing(url_path(path, true), path, [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "MLSD");
    });
    QList<ListEntry> out;
    for (const QByteArray& raw : body.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        // "fact=value;fact=value; name": the name follows the first blank.
        const qsizetype blank = line.indexOf(' ');
        if (line.isEmpty() || blank < 0)
            continue;
        ListEntry entry;
        entry.name = QString::fromUtf8(line.mid(blank + 1));
        for (const QByteArray& fact : line.left(blank).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            if (eq > 0 && fact.left(eq).toLower() == "type")
                entry.type = QString::fromUtf8(fact.mid(eq + 1)).toLower();
        }
        out.append(entry);
    }
    return out;
}

QStringList Connection::nlst(const QString& path)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    const QByteArray body = d->listing(url_path(path, true), path, [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    });
    QStringList out;
    for (const QByteArray& raw : body.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    }
    return out;
}

namespace {

// A download held in memory up to its limit; past it the transfer is ended.
struct Download {
    QByteArray body;
    qsizetype limit = 0;
    bool over = false;
};

size_t append_download(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const qsizetype n = qsizetype(size * count);
    if (download->body.size() + n > download->limit) {
        download->over = true;
        return 0;
    }
    download->body.append(data, n);
    return size * count;
}

}  // namespace

QByteArray Connection::retr_bytes(const QString& remote_path, qsizetype limit)
{
    if (!d->easy)
        throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the connection was ended"));
    Download out;
    out.limit = limit;
    try {
        d->perform(d->url(url_path(remote_path, false)), [&](CURL* c) {
            curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_download);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
        });
    } catch (const FtpError&) {
        if (out.over)
            throw FtpError(FtpError::Kind::Unexpected, 0,
                           QStringLiteral("%1 is longer than %2 bytes").arg(remote_path).arg(limit));
        throw;
    }
    return std::move(out.body);
}

namespace {

QString server_name(const QString& typed)
{
    QString name = typed.trimmed();
    for (const char* prefix : {"ftp://", "ftps://", "http://", "https://"}) {
        const QLatin1String p(prefix);
        if (name.startsWith(p, Qt::CaseInsensitive))
            name = name.mid(p.size());
    }
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    while (name.endsWith(u'/'))
        name.chop(1);
    return name;
}

QString names_message(const QString& host, int port, const QString& text, const std::function<bool()>& stop)
{
    const QString m = QStringLiteral(
        "اتصال امن برقرار شد ولی گواهی سرور به نام آدرسی که وارد کرده‌اید "
        "نیست.\n\n"
        "روی هاست اشتراکی معمول است: گواهی FTP معمولا به نام سرور صادر "
        "می‌شود، نه به نام دامنه شما.\n\n");
    const QStringList names = _peer_names(host, port, 10, stop);
    QString h;
    if (names.isEmpty()) {
        h = QStringLiteral(
            "راه‌حل: تیک «گواهی سرور بررسی شود» را بردارید. اتصال "
            "همچنان رمزگذاری‌شده می‌ماند و رمز شما بدون رمز روی "
            "شبکه نمی‌رود.");
    } else {
        QStringList listing;
        for (const QString& n : names.mid(0, 6))
            listing << QStringLiteral("  • ") + n;
        QString best = names.first();
        for (const QString& n : names)
            if (!n.startsWith(u'*')) {
                best = n;
                break;
            }
        h = QStringLiteral("گواهی این سرور به این نام‌ها صادر "
                           "شده:\n")
            + listing.join(u'\n')
            + QStringLiteral("\n\nراه بهتر: اگر میزبان هاست تأیید کرد که این نام سرور FTP اوست، در «آدرس "
                             "سرور FTP» به‌جای آدرس فعلی، «")
            + core::text::ltr(best)
            + QStringLiteral(
                "» را بگذارید. آن‌وقت گواهی می‌خواند و می‌توانید تیک «گواهی "
                "سرور بررسی شود» را روشن نگه دارید.\n\n"
                "راه دیگر: تیک «تطبیق نام روی گواهی» را بردارید و «آزمایش اتصال» را بزنید. نام‌ها و اثر "
                "انگشت کلید گواهی نشانتان داده می‌شود و اگر بپذیرید، از آن پس فقط همین کلید برای این سرور "
                "پذیرفته می‌شود.");
    }
    return m + h + QStringLiteral("\n\n") + text;
}

// The names and the fingerprint of a certificate for other names, and the
// question whether to accept its key for this server.
QString accept_key_message(const PeerCertificate& seen)
{
    QStringList listing;
    for (const QString& n : seen.names.mid(0, 6))
        listing << QStringLiteral("  • ") + n;
    return QStringLiteral("گواهی این سرور از مرجعی معتبر است ولی به نام آدرسی که وارد کرده‌اید صادر نشده؛ روی "
                          "هاست اشتراکی این معمول است.\n\n")
           + (listing.isEmpty() ? QString()
                                : QStringLiteral("گواهی به این نام‌ها صادر شده:\n") + listing.join(u'\n')
                                      + QStringLiteral("\n\n"))
           + QStringLiteral("اثر انگشت کلید گواهی (SHA-256):\n") + key_fingerprint(seen.key)
           + QStringLiteral("\n\nاگر این اثر انگشت همانی است که میزبان هاست اعلام کرده، این کلید را با «آزمایش اتصال» "
                            "بپذیرید؛ برای همین سرور به خاطر سپرده می‌شود و از آن پس کلید دیگری پذیرفته نمی‌شود.");
}

// A pin that matches no key: with the name check off and no key accepted
// yet, a handshake that gets as far as the key has passed the chain check.
const std::string NO_KEY = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

}  // namespace

ConnectionPtr connect(const WebHost& cfg, int timeout, std::function<bool()> stop)
{
    const QString host = server_name(cfg.host);
    if (cfg.host.trimmed().isEmpty() || host.isEmpty())
        throw WebHostError(QStringLiteral("آدرس سرور هاست وارد نشده است."));
    // Every host operation works below `remote_root`: a folder name that climbs
    // or names the base folder again would reach others' files.
    if (const QString problem = slug_problem(cfg.company_slug); !problem.isEmpty())
        throw WebHostError(problem);
    if (cfg.password.isEmpty())
        throw WebHostError(QStringLiteral(
            "رمز هاست خالی است، پس سرور اتصال را رد "
            "می‌کند.\n\n"
            "اگر قبلا رمز را وارد کرده بودید، یعنی این رایانه دیگر نمی‌تواند رمز "
            "ذخیره‌شده را بخواند "
            "(پشتیبان روی ویندوز نو، یا جابه‌جا شدن پوشه داده). رمز را از پنل "
            "هاست بردارید و یک‌بار دیگر در همین صفحه وارد "
            "کنید."));
    const QString init = http_client::global_init();
    if (!init.isEmpty())
        throw FtpError(FtpError::Kind::Network, 0, init);
    const int port = cfg.port == 0 ? 21 : cfg.port;
    // A name with a path or a port typed after it stays as typed and fails to
    // resolve.
    const bool bracket = host.contains(u':') && !host.startsWith(u'[');
    const QByteArray base_url = "ftp://"
                                + (bracket ? '[' + host.toUtf8() + ']' : QUrl::toPercentEncoding(host, ".-_~[]:"))
                                + ':' + QByteArray::number(port) + '/';
    // One logged-in connection, or the FTP client's failure; a failed one is
    // closed without further commands. With `seen`, the certificate of this
    // very handshake is kept there, also when it is refused: libcurl hands it
    // over once the chain is verified, before it compares the key with the pin.
    const auto open = [&](bool verify_name, const std::string& pin, PeerCertificate* seen) {
        auto impl = std::make_unique<Connection::Impl>();
        impl->easy = curl_easy_init();
        if (!impl->easy)
            throw FtpError(FtpError::Kind::Network, 0, QStringLiteral("the FTP library could not start"));
        impl->base_url = base_url;
        impl->user = cfg.user.trimmed().toStdString();
        impl->password = cfg.password.toStdString();
        impl->tls = cfg.use_tls;
        impl->verify_name = verify_name;
        impl->pinned_key = pin;
        impl->timeout = std::max(1, timeout);
        impl->stop = stop;
        auto* raw = impl.get();
        ConnectionPtr ftp(new Connection(std::move(impl)));
        try {
            // "*": a server that does not know the command keeps its own default.
            const Slist quote{"*OPTS UTF8 ON"};
            raw->perform(raw->command_url(), [&](CURL* c) {
                curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(c, CURLOPT_QUOTE, quote.list);
                if (seen)
                    curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
            });
        } catch (const FtpError&) {
            if (seen)
                *seen = raw->server_certificate();
            ftp->close();
            throw;
        }
        if (seen)
            *seen = raw->server_certificate();
        return ftp;
    };
    const bool by_key = cfg.use_tls && !cfg.verify_cert;
    const std::string pinned = cfg.pinned_key.trimmed().toStdString();
    // The certificate of the handshake that compared the key with the pin: the
    // one key that can be offered, as it is the key of the connection made.
    PeerCertificate presented;
    try {
        if (by_key && !pinned.empty())
            return open(false, pinned, &presented);
        try {
            return open(true, {}, nullptr);
        } catch (const FtpError& e) {
            if (!by_key || e.kind() != FtpError::Kind::CertVerify)
                throw;
            // The name does not match and no key was accepted yet: when the
            // chain holds, the user sees the names and the key and is asked.
            try {
                open(false, NO_KEY, &presented);
            } catch (const FtpError& probe) {
                if (probe.kind() != FtpError::Kind::KeyChanged)
                    throw;
            }
            if (presented.key.isEmpty())
                throw;
            throw WebHostError(accept_key_message(presented), e.text()).offering(presented.key);
        }
    } catch (const FtpError& e) {
        const QString text = _clean(e.text());
        const QString lower = e.text().toLower();
        using K = FtpError::Kind;
        if (e.kind() == K::KeyChanged) {
            // The handshake got as far as the key, so the chain holds: a
            // renewed certificate is offered as on the first contact, and
            // only the user's yes replaces the accepted key.
            const QString now = presented.key;
            WebHostError refusal(QStringLiteral("کلید گواهی این سرور با کلیدی که برای آن پذیرفته بودید یکی نیست؛ "
                                                "اتصال برقرار نشد و رمز فرستاده نشد.\n\nاثر انگشت کلید تازه:\n")
                                     + (now.isEmpty() ? QStringLiteral("(خوانده نشد)") : key_fingerprint(now))
                                     + QStringLiteral("\nاثر انگشت کلید پذیرفته‌شده:\n") + key_fingerprint(cfg.pinned_key)
                                     + QStringLiteral("\n\nاگر میزبان هاست گواهی‌اش را عوض نکرده، ممکن است کسی میان "
                                                      "راه باشد. با میزبان هاست تماس بگیرید."),
                                 e.text());
            if (!now.isEmpty() && now != cfg.pinned_key.trimmed())
                refusal.offering(now);
            throw refusal;
        }
        if (e.kind() == K::NoTls)
            throw WebHostError(QStringLiteral("این سرور اتصال امن (FTPS) ندارد و «AUTH TLS» را نپذیرفت.\n\nاز "
                                              "میزبان هاست بخواهید FTPS را روشن کند. اگر ناچارید، تیک «اتصال امن» را "
                                              "بردارید — ولی بدانید رمز بدون رمزگذاری فرستاده می‌شود.\n")
                                   + text,
                               e.text());
        if (e.kind() == K::Permanent)
            throw WebHostError(QStringLiteral("نام کاربری یا رمز هاست پذیرفته نشد.\n") + text, e.text());
        if ((e.kind() == K::CertVerify || e.kind() == K::Tls)
            && (lower.contains(QLatin1String("self")) || lower.contains(QLatin1String("unable to get local issuer"))))
            throw WebHostError(
                QStringLiteral(
                    "گواهی این سرور از هیچ مرجع معتبری صادر نشده است (خودامضا).\n\n"
                    "یعنی نمی‌شود مطمئن شد طرف مقابل واقعا سرور شماست. با میزبان "
                    "هاست تماس بگیرید و "
                    "بخواهید گواهی معتبر روی FTP فعال کنند.\n\n")
                    + text,
                e.text());
        if (e.kind() == K::CertVerify)
            throw WebHostError(names_message(host, port, text, stop), e.text());
        if (e.kind() == K::Tls)
            throw WebHostError(QStringLiteral("اتصال امن (FTPS) برقرار نشد. اگر هاست شما FTPS "
                                              "ندارد، تیک «اتصال امن» را بردارید — "
                                              "ولی بدانید رمز بدون رمزگذاری فرستاده "
                                              "می‌شود.\n")
                                   + text,
                               e.text());
        if (e.kind() == K::Network)
            throw WebHostError(QStringLiteral("به سرور هاست وصل نشد. آدرس و اینترنت را بررسی کنید.\n") + text,
                               e.text());
        throw;
    }
}

}  // namespace app::core::webhost
