#pragma once
// The report site on the desktop side: the readers' accounts, the sealed
// package of each account, the site build and the files that make the page
// installable.
//
// Accounts live in the company setting `portal_accounts` as one JSON object,
// keyed by the internal id of the normalised user name; passwords are kept
// enciphered by the secret box. A store that cannot be read is never dropped:
// the next save moves its text into `portal_accounts_unreadable`.
//
// A package is the account's payload sealed with AES-256-GCM under a key
// derived from the account's own password (PBKDF2-HMAC-SHA256). Nothing is
// ever sealed under a key made from guessable data such as a national code.

#include "app/core/json.h"
#include "app/services/base/base.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace app::services::portal_site {

using app::core::json::OrderedMap;
using base::Context;
using base::ServiceError;

// ---- accounts

inline const QString ACCOUNTS_KEY = QStringLiteral("portal_accounts");
// Where the text of an account store that could not be read is kept.
inline const QString UNREADABLE_KEY = QStringLiteral("portal_accounts_unreadable");
inline constexpr int MIN_PASSWORD = 10;
inline const QString PASSWORD_DIGITS_ONLY = QStringLiteral(
    "رمز فقط از رقم نباشد: کد ملی یا شماره تلفن را رمز نگذارید. رمز پیشنهادی «ساخت رمز تصادفی» بهتر است.");
inline const QString PASSWORD_IS_USER = QStringLiteral("رمز با نام کاربری یکی نباشد.");
// 17 characters of a 31-letter alphabet: 84 bits.
inline constexpr int SUGGESTED_LENGTH = 17;
inline const QString PASSWORD_ALPHABET = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
inline const QString KIND_CUSTOMER = QStringLiteral("customer");
inline const QString KIND_MANAGER = QStringLiteral("manager");

// Said where an account's password would show while its stored password
// cannot be opened here (`password_lost`).
inline const QString PASSWORD_LOST_NOTE = QStringLiteral(
    "رمز ذخیره‌شده این حساب روی این رایانه خوانده نمی‌شود (کلید رمزها در پوشه داده‌ها از نو ساخته شده یا همراه پوشه "
    "نیامده است)، پس گزارش تازه‌ای برایش ساخته نمی‌شود. همان رمز قبلی یا رمزی تازه را بنویسید و «ذخیره» را بزنید.");
inline const QString PASSWORD_LOST_PLACEHOLDER = QStringLiteral("رمز روی این رایانه خوانده نمی‌شود — دوباره وارد کنید");

// Trimmed, lower-cased (full Unicode mapping, final sigma as browsers do it),
// Persian and Arabic-Indic digits as ASCII, white-space runs as one blank. The
// page's login repeats the same rule.
QString norm_user(const QString& name);
// First 20 hex digits of SHA-256("vc-account:" + norm_user(user)).
QString user_id(const QString& user);
inline QString user_id(Context&, const QString& user) { return user_id(user); }

// Account records (id, kind, user, password, password_lost, code, label),
// passwords opened, ordered by the display user name in code-point order.
// `password_lost`: a password is stored but cannot be opened on this computer
// (a data folder whose secret.key was made anew, or copied without it); the
// record's password is then empty, as it is when none is stored.
QList<QVariantMap> accounts(Context& ctx);
// The customer account of a national code (trimmed), or nullopt.
std::optional<QVariantMap> account_of(Context& ctx, const QString& code);
// Adds or replaces an account; `replaces`, when given, names an account of the
// same kind that the same write removes (a renamed account).
void save_account(Context& ctx, const QString& user, const QString& password,
                  const QString& kind = KIND_CUSTOMER, const QString& code = {},
                  const QString& label = {}, const QString& replaces = {});
void delete_account(Context& ctx, const QString& user);
// A random password from PASSWORD_ALPHABET, each character drawn uniformly.
QString suggest_password(int n = SUGGESTED_LENGTH);

// The store as read: id → entry. `readable` is false when the setting held text
// that is not a JSON object (the store then reads as empty).
struct Store {
    OrderedMap entries;
    bool readable = true;
    QString raw;
};
Store _load(Context& ctx);
void _save(Context& ctx, const OrderedMap& entries);

// ---- sealed packages

inline constexpr int PBKDF2_ROUNDS = 250000;
inline constexpr int SALT_BYTES = 16;
inline constexpr int NONCE_BYTES = 12;
inline constexpr int TAG_BYTES = 16;

// Compact JSON of a payload (no blanks outside strings, UTF-8, members in their
// own order): what is sealed.
QByteArray _plaintext(const QVariant& payload);
// {salt, nonce, data, rounds} of `payload` sealed under `password`.
OrderedMap _seal(const QVariant& payload, const QString& password);
// The same over an already serialised plaintext, with a given count (tests and
// the benchmark).
OrderedMap _seal_bytes(const QByteArray& plaintext, const QString& password, int rounds = PBKDF2_ROUNDS);
// Opens a package; throws std::runtime_error on a wrong password, any altered
// byte, a missing member or text that is not Base64. Objects come back as
// OrderedMap.
QVariant unseal(const QVariant& blob, const QString& password);
// SHA-256 hex of file_salt + ":" + norm_user(user).
QString account_key(const QString& file_salt, const QString& user);

// One package to seal: the serialised plaintext and the account's password.
struct SealJob {
    QByteArray plaintext;
    QString password;
};
// Seals every job on a pool of worker threads (one per core, at most
// `threads` when above 0); answers the packages in job order. The first
// failure is raised after all workers have stopped.
QList<OrderedMap> seal_all(const QList<SealJob>& jobs, int threads = 0);

// ---- site build

// Largest sealed package published; a bigger one is left out with this reason.
inline constexpr qint64 MAX_PACKAGE_BYTES = 25LL * 1024 * 1024;
// Why an account whose stored password cannot be opened here is left out.
inline const QString PASSWORD_LOST_SKIPPED_TEXT = QStringLiteral("(رمز روی این رایانه خوانده نمی‌شود)");
inline const QString TOO_BIG_TEXT = QStringLiteral("(بسته از ۲۵ مگابایت بزرگ‌تر شد؛ بازه را کوتاه‌تر کنید)");
// The company's document salt, drawn once and kept in this setting.
inline const QString DOC_SALT_KEY = QStringLiteral("portal_doc_salt");

// HTML text escape: & < > " (the single quote too, as &#39;).
QString _esc(const QVariant& s);

struct BuildResult {
    QString page;
    // accounts, users, skipped, from, to, size_kb
    OrderedMap summary;
    // The packages: path below the site folder ("d/<account key>.json") →
    // package text. The text of a package taken from the cache without being
    // read is empty; its cache file is named in `cached`.
    QList<QPair<QString, QString>> packages;
    // Path below the site folder → the cache file holding that package, for
    // every package the cache keeps (a site folder can link them). The file
    // stays as it is until the next build with the same cache.
    QHash<QString, QString> cached;
    // The text of packages[i], read from its cache file when it was taken unread.
    QString package_text(qsizetype i) const;
    // Number of packages sealed anew (the others came from the cache).
    int sealed = 0;
    // Number of payloads made (the other packages were taken by their stamp).
    int made = 0;
    // The customers' page names the visit counter may count, sorted; empty
    // unless the host runs PHP.
    QStringList views;
};
// The page with its site document and the build summary. `cache_dir` (the
// publishing folder's cache) holds the digests of what each package was sealed
// from; a package whose payload and stored password did not change is reused
// as it is. Beside each customer package it keeps a data stamp (its bills'
// count, largest id and change times, the drivers file's, the company
// record, columns, range, account and stored password); while the stamp holds,
// the package is reused without its payload being made. A manager's stamp is
// the key of the manager reports (portal::manager_reports_key) with the
// account, its stored password and the company record: while it holds, no
// report is built. A payload left out as too large is left out again while
// its stamp holds. A reused package whose cache file still shows the size and
// time recorded when the cache wrote it is not read. `progress` (step,
// steps, what) is told before each account's package is made, before each
// manager report is built and before the packages are sealed.
// A company none of whose accounts has a password is refused, unless
// `packageless` is true: it then gets the page without any package, which a
// publish uses to take down the packages of accounts no longer served.
using BuildProgress = std::function<void(int step, int steps, const QString& what)>;
BuildResult build_site(Context& ctx, const QVariant& date_from, const QVariant& date_to, const QString& cache_dir,
                       const BuildProgress& progress = {}, bool packageless = false);
// The document salt of the company (24 hex digits), drawn on first use.
QString doc_salt(Context& ctx);
// The salt as stored; empty while none was drawn (nothing was built yet).
QString stored_doc_salt(Context& ctx);

// ---- installable web-app files

inline const QString PWA_MANIFEST = QStringLiteral("manifest.json");
inline const QString PWA_SW = QStringLiteral("sw.js");
inline const QString PWA_ICON_192 = QStringLiteral("pwa-192.png");
inline const QString PWA_ICON_512 = QStringLiteral("pwa-512.png");
inline const QString PWA_CACHE = QStringLiteral("velcurin-portal-v2");
const QString& PWA_SW_JS();

QList<QPair<QString, QByteArray>> pwa_files(Context& ctx);
QString pwa_manifest(Context& ctx);
QString _pwa_company(Context& ctx);
std::optional<QByteArray> _pwa_icon_bytes(const QString& name);

}  // namespace app::services::portal_site
