// Reading the names on an FTPS server's certificate without logging in: the
// greeting, AUTH TLS and a handshake that verifies nothing, then the names;
// and the names and key of a certificate libcurl gave in PEM form.
#include "app/core/webhost/webhost.h"

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace app::core::webhost {

namespace {

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// How often a wait on the server asks whether the user has stopped.
constexpr int STOP_POLL_MS = 50;

using Stop = std::function<bool()>;

std::atomic<NameLookup> name_lookup{nullptr};

// Waits until `fd` is ready for `events`, `timeout_ms` at most, in slices that
// ask `stop`; false on a time-out, a stop or a failure.
bool wait_for(int fd, short events, int timeout_ms, const Stop& stop)
{
    QElapsedTimer waited;
    waited.start();
    while (!(stop && stop())) {
        const qint64 left = timeout_ms - waited.elapsed();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, int(std::min<qint64>(left, STOP_POLL_MS)));
        if (rc == 1)
            return (p.revents & events) != 0;
        if (rc < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// One lookup of a server's name, shared by its caller and the thread that
// makes it: whichever is left with it last frees it.
struct Lookup {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    addrinfo* found = nullptr;

    ~Lookup()
    {
        if (found)
            ::freeaddrinfo(found);
    }
};

// The addresses of `host`, looked up on a thread of its own so that the wait
// hears `stop` and ends at `timeout_ms`: the resolver itself can be neither
// stopped nor bounded, and a lookup left behind ends by itself. The thread
// holds copies and the shared record only. Null when there is no answer.
std::shared_ptr<Lookup> look_up(const QString& host, int port, int timeout_ms, const Stop& stop)
{
    auto lookup = std::make_shared<Lookup>();
    const NameLookup resolve = name_lookup.load();
    try {
        std::thread([lookup, resolve, node = host.toUtf8(), service = QByteArray::number(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if ((resolve ? resolve : ::getaddrinfo)(node.constData(), service.constData(), &hints, &found) != 0)
                found = nullptr;
            const std::lock_guard held(lookup->lock);
            lookup->found = found;
            lookup->done = true;
            lookup->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    std::unique_lock held(lookup->lock);
    while (!lookup->done) {
        const qint64 left = timeout_ms - waited.elapsed();
        if (left <= 0)
            return nullptr;
        held.unlock();
        if (stop && stop())
            return nullptr;
        held.lock();
        lookup->answered.wait_for(held, std::chrono::milliseconds(std::min<qint64>(left, STOP_POLL_MS)),
                                  [&] { return lookup->done; });
    }
    if (!lookup->found)
        return nullptr;
    return lookup;
}

// A socket that does not block, connected to `host`, or -1.
int open_socket(const QString& host, int port, int timeout_ms, const Stop& stop)
{
    const std::shared_ptr<Lookup> lookup = look_up(host, port, timeout_ms, stop);
    if (!lookup)
        return -1;
    addrinfo* found = lookup->found;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS && wait_for(fd, POLLOUT, timeout_ms, stop)) {
            int err = 0;
            socklen_t len = sizeof err;
            rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
        }
        if (rc != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    return fd;
}

// Reads one whole reply (its last line "NNN text") and answers its code; each
// wait for more is limited to `timeout_ms`.
int read_reply(int fd, int timeout_ms, const Stop& stop)
{
    QByteArray line;
    char c = 0;
    while (true) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!wait_for(fd, POLLIN, timeout_ms, stop))
                return 0;
            continue;
        }
        if (n != 1)
            return 0;
        if (c != '\n') {
            line += c;
            if (line.size() > 4096)
                return 0;
            continue;
        }
        if (line.size() >= 4 && line[3] == ' ')
            return line.left(3).toInt();
        line.clear();
    }
}

bool send_line(int fd, const QByteArray& line, int timeout_ms, const Stop& stop)
{
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        const bool later = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if (later && wait_for(fd, POLLOUT, timeout_ms, stop))
            continue;
        return false;
    }
    return true;
}

void add_name(QStringList& names, const QString& name)
{
    if (!name.isEmpty() && !names.contains(name))
        names << name;
}

// The names and the key pin of one certificate.
PeerCertificate certificate_of(X509* cert)
{
    PeerCertificate out;
    QStringList& names = out.names;
    // The key's pin: SHA-256 of the DER form of its SubjectPublicKeyInfo.
    unsigned char* der = nullptr;
    const int der_length = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    if (der_length > 0) {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(der, size_t(der_length), digest);
        out.key = QStringLiteral("sha256//")
                  + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64());
    }
    OPENSSL_free(der);
    auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (alt) {
        for (int i = 0; i < sk_GENERAL_NAME_num(alt); ++i) {
            const GENERAL_NAME* g = sk_GENERAL_NAME_value(alt, i);
            if (g->type != GEN_DNS)
                continue;
            const ASN1_IA5STRING* s = g->d.dNSName;
            add_name(names,
                     QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)));
        }
        GENERAL_NAMES_free(alt);
    }
    const X509_NAME* subject = X509_get_subject_name(cert);
    for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
        const ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, s);
        if (length >= 0)
            add_name(names, QString::fromUtf8(reinterpret_cast<const char*>(utf8), length));
        OPENSSL_free(utf8);
    }
    return out;
}

}  // namespace

void _set_name_lookup(NameLookup lookup)
{
    name_lookup.store(lookup);
}

QStringList _peer_names(const QString& host, int port, int timeout, const std::function<bool()>& stop)
{
    return _peer_certificate(host, port, timeout, stop).names;
}

QString key_fingerprint(const QString& pin)
{
    if (!pin.startsWith(QLatin1String("sha256//")))
        return {};
    const QByteArray digest = QByteArray::fromBase64(pin.mid(8).toLatin1());
    QStringList pairs;
    for (const char byte : digest)
        pairs << QString::fromLatin1(QByteArray(1, byte).toHex().toUpper());
    return pairs.join(u':');
}

PeerCertificate _peer_certificate(const QString& host, int port, int timeout, const std::function<bool()>& stop)
{
    PeerCertificate out;
    const int timeout_ms = std::max(1, timeout) * 1000;
    Fd sock{open_socket(host, port == 0 ? 21 : port, timeout_ms, stop)};
    if (sock.fd < 0 || read_reply(sock.fd, timeout_ms, stop) != 220)
        return out;
    if (!send_line(sock.fd, QByteArrayLiteral("AUTH TLS\r\n"), timeout_ms, stop)
        || read_reply(sock.fd, timeout_ms, stop) != 234)
        return out;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx)
        return out;
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), sock.fd) != 1)
        return out;
    SSL_set_tlsext_host_name(ssl.get(), host.toUtf8().constData());
    // The handshake over the socket that does not block: each wait for the
    // server is a step of its own.
    for (;;) {
        const int rc = SSL_connect(ssl.get());
        if (rc == 1)
            break;
        const int wanted = SSL_get_error(ssl.get(), rc);
        if (wanted != SSL_ERROR_WANT_READ && wanted != SSL_ERROR_WANT_WRITE)
            return out;
        if (!wait_for(sock.fd, wanted == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeout_ms, stop))
            return out;
    }
    const std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl.get()), X509_free);
    // Sends the close notice without waiting for the server's.
    SSL_shutdown(ssl.get());
    if (!cert)
        return out;
    return certificate_of(cert.get());
}

PeerCertificate _certificate_of_pem(const QByteArray& pem)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!bio)
        return {};
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                           X509_free);
    if (!cert)
        return {};
    return certificate_of(cert.get());
}

}  // namespace app::core::webhost
