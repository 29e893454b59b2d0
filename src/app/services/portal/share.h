#pragma once
// The one road by which the report site reaches the company's web host, and
// the answers every screen asks about sharing.
//
// Each company keeps its local report folders under <data folder>/reports/
// <company uid>: `site`, exactly what must stand on the host (the page, the
// web-app files, the sealed packages under d/ and the upload state), `cache`,
// the sealing cache of the site build, and `archive`, one YYYY-MM-DD folder per
// Jalali day holding hard links to that day's published files.
//
// A publish builds the site, sends the changed files (the page last), reads the
// page back over the public address and only then deletes what the host holds
// beyond the site. When a file fails or the public address shows another build,
// the host folder is looked for once: another folder is only suggested to the
// user (`suggested_path`), never written on its own; the same folder, or none
// found, forgets the upload state and makes one full second attempt.

#include "app/core/webhost/webhost.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace app::services::share {

using base::Context;
using base::ServiceError;
using app::core::webhost::WebHost;

inline const QString SITE_DIR = QStringLiteral("site");
inline const QString PAGE = QStringLiteral("index.html");
inline const QString ARCHIVE_DIR = QStringLiteral("archive");
inline const QString CACHE_DIR = QStringLiteral("cache");
inline const QString PACKAGES_DIR = QStringLiteral("d");
// Days of the archive kept: the setting `portal_keep` within these bounds.
inline const QString KEEP_KEY = QStringLiteral("portal_keep");
inline constexpr int KEEP_DEFAULT = 60;
inline constexpr int KEEP_MIN = 7;
inline constexpr int KEEP_MAX = 400;
// A stop heard while the page is read back: every file reached the host, and
// whether the public address serves them was not seen.
inline const QString CHECK_STOPPED_TEXT = QStringLiteral(
    "بررسی صفحه متوقف شد؛ فایل‌ها روی هاست رسیده‌اند ولی دیده نشد که صفحه تازه از روی اینترنت باز می‌شود.");
// The same stop when files were left out for their size: the new page is on
// the host without them (%1: the files and why).
inline const QString CHECK_STOPPED_LEFT_OUT_TEXT = QStringLiteral(
    "بررسی صفحه متوقف شد؛ صفحه تازه روی هاست رسیده است ولی دیده نشد که از روی اینترنت باز می‌شود، و این فایل‌ها "
    "فرستاده نشدند:\n%1");
// Bytes of the published page read back to find the build marker.
inline constexpr qsizetype VERIFY_LIMIT = 200000;
inline constexpr int VERIFY_TIMEOUT = 15;

// <data folder>/reports/<company uid>, created when missing.
QString root(Context& ctx);
// The site folder; `create` makes it (and its parents) first.
QString site_dir(Context& ctx, bool create = false);
QString archive_dir(Context& ctx);
// The address given to every customer and the manager: empty while no host is
// set or publishing is off.
QString link(Context& ctx);
// The Jalali date of the page's last change; empty when there is no page.
QString _built_at(const QString& page);
// host_set, host_on, state, page_state, error, contact_error, last_ok,
// accounts, ready, no_password, built_at, link, can_publish. `state` is
// "unset", "off", or by the last publish "failed", "ok" or "untested" (none
// yet, or none since another host was saved); `page_state` is that publish's
// state whatever the switch (empty while no host is set). `error` is the last
// publish's failure, `last_ok` the date of the page it or an earlier publish
// placed, `contact_error` the failure of a later contact (a connection test)
// when it says something else. A publish is possible with no ready account
// too while the host holds packages that no ready account holds (see
// `on_host`): it takes them down, or keeps them and sends the page.
QVariantMap status(Context& ctx);
// Empty when publishing is possible, else the first reason it is not.
QString why_not(Context& ctx);

// Whether a publish takes down the packages of `OnHost::unreadable`: they
// stay unless the user was asked and said so.
enum class Unreadable { Keep, TakeDown };

// What the upload state says the company's host holds of the account
// packages, read on this computer (the host is not asked): `packages`, all
// of them; `unserved`, those of no account any more (deleted, or renamed),
// which every publish takes down, the deletion having been confirmed; and
// `unreadable`, those of accounts that still stand but whose password cannot
// be read on this computer (a data folder whose secret.key was made anew, or
// copied without it), which a publish takes down only when the user said so
// (`Unreadable::TakeDown`). Each opens with the user name and password it was
// sealed with until a publish takes it down. `standing` names the accounts
// that still stand whose package it lists (served or unreadable): the report
// each of those customers opens there today. All 0, and none standing, while
// no host is set.
// `earlier`: the other places this computer put the site (another folder,
// server or login saved since), each by the upload state's name for it
// ("user@server:port/folder"); `reachable` when the saved login reaches it
// (the same login, server and port), where every publish takes down the
// packages of accounts no longer served as well. `superseded`: those of
// accounts that still stand, put there before the account's password was
// changed (or the account made again): each opens there with the old login,
// and every publish takes them down where the saved login reaches. `page` and
// `place`: whether the saved place's upload state lists the page, and that
// place's name.
struct EarlierPlace {
    QString place;
    bool reachable = false;
    int packages = 0;
    int unserved = 0;
    int superseded = 0;
};
struct OnHost {
    int packages = 0;
    int unserved = 0;
    int unreadable = 0;
    QSet<QString> standing = {};
    bool page = false;
    QString place = {};
    QList<EarlierPlace> earlier = {};
};
OnHost on_host(Context& ctx);
// `on_host`, or nothing held when it cannot be read (nothing is then said or
// offered of it).
OnHost held_on_host(Context& ctx);
// The packages that a publish takes down as opening with an old login: those
// of accounts no longer served, at the saved place and at the earlier places
// the saved login reaches, and the superseded ones at those earlier places.
int to_take_down(const OnHost& held);
// What stands of those, a sentence for each kind (REMOVED_ON_HOST_TEXT,
// SUPERSEDED_TEXT), in that order; empty when there are none.
QStringList to_take_down_texts(const OnHost& held);
// What stands at each earlier place the saved login cannot reach and opens
// there with an old login (EARLIER_PLACE_TEXT, SUPERSEDED_OUT_OF_REACH_TEXT),
// the place's name as one left-to-right run; plain text.
QStringList out_of_reach_texts(const OnHost& held);
// Said of an earlier place the saved login cannot reach that still holds the
// reports of accounts no longer served (%1: how many, %2: the place).
inline const QString EARLIER_PLACE_TEXT = QStringLiteral(
    "گزارش %1 حساب که دیگر منتشر نمی‌شود هنوز در «%2» است، جایی که این رایانه پیش‌تر سایت را گذاشت، و با نام "
    "کاربری و رمز قبلی باز می‌شود؛ با تنظیمات فعلی هاست به آن‌جا دسترسی نیست و «ارسال به هاست» آن را برنمی‌دارد. "
    "برای برداشتنش، آن را از پنل همان هاست پاک کنید.");
// The same of the superseded reports (%1: how many, %2: the place).
inline const QString SUPERSEDED_OUT_OF_REACH_TEXT = QStringLiteral(
    "گزارش قبلی %1 حساب که رمزش از آن پس عوض شده هنوز در «%2» است، جایی که این رایانه پیش‌تر سایت را گذاشت، و با "
    "رمز قبلی باز می‌شود؛ با تنظیمات فعلی هاست به آن‌جا دسترسی نیست و «ارسال به هاست» آن را برنمی‌دارد. برای "
    "برداشتنش، آن را از پنل همان هاست پاک کنید.");
// Said while earlier places the saved login reaches hold superseded reports
// (%1: how many).
inline const QString SUPERSEDED_TEXT = QStringLiteral(
    "گزارش قبلی %1 حساب که رمزش از آن پس عوض شده هنوز در جایی است که این رایانه پیش‌تر سایت را گذاشت، و با رمز "
    "قبلی باز می‌شود.");
// What a publish that went well did to the reports of accounts no longer
// served and of accounts whose password cannot be read here, from what the
// host held before it and holds after it (the clean-up that takes them down
// may not finish) and `unreadable`, what it was told to do with the latter;
// paragraphs apart by a blank line, empty when there is nothing to say. No
// report is told as taken down while one stands anywhere this computer put it.
QString taken_down_text(const OnHost& before, const OnHost& after, Unreadable unreadable);
// Said while the host holds packages of deleted accounts (%1: how many).
inline const QString REMOVED_ON_HOST_TEXT = QStringLiteral(
    "گزارش %1 حساب که دیگر منتشر نمی‌شود (حذف‌شده یا با نام کاربری تازه) هنوز روی هاست است و با نام کاربری و رمز "
    "قبلی باز می‌شود.");
// Said while the host holds packages of accounts whose password cannot be
// read here (%1: how many).
inline const QString UNREADABLE_ON_HOST_TEXT = QStringLiteral(
    "گزارش %1 حساب روی هاست است ولی رمز آن‌ها روی این رایانه خوانده نمی‌شود؛ مشتری گزارش قبلی را با رمز قبلی باز "
    "می‌کند، و «ارسال به هاست» آن را به‌روز نمی‌کند و بی‌پرسش برنمی‌دارد. برای به‌روز شدن گزارش هر کدام، رمزش را در "
    "«نام کاربری و رمز» دوباره بگذارید.");
// The question every road of publishing asks first while a publish would
// take down what a customer can open today (`OnHost::unreadable`): empty when
// there is nothing to ask. `declined_publishes`: answered «خیر», the publish
// still has something to do (a ready account, or a deleted account's report
// to take down) and goes on with those packages kept; otherwise it does not
// run.
struct TakeDownQuestion {
    QString text;
    int unreadable = 0;
    bool declined_publishes = true;
};
TakeDownQuestion take_down_question(Context& ctx);
// Where this computer's upload state lists the package of the account `user`
// (read on this computer; the host is not asked): `saved`, at the saved
// place; `reachable` and `out_of_reach`, the earlier places (by the upload
// state's name) that the saved login reaches and those it does not. Each
// opens there with that login until a publish takes it down, and a publish
// reaches only the first two. Nothing while no host is set.
struct PackagePlaces {
    bool saved = false;
    QStringList reachable;
    QStringList out_of_reach;
};
PackagePlaces package_places(Context& ctx, const QString& user);
// Whether the package of `user` stands anywhere this computer put the site.
bool package_on_host(Context& ctx, const QString& user);
// The company setting that names the packages sealed under a login that has
// changed since they were put at a place: JSON, by the upload state's name of
// each place, the package's path below the site folder and the digest that
// state listed for it then. A mark holds while that state lists that path
// with that digest: a publish that replaced the package there, or took it
// down, ends it.
inline const QString SEALED_BEFORE_KEY = QStringLiteral("portal_sealed_before");
// Read before the login of the accounts `users` changes (a new password, or
// an account made under a name that may have been used before): `marked`
// gives the setting's new text from its stored text, with the packages of
// those accounts marked at every place whose upload state lists them, and the
// marks that no longer hold dropped. Stored in the same transaction as the
// accounts.
struct SealedBefore {
    QList<QPair<QString, app::core::webhost::UploadState>> states;
    QSet<QString> paths;
    QString marked(const QString& stored) const;
};
SealedBefore _sealed_before(Context& ctx, const QStringList& users);
// Days of the archive kept (`portal_keep`, whole, within KEEP_MIN..KEEP_MAX).
int archive_keep(Context& ctx);

// "vc-build-" and ten digits drawn from the build time and the account count.
QString _marker(const QString& stamp, qint64 accounts);
// The page with the marker's meta element before its first "</head>".
QString _mark_page(const QString& page, const QString& marker);
// Builds the site folder and the day's archive; answers the site build's
// summary (accounts, users, skipped, from, to, size_kb) with marker, built_at
// (date and time), folder, pwa (names written, sorted), packages (count) and
// first_package (its path below the site folder, empty when none).
// Checks no permission: `publish_now` has. `progress` follows the site build.
// `packageless`: with no account ready, the page without any package instead
// of the site build's refusal. `keep`: names of files in the packages folder
// that stay there although this build did not make them.
QVariantMap build(Context& ctx, const std::function<void(int, int, const QString&)>& progress = {},
                  bool packageless = false, const QSet<QString>& keep = {});

using Progress = app::core::webhost::UploadProgress;
using StopTest = std::function<bool()>;
// What the publish is doing when no file is on its way (building the accounts,
// sealing the packages, connecting to the host, reading the page back,
// deleting the leftovers), as a sentence for the progress window's label: no
// position.
using Note = std::function<void(const QString&)>;
inline const QString CONNECTING_TEXT = QStringLiteral("در حال اتصال به هاست...");
inline const QString CHECKING_TEXT = QStringLiteral("در حال بررسی صفحه از روی اینترنت...");
inline const QString CLEANING_TEXT = QStringLiteral("در حال پاک کردن فایل‌های جامانده از روی هاست...");

// Refused while a publish of the same company runs in this program, whoever
// started it and whether or not its window is still open; while another work
// holds the company's host, a publish hears portal::HOST_BUSY_TEXT.
inline const QString BUSY_TEXT = app::services::portal::PUBLISH_BUSY_TEXT;
// Told when «توقف» was not heard within the runner's grace period: the publish
// goes on by itself and records its own result.
inline const QString DETACHED_TEXT = QStringLiteral(
    "توقف به‌موقع به ارسال نرسید؛ ارسال خودش ادامه دارد و نتیجه‌اش در تب‌های «اشتراک با مشتریان» و «اتصال و "
    "تنظیمات» دیده می‌شود.");

// ok, error, accounts, sent, removed, skipped, verified, repaired, link, and
// suggested_path when the public address is served from another host folder
// than the saved one. Raises ServiceError before anything is built (BUSY_TEXT
// while another publish of the company runs, portal::HOST_BUSY_TEXT while
// another work holds its host, permission, `why_not`) and lets a failure of
// the build pass; every later outcome is in the map and recorded as the host's
// last result, but for a stop (`stop` answering true): its sentence is the
// map's error, `stopped` is true and nothing is recorded, unless it left live
// files missing on the host (STOPPED_INCOMPLETE_TEXT, a failure) or came once
// the new page was in place (CHECK_STOPPED_TEXT, heard at the read-back or in
// the host list written after the page, CHECK_STOPPED_LEFT_OUT_TEXT when files
// did not go: the page is recorded as published today). A stop is never worth
// a repair; one heard after a failed attempt ends the publish with that attempt's map, and
// one heard in the second attempt before its page was in place leaves the
// first attempt's failure standing, so neither map says `stopped`. Heard at the
// second attempt's read-back, it is told and recorded as at the first's.
// The publish has succeeded once the new page is in place and read back: the
// success is recorded then, before the leftovers are deleted, and a clean-up
// that fails or is stopped only leaves them for the next publish (logged).
// The company's host is held (portal::HostClaim) from the start to the end,
// however late that comes. A result is recorded only for the host the attempt
// used while it is still the saved one, and never over a result that another
// contact with the host recorded since the publish began or last recorded.
// `progress` is the upload's: before each file, its position from 1, the
// number of files and its path; `note` gets the other steps' sentences.
// `unreadable`: whether the packages of accounts whose password cannot be read
// here go too (see `take_down_question`); kept, they stay in the site folder
// and on the host as they are.
QVariantMap publish_now(Context& ctx, const Progress& progress = {}, bool full = false, int timeout = 30,
                        bool verify = true, const StopTest& stop = {}, const Note& note = {},
                        Unreadable unreadable = Unreadable::Keep);
// One attempt: the result map with `retryable`.
QVariantMap _publish_once(Context& ctx, const Progress& progress, bool full, int timeout, bool verify,
                          const StopTest& stop = {}, const Note& note = {}, Unreadable unreadable = Unreadable::Keep);

struct RepairOutcome {
    bool ran = false;  // false when no host is set
    bool stopped = false;  // `stop` answered true: nothing was forgotten
    QString suggested_path;  // another folder that the public address serves
};
// Looks for the folder the public address serves. Another folder is only
// suggested; the same folder or none forgets the upload state. `stop` is asked
// before each folder tried.
RepairOutcome _repair_host(Context& ctx, const StopTest& stop = {});
// What reading the page back over the public address gave: Passed when it
// serves the page carrying `marker` and, when `package` (a path below the site
// folder) is given, that file too; Failed when a read finished and showed
// otherwise (`message` explains); Stopped when `stop` cut a read short before
// the host had answered, which says nothing of what it serves.
enum class Readback { Passed, Failed, Stopped };
struct Verified {
    Readback result = Readback::Failed;
    QString message;
};
Verified _verify(const WebHost& cfg, const QString& marker, const QString& package = {}, const StopTest& stop = {});

// What the screens say of the accounts' reports, so that every screen says it
// alike and promises only what the program then does.

// The reason no publish runs while no account has a password that reads
// here: `without` names every account without one, `lost` those among them
// whose stored password cannot be opened on this computer.
QString no_ready_account_text(const QStringList& without, const QStringList& lost);
// The first line of a publish that went well, as every road of publishing
// says it: `sentence` with %1 for the page as it stands ("صفحه با ۲ حساب",
// "صفحه بدون هیچ حسابی"), followed by what stays of the reports of `kept`
// accounts whose password cannot be read here (`OnHost::unreadable` after the
// publish), which the publish neither sealed anew nor took down.
QString published_text(qint64 accounts, int kept, const QString& sentence);
// What a removal's question says follows it for the account `user`, whose
// report is called `whose` ("این مشتری", "مدیر"): where this computer's upload
// state lists its package (or cannot be read), that the report stays on the
// host and opens with the same login until a publish takes it down, and,
// while publishing is switched off, that no publish runs until it is on again;
// at an earlier place the saved login cannot reach, named, that it stays
// there and no publish takes it down.
QString removal_follows(Context& ctx, const QString& user, const QString& whose);

}  // namespace app::services::share
