#pragma once
// The report portal's data: the customers of the report site (receivers named
// on the bills) with their phone numbers and visit counts, each customer's bill
// rows in the chosen columns, the manager reports drawn from the report
// catalogue, the date range of the site, and the web host settings kept in the
// company database.
//
// A customer is identified by the trimmed national code on the bill; only
// bills without a code are grouped by the receiver's name. The customer key is
// that code, or "@" and the trimmed name when there is none; visit counts are
// keyed by it.
//
// The host password enters the database only sealed by the secret box and is
// never written to an audit entry, a log or a result.

#include "app/core/cloud.h"
#include "app/core/db/compact.h"
#include "app/core/json.h"
#include "app/core/webhost/webhost.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::core::db {
class Connection;
}

namespace app::services::base {
class Context;
}

namespace app::services::portal {

using Context = app::services::base::Context;
using app::core::db::CompactRows;
using app::core::json::OrderedMap;
using app::core::webhost::WebHost;

// ---- customers and their phone numbers

inline const QString PHONES_KEY = QStringLiteral("portal_customer_phones");
// The name shown for a receiver whose name is blank.
inline const QString UNKNOWN_NAME = QStringLiteral("نامشخص");

// One map per customer, most bills first, with the keys in this order: `code`
// (trimmed national code, empty when none), `name` (trimmed, UNKNOWN_NAME when
// blank), `bills`, `weight` (kg), `first_date`, `last_date`, `has_code` (10 or
// 11 digits), `tons` (weight / 1000 to two decimals). Bills are grouped by the
// trimmed code, else by the trimmed receiver name, so names that differ only by
// surrounding blanks make one customer. Empty bounds are open; both inclusive.
// Requires `bills.view`.
QList<QVariantMap> customers(Context& ctx, const QString& date_from = {}, const QString& date_to = {});
// The customer key of a row holding `code` and `name`.
QString customer_key(const QVariantMap& customer);
// National code → mobile, in stored order; blank and damaged entries are left
// out, a setting that is not a JSON object reads as none. No permission.
QList<QPair<QString, QString>> phones(Context& ctx);
// The mobile kept for the trimmed code, or empty text.
QString phone_of(Context& ctx, const QString& code);
// Stores (normalised to 09xxxxxxxxx) or, for a blank mobile, removes the
// number of a national code; answers the number now kept. Requires
// `settings.edit`; refuses an empty code and a number that does not normalise.
QString set_phone(Context& ctx, const QString& code, const QString& mobile);

// ---- visit counts

inline const QString VIEWS_KEY = QStringLiteral("portal_views_cache");
inline const QString PHP_KEY = QStringLiteral("host_php");
inline const QString SEED_KEY = QStringLiteral("portal_site_seed");
// The place (`same_host`'s, with its public address) that `host_php` and the
// local copy of the counts were of; none for values kept before they were
// tied, which a save of another host ties to the host saved until then.
inline const QString PHP_HOST_KEY = QStringLiteral("host_php_host");
inline const QString VIEWS_HOST_KEY = QStringLiteral("portal_views_host");

// The customer's page name on the visit counter: 24 lower-case hexadecimal
// digits of SHA-256(seed ":" trimmed code); empty without a code (no seed is
// made then). The company's seed is drawn on first use and never changes.
QString view_slug(Context& ctx, const QVariantMap& customer);
// True when the visit counter was installed on the saved host (`host_php`
// "yes", of that very host).
bool php_ready(Context& ctx);
// What the counter's set-up found: whether the host runs PHP and took the
// counter (the truth of the answer), and whether that answer was remembered.
struct CounterSetup {
    bool installed = false;
    bool recorded = false;
    explicit operator bool() const { return installed; }
};
// Installs the counter on the saved host and remembers the answer in
// `host_php`, tied to that host (only while it is still the saved one,
// `record_for_host`: `recorded` false otherwise); not installed without a
// host or on any failure. It writes on the host, so it needs
// `settings.edit`, and holds the company's host while it runs (the two
// refusals it raises). `stop` is asked during the work on the host and once
// more inside the write that remembers; a stop raises the host client's
// FtpError Stopped and remembers nothing.
CounterSetup setup_counter(Context& ctx, const std::function<bool()>& stop = {});
// The host's visit map (page name → {count, last}) when it can be read and is
// not empty, and the host read is still the saved one (`record_for_host`; it
// then replaces the local copy, tied to that host); otherwise the local copy
// of the host read, also once `stop` answers true.
QVariantMap refresh_views(Context& ctx, const std::function<bool()>& stop = {});
// The local copy of the visit map of the saved host; empty when missing or
// damaged, or when it is of another host.
QVariantMap _cached_views(Context& ctx);
// Customer key → {count (qint64), last (text)} for the customers with a valid
// national code that have an entry. `refresh` reads the host first. Requires
// `bills.view`.
QVariantMap view_counts(Context& ctx, bool refresh = false);
// The same for customer rows already read (`customers` or `overview` rows),
// so a caller that holds them needs no second pass over the bills.
QVariantMap view_counts(Context& ctx, const QList<QVariantMap>& rows, bool refresh = false);
// Every counted visit of the local copy.
qint64 total_views(Context& ctx);

// ---- customer bill rows and report columns

inline const QString COLUMNS_KEY = QStringLiteral("portal_columns");
// Column key → Persian heading, in the order the settings dialog offers them.
const QList<QPair<QString, QString>>& COLUMNS();
// The heading of a column key, or empty text.
QString column_title(const QString& key);
const QStringList& DEFAULT_COLUMNS();
const QSet<QString>& MONEY_COLUMNS();
const QSet<QString>& QUANTITY_COLUMNS();
// PBKDF2-HMAC-SHA256 iterations of the sealed account packages.
inline constexpr int PBKDF2_ROUNDS = 250000;

// The bills of one customer, by date then id: those whose trimmed national code
// equals the trimmed `code` when it is not empty, else those without a code
// whose trimmed receiver name equals the trimmed `name` (the bills of that
// customer row, never another customer's). The columns a customer's rows and
// totals read: `id`, `date`, `driver_id`, `receiver_national_code` and every
// key of COLUMNS, with `driver_name` (the bill's own unless empty, else the
// driver file's), `driver_mobile`, the four plate parts of the driver file and
// `plate`. Empty bounds are open; both inclusive. Requires `bills.view`.
CompactRows bills_of(Context& ctx, const QString& code, const QString& name = {}, const QString& date_from = {},
                     const QString& date_to = {});
// A cheap mark of the bills `bills_of` would answer, read in one aggregate:
// their count, largest id and latest change and creation times. Every write of
// a bill through the database layer stamps its change time, so a bill added,
// edited, deleted, or moved into or out of the selection changes `text` unless
// the change falls in the second of `latest` (the latest of those times).
struct BillsStamp {
    QString text;
    QString latest;
};
BillsStamp bills_stamp(Context& ctx, const QString& code, const QString& name = {}, const QString& date_from = {},
                       const QString& date_to = {});
// The column keys to show: `columns` when given (even empty), else the setting
// split at commas and trimmed; keys outside COLUMNS dropped; DEFAULT_COLUMNS
// when none is left.
QStringList columns_of(Context& ctx, const std::optional<QStringList>& columns = std::nullopt);
// One cell list per row: quantity columns as numbers (double), money columns as
// whole rials (qint64, a fraction cut toward zero), the rest as text; null and
// missing give 0 or empty text. A value that is not a number where one is
// needed raises std::invalid_argument.
QList<QVariantList> _rows_payload(Context& ctx, const CompactRows& rows, const QStringList& columns);

// ---- manager reports

inline const QString MIN_DATE = QStringLiteral("1300/01/01");
// Parameter kinds whose reports need one chosen driver or customer.
const QSet<QString>& MANAGER_SKIP_PARAMS();
// The reports of the catalogue that the user may see and that need no chosen
// driver or customer, each built over the range and kept as {key, title, desc,
// doc} (doc: the report's online form), in catalogue order. Empty `date_to`
// is today, empty `date_from` MIN_DATE. A report that fails or has no block is
// left out. `filters` reaches only the builders that take filters. `before`,
// when given, hears each report's title before it is built.
QList<OrderedMap> manager_reports(Context& ctx, const QString& date_from = {}, const QString& date_to = {},
                                  const QVariantMap* filters = nullptr,
                                  const std::function<void(const QString& title)>& before = {});
// The company settings the manager reports read. The settings table also
// holds what every publish writes, so these join the reports' cache key by
// value instead of through the change stamp.
const QStringList& MANAGER_REPORT_SETTINGS();
// What the manager reports of a range are made from, as one text: the change
// stamp of the tables they read (app::core::db::report_stamp), the values of
// MANAGER_REPORT_SETTINGS, which reports the user may see, the dates as given
// and today's date (an open end follows today), the file's creation time and
// the program's version. Equal texts give equal reports. Empty when the file
// keeps no stamp: the reports must then be built.
QString manager_reports_key(Context& ctx, const QString& date_from = {}, const QString& date_to = {});
// Text fit to be a file or folder name: runs of \ / : * ? " < > | become "_",
// blanks and full stops trimmed off the ends, at most `limit` characters;
// "customer" when nothing is left.
QString _safe(const QVariant& name, int limit = 40);

// ---- report date ranges

// A range of Jalali dates; a null text is an open end.
struct Range {
    QString from;
    QString to;
    friend bool operator==(const Range&, const Range&) = default;
};

inline const QString RANGE_KEY = QStringLiteral("portal_range");
inline const QString RANGE_DEFAULT = QStringLiteral("all");
// The period of the manager packages (a key of RANGES but "custom").
inline const QString MANAGER_RANGE_KEY = QStringLiteral("manager_range");
inline const QString MANAGER_RANGE_DEFAULT = QStringLiteral("m3");
inline constexpr int KEEP_DEFAULT = 60;
// Range key → Persian title: today, week, month, m3, m6, m12, all, custom.
const QList<QPair<QString, QString>>& RANGES();
// The first day of the month `n` months before the current one (n < 1 counts as 1).
QString months_ago(int n = 6);
// The stored `portal_range` when it is a key of RANGES, else "all".
QString range_key(Context& ctx);
// The dates of a range key (the stored one when `key` is empty). "custom" takes
// the given ends, else `portal_from` / `portal_to`; a key outside the table
// resolves like "m6".
Range resolve_range(Context& ctx, const QString& key = {}, const QString& custom_from = {},
                    const QString& custom_to = {});
QString range_title(Context& ctx, const QString& key = {});
// The stored `manager_range` when it is a key of RANGES other than "custom",
// else MANAGER_RANGE_DEFAULT.
QString manager_range_key(Context& ctx);
// The dates the manager reports of a site build cover.
Range manager_range(Context& ctx);
// Key and title of each catalogue report that `manager_reports` may give the
// manager, in catalogue order, without building any: those the user may see
// that need no chosen driver or customer and write nothing (a report of one
// day only when a daily sheet exists).
QList<QPair<QString, QString>> manager_report_titles(Context& ctx);

// ---- host settings

// <data folder>/reports, created when missing.
QString work_root(Context& ctx);
// The local report target: root `work_root`, company the company's name.
app::core::cloud::CloudTarget target_of(Context& ctx);
// The saved host, or nullopt when server, user or public address is blank.
// Reads the settings anew at every call; contacts no network.
std::optional<WebHost> host_of(Context& ctx);
// The saved FTP port as `host_of` reads it (21 when none or no port number is
// saved), complete settings or not.
int host_port(Context& ctx);
// Saves the given host fields (`server`, `user`, `path`, `url`, `slug`,
// `password`, `port`, `tls`, `verify`, `enabled`; others ignored). Requires
// `settings.edit`. Everything is checked before anything is written: the port
// must be 1 to 65535 (null, empty or 0 stands for 21) and a public address
// must be https with a host (or http on 127.0.0.1). Then every given field is
// written in one transaction with one audit entry, the password sealed by the
// secret box and masked in the audit.
void save_host(Context& ctx, const QVariantMap& fields);
// The server key the user accepted for `cfg`'s server and port (name check
// off), or empty; and keeping one (needs `settings.edit`), which replaces any
// key accepted before, for this server or another.
QString pinned_key(Context& ctx, const WebHost& cfg);
void pin_host_key(Context& ctx, const WebHost& cfg, const QString& key);
// The end-to-end test of host settings as typed (saved or not): it writes and
// deletes a probe file on the host, so it needs `settings.edit`, and holds the
// company's host (HostClaim) while it runs. Answers the step report; the web
// host's failures pass unchanged (a stop asked through `stop` as FtpError
// Stopped).
QString test_host(Context& ctx, const WebHost& cfg, const std::function<bool()>& stop = {});
// Looks for the folder the public address serves (probe files written on the
// host, so `settings.edit`), holding the company's host while it runs;
// `progress` hears each folder tried. found, tried, detail. A stop asked
// through `stop` as the host client's stopped failure.
QVariantMap find_base_path(Context& ctx, const WebHost& cfg, const std::function<void(const QString&)>& progress = {},
                           const std::function<bool()>& stop = {});
// ---- customer overview

// Every receiver of `customers` (all dates) with `bills_range` and
// `tons_range` (its figures inside the range, 0 when none), `link` (the site
// address, the same in every row) and `phone` (kept on its national code),
// by `bills_range` then `bills`, both descending. No dates given: the saved
// report range; one given end leaves the other open. Requires `bills.view`.
QList<QVariantMap> overview(Context& ctx, const QVariant& date_from = {}, const QVariant& date_to = {});

// ---- link message recipients

// One recipient of the site-address message per row of `rows` (overview rows;
// only `name` and `code` are read), in their order: `name` and `customer` (the
// trimmed name), `link` (the site address, the same for all), `raw` (the number
// as found), `mobile` (`raw` normalised, or empty) and `valid`. The number kept
// on the trimmed national code comes first; without one, the first active
// contact whose trimmed full name or company equals the trimmed name and that
// has a mobile. A number that does not normalise stays, marked invalid.
// Checks no permission and writes nothing.
QList<QVariantMap> sms_recipients(Context& ctx, const QList<QVariantMap>& rows);

// ---- host state

// True when the switch `host_enabled` is on and the host settings are complete.
bool host_enabled(Context& ctx);
// Said while no complete host is saved, of a work on the saved host.
inline const QString HOST_UNSET_TEXT = QStringLiteral("اول هاست را تنظیم و ذخیره کنید.");
// Said while a complete host is saved and publishing is switched off.
inline const QString PUBLISHING_OFF_TEXT = QStringLiteral(
    "انتشار روی هاست خاموش است. در تب «اتصال و تنظیمات» تیک «گزارش‌ها روی هاست اختصاصی منتشر شوند» را بزنید.");
// Why a work on the saved host (the counter's set-up, a full rebuild) cannot
// start: empty when `host_enabled`, else HOST_UNSET_TEXT or, with the saved
// settings complete, PUBLISHING_OFF_TEXT.
QString host_unusable_text(Context& ctx);
inline constexpr int HOST_ERROR_LIMIT = 300;
inline const QString RESULT_SEQ_KEY = QStringLiteral("host_result_seq");

// True when `a` and `b` are the same settings of a host: the same place (the
// login, server, port and folder the upload state names it by, each however
// spelled), public address (its slash at the end and the case of its server
// aside), password and secure connection's choices. `host_of` and `save_host`
// read the settings through one definition, so that what this compares is
// what they store.
bool same_host(const WebHost& a, const WebHost& b);
// Counts one more in every save that changes what `same_host` compares
// (`save_host`): a work's record made with a count it did not see is of
// another host.
inline const QString HOST_GENERATION_KEY = QStringLiteral("host_generation");
// What a host work needs to record its result when it ends, however late: the
// host it works with, the count of results recorded when it began, and
// whether it is a publish (its outcome is then the last publish's too).
struct HostResultMark {
    WebHost host;
    qint64 seen = 0;
    bool publish = false;
};
HostResultMark mark_host_result(Context& ctx, const WebHost& host);
enum class HostNoted {
    Recorded,
    OtherHost,  // the saved host is no longer the one the work used: nothing written
    Newer,  // another result was recorded since the work began or last recorded
};
// Records the outcome of one real contact with the host that `mark` was taken
// for: `host_last_try` now; on success `host_last_ok` today and
// `host_last_error` emptied; on failure `host_last_error` the trimmed message
// cut to 300 characters (the date of the last success is kept). `published`:
// the contact placed its new page on the host, whose date `host_last_publish`
// keeps too (a connection test is no publish); with `ok` false, the page
// stands and the publish still failed for `error` (files left out for their
// size). A publish's outcome is kept apart as well (`host_publish_error`,
// empty after a publish that went well), so that a later contact that fails
// is not told as a failed publish.
// Where `host_last_publish` or `host_publish_error` was never written (a
// company last contacted before they were kept), `host_last_ok` and
// `host_last_error` stand for them, and the first record writes them.
// Nothing is written unless the mark's host is the saved one, decided inside
// the write that records (`record_for_host`); nor while another result was
// recorded since the mark was taken or last recorded (a count in
// `host_result_seq`, so two results within one second are told apart); the
// mark then follows the new record. Under a newer result only the date and
// outcome of a page that now stands on that very host are kept (for
// `published`): the contact's result is the newer one's to tell.
HostNoted note_host_result(Context& ctx, HostResultMark& mark, bool ok, const QString& error = {},
                           bool published = false);
// The one rule of every work's record: runs `write` in one transaction only
// while `host` is the saved host and no save of another host came since that
// was seen (`HOST_GENERATION_KEY`, read again inside the transaction); false,
// with nothing written, otherwise. The saved host is read before the
// transaction: reading it opens the secret box, which no write should wait on.
bool record_for_host(Context& ctx, const WebHost& host, const std::function<void(app::core::db::Connection&)>& write);
// Test seam: called by `record_for_host` between its host check and its write
// (a save landing there must be caught). Empty in the program.
void _set_record_hook(std::function<void()> hook);

// ---- one work on the host at a time

// The works of a company on its web host. They share the company's folder on
// the host and its probe files: while one runs in this program (on by itself
// after a stop it did not hear in time included), no other starts.
enum class HostWork { Publish, Test, FindPath, Counter };
// Refuses a publish while another publish of the company runs.
inline const QString PUBLISH_BUSY_TEXT = QStringLiteral(
    "ارسال قبلی گزارش‌ها به هاست هنوز تمام نشده است؛ وقتی نتیجه‌اش در تب‌ها دیده شد، دوباره ارسال کنید.");
// Refuses any other work while a work of the company runs on its host.
inline const QString HOST_BUSY_TEXT
    = QStringLiteral("کار قبلی روی هاست هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنید.");
// Refuses every host work in a window that opened the company only to look
// (another window of the program holds it): that window, alone able to write
// the company, is the one whose works hold its host.
inline const QString READ_ONLY_HOST_TEXT = QStringLiteral(
    "این شرکت در این پنجره فقط برای دیدن باز است و از اینجا کاری روی هاست انجام نمی‌شود؛ ارسال به هاست، آزمایش "
    "اتصال، پیدا کردن مسیر و آمار بازدید را از پنجره‌ای بزنید که شرکت در آن برای ثبت باز است.");
// The work of the company of `ctx` that runs now on its host, if any.
std::optional<HostWork> host_work(Context& ctx);
// Empty while `work` may start; otherwise the sentence that refuses it:
// READ_ONLY_HOST_TEXT for a company open only to look, else that of the work
// that runs now on its host. Asked before any window of a host work opens.
QString host_busy(Context& ctx, HostWork work);
// Holds the company's host for as long as it lives; raises ServiceError with
// the sentence of `host_busy` when the work may not start.
class HostClaim {
public:
    HostClaim(Context& ctx, HostWork work);
    ~HostClaim();
    HostClaim(const HostClaim&) = delete;
    HostClaim& operator=(const HostClaim&) = delete;

private:
    QString key_;
};
// {state, last_ok, last_publish, error, publish_error}; state is "unset",
// "off", "failed", "ok" or "untested" by the last contact; `publish_error` is
// the last publish's failure, empty after one that went well. After a save of
// another host every member tells no contact until a work records one.
QVariantMap host_state(Context& ctx);

// Refusal of a public address that is not https.
inline const QString URL_REFUSED = QStringLiteral("آدرس عمومی باید با https:// شروع شود.");

}  // namespace app::services::portal
