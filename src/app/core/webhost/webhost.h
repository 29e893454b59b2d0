#pragma once
// The client of the company's web host: FTP with explicit TLS (or plain FTP
// when the user chose it knowingly) through libcurl, and plain HTTP(S) reads of
// the public address. One `Connection` is one libcurl handle and one control
// connection, logged in, until it is ended with QUIT. Remote paths are absolute
// ("/" between folder names, no trailing "/", the root is "/").
//
// Every transfer has a connect time-out, a low-speed limit and a stop test; the
// password travels only in libcurl's login options, never in an address, a
// message or a trace.

#include "app/core/user_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct addrinfo;

namespace app::core::webhost {

// Build settings (empty unless the build supplies the maker's host).
QString DEFAULT_HOST_SERVER();
QString DEFAULT_HOST_PUBLIC_URL();
inline const QString DEFAULT_HOST_BASE_PATH = QStringLiteral("/");

// The host connection settings. The password has no printable form.
struct WebHost {
    QString host = DEFAULT_HOST_SERVER();
    QString user;
    QString password;
    QString base_path = DEFAULT_HOST_BASE_PATH;
    QString public_url = DEFAULT_HOST_PUBLIC_URL();
    QString company_slug;
    int port = 21;
    bool use_tls = true;
    bool verify_cert = true;
    // With `verify_cert` off: the one server key accepted ("sha256//" and the
    // base64 SHA-256 of its public key info), remembered for this server when
    // the user accepted it; empty until then, and then no certificate whose
    // name does not match is accepted.
    QString pinned_key;

    bool configured() const;
    // The absolute folder on the host that holds the company's files.
    QString remote_root() const;
    // The public address of a file of the company folder (the company folder
    // and the segments encoded one by one).
    QString url_of(const QStringList& segments = {}) const;
    // True when the company has a folder of its own below the base folder.
    bool own_folder() const { return !company_slug.trimmed().isEmpty(); }
};

// Why `slug` cannot be the company folder (it must be one plain folder name:
// no "/", "\\", control character, "." or ".."); empty when it can, or when it
// is blank (the base folder itself).
QString slug_problem(const QString& slug);
// A server typed with its port after it ("ftp.example.com:2121"): the name and
// the port; the port is 0 when none was typed (or it is no port number).
QPair<QString, int> split_port(const QString& server);

// The FTP client's own failure, sorted by what went wrong.
class FtpError : public std::runtime_error {
public:
    enum class Kind {
        Temporary,  // a 4xx reply
        Permanent,  // a 5xx reply
        Unexpected,  // a reply of another class where it was not expected
        Malformed,  // a reply that cannot be read
        CertVerify,  // the server certificate was refused
        Tls,  // any other TLS failure
        NoTls,  // the server refused AUTH TLS: it offers no FTPS
        KeyChanged,  // the server's key is not the one accepted for it
        Network,  // name, connection, reset, time-out
        File,  // a local file, or a path that cannot be sent
        Stopped,  // the caller's stop test answered true
    };
    FtpError(Kind kind, int code, const QString& text)
        : std::runtime_error(text.toStdString()), kind_(kind), code_(code), text_(text)
    {
    }
    Kind kind() const noexcept { return kind_; }
    int code() const noexcept { return code_; }  // the reply code, 0 when none
    const QString& text() const noexcept { return text_; }

private:
    Kind kind_;
    int code_;
    QString text_;
};

// The host client's failure: Persian advice shown unchanged; the lower
// failure's text is kept as its cause.
class WebHostError : public UserError {
public:
    explicit WebHostError(const QString& message, const QString& cause = {}, bool stopped = false)
        : UserError(message), cause_(cause), stopped_(stopped)
    {
    }
    const QString& cause() const noexcept { return cause_; }
    bool stopped() const noexcept { return stopped_; }
    // A certificate for other names, with the name check off and no key
    // remembered yet: the key the server offered, for the user to accept once.
    const QString& offered_key() const noexcept { return offered_key_; }
    WebHostError& offering(const QString& key)
    {
        offered_key_ = key;
        return *this;
    }

private:
    QString cause_;
    bool stopped_;
    QString offered_key_;
};

struct ListEntry {
    QString name;
    QString type;  // the MLSD "type" fact, empty when none
};

// One logged-in FTP connection (one libcurl handle, one control connection).
class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends QUIT and ends the connection: the reply is awaited a few seconds at
    // most, the stop test heard meanwhile; a broken connection goes without.
    void quit();
    // Ends the connection as `quit` does; after a failed login or exchange,
    // which leaves no connection open, without QUIT.
    void close();

    // One command on the control connection ("MKD /a"); answers the reply line.
    // Raises FtpError on a negative reply or any other failure.
    QString command(const QString& line);
    void mkd(const QString& path) { command(QStringLiteral("MKD ") + path); }
    void cwd(const QString& path) { command(QStringLiteral("CWD ") + path); }
    void dele(const QString& path) { command(QStringLiteral("DELE ") + path); }
    void rmd(const QString& path) { command(QStringLiteral("RMD ") + path); }
    void rename(const QString& from, const QString& to);
    // The size of a remote file (SIZE in image mode).
    qint64 size(const QString& path);
    // STOR in image mode from a local file, in blocks of 256 KiB.
    void stor_file(const QString& remote_path, const QString& local_path);
    void stor_bytes(const QString& remote_path, const QByteArray& bytes);
    // Listings are capped (MAX_LISTING_BYTES, MAX_LISTING_NAMES); a longer one
    // raises WebHostError with LISTING_TOO_LONG.
    QList<ListEntry> mlsd(const QString& path);
    QStringList nlst(const QString& path);
    // RETR in image mode: the whole file, of at most `limit` bytes (a longer
    // one raises FtpError Unexpected).
    QByteArray retr_bytes(const QString& remote_path, qsizetype limit);

    // A test asked before and during every transfer; true stops it (FtpError
    // Stopped).
    void set_stop(std::function<bool()> stop);

private:
    friend std::unique_ptr<Connection> connect(const WebHost& cfg, int timeout, std::function<bool()> stop);
    struct Impl;
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

using ConnectionPtr = std::unique_ptr<Connection>;

inline constexpr qsizetype MAX_LISTING_BYTES = 32 * 1024 * 1024;
inline constexpr qsizetype MAX_LISTING_NAMES = 200000;
inline const QString LISTING_TOO_LONG = QStringLiteral(
    "فهرست پوشه «\u2066%1\u2069» روی هاست از اندازه مجاز بزرگ‌تر است و خوانده نشد. پوشه شرکت را در پنل هاست بررسی کنید.");

// Opens a logged-in connection (TLS as the settings ask) or raises
// WebHostError with advice; failures outside the advice table pass unchanged.
ConnectionPtr connect(const WebHost& cfg, int timeout = 30, std::function<bool()> stop = {});

// Trust only the PEM certificates in `path` for FTP and HTTP; empty restores
// the system roots. For tests that run their own servers.
void _set_ca_file(const QString& path);

// The names the FTPS server's certificate was issued for (DNS names, then
// common names); empty when they cannot be read, or once `stop` answers true.
// Never raises. The server's name is looked up on a thread of its own, left
// behind at the stop or the time-out.
QStringList _peer_names(const QString& host, int port = 21, int timeout = 10, const std::function<bool()>& stop = {});
struct PeerCertificate {
    QStringList names;
    QString key;  // "sha256//" + base64, empty when unread
};
// The names and the key pin of the certificate an FTPS server presents, read
// without verifying anything; empty when they cannot be read. Never raises.
// For advice only: a key offered to the user is read from the verified
// connection (`connect`), never from this second handshake.
PeerCertificate _peer_certificate(const QString& host, int port = 21, int timeout = 10,
                                  const std::function<bool()>& stop = {});
// The name lookup the certificate reader makes, as getaddrinfo is called; a
// test puts a slow one in (a plain function: it may outlive the test). Null
// puts getaddrinfo back.
using NameLookup = int (*)(const char* node, const char* service, const ::addrinfo* hints, ::addrinfo** found);
void _set_name_lookup(NameLookup lookup);
// The names and the key pin of one certificate in PEM form; empty when it
// cannot be read.
PeerCertificate _certificate_of_pem(const QByteArray& pem);
// A key pin as the user sees it: SHA-256 in hexadecimal pairs ("AB:12:...").
QString key_fingerprint(const QString& pin);
QString _clean(const QString& text);
QString _quote(const QString& s);

// Remote folders and protection files.
inline const QByteArray ROBOTS = QByteArrayLiteral("User-agent: *\nDisallow: /\n");
inline const QByteArray HTACCESS = QByteArrayLiteral("Options -Indexes\nIndexIgnore *\n");
// Where someone's .htaccess with the listing block added is written before it
// is renamed over theirs.
inline const QString HTACCESS_TEMP = QStringLiteral(".htaccess-velcurin.tmp");
const QByteArray& BLANK_INDEX();

void _ensure_dir(Connection& ftp, const QString& path);
// `owned`: the company folder, where the listing block must stand: an
// .htaccess of this program's (HTACCESS itself) is kept, one of someone else's
// gets the two lines added where they are missing, and none is written anew.
// Otherwise (a shared folder) the protection files are only created where
// missing.
void _protect_dir(Connection& ftp, const QString& path, bool index = true, bool owned = false);
void _put_robots(Connection& ftp, const WebHost& cfg);
void _put_text(Connection& ftp, const QString& remote_path, const QString& text);

// Base-path discovery and connection test.
inline const QString PROBE_NAME = QStringLiteral("velcurin_check.txt");
inline constexpr int MAX_REDIRECTS = 5;

struct FetchResult {
    int status = 0;
    QByteArray body;
    bool stopped = false;  // `stop` answered true and cut the read short
};
// One GET; raises std::invalid_argument when `url` has no http(s) scheme.
FetchResult _fetch(const QString& url, int timeout = 15, qsizetype limit = 4096,
                   const std::function<bool()>& stop = {});
QPair<QString, QString> _url_label(const QString& public_url);
QStringList _candidates(const WebHost& cfg);
// found, tried, detail. `stop` is asked during each step; true ends the search
// with WebHostError FINDING_STOPPED_TEXT that says `stopped`, once its probes
// are deleted.
QVariantMap discover_base_path(const WebHost& cfg, const std::function<void(const QString&)>& progress = {},
                               const std::function<bool()>& stop = {});
inline const QString FINDING_STOPPED_TEXT = QStringLiteral("پیدا کردن مسیر متوقف شد.");
// `stop` is asked before and during each step; true ends the test with FtpError
// Stopped once the probe is deleted again, or, when it could not be, with
// WebHostError PROBE_LEFT_TEXT (the company folder) that says `stopped`.
QString test_connection(const WebHost& cfg, const std::function<bool()>& stop = {});
// A probe the test could not delete: %1 the folder that holds it.
inline const QString PROBE_LEFT_TEXT = QStringLiteral("فایل آزمایشی ") + PROBE_NAME
                                       + QStringLiteral(" در پوشه «\u2066%1\u2069» روی هاست پاک نشد؛ اگر ماند دستی حذفش کنید.");

// Incremental mirroring.
const QStringList& ALLOWED_SUFFIXES();
inline constexpr qint64 MAX_FILE_MB = 25;
inline constexpr qint64 MAX_FILE_BYTES = MAX_FILE_MB * 1024 * 1024;
const QStringList& SERVER_OWNED();
inline const QString STATE_NAME = QStringLiteral(".velcurin_upload.json");
inline const QString TARGET_KEY = QStringLiteral(".velcurin_target");
inline const QString PART_PREFIX = QStringLiteral(".vc-part-");
inline const QString OLD_PREFIX = QStringLiteral(".vc-old-");
inline const QString OVERSIZE_NOTE
    = QStringLiteral("از ۲۵ مگابایت بزرگ‌تر است و فرستاده نشد");
inline const QString NOT_OURS_NOTE
    = QStringLiteral("فایلی به همین نام روی هاست هست که این برنامه نگذاشته؛ دست نخورد");
// What to do about such a file, said once after the failed files.
inline const QString NOT_OURS_ADVICE = QStringLiteral(
    "فایلی که این برنامه نگذاشته هیچ‌وقت جایگزین یا پاک نمی‌شود. اگر آن فایل به کاری نمی‌آید، از پنل هاست پاکش "
    "کنید؛ وگرنه در تب «اتصال و تنظیمات»، در «پوشه این شرکت» نام پوشه‌ای تازه بنویسید و دوباره منتشر کنید.");
// The list of what this program stored in the company folder, kept on the host
// beside the site and written after the files: it proves them this program's
// from any computer. The packages ("d/<64 hex>.json") are not named in it (their
// names stay unlisted); they are known by the folder being this program's.
inline const QString SITE_LIST_NAME = QStringLiteral(".velcurin_site.json");
// What the site build puts at the end of the page's head: proof that a page is
// this program's.
inline const QString PAGE_MARK = QStringLiteral("<meta name=\"vc-build\" content=\"vc-build-");
// A first publish into a folder that holds files this program did not put
// there: nothing is written, and this says why and what to do (%1 the folder,
// %2 some of the names).
inline const QString FOREIGN_FOLDER_TEXT = QStringLiteral(
    "پوشه «\u2066%1\u2069» روی هاست فایل‌هایی دارد که این برنامه آنجا نگذاشته است (%2). برای اینکه سایت یا فایل‌های دیگری "
    "که آنجاست خراب نشود، هیچ فایلی فرستاده نشد.\n"
    "در تب «اتصال و تنظیمات»، در «پوشه این شرکت» نام پوشه‌ای تازه بنویسید (مثلا نام لاتین شرکت)، ذخیره کنید و "
    "دوباره منتشر کنید. اگر آن فایل‌ها به کاری نمی‌آیند، می‌توانید آن‌ها را از پنل هاست پاک کنید.");
// Raised by `upload_tree` for a first publish into a folder holding files not
// this program's; a wrong «مسیر روی هاست» can explain it.
class ForeignFolderError : public WebHostError {
public:
    using WebHostError::WebHostError;
};
inline const QString STOPPED_TEXT = QStringLiteral("ارسال متوقف شد؛ صفحه قبلی روی هاست مانده است.");
// A stop that leaves live files missing (%1: their names).
inline const QString STOPPED_INCOMPLETE_TEXT = QStringLiteral(
    "ارسال متوقف شد و سایت روی هاست کامل نیست: %1 الان روی هاست نیست. یک بار دیگر ارسال کنید تا کامل شود.");
// Whether `text` is the message of a stop that left live files missing.
inline bool is_incomplete_stop(const QString& text)
{
    return text.startsWith(STOPPED_INCOMPLETE_TEXT.section(QStringLiteral("%1"), 0, 0));
}
// Raised by `upload_tree` for a stop heard once the new page was renamed in
// (in the host list written after it) with no live file missing: the new page
// is what the host serves. `failed` holds the files that had not gone by then.
class PlacedStopError : public WebHostError {
public:
    PlacedStopError(const QString& message, const QString& cause, QStringList failed)
        : WebHostError(message, cause, true), failed_(std::move(failed))
    {
    }
    const QStringList& failed() const noexcept { return failed_; }

private:
    QStringList failed_;
};
// Before the failure of a file whose live copy is not on the host now.
inline const QString MISSING_NOTE = QStringLiteral("این فایل الان روی هاست نیست");

// An ordered upload state: relative path → SHA-256 (hex); an empty digest for a
// file known to be this program's whose bytes are not known here.
using UploadState = QList<QPair<QString, QString>>;

struct Removal {
    int files = 0;
    int folders = 0;
    QStringList failed;
};

using UploadProgress = std::function<void(int, int, const QString&)>;

// sent, skipped, failed, total, removed, oversize (the files left out for
// size) and page_placed (the new start page was renamed in: the host serves
// it, whatever else failed).
QVariantMap upload_tree(const WebHost& cfg, const QString& local_root, bool only_changed = true,
                        const UploadProgress& progress = {}, int timeout = 30, bool prune = false,
                        const std::function<bool()>& stop = {});
// Deletes what the company folder holds beyond the local folder's publishable
// files and `keep` (paths relative to the company folder); meant for after the
// published page has been verified. «توقف»
// (`stop` answering true) is heard while logging in and between deletions: a
// WebHostError with PRUNE_STOPPED_TEXT that says `stopped`, what was deleted
// so far forgotten from the upload state and the rest left for the next time.
int prune_leftovers(const WebHost& cfg, const QString& local_root, int timeout = 30,
                    const std::function<bool()>& stop = {}, const QSet<QString>& keep = {});
inline const QString PRUNE_STOPPED_TEXT = QStringLiteral("پاک کردن فایل‌های جامانده روی هاست متوقف شد.");

QString _digest(const QString& path);
QString _state_path(const QString& local_root);
// The state file keeps one state per target (see `_target_of`), the last saved
// first, at most MAX_STATE_TARGETS: a folder changed and changed back, or two
// copies of a company sharing the site folder, keep each target's own.
inline constexpr int MAX_STATE_TARGETS = 16;
// The state of `target`; empty when the file holds none for it.
UploadState _load_state(const QString& local_root, const QString& target);
// Every state the file holds, by its target, in the file's order.
QList<QPair<QString, UploadState>> _load_states(const QString& local_root);
// Replaces the state of `target` and keeps the others'.
void _save_state(const QString& local_root, const UploadState& state, const QString& target);
void forget_state(const QString& local_root);
// Keeps which files this program stored but forgets their digests, so that
// the next upload sends every file again.
void forget_digests(const QString& local_root, const QString& target);
// "user@server:port/root": which host folder a state file describes.
QString _target_of(const WebHost& cfg);
// "server:port" (the server name in lower case, without scheme or slashes):
// which server an accepted key belongs to.
QString _server_key(const WebHost& cfg);
// Deletes the files of the upload state that are not in `keep`: only what this
// program stored is ever deleted.
int _prune_remote(const WebHost& cfg, const QString& local_root, const QSet<QString>& keep, int timeout = 30,
                  const std::function<bool()>& stop = {});
QPair<QStringList, QStringList> _walk_remote(Connection& ftp, const QString& path);
void _delete_tree(Connection& ftp, const QString& path, Removal& removed);

// Clean-up of the company folder.
QStringList list_customers(const WebHost& cfg);
Removal delete_folders(const WebHost& cfg, const QVariantList& names);
Removal delete_all(const WebHost& cfg);

// Visit counter.
inline const QString PROBE_TOKEN = QStringLiteral("VELCURIN_PHP_OK");
inline const QString PROBE_PHP_NAME = QStringLiteral("_vc_php_test.php");
inline const QString COUNTER_NAME = QStringLiteral("bazdid.php");
inline const QString HITS_FILE = QStringLiteral("bazdid.json");
// The page names the last publish handed out, as a PHP file beside the
// counter (run by the web server, never shown): only those are counted.
inline const QString PAGES_FILE = QStringLiteral("bazdid_pages.php");
inline constexpr int MAX_COUNTED_PAGES = 20000;
QString PROBE_PHP();
const QString& COUNTER_PHP();
// `stop` as for `test_connection`.
bool check_php(const WebHost& cfg, const std::function<bool()>& stop = {});
bool install_counter(const WebHost& cfg, const std::function<bool()>& stop = {});
// The counts the counter kept; empty when they cannot be read, or once `stop`
// answers true.
QVariantMap fetch_hits(const WebHost& cfg, const std::function<bool()>& stop = {});

}  // namespace app::core::webhost
