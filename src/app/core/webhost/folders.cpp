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
        // Without regard to case: on a server that ignores it, "Index.html" is
        // the file "index.html" names.
        for (const QString& listed : ftp.nlst(folder))
            if (last_piece(listed).compare(name, Qt::CaseInsensitive) == 0)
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

constexpr qsizetype HTACCESS_LIMIT = 1024 * 1024;

// `rules` with the two lines of the listing block added at its end where it
// lacks them, in its own line ends.
QByteArray with_listing_block(const QByteArray& rules)
{
    bool options = false, ignore = false;
    for (const QByteArray& line : rules.split('\n')) {
        const QByteArray plain = line.simplified().toLower();
        options = options || plain == "options -indexes";
        ignore = ignore || plain == "indexignore *";
    }
    if (options && ignore)
        return rules;
    const QByteArray end = rules.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out = rules;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += end;
    if (!options)
        out += "Options -Indexes" + end;
    if (!ignore)
        out += "IndexIgnore *" + end;
    return out;
}

// Someone's .htaccess with the listing block added: written beside it, its size
// checked, then renamed over it, so that a cut never leaves half of their
// rules. On any failure the file stays as it was.
void add_listing_block(Connection& ftp, const QString& folder, const QByteArray& rules)
{
    const QByteArray added = with_listing_block(rules);
    if (added == rules)
        return;
    const QString temp = join(folder, HTACCESS_TEMP);
    try {
        ftp.stor_bytes(temp, added);
        if (ftp.size(temp) != added.size())
            throw FtpError(FtpError::Kind::Unexpected, 0, QStringLiteral("the host holds a short copy"));
        ftp.rename(temp, join(folder, QStringLiteral(".htaccess")));
    } catch (const FtpError& e) {
        try {
            ftp.dele(temp);
        } catch (const FtpError&) {
        }
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
}

// The company folder's listing block: HTACCESS where there is no .htaccess;
// an .htaccess that is HTACCESS is this program's and stays; any other is
// someone's rules, kept, with the two lines added where missing.
void keep_listing_block(Connection& ftp, const QString& folder)
{
    QByteArray rules;
    try {
        rules = ftp.retr_bytes(join(folder, QStringLiteral(".htaccess")), HTACCESS_LIMIT);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        if (surely_absent(ftp, folder, QStringLiteral(".htaccess")))
            put_quietly(ftp, join(folder, QStringLiteral(".htaccess")), HTACCESS);
        return;
    }
    if (rules != HTACCESS)
        add_listing_block(ftp, folder, rules);
}

}  // namespace

void _protect_dir(Connection& ftp, const QString& path, bool index, bool owned)
{
    QString folder = path;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    // The company's own folder gets its listing block, never at the cost of
    // rules someone else wrote there; a folder shared with others (the base
    // folder) keeps whatever .htaccess it has.
    if (owned)
        keep_listing_block(ftp, folder);
    else if (surely_absent(ftp, folder, QStringLiteral(".htaccess")))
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
