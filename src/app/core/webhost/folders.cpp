#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

namespace app::core::webhost {

using detail::absolute;
using detail::join;
using detail::last_piece;
using detail::surely_absent;

const QByteArray& BLANK_INDEX()
{
    static const QByteArray page = QStringLiteral("<!doctype html><html lang=fa dir=rtl><head><meta "
                                                  "charset=utf-8><meta name=viewport "
                                                  "content=\"width=device-width,initial-scale=1\"><meta "
                                                  "name=robots content=\"noindex, nofollow\">"
                                                  "<title>گزارش‌ها</"
                                                  "title><style>body{margin:0;min-height:100vh;display:flex;"
                                                  "align-items:center;"
                                                  "justify-content:center;background:#EEF1F6;color:#71809A;"
                                                  "font-family:Vazirmatn,Tahoma,sans-serif;"
                                                  "font-size:15px;text-align:center;padding:24px}@media("
                                                  "prefers-color-scheme:dark){body{background:#0B1220;"
                                                  "color:#7F8FA6}}</style></head><body><div>برای دیدن "
                                                  "گزارش، از لینکی که شرکت برایتان فرستاده استفاده کنید."
                                                  "</div></body></html>")
                                       .toUtf8();
    return page;
}

void _ensure_dir(Connection& ftp, const QString& path)
{
    QString prefix;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + piece;
        try {
            ftp.mkd(prefix);
        } catch (const FtpError& e) {
            const bool exists = e.kind() == FtpError::Kind::Permanent && (e.code() == 550 || e.code() == 521);
            if (!exists)
                throw;
        }
    }
}

// True only when the server says plainly that `name` is not in `folder`; any
// doubt counts as present, so that a file of someone else is never replaced.
bool detail::surely_absent(Connection& ftp, const QString& folder, const QString& name)
{
    try {
        ftp.size(join(folder, name));
        return false;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Permanent && e.code() == 550)
            return true;
        if (e.kind() != FtpError::Kind::Permanent)
            return false;
    }
    // A server without SIZE: look for the name in the folder's listing.
    try {
        for (const QString& listed : ftp.nlst(folder))
            if (last_piece(listed) == name)
                return false;
        return true;
    } catch (const FtpError&) {
        return false;
    }
}

namespace {

void put_quietly(Connection& ftp, const QString& remote_path, const QByteArray& bytes)
{
    try {
        ftp.stor_bytes(remote_path, bytes);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
}

}  // namespace

void _protect_dir(Connection& ftp, const QString& path, bool index, bool owned)
{
    QString folder = path;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    // Only the company's own folder gets its listing block rewritten; a folder
    // shared with others (the base folder) keeps whatever .htaccess it has.
    if (owned || surely_absent(ftp, folder, QStringLiteral(".htaccess")))
        put_quietly(ftp, join(folder, QStringLiteral(".htaccess")), HTACCESS);
    if (index && surely_absent(ftp, folder, QStringLiteral("index.html")))
        put_quietly(ftp, join(folder, QStringLiteral("index.html")), BLANK_INDEX());
}

void _put_robots(Connection& ftp, const WebHost& cfg)
{
    const QString base = absolute(cfg.base_path);
    try {
        _ensure_dir(ftp, base);
        if (surely_absent(ftp, base, QStringLiteral("robots.txt")))
            ftp.stor_bytes(join(base, QStringLiteral("robots.txt")), ROBOTS);
        _protect_dir(ftp, base, true, false);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
}

void _put_text(Connection& ftp, const QString& remote_path, const QString& text)
{
    ftp.stor_bytes(remote_path, text.toUtf8());
}

}  // namespace app::core::webhost
