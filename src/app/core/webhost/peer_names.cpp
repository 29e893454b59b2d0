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

#include <fcntl.h>

#include <cerrno>
#include <memory>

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

bool wait_for(int fd, short events, int timeout_ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & events);
}

int open_socket(const QString& host, int port, int timeout_ms)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS && wait_for(fd, POLLOUT, timeout_ms)) {
            int err = 0;
            socklen_t len = sizeof err;
            rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
        }
        if (rc != 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        ::fcntl(fd, F_SETFL, flags);
        timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    ::freeaddrinfo(found);
    return fd;
}

// Reads one whole reply (its last line "NNN text") and answers its code.
int read_reply(int fd)
{
    QByteArray line;
    char c = 0;
    while (true) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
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

QStringList _peer_names(const QString& host, int port, int timeout)
{
    return _peer_certificate(host, port, timeout).names;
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

PeerCertificate _peer_certificate(const QString& host, int port, int timeout)
{
    PeerCertificate out;
    const int timeout_ms = std::max(1, timeout) * 1000;
    Fd sock{open_socket(host, port == 0 ? 21 : port, timeout_ms)};
    if (sock.fd < 0 || read_reply(sock.fd) != 220)
        return out;
    const char auth[] = "AUTH TLS\r\n";
    if (::send(sock.fd, auth, sizeof auth - 1, MSG_NOSIGNAL) != ssize_t(sizeof auth - 1) || read_reply(sock.fd) != 234)
        return out;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx)
        return out;
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), sock.fd) != 1)
        return out;
    SSL_set_tlsext_host_name(ssl.get(), host.toUtf8().constData());
    if (SSL_connect(ssl.get()) != 1)
        return out;
    const std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl.get()), X509_free);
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
