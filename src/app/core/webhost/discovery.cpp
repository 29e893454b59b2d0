/*
 * Checks that a folder on the FTP host is the one a public web address serves: a probe holding a
 * token goes up over FTP and is read back over HTTP, and only a 200 answer that contains the token
 * counts. _url_label and _candidates turn the public address into an ordered list of likely
 * folders. discover_base_path walks that list to the first match, while test_connection tries the
 * configured folder alone. Both read through _fetch, which runs one libcurl transfer, and both try
 * to delete their probes before they return or throw, after a stop too.
 */
#include "app/core/http_client.h"
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <curl/curl.h>

#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace app::core::webhost {

using detail::join;

namespace {

// The state of one transfer, on the stack of _fetch and handed to both callbacks as their user
// pointer.
struct Reading {
    QByteArray body;
    // The most bytes kept. _fetch raises a negative limit to 0, and on_body never appends past it,
    // so the room left is never negative.
    qsizetype limit = 0;
    // Tells a transfer that on_body cut off on purpose from one that failed, since libcurl reports
    // both as a write error.
    bool capped = false;
    // The caller's stop function, borrowed for the transfer. The pointer may be null and the
    // function behind it empty; on_progress checks both before it calls.
    const std::function<bool()>* stop = nullptr;
};

// Takes what fits and ends the transfer at the first byte too many. With a limit of 4096 and 4000
// bytes held, a block of 200 adds 96, sets capped and returns 0; libcurl takes a count other than
// the block's length as a write error. A body of exactly 4096 bytes is not capped.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Reading*>(user);
    const size_t length = size * count;
    const qsizetype room = r->limit - r->body.size();
    r->body.append(data, std::min<qsizetype>(room, qsizetype(length)));
    if (qsizetype(length) > room) {
        r->capped = true;  // the rest is not wanted
        return 0;
    }
    return length;
}

// A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// _fetch turns into the stopped flag. This is how a stop gets into a transfer that is waiting on
// the server.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* r = static_cast<Reading*>(user);
    return r->stop && *r->stop && (*r->stop)() ? 1 : 0;
}

bool has_web_scheme(const QString& url)
{
    const QString lower = url.trimmed().left(8).toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

// The address with the dots around its host taken off: QUrl refuses a host
// that begins with a dot and then answers no host at all. The host stands
// after "//", behind any "user@" and before any ":port".
QString without_host_dots(const QString& address)
{
    // The scheme may be missing, but the "//" may not: "shop.example.com/x" does not match and
    // comes back unchanged.
    static const QRegularExpression authority(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.-]*:)?//([^/?#]*)"));
    const QRegularExpressionMatch found = authority.match(address);
    if (!found.hasMatch())
        return address;
    // Without an "@" lastIndexOf gives -1, and the added 1 makes the host begin where the
    // authority does.
    const qsizetype start = found.capturedStart(1) + found.captured(1).lastIndexOf(u'@') + 1;
    qsizetype end = found.capturedEnd(1);
    // A bracketed IPv6 host has colons of its own, so none of them may be taken for the start of a
    // port.
    const bool bracketed = start < end && address.at(start) == u'[';
    if (!bracketed) {
        const qsizetype colon = address.indexOf(u':', start);
        if (colon >= 0 && colon < end)
            end = colon;
    }
    qsizetype first = start;
    qsizetype last = end;
    while (first < last && address.at(first) == u'.')
        ++first;
    while (last > first && address.at(last - 1) == u'.')
        --last;
    return address.left(start) + address.mid(first, last - first) + address.mid(end);
}

// Status 0 is how _fetch says that no HTTP answer was had, so it is shown as words and not as a
// number.
QString status_text(int status)
{
    return status == 0 ? QStringLiteral("بی‌جواب") : QString::number(status);
}

}  // namespace

// Throws std::invalid_argument only for an address without a web scheme. Other failures of the
// request come back as status 0 with the reason as text in body, so a caller must look at status
// before it takes body for page content.
FetchResult _fetch(const QString& url, int timeout, qsizetype limit, const std::function<bool()>& stop)
{
    if (!has_web_scheme(url))
        throw std::invalid_argument("the address has no http:// or https:// scheme: " + url.toStdString());
    FetchResult result;
    // A text that is not empty is the reason the library could not be set up.
    const QString init = http_client::global_init();
    if (!init.isEmpty()) {
        result.body = init.toUtf8();
        return result;
    }
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        result.body = "the HTTP library could not start a request";
        return result;
    }
    CURL* c = easy.get();
    Reading reading;
    reading.limit = std::max<qsizetype>(limit, 0);
    reading.stop = &stop;
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "User-Agent: Velcurin/setup");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    // libcurl keeps the pointer to this list and does not copy it, so the list has to live until
    // the transfer is over.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
    const QByteArray address = url.trimmed().toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds for redirects too, so an answer cannot lead the request on to another kind of address,
    // such as a file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(MAX_REDIRECTS));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = detail::ca_file();
    if (!ca.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        // With the path cleared, certificates are checked against the given file alone and not
        // against a default directory as well.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // Bounds the connecting and any stretch slower than one byte a second, not the whole transfer:
    // with 15, a slow but steady download may last longer. At least 1, because libcurl reads 0 as
    // its default connect time and as no speed check.
    const long seconds = std::max(1, timeout);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading);
    // The progress callback is called only while this is off; without it a stop would go unnoticed
    // until the transfer ended.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reading);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A body cut at the limit is still an answer as long as a status line came. Any other write
    // error falls through to the failure path.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && reading.capped && status > 0)) {
        result.status = int(status);
        // The body is kept for 2xx only. A 404 comes back with its status and an empty body, so an
        // error page is never searched for a token.
        if (status >= 200 && status < 300)
            result.body = std::move(reading.body);
        return result;
    }
    // A stop is not thrown from here. It looks like any failed request, with status 0, so callers
    // ask their stop function again after the call.
    result.stopped = code == CURLE_ABORTED_BY_CALLBACK;
    // libcurl may leave the buffer empty, and then the general text for the code stands in.
    QString text = QString::fromUtf8(errors).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    result.body = text.toUtf8();
    return result;
}

QPair<QString, QString> _url_label(const QString& public_url)
{
    QString host = QUrl(without_host_dots(public_url.trimmed())).host().toLower();
    while (host.startsWith(u'.'))
        host.remove(0, 1);
    while (host.endsWith(u'.'))
        host.chop(1);
    QString label = host.section(u'.', 0, 0);
    if (host.isEmpty() || label == QLatin1String("www"))
        label.clear();
    return {label, host};
}

QStringList _candidates(const WebHost& cfg)
{
    const auto [label, host] = _url_label(cfg.public_url);
    QString path = QUrl(cfg.public_url.trimmed()).path();
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    QStringList out;
    // Drops empty pieces, so an empty root gives "/app" and not "//app", and no pieces at all give
    // "/". Doubles are left out: when the path is "shop" too, the label adds nothing new and no
    // folder is probed twice.
    const auto add = [&out](const QStringList& pieces) {
        QStringList kept;
        for (QString p : pieces) {
            while (p.startsWith(u'/'))
                p.remove(0, 1);
            while (p.endsWith(u'/'))
                p.chop(1);
            if (!p.isEmpty())
                kept << p;
        }
        const QString candidate = QLatin1Char('/') + kept.join(u'/');
        if (!out.contains(candidate))
            out << candidate;
    };
    for (const QString& root :
         {QStringLiteral("public_html"), QStringLiteral("www"), QStringLiteral("htdocs"), QString()}) {
        if (!path.isEmpty())
            add({root, path});
        // An empty label, as with a "www" host, leaves out the host folder as well.
        if (!label.isEmpty()) {
            add({root, label});
            add({root, host});
        }
    }
    add({QStringLiteral("public_html")});
    add({});
    return out;
}

// Returns found, which is empty when no folder matched, tried with one line per folder and its
// outcome, and detail as the text for the user. No match is a normal result; exceptions are for a
// missing address, a stop and errors that end the search.
QVariantMap discover_base_path(const WebHost& cfg, const std::function<void(const QString&)>& progress,
                               const std::function<bool()>& stop)
{
    if (cfg.public_url.trimmed().isEmpty())
        throw WebHostError(QStringLiteral("اول «آدرس عمومی» را وارد کنید."));
    QString base = cfg.public_url.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    QStringList tried;
    QString found;
    QStringList probed;
    const auto stopped = [](const QString& cause) { return WebHostError(FINDING_STOPPED_TEXT, cause, true); };
    // Nothing has been written yet, so a stop here only changes its type and needs no clean-up.
    const ConnectionPtr ftp = [&] {
        try {
            return connect(cfg, 30, stop);
        } catch (const FtpError& e) {
            if (e.kind() == FtpError::Kind::Stopped)
                throw stopped(e.text());
            throw;
        }
    }();
    // The probes go after a stop too: the deletions take the stop only as the
    // end of their own few seconds.
    const auto clean_up = [&] {
        ftp->set_stop(detail::clean_up_stop(stop));
        // Each folder is tried on its own, so that one refused deletion does not leave the other
        // probes standing.
        for (const QString& folder : probed) {
            try {
                ftp->dele(join(folder, PROBE_NAME));
            } catch (const FtpError&) {
            }
        }
        ftp->quit();
    };
    try {
        for (const QString& candidate : _candidates(cfg)) {
            // Taken for each candidate because earlier probes stay on the host until clean_up.
            // With one shared token, an answer read from an earlier folder would count for this
            // one.
            const QString probe_token = detail::token();
            if (progress)
                progress(candidate);
            try {
                ftp->cwd(candidate);
            } catch (const FtpError& e) {
                // A permanent refusal means this folder cannot be entered and the next one may be.
                // Other kinds, a stop among them, end the search.
                if (e.kind() != FtpError::Kind::Permanent)
                    throw;
                tried << candidate + QStringLiteral("  (روی هاست نیست)");
                continue;
            }
            // From the STOR on the probe may stand, whole or in part, however
            // the upload ends: a refused one costs only a refused deletion.
            probed << candidate;
            try {
                ftp->stor_bytes(join(candidate, PROBE_NAME), probe_token.toLatin1());
            } catch (const FtpError& e) {
                // A refused upload rules out this folder only, but a stop has to end the loop.
                if (e.kind() == FtpError::Kind::Stopped)
                    throw;
                tried << candidate + QStringLiteral("  (اجازه نوشتن نبود: ") + _clean(e.text()) + QLatin1Char(')');
                continue;
            }
            const FetchResult read = _fetch(base + QLatin1Char('/') + PROBE_NAME, 15, 4096, stop);
            // Without this check a stopped fetch would be listed as a server that gave no answer,
            // and the search would go on to the next folder.
            if (stop && stop())
                throw FtpError(FtpError::Kind::Stopped, 0, QStringLiteral("the path finding was stopped"));
            if (read.status == 200 && read.body.contains(probe_token.toLatin1())) {
                found = candidate;
                tried << candidate + QStringLiteral("  ← همین است");
                break;
            }
            tried << candidate + QStringLiteral("  (پاسخ سرور: ") + status_text(read.status) + QLatin1Char(')');
        }
    } catch (const FtpError& e) {
        clean_up();
        if (e.kind() == FtpError::Kind::Stopped)
            throw stopped(e.text());
        throw;
    } catch (...) {
        // Takes what is not an FtpError, such as the std::invalid_argument of _fetch or an
        // exception from the progress callback, so that these do not leave probes behind either.
        clean_up();
        throw;
    }
    clean_up();
    QString detail;
    if (!found.isEmpty()) {
        detail = QStringLiteral("مسیر درست پیدا شد:\n") + found
                 + QStringLiteral("\n\nاین همان پوشه‌ای است که «") + base
                 + QStringLiteral("» از آن می‌خواند.");
    } else {
        QStringList lines;
        for (const QString& line : tried)
            lines << QStringLiteral("  • ") + line;
        detail
            = QStringLiteral("هیچ‌کدام از مسیرهای محتمل با این آدرس عمومی جور "
                             "درنیامد.\n\nمسیرهای امتحان‌شده:\n")
              + lines.join(u'\n')
              + QStringLiteral("\n\nدر cPanel بخش Domains ستون Document Root این "
                               "زیردامنه را ببینید و همان را دستی وارد کنید.");
    }
    return {{QStringLiteral("found"), found}, {QStringLiteral("tried"), tried}, {QStringLiteral("detail"), detail}};
}

// Returns the report only when the token was read back; otherwise the same kind of report is the
// text of the WebHostError thrown. A test that is stopped gives no report.
QString test_connection(const WebHost& cfg, const std::function<bool()>& stop)
{
    const auto stopped = [&] { return stop && stop(); };
    // The public address is checked before anything is written, so that a test
    // that cannot read back leaves no probe behind.
    if (cfg.public_url.trimmed().isEmpty())
        throw WebHostError(QStringLiteral("اول «آدرس عمومی» را وارد کنید."));
    if (!has_web_scheme(cfg.public_url) || QUrl(cfg.public_url.trimmed()).host().isEmpty())
        throw WebHostError(QStringLiteral("«آدرس عمومی» باید با https:// (یا http://) و نام دامنه شروع شود."));
    const QString probe_token = detail::token();
    const QString folder = cfg.remote_root();
    const QString probe = join(folder, PROBE_NAME);
    // The probe goes however the test ends, a stop included: over a new
    // connection that takes a stop only as the end of its own few seconds.
    // False when the probe may still stand.
    const auto remove_probe = [&] {
        try {
            const ConnectionPtr ftp = connect(cfg, 30, detail::clean_up_stop(stop));
            const detail::Quitter quitter(*ftp);
            ftp->cwd(folder);
            try {
                ftp->dele(probe);
            } catch (const FtpError& e) {
                // A test stopped while it was writing may have written nothing.
                if (e.kind() == FtpError::Kind::Stopped || !detail::surely_absent(*ftp, folder, PROBE_NAME))
                    throw;
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // A stop once the probe may stand: it is removed first, and when it
    // cannot be, the stop says where it stays.
    const auto stop_with_probe = [&](const QString& cause) {
        if (remove_probe())
            throw FtpError(FtpError::Kind::Stopped, 0, cause);
        throw WebHostError(PROBE_LEFT_TEXT.arg(folder), cause, true);
    };
    bool written = false;  // from the STOR on, the probe may stand on the host
    try {
        const ConnectionPtr ftp = connect(cfg, 30, stop);
        const detail::Quitter quitter(*ftp);
        _ensure_dir(*ftp, folder);
        ftp->cwd(folder);
        // Set before the upload and not after it, because an upload that fails halfway can still
        // leave a file.
        written = true;
        ftp->stor_bytes(probe, probe_token.toLatin1());
    } catch (const FtpError& e) {
        // The connection, the folder or the change into it failed, so there is no probe to remove
        // and the error goes on unchanged.
        if (!written)
            throw;
        if (e.kind() == FtpError::Kind::Stopped)
            stop_with_probe(e.text());
        // A transfer cut on the way may have left part of the probe.
        if (!remove_probe())
            throw WebHostError(_clean(e.text()) + QStringLiteral("\n\n") + PROBE_LEFT_TEXT.arg(folder), e.text());
        throw;
    }
    QStringList lines;
    lines << QStringLiteral("[۱] آپلود: فایل آزمایشی در «") + folder + QStringLiteral("» نوشته شد.");
    const QString probe_url = cfg.url_of({PROBE_NAME});
    const FetchResult read = _fetch(probe_url, 15, 4096, stop);
    // Comes before the status is judged, since a stopped fetch has status 0 and would otherwise be
    // reported as an address that cannot be reached.
    if (stopped())
        stop_with_probe(QStringLiteral("the connection test was stopped"));
    const bool passed = read.status == 200 && read.body.contains(probe_token.toLatin1());
    if (passed) {
        lines << QStringLiteral("[۲] آدرس عمومی: همان فایل از روی اینترنت خوانده شد.") << QString()
              << QStringLiteral("هر دو سمت درست است؛ لینک مشتری‌ها کار خواهد "
                                "کرد.");
    } else if (read.status == 0) {
        // With status 0 the body holds the reason for the failure and not page content, and its
        // first 160 characters go into the report.
        lines << QStringLiteral("[۲] آدرس عمومی: به «") + cfg.public_url + QStringLiteral("» وصل نشد.") << QString()
              << QStringLiteral("علت‌های محتمل: آدرس عمومی غلط است، گواهی SSL "
                                "این زیردامنه فعال نیست، یا اینترنت این رایانه "
                                "اجازه نمی‌دهد.")
              << QStringLiteral("جزئیات: ") + QString::fromUtf8(read.body).left(160);
    } else if (read.status == 404) {
        lines << QStringLiteral("[۲] آدرس عمومی: فایل بالا رفت ولی از اینترنت پیدا نشد (۴۰۴).") << QString()
              << QStringLiteral("یعنی «مسیر روی هاست» و «آدرس عمومی» به یک پوشه "
                                "اشاره نمی‌کنند.")
              << QStringLiteral("الان مسیر: ") + folder << QStringLiteral("الان آدرس: ") + probe_url << QString()
              << QStringLiteral("در cPanel برای هر زیردامنه معمولا دو پوشه شبیه هم "
                                "ساخته می‌شود و فقط یکی از آن‌ها روی "
                                "اینترنت "
                                "دیده می‌شود. در بخش Domains ستون Document Root "
                                "را ببینید و همان را در «مسیر روی هاست» بگذارید.");
    } else {
        // Also takes a 200 whose body lacks the token, for instance when the server answers with
        // some page in place of the file.
        lines << QStringLiteral("[۲] آدرس عمومی: سرور کد ") + QString::number(read.status) + QStringLiteral(" داد.")
              << QString()
              << QStringLiteral("فایل بالا رفت ولی از اینترنت درست خوانده نشد. "
                                "آدرس عمومی را بررسی کنید.");
    }
    // Done before the verdict, so a failed test clears its probe as well. A probe that stays adds
    // a note to the report but does not turn a pass into a failure.
    if (!remove_probe()) {
        if (stopped())
            throw WebHostError(PROBE_LEFT_TEXT.arg(folder), QStringLiteral("the connection test was stopped"), true);
        lines << QString()
              << QStringLiteral("(فایل آزمایشی ") + PROBE_NAME + QStringLiteral(" پاک نشد؛ اگر ماند دستی حذفش کنید.)");
    }
    // A stop that came during the removal still ends the test as stopped, even if the token had
    // been read back.
    if (stopped())
        throw FtpError(FtpError::Kind::Stopped, 0, QStringLiteral("the connection test was stopped"));
    const QString report = lines.join(u'\n');
    if (!passed)
        throw WebHostError(report);
    return report;
}

}  // namespace app::core::webhost
