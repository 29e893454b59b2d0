/*
 * Keeps the login accounts of the report site as one JSON object in the settings table, each under
 * an id hashed from its normalised user name. Reading goes through _load, which parses the text
 * into an ordered map, and accounts, which sorts the entries and deciphers their passwords
 * together. save_account and delete_account load the whole map, change it in memory and hand it to
 * store_accounts to write. norm_user decides which spellings are one user, so changing its rules
 * can leave stored accounts under ids that are no longer found. The random and hashing helpers
 * also serve the package builder.
 */
#include "app/services/portal/site/internal.h"
#include "app/services/portal/site/site.h"

#include "app/core/secretbox.h"
#include "app/services/portal/share.h"

#include <QChar>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace app::services::portal_site {

namespace db = app::core::db;
namespace json_tree = app::core::json_tree;
namespace secretbox = app::core::secretbox;

namespace internal {

QByteArray random_bytes(int size)
{
    // The buffer starts uninitialised, so a failed draw has to throw: returning it would pass
    // leftover memory off as random bytes.
    QByteArray out(size, Qt::Uninitialized);
    if (size > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

QString sha256_hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Wider than QChar::isSpace, which leaves out 0x1C to 0x1F. The range from 0x2000 stops at 0x200A,
// so the zero-width non-joiner (0x200C) inside Persian words is not a space and stays part of a
// name.
bool is_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

QString trim_space(const QString& text)
{
    // None of the white-space characters is a surrogate, so UTF-16 units will do.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin].unicode()))
        ++begin;
    while (end > begin && is_space(text[end - 1].unicode()))
        --end;
    // For text that is all spaces, begin has reached end and the result is empty, which the
    // callers' checks for a missing value rely on.
    return text.mid(begin, end - begin);
}

}  // namespace internal

namespace {

using internal::is_space;
using internal::trim_space;

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

bool is_cased(char32_t c)
{
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

// Case_Ignorable of the Unicode standard: marks, format characters, modifier
// letters and symbols, and the apostrophes and points that sit inside words.
bool is_case_ignorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    // These points are listed one by one because a category test would not find them all: the
    // apostrophe and the full stop, for instance, are plain punctuation.
    switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x005E: case 0x0060: case 0x00A8: case 0x00AD:
    case 0x00AF: case 0x00B4: case 0x00B7: case 0x00B8: case 0x0387: case 0x055F: case 0x05F4:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
    case 0xFF07: case 0xFF0E: case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// Capital sigma at `i` becomes final sigma when a cased letter comes before it
// and none after it, case-ignorable characters skipped (the rule browsers apply).
bool is_final_sigma(const QList<uint>& cps, qsizetype i)
{
    // Looks back past ignorable characters for a cased letter. A sigma that starts the text or
    // stands alone finds none and becomes the ordinary small sigma.
    qsizetype j = i - 1;
    while (j >= 0 && is_case_ignorable(cps[j]))
        --j;
    if (j < 0 || !is_cased(cps[j]))
        return false;
    // Looks ahead the same way. In "ΣΑΣ" the first sigma has a letter after it and gives σ, the
    // last has none and gives ς.
    qsizetype k = i + 1;
    while (k < cps.size() && is_case_ignorable(cps[k]))
        ++k;
    return k >= cps.size() || !is_cased(cps[k]);
}

QString lower_full(const QString& text)
{
    // Works on whole code points, so a letter outside the basic plane is lowered as one character
    // and not as two surrogates.
    const QList<uint> cps = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c < 0x80) {
            out += QChar(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c == CAPITAL_SIGMA) {
            // Each character is lowered on its own below, where toLower() could not see the
            // neighbours that decide the form of a sigma, so the choice is made here.
            out += QChar(char16_t(is_final_sigma(cps, i) ? FINAL_SIGMA : SMALL_SIGMA));
        } else {
            // Qt applies the full (special-casing) mapping: "İ" gives "i̇".
            const char32_t one[1] = {c};
            out += QString::fromUcs4(one, 1).toLower();
        }
    }
    return out;
}

QString text_of_entry(const OrderedMap& entry, const QString& key)
{
    const QVariant v = entry.value(key);
    return v.isNull() ? QString() : v.toString();
}

// Orders by code point, which differs from QString's own order by UTF-16 unit: U+1F600 begins with
// the unit 0xD83D and would sort before U+FF21, but comes after it here.
bool code_point_less(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

// Counts a character outside the basic plane once, where size() would count two. The length rules
// for names and passwords use this.
qsizetype code_points(const QString& text)
{
    return text.toUcs4().size();
}

// `password`: the entry's stored password opened.
QVariantMap record_of(const QString& id, const OrderedMap& entry, const QString& password)
{
    const QString kind = text_of_entry(entry, QStringLiteral("kind"));
    QVariantMap rec;
    rec.insert(QStringLiteral("id"), id);
    // An entry without a kind is read as a customer's.
    rec.insert(QStringLiteral("kind"), kind.isEmpty() ? KIND_CUSTOMER : kind);
    rec.insert(QStringLiteral("user"), text_of_entry(entry, QStringLiteral("user")));
    const QString stored_pw = text_of_entry(entry, QStringLiteral("pw"));
    rec.insert(QStringLiteral("password"), password);
    // Tells a password that is stored but cannot be opened here from one that was never set; both
    // give an empty `password`. The site builder picks its reason for skipping the account by this
    // flag.
    rec.insert(QStringLiteral("password_lost"), password.isEmpty() && secretbox::is_encrypted(stored_pw));
    rec.insert(QStringLiteral("code"), text_of_entry(entry, QStringLiteral("code")));
    rec.insert(QStringLiteral("label"), text_of_entry(entry, QStringLiteral("label")));
    return rec;
}

// Values that are not JSON objects fail this test. The listing passes over them, but they stay in
// the map and are written back with it.
bool is_entry(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<OrderedMap>();
}

void remove_key(OrderedMap& map, const QString& key)
{
    // Removes every pair of that key, since pairs is a plain list and does not itself keep keys
    // unique.
    map.pairs.removeIf([&](const QPair<QString, QVariant>& pair) { return pair.first == key; });
}

const QString SETTING_SQL = QStringLiteral("SELECT value FROM settings WHERE key=:k");
// ON CONFLICT(key) needs a unique constraint on settings.key; without one the statement fails.
const QString UPSERT_SQL = QStringLiteral(
    "INSERT INTO settings (key, value) VALUES (:k, :v) ON CONFLICT(key) DO UPDATE SET value=excluded.value");

// The store's text when it parses to a JSON object, else nullopt.
std::optional<OrderedMap> parse_store(const QString& raw)
{
    // A blank setting means that no account was made yet, so it reads as an empty object and not
    // as a damaged store.
    const QString text = raw.trimmed().isEmpty() ? QStringLiteral("{}") : raw;
    const auto parsed = json_tree::parse(text.toStdString());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    OrderedMap map;
    for (const auto& member : parsed->members) {
        const QString key = QString::fromStdString(member.name);
        // When the text holds a name twice, the later member wins, and ids stay unique in the map.
        remove_key(map, key);
        map.add(key, app::core::json::to_variant(member.value));
    }
    return map;
}

}  // namespace

// Brings the spellings of one user name to a single form: trimmed, in lower case, with Persian and
// Arabic digits as ASCII and each run of spaces as one space. "  Ali   ۱۲ " becomes "ali 12".
QString norm_user(const QString& name)
{
    if (name.isEmpty())
        return {};
    QString text = lower_full(trim_space(name));
    for (QChar& ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            ch = QChar(char16_t(u'0' + (u - 0x06F0)));
        else if (u >= 0x0660 && u <= 0x0669)
            ch = QChar(char16_t(u'0' + (u - 0x0660)));
    }
    QString out;
    out.reserve(text.size());
    bool in_space = false;
    for (const QChar ch : text) {
        if (is_space(ch.unicode())) {
            if (!in_space)
                out += QLatin1Char(' ');
            in_space = true;
        } else {
            out += ch;
            in_space = false;
        }
    }
    return out;
}

// The first 20 hex digits of the hash. The name is normalised here, so callers may pass it as
// typed and "ALI" finds the account of "ali".
QString user_id(const QString& user)
{
    return internal::sha256_hex((QStringLiteral("vc-account:") + norm_user(user)).toUtf8()).left(20);
}

Store _load(Context& ctx)
{
    Store store;
    store.raw = base::text_of(ctx.db.get_setting(ACCOUNTS_KEY, QString()));
    if (auto map = parse_store(store.raw)) {
        store.entries = std::move(*map);
    } else {
        // The entries stay empty while raw keeps the text, so an unreadable store can be told from
        // one without accounts.
        store.readable = false;
    }
    return store;
}

namespace {

// Stores the accounts, and with them, when `sealed` is given, the marks of the
// packages whose login the same write changes.
void store_accounts(Context& ctx, const OrderedMap& entries, const app::services::share::SealedBefore* sealed)
{
    const QString text = app::core::json::dumps(QVariant::fromValue(entries));
    ctx.db.write([&](db::Connection& c) {
        if (sealed && !sealed->paths.isEmpty()) {
            const QString key = app::services::share::SEALED_BEFORE_KEY;
            // The marks are read again inside the write, so the new ones are joined to what is
            // stored at that moment.
            const QString marks = base::text_of(c.scalar(SETTING_SQL, {{QStringLiteral("k"), key}}));
            c.execute(UPSERT_SQL, {{QStringLiteral("k"), key}, {QStringLiteral("v"), sealed->marked(marks)}});
        }
        // A store that could not be read holds accounts nobody can see now; its
        // text is kept aside rather than overwritten.
        const QString raw = base::text_of(c.scalar(SETTING_SQL, {{QStringLiteral("k"), ACCOUNTS_KEY}}));
        if (!parse_store(raw)) {
            QString kept = base::text_of(c.scalar(SETTING_SQL, {{QStringLiteral("k"), UNREADABLE_KEY}}));
            // The same unreadable text is kept once, however often it turns up; different texts
            // are joined by line breaks.
            if (!kept.contains(raw)) {
                kept = kept.isEmpty() ? raw : kept + QLatin1Char('\n') + raw;
                c.execute(UPSERT_SQL, {{QStringLiteral("k"), UNREADABLE_KEY}, {QStringLiteral("v"), kept}});
            }
        }
        c.execute(UPSERT_SQL, {{QStringLiteral("k"), ACCOUNTS_KEY}, {QStringLiteral("v"), text}});
    });
}

}  // namespace

// For changes that need no package marks: a removal, or a save that leaves the password as it was.
void _save(Context& ctx, const OrderedMap& entries)
{
    store_accounts(ctx, entries, nullptr);
}

QList<QVariantMap> accounts(Context& ctx)
{
    const Store store = _load(ctx);
    QList<QPair<QString, OrderedMap>> items;
    for (const auto& [id, value] : store.entries.pairs)
        if (is_entry(value))
            items.append({id, value.value<OrderedMap>()});
    // Names that compare equal keep the order of the store.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return code_point_less(text_of_entry(a.second, QStringLiteral("user")),
                               text_of_entry(b.second, QStringLiteral("user")));
    });
    QStringList stored;
    stored.reserve(items.size());
    for (const auto& item : std::as_const(items))
        stored << text_of_entry(item.second, QStringLiteral("pw"));
    // All passwords are opened in one call. The answers are matched to items by position, so
    // `stored` must hold one text for each item, an empty one included.
    const QStringList passwords = secretbox::decrypt(stored);
    QList<QVariantMap> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(record_of(items[i].first, items[i].second, passwords[i]));
    return out;
}

// Matches the code exactly after trimming and looks at customers only; a manager holding the same
// code is not found.
std::optional<QVariantMap> account_of(Context& ctx, const QString& code)
{
    const QString wanted = trim_space(code);
    for (const QVariantMap& rec : accounts(ctx))
        if (rec.value(QStringLiteral("kind")).toString() == KIND_CUSTOMER
            && rec.value(QStringLiteral("code")).toString() == wanted)
            return rec;
    return std::nullopt;
}

void save_account(Context& ctx, const QString& user, const QString& password, const QString& kind,
                  const QString& code, const QString& label, const QString& replaces)
{
    ctx.require(QStringLiteral("settings.edit"));
    const QString name = norm_user(user);
    const QString pw = trim_space(password);
    if (name.isEmpty())
        throw ServiceError(QStringLiteral("نام کاربری را وارد کنید."));
    if (code_points(name) < 3)
        throw ServiceError(QStringLiteral("نام کاربری باید حداقل ۳ نویسه باشد."));
    if (code_points(pw) < MIN_PASSWORD)
        throw ServiceError(QStringLiteral("رمز باید حداقل %1 نویسه باشد.").arg(MIN_PASSWORD));
    // A number (a national code or a phone number typed in) or the user name
    // itself is guessed first.
    QString digits = norm_user(pw);
    // The separators people type in phone numbers are dropped first, so "۰۹۱۲-۳۴۵ ۶۷" is judged as
    // "091234567" and refused. A password of nothing but such signs leaves an empty text, for
    // which all_of is true, and is refused too.
    digits.remove(QRegularExpression(QStringLiteral("[\\s+\\-()]")));
    if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw ServiceError(PASSWORD_DIGITS_ONLY);
    // Both sides are normalised, so other capitals or digit forms of the user name do not pass as
    // a password.
    if (norm_user(pw) == name)
        throw ServiceError(PASSWORD_IS_USER);
    if (kind != KIND_CUSTOMER && kind != KIND_MANAGER)
        throw ServiceError(QStringLiteral("نوع حساب نامعتبر است."));
    const QString trimmed_code = trim_space(code);
    if (kind == KIND_CUSTOMER && trimmed_code.isEmpty())
        throw ServiceError(QStringLiteral("حساب مشتری بدون کد ملی ساخته نمی‌شود."));

    Store store = _load(ctx);
    const QString id = user_id(name);
    const QVariant held = store.entries.value(id);
    // A package sealed for this name under another password (the account's
    // own before this change, or one of the same name removed earlier) still
    // opens with that password wherever it was put.
    bool new_login = true;
    if (is_entry(held)) {
        const OrderedMap entry = held.value<OrderedMap>();
        new_login = secretbox::decrypt(text_of_entry(entry, QStringLiteral("pw"))) != pw;
        // A name already held may be saved again only for the same kind and code; otherwise one
        // person's login would silently become another's. An entry without any members does not
        // count as held.
        if (!entry.pairs.isEmpty()
            && (text_of_entry(entry, QStringLiteral("kind")) != kind
                || text_of_entry(entry, QStringLiteral("code")) != trimmed_code))
            throw ServiceError(QStringLiteral("نام کاربری «%1» قبلا برای حساب دیگری ثبت شده است. نام دیگری انتخاب کنید.")
                                   .arg(user));
    }
    // A rename drops the account under the old name. The ids are compared so that a mere
    // respelling is not treated as a rename, and the kind so that saving a customer cannot remove
    // a manager.
    if (!trim_space(replaces).isEmpty()) {
        const QString old_id = user_id(replaces);
        const QVariant old = store.entries.value(old_id);
        if (old_id != id && is_entry(old) && text_of_entry(old.value<OrderedMap>(), QStringLiteral("kind")) == kind)
            remove_key(store.entries, old_id);
    }
    // Keeps one account for each customer code. This also takes out the customer's own present
    // entry, so a saved customer moves to the end of the store, and an account under an earlier
    // name goes even when `replaces` is empty.
    if (kind == KIND_CUSTOMER) {
        store.entries.pairs.removeIf([&](const QPair<QString, QVariant>& pair) {
            if (!is_entry(pair.second))
                return false;
            const OrderedMap entry = pair.second.value<OrderedMap>();
            return text_of_entry(entry, QStringLiteral("kind")) == KIND_CUSTOMER
                && text_of_entry(entry, QStringLiteral("code")) == trimmed_code;
        });
    }
    OrderedMap entry;
    // The name is stored as typed, only trimmed, for display; the normalised form lives in the id.
    entry.add(QStringLiteral("kind"), kind)
        .add(QStringLiteral("user"), trim_space(user))
        .add(QStringLiteral("pw"), secretbox::encrypt(pw))
        .add(QStringLiteral("code"), trimmed_code)
        .add(QStringLiteral("label"), label.isNull() ? QString() : label);
    bool placed = false;
    // The id is still there for a manager saved again, or where the stored value was not an
    // object; it is then replaced in its place.
    for (auto& pair : store.entries.pairs)
        if (pair.first == id) {
            pair.second = QVariant::fromValue(entry);
            placed = true;
        }
    if (!placed)
        store.entries.add(id, QVariant::fromValue(entry));
    // With the password unchanged, packages already sealed still belong to the present login and
    // need no mark.
    if (!new_login) {
        _save(ctx, store.entries);
        return;
    }
    // Gathered while the store still holds the old login, then written together with the new one,
    // so that the change is not stored without its marks.
    const app::services::share::SealedBefore sealed = app::services::share::_sealed_before(ctx, {name});
    store_accounts(ctx, store.entries, &sealed);
}

void delete_account(Context& ctx, const QString& user)
{
    ctx.require(QStringLiteral("settings.edit"));
    Store store = _load(ctx);
    const QString id = user_id(user);
    // Looks only for the id, so a damaged value that the listing passes over can be deleted as
    // well.
    if (!store.entries.contains(id))
        throw ServiceError(QStringLiteral("چنین حسابی ثبت نشده است."));
    remove_key(store.entries, id);
    _save(ctx, store.entries);
}

QString suggest_password(int n)
{
    // Bytes of 248 and above are drawn again: 248 is the largest multiple of 31
    // a byte holds, so every letter stays equally likely.
    constexpr int alphabet = 31;
    // 256 % 31 is 8, which gives 248. `alphabet` has to equal the length of PASSWORD_ALPHABET:
    // with fewer letters the index below would run past the end, with more the last ones would
    // never be drawn.
    constexpr int limit = 256 - 256 % alphabet;
    QString out;
    out.reserve(qMax(n, 0));
    while (out.size() < n) {
        // Twice the needed bytes are drawn, so one round is nearly always enough even with some
        // refused; the loop draws again if not. For n of zero or less it is not entered and the
        // result is empty.
        const QByteArray batch = internal::random_bytes(n * 2);
        for (const char ch : batch) {
            // char may be signed: without the cast, a byte of 200 would be -56, pass the limit and
            // give a negative index.
            const int b = static_cast<unsigned char>(ch);
            if (b < limit && out.size() < n)
                out += PASSWORD_ALPHABET[b % alphabet];
        }
    }
    return out;
}

}  // namespace app::services::portal_site
