// The host settings as the program reads them (the defaults of the build, the
// public address of a file, the company folder's name, a port typed after the
// server) and the small path helpers the connection and the mirror share.
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <openssl/rand.h>

#include <QUrl>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#ifndef VELCURIN_DEFAULT_HOST_SERVER
#define VELCURIN_DEFAULT_HOST_SERVER ""
#endif
#ifndef VELCURIN_DEFAULT_HOST_PUBLIC_URL
#define VELCURIN_DEFAULT_HOST_PUBLIC_URL ""
#endif

namespace app::core::webhost {

namespace {

std::mutex ca_mutex;
std::string ca_path;

}  // namespace

QString DEFAULT_HOST_SERVER()
{
    return QStringLiteral(VELCURIN_DEFAULT_HOST_SERVER);
}

QString DEFAULT_HOST_PUBLIC_URL()
{
    return QStringLiteral(VELCURIN_DEFAULT_HOST_PUBLIC_URL);
}

void _set_ca_file(const QString& path)
{
    const std::lock_guard lock(ca_mutex);
    ca_path = path.toStdString();
}

namespace detail {

std::string ca_file()
{
    const std::lock_guard lock(ca_mutex);
    return ca_path;
}

QString absolute(const QString& path)
{
    return QLatin1Char('/') + path.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

QString join(const QString& folder, const QString& name)
{
    QString base = folder;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QLatin1Char('/') + name;
}

QString last_piece(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString token()
{
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("the random source failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

}  // namespace detail

bool WebHost::configured() const
{
    return !host.trimmed().isEmpty() && !user.trimmed().isEmpty() && !public_url.trimmed().isEmpty();
}

QString WebHost::remote_root() const
{
    QStringList pieces = (base_path.isEmpty() ? QStringLiteral("/") : base_path).split(u'/', Qt::SkipEmptyParts);
    const QString slug = company_slug.trimmed();
    if (!slug.isEmpty())
        pieces << slug;
    return QLatin1Char('/') + pieces.join(u'/');
}

QString WebHost::url_of(const QStringList& segments) const
{
    QString address = public_url.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    // The company folder is one path segment like the others: a blank, "%",
    // "#" or "?" in it, typed as is, would name another address ("%2e%2e"
    // is the parent folder to a web server).
    const QString slug = company_slug.trimmed();
    if (!slug.isEmpty())
        address += QLatin1Char('/') + _quote(slug);
    QStringList encoded;
    for (const QString& s : segments)
        if (!s.isEmpty())
            encoded << _quote(s);
    return address + QLatin1Char('/') + encoded.join(u'/');
}

QString slug_problem(const QString& slug)
{
    const QString name = slug.trimmed();
    if (name.isEmpty())
        return {};
    const bool control
        = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (control || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QStringLiteral("«پوشه این شرکت» باید نام یک پوشه باشد، بدون «/»، «\\» و بدون «.» یا «..». برای "
                              "گذاشتن گزارش‌ها در خود «مسیر روی هاست» آن را خالی بگذارید.");
    return {};
}

QPair<QString, int> split_port(const QString& server)
{
    const QString typed = server.trimmed();
    const qsizetype scheme = typed.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    QString rest = typed.mid(start);
    while (rest.endsWith(u'/'))
        rest.chop(1);
    const qsizetype colon = rest.indexOf(u':');
    // No colon, or several (an IPv6 address): nothing to take.
    if (colon <= 0 || rest.lastIndexOf(u':') != colon)
        return {typed, 0};
    const QString digits = rest.mid(colon + 1);
    const bool all_digits
        = !digits.isEmpty() && digits.size() <= 5
          && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int port = all_digits ? digits.toInt() : 0;
    if (port < 1 || port > 65535)
        return {typed, 0};
    return {typed.left(start) + rest.left(colon), port};
}

QString _clean(const QString& text)
{
    return text.trimmed().left(200);
}

QString _quote(const QString& s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

}  // namespace app::core::webhost
