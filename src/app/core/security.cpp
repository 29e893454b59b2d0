#include "app/core/security.h"

#include "app/core/json.h"
#include "app/core/signed_manifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace app::core::security {

namespace {

const QString SCHEME = QStringLiteral("pbkdf2_sha256");
constexpr int SALT_BYTES = 16;
constexpr int KEY_BYTES = 32;

bool is_base64_data(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
           || c == '/';
}

// Lenient standard Base64: ASCII outside the alphabet is skipped; a non-ASCII
// character, a pad inside the data or wrong padding fails.
std::optional<QByteArray> decode_base64_field(const QString& field)
{
    QByteArray kept;
    int pads = 0;
    for (const QChar c : field) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char a = char(c.unicode());
        if (a == '=') {
            ++pads;
        } else if (is_base64_data(a)) {
            if (pads)
                return std::nullopt;
            kept += a;
        }
    }
    const qsizetype data = kept.size();
    if (data % 4 == 1 || pads > 2 || (data + pads) % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QByteArray random_bytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("secure random source failed");
    return bytes;
}

std::optional<QByteArray> decode_base64url(const QString& text)
{
    QByteArray ascii;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                        || u == '-' || u == '_';
        if (!ok)
            return std::nullopt;
        ascii += char(u);
    }
    if (ascii.size() % 4 == 1)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                   | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

}  // namespace

bool constant_time_equal(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The bare SHA-256 calls (SHA256_Init, SHA256_Transform) are marked deprecated
// in OpenSSL 3 but stay part of its API; the password derivation is built on them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// One SHA-256 state, its eight words written out big-endian.
void put_state(unsigned char* out, const SHA256_CTX& state)
{
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(state.h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(state.h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(state.h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(state.h[i]);
    }
}

}  // namespace

QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, qint64 iterations,
                         int length)
{
    if (iterations < 1 || iterations > INT_MAX)
        throw std::invalid_argument("PBKDF2 iteration count out of range");
    if (length < 1)
        throw std::invalid_argument("PBKDF2 key length out of range");
    // OpenSSL's own PBKDF2 goes through its provider layer and copies a whole
    // HMAC context for every round, which costs three to four times the two
    // compressions a round needs. Here the HMAC key's inner and outer states
    // are taken once, and each round is exactly those two compressions of one
    // padded block (the processor's SHA instructions, through OpenSSL).
    constexpr int BLOCK = 64;
    constexpr int DIGEST = 32;
    unsigned char key[BLOCK] = {};
    if (password.size() > BLOCK)
        SHA256(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()), key);
    else
        std::memcpy(key, password.constData(), size_t(password.size()));
    unsigned char pad[BLOCK];
    SHA256_CTX inner_key;
    SHA256_CTX outer_key;
    for (int i = 0; i < BLOCK; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA256_Init(&inner_key);
    SHA256_Update(&inner_key, pad, BLOCK);
    for (int i = 0; i < BLOCK; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&outer_key);
    SHA256_Update(&outer_key, pad, BLOCK);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // A round's message is the 32-byte digest after the 64-byte key block:
    // one block of digest, the end mark and the length in bits (768).
    unsigned char message[BLOCK] = {};
    message[DIGEST] = 0x80;
    message[BLOCK - 2] = 0x03;
    QByteArray out(length, Qt::Uninitialized);
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    for (quint32 number = 1; qint64(number - 1) * DIGEST < length; ++number) {
        const unsigned char count[4] = {static_cast<unsigned char>(number >> 24), static_cast<unsigned char>(number >> 16),
                                        static_cast<unsigned char>(number >> 8), static_cast<unsigned char>(number)};
        unsigned char u[DIGEST];
        SHA256_CTX state = inner_key;
        SHA256_Update(&state, salt.constData(), size_t(salt.size()));
        SHA256_Update(&state, count, sizeof count);
        SHA256_Final(u, &state);
        state = outer_key;
        SHA256_Update(&state, u, DIGEST);
        SHA256_Final(u, &state);
        unsigned char sum[DIGEST];
        std::memcpy(sum, u, DIGEST);
        for (qint64 round = 1; round < iterations; ++round) {
            std::memcpy(message, u, DIGEST);
            state = inner_key;
            SHA256_Transform(&state, message);
            put_state(message, state);
            state = outer_key;
            SHA256_Transform(&state, message);
            put_state(u, state);
            for (int i = 0; i < DIGEST; ++i)
                sum[i] ^= u[i];
        }
        const int take = std::min(DIGEST, length - int(number - 1) * DIGEST);
        std::memcpy(to + qint64(number - 1) * DIGEST, sum, size_t(take));
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(sum, sizeof sum);
        OPENSSL_cleanse(&state, sizeof state);
    }
    OPENSSL_cleanse(message, sizeof message);
    OPENSSL_cleanse(&inner_key, sizeof inner_key);
    OPENSSL_cleanse(&outer_key, sizeof outer_key);
    return out;
}

#pragma GCC diagnostic pop

QString hash_password(const QString& password)
{
    const QByteArray salt = random_bytes(SALT_BYTES);
    const QByteArray key = pbkdf2_sha256(password.toUtf8(), salt, ITER, KEY_BYTES);
    return SCHEME + QLatin1Char('$') + QString::number(ITER) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
           + QString::fromLatin1(key.toBase64());
}

bool verify_password(const QString& password, const QString& stored)
{
    const QStringList fields = stored.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields[0] != SCHEME)
        return false;
    const auto salt = decode_base64_field(fields[2]);
    bool is_number = false;
    const qint64 iterations = fields[1].toLongLong(&is_number);
    // No hash is written with more than MAX_STORED_ITER rounds; such a text is damaged.
    if (!salt || !is_number || iterations < 1 || iterations > MAX_STORED_ITER)
        return false;
    const auto expected = decode_base64_field(fields[3]);
    if (!expected)
        return false;
    const QByteArray derived = pbkdf2_sha256(password.toUtf8(), *salt, iterations, KEY_BYTES);
    return constant_time_equal(derived, *expected);
}

std::optional<QString> password_problem(const QString& password)
{
    const QList<uint> points = password.toUcs4();
    if (points.size() < 6)
        return QStringLiteral("کلمه عبور باید حداقل ۶ کاراکتر باشد.");
    const bool all_digits = std::all_of(points.cbegin(), points.cend(),
                                        [](uint c) { return QChar::digitValue(char32_t(c)) >= 0; });
    if (all_digits && QSet<uint>(points.cbegin(), points.cend()).size() <= 2)
        return QStringLiteral("کلمه عبور خیلی ساده است.");
    return std::nullopt;
}

bool verify_ed25519(const QByteArray& public_key, const QByteArray& message,
                    const QByteArray& signature)
{
    const auto view = [](const QByteArray& bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); };
    return signed_manifest::verify_ed25519(view(public_key), view(message), view(signature));
}

SignedCode verify_signed_code(const QString& code, const QByteArray& public_key)
{
    QString compact;
    for (const QChar c : code) {
        if (!c.isSpace())
            compact += c;
    }
    const QStringList parts = compact.split(QLatin1Char('.'));
    const auto unreadable = [] { return SignedCodeError(QStringLiteral("قالب کد درست نیست")); };
    if (parts.size() != 2)
        throw unreadable();
    const auto payload = decode_base64url(parts[0]);
    const auto signature = decode_base64url(parts[1]);
    if (!payload || !signature || payload->isEmpty())
        throw unreadable();
    if (!verify_ed25519(public_key, *payload, *signature))
        throw SignedCodeError(QStringLiteral("امضای کد معتبر نیست"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw unreadable();
    return {document.object().toVariantMap(),
            QCryptographicHash::hash(*payload, QCryptographicHash::Sha256).toHex()};
}

const QList<QPair<QString, QString>>& MODULES()
{
    static const QList<QPair<QString, QString>> modules = {
        {QStringLiteral("dashboard"), QStringLiteral("داشبورد")},
        {QStringLiteral("drivers"), QStringLiteral("رانندگان و ناوگان")},
        {QStringLiteral("bills"), QStringLiteral("بارنامه‌ها")},
        {QStringLiteral("daily"), QStringLiteral("صندوق روزانه")},
        {QStringLiteral("debts"), QStringLiteral("بدهکاران")},
        {QStringLiteral("expenses"), QStringLiteral("هزینه‌ها و درآمد متفرقه")},
        {QStringLiteral("payroll"), QStringLiteral("کارکنان و حقوق")},
        {QStringLiteral("partners"), QStringLiteral("شرکا و تقسیم سود")},
        {QStringLiteral("branches"), QStringLiteral("شعبه‌ها")},
        {QStringLiteral("reports"), QStringLiteral("گزارش‌ها")},
        {QStringLiteral("sms"), QStringLiteral("پیامک")},
        {QStringLiteral("settings"), QStringLiteral("تنظیمات")},
        {QStringLiteral("users"), QStringLiteral("کاربران")},
        {QStringLiteral("audit"), QStringLiteral("رویدادنگاری")},
        {QStringLiteral("backup"), QStringLiteral("پشتیبان‌گیری")},
    };
    return modules;
}

const QStringList& ACTIONS()
{
    static const QStringList actions = {QStringLiteral("view"), QStringLiteral("edit"),
                                        QStringLiteral("delete")};
    return actions;
}

const QList<QPair<QString, QString>>& ACTION_TITLES()
{
    static const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("view"), QStringLiteral("مشاهده")},
        {QStringLiteral("edit"), QStringLiteral("ثبت و ویرایش")},
        {QStringLiteral("delete"), QStringLiteral("حذف")},
    };
    return titles;
}

const QList<QPair<QString, QString>>& ROLE_TITLES()
{
    static const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("admin"), QStringLiteral("مدیر سیستم (دسترسی کامل)")},
        {QStringLiteral("accountant"), QStringLiteral("حسابدار")},
        {QStringLiteral("operator"), QStringLiteral("اپراتور")},
        {QStringLiteral("viewer"), QStringLiteral("مشاهده‌گر")},
        {QStringLiteral("custom"), QStringLiteral("دسترسی سفارشی")},
    };
    return titles;
}

namespace {

PermissionSet every_action_on(const QStringList& modules, const QStringList& actions)
{
    PermissionSet set;
    for (const QString& module : modules) {
        for (const QString& action : actions)
            set.insert(module + QLatin1Char('.') + action);
    }
    return set;
}

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

const QHash<QString, PermissionSet>& ROLE_PERMISSIONS()
{
    static const QHash<QString, PermissionSet> roles = [] {
        const QStringList business = words(
            "dashboard drivers bills daily debts expenses payroll partners branches reports");
        PermissionSet accountant = every_action_on(business, ACTIONS());
        accountant.unite(PermissionSet{QStringLiteral("backup.view"), QStringLiteral("backup.edit"),
                                       QStringLiteral("audit.view"), QStringLiteral("settings.view"),
                                       QStringLiteral("sms.view"), QStringLiteral("sms.edit")});
        const QStringList op = words(
            "dashboard.view drivers.view drivers.edit bills.view bills.edit daily.view "
            "daily.edit debts.view debts.edit branches.view reports.view sms.view");
        return QHash<QString, PermissionSet>{
            {QStringLiteral("admin"), PermissionSet{QStringLiteral("*")}},
            {QStringLiteral("accountant"), accountant},
            {QStringLiteral("operator"), PermissionSet(op.cbegin(), op.cend())},
            {QStringLiteral("viewer"), every_action_on(business, {QStringLiteral("view")})},
        };
    }();
    return roles;
}

QString module_title(const QString& key)
{
    for (const auto& [module, title] : MODULES()) {
        if (module == key)
            return title;
    }
    return {};
}

PermissionSet all_permissions()
{
    QStringList modules;
    for (const auto& entry : MODULES())
        modules << entry.first;
    return every_action_on(modules, ACTIONS());
}

const PermissionSet& FULL_ACCESS_ONLY()
{
    static const PermissionSet rights{QStringLiteral("ebl.view"), QStringLiteral("ebl.edit"),
                                      QStringLiteral("ebl.delete")};
    return rights;
}

CustomPermissions parse_permissions(const QVariant& raw)
{
    if (!raw.isValid() || raw.isNull())
        return std::nullopt;
    const int type = raw.typeId();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        PermissionSet set;
        for (const QVariant& item : raw.toList())
            set.insert(item.toString());
        return set;
    }
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return std::nullopt;
    const QString text = raw.toString();
    if (text.isEmpty() || text == QLatin1String("null"))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    PermissionSet set;
    for (const QJsonValue& item : document.array()) {
        if (item.isString())
            set.insert(item.toString());
        else
            set.insert(QString::fromUtf8(QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact)
                                             .mid(1).chopped(1)));
    }
    return set;
}

namespace {

// Ascending by code point (UTF-16 order differs only past the surrogates).
QStringList sorted_by_code_point(const PermissionSet& set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.toUcs4() < b.toUcs4();
    });
    return list;
}

}  // namespace

QVariant dump_permissions(const CustomPermissions& perms)
{
    if (!perms)
        return QVariant();
    QStringList quoted;
    for (const QString& perm : sorted_by_code_point(*perms))
        quoted << json::quote(perm);
    return QString(QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

PermissionSet effective_permissions(const QString& role, const CustomPermissions& custom)
{
    if (role == QLatin1String("admin"))
        return PermissionSet{QStringLiteral("*")};
    if (custom)
        return *custom;
    return ROLE_PERMISSIONS().value(role);
}

PermissionSet effective_permissions(const QString& role, const QVariant& custom)
{
    return effective_permissions(role, parse_permissions(custom));
}

QString permission_summary(const QString& role, const CustomPermissions& custom)
{
    const PermissionSet perms = effective_permissions(role, custom);
    if (perms.contains(QStringLiteral("*")))
        return QStringLiteral("دسترسی کامل");
    if (perms.isEmpty())
        return QStringLiteral("بدون دسترسی");
    PermissionSet modules;
    bool writes = false;
    for (const QString& perm : perms) {
        modules.insert(perm.section(QLatin1Char('.'), 0, 0));
        writes = writes || perm.endsWith(QLatin1String(".edit"))
                 || perm.endsWith(QLatin1String(".delete"));
    }
    QStringList titles;
    for (const QString& module : sorted_by_code_point(modules)) {
        if (const QString title = module_title(module); !title.isEmpty())
            titles << title;
    }
    QString text = titles.mid(0, 4).join(QStringLiteral("، "));
    if (titles.size() > 4)
        text += QStringLiteral(" و %1 بخش دیگر").arg(titles.size() - 4);
    const QString access = writes ? QStringLiteral("ثبت و ویرایش") : QStringLiteral("فقط مشاهده");
    return text + QStringLiteral(" (") + access + QLatin1Char(')');
}

bool Session::can(const QString& perm) const
{
    const PermissionSet held = perms();
    return held.contains(QStringLiteral("*")) || held.contains(perm);
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new())
{
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx_);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::add(const char* data, size_t size) { EVP_DigestUpdate(ctx_, data, size); }

QString Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

std::optional<QString> sha256_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.add(block.constData(), size_t(n));
    }
    return hash.hex();
}

}  // namespace app::core::security
