/*
 * Collects health, backup and count figures of one company into an ordered map, posts it as JSON
 * to the configured address and records the outcome in the settings table. send_in_background asks
 * due first and then runs send on a worker thread; send itself passes the switch, the process-wide
 * send lock, payload, the HTTP exchange, the reading of the reply and one bookkeeping write. due
 * looks at the day which a successful send stored, so the two functions are linked only through
 * the settings rows. The address and timeout overrides are shared by the whole process, while the
 * settings belong to the database of the given Context.
 */
#include "app/services/autoupdate/vendor_ping.h"

#include "app/config.h"
#include "app/core/background.h"
#include "app/core/backup.h"
#include "app/core/clock.h"
#include "app/core/http_client.h"
#include "app/core/jalali.h"
#include "app/core/json_tree.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/services/health/health.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>

namespace app::services::vendor_ping {

namespace jalali = app::core::jalali;
using app::core::json::OrderedMap;

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.services.vendor_ping")); }

// Guards url_override, because a QString may not be read in one thread while another replaces it.
// Being a function-local static, it is created at the first call and does not depend on the
// initialisation order of other globals.
QMutex& seam_mutex()
{
    static QMutex m;
    return m;
}
QString& url_override()
{
    static QString url;
    return url;
}
// Atomic, so it needs no lock of its own. 0 means that no override is set.
std::atomic<int>& timeout_override()
{
    static std::atomic<int> seconds{0};
    return seconds;
}
app::core::background::Runs& background_runs()
{
    // Never destroyed: a detached run may still be ending while the program exits.
    static auto* runs = new app::core::background::Runs("vendor-ping", QStringLiteral("vendor ping"), logger());
    return *runs;
}

// A failed transfer in words, by the kind of failure.
QString transfer_failure_text(const QString& kind)
{
    if (kind == QLatin1String("NameResolutionError"))
        return QStringLiteral("نام سرور سازنده پیدا نشد؛ اینترنت این رایانه را بررسی کنید.");
    if (kind == QLatin1String("Timeout"))
        return QStringLiteral("سرور سازنده در زمان معقول پاسخ نداد.");
    if (kind == QLatin1String("SSLError"))
        return QStringLiteral("گواهی امنیتی سرور سازنده پذیرفته نشد.");
    // Every kind not named above ends here, so a new kind from the HTTP client still gives a
    // readable sentence.
    return QStringLiteral("اتصال به سرور سازنده برقرار نشد.");
}

// Whether `utf8` is one whole JSON value that is neither an object nor a list
// (a number, a text, true, false or null): Qt's reader takes only an object or
// a list at the top and calls such a reply broken, though it is JSON.
bool bare_json_value(const QByteArray& utf8)
{
    const auto value = app::core::json_tree::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // A failed parse gives an empty result and therefore false: `42` is true here, while `[1]` and
    // the cut text `{"a":` are both false.
    return value && !value->is_object() && !value->is_array();
}

// A null value becomes an empty text, which never equals a date; due relies on this when no send
// has succeeded yet.
QString setting_text(Context& ctx, const QString& key)
{
    const QVariant value = ctx.db.get_setting(key, QString());
    return value.isNull() ? QString() : value.toString();
}

bool switched_on(Context& ctx)
{
    // Only the exact text "1" is on; no row at all is on as well.
    const QVariant value = ctx.db.get_setting(QStringLiteral("vendor_ping"), QStringLiteral("1"));
    return !value.isNull() && value.toString() == QLatin1String("1");
}

// A JSON value that counts as true: true, a non-zero number, a non-empty text, list or object.
bool truthy(const QJsonValue& v)
{
    // A key missing from the reply is Undefined and, like null, reaches the default branch as
    // false. Texts are judged by length alone, so "0" counts as true.
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0.0;
    case QJsonValue::String:
        return !v.toString().isEmpty();
    case QJsonValue::Array:
        return !v.toArray().isEmpty();
    case QJsonValue::Object:
        return !v.toObject().isEmpty();
    default:
        return false;
    }
}

// Turns a field of the reply into text whatever its JSON type. Everything that truthy rejects,
// such as 0, false, null or a missing key, becomes an empty text; a list or an object becomes
// compact JSON.
QString text_of(const QJsonValue& v)
{
    if (!truthy(v))
        return {};
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The round trip through qint64 detects whole numbers: 1234567.0 is written as "1234567",
        // where the default double format with its six significant digits would give
        // "1.23457e+06". 2.5 fails the test and stays "2.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return QStringLiteral("True");
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The choice goes by the stored type and not by nullness: a null QString is still quoted as a
// text, while an invalid QVariant, such as age_days without backups, goes to dumps.
QString scalar_json(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString)
        return app::core::json::quote(value.toString());
    return app::core::json::dumps(value);
}

// Writes the opening brace where the output stands, since the caller has already written the key
// before it. Members are indented by 2 * (level + 1) blanks and the closing brace by 2 * level, so
// at level 1 these are four and two. No newline follows the closing brace; the caller adds the
// comma and line end.
void write_indented(const OrderedMap& map, int level, QString& out)
{
    const QString pad(2 * (level + 1), QLatin1Char(' '));
    out += QStringLiteral("{\n");
    for (qsizetype i = 0; i < map.pairs.size(); ++i) {
        const auto& [key, value] = map.pairs.at(i);
        out += pad + app::core::json::quote(key) + QStringLiteral(": ");
        // Only a variant holding exactly an OrderedMap is descended into; a type that merely
        // converts to one is written as a scalar.
        if (value.canConvert<OrderedMap>() && value.metaType() == QMetaType::fromType<OrderedMap>())
            write_indented(value.value<OrderedMap>(), level + 1, out);
        else
            out += scalar_json(value);
        // JSON allows no comma after the last member, hence the look ahead.
        if (i + 1 < map.pairs.size())
            out += QLatin1Char(',');
        out += QLatin1Char('\n');
    }
    out += QString(2 * level, QLatin1Char(' ')) + QLatin1Char('}');
}

// Runs a counting query and turns both a null result and a failure into 0, so one query that fails
// does not stop the whole packet from being built. The failure is not logged here.
qint64 count_or_zero(Context& ctx, const QString& sql, const app::core::db::Params& params = {})
{
    try {
        const QVariant v = ctx.db.scalar(sql, params);
        return v.isNull() ? 0 : v.toLongLong();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Fixed texts that are not derived from payload: changing the fields of the packet does not change
// this list or the one after it.
const QStringList WHAT_IS_SENT{
    QStringLiteral("شناسه این نصب (یک کد تصادفی که نام و اطلاعات شرکت از آن پیدا نمی‌شود)"),
    QStringLiteral("شماره نسخه برنامه و نام سیستم‌عامل"),
    QStringLiteral("نتیجه بررسی سلامت: تعداد ایرادها و هشدارها (نه متنشان)"),
    QStringLiteral("تاریخ آخرین پشتیبان و تعداد فایل‌های پشتیبان"),
    QStringLiteral("تعداد بارنامه این ماه، کل بارنامه‌ها، تعداد راننده، تعداد کاربر، تعداد روز ثبت‌شده"),
};

const QStringList WHAT_IS_NOT_SENT{
    QStringLiteral("هیچ مبلغی: نه کرایه، نه کمیسیون، نه بدهی، نه موجودی صندوق"),
    QStringLiteral("هیچ نامی: نه نام راننده، نه نام فرستنده، نه مقصد"),
    QStringLiteral("هیچ شماره بارنامه، شماره پلاک، کد ملی یا شماره تلفنی"),
    QStringLiteral("هیچ فایل، گزارش یا نسخه پشتیبانی از اطلاعات شما"),
};

QString DEFAULT_URL()
{
    QMutexLocker lock(&seam_mutex());
    // The test is isNull and not isEmpty, so an override that is empty but not null stays in force
    // and leads to the no-address path. The text is returned by value and stays valid after the
    // lock is released.
    return url_override().isNull() ? app::config::STATUS_URL : url_override();
}

// Takes effect at the next call of endpoint; a send already running keeps the address it copied at
// its start.
void _set_default_url(const QString& url)
{
    QMutexLocker lock(&seam_mutex());
    url_override() = url;
}

// A negative number is stored too, but send uses the override only when it is above 0.
void _set_timeout(int seconds) { timeout_override() = seconds; }

// ---- contents

OrderedMap _health_part(Context& ctx)
{
    OrderedMap part;
    try {
        const auto report = app::services::health::run(ctx, true);
        part.add(QStringLiteral("worst"), report.worst())
            .add(QStringLiteral("errors"), qint64(report.errors().size()))
            .add(QStringLiteral("warnings"), qint64(report.warnings().size()));
    } catch (...) {
        // The map is started afresh because the exception may have come after "worst" was already
        // added, and the key would then stand in it twice. Whatever was thrown, the packet still
        // gets all three keys.
        part = OrderedMap();
        part.add(QStringLiteral("worst"), QString())
            .add(QStringLiteral("errors"), qint64(0))
            .add(QStringLiteral("warnings"), qint64(0));
    }
    return part;
}

// Reports the newest backup, its age in days and the number of backups. Without any backup, "last"
// is empty, "age_days" is null and "count" is 0. Unlike _health_part it lets exceptions out, and
// send turns them into an error text.
OrderedMap _backup_part(Context& ctx)
{
    // Only this company's backups: another company kept in the same data
    // folder must not make this one look safe.
    const QList<QFileInfo> files = app::core::backup::own_backups(ctx.db);
    OrderedMap part;
    if (files.isEmpty()) {
        part.add(QStringLiteral("last"), QString()).add(QStringLiteral("age_days"), QVariant());
    } else {
        // The first entry is taken as the newest, so this depends on own_backups returning the
        // newest file first.
        QFileInfo newest = files.first();
        // QFileInfo caches what it read from the disk; refresh makes exists and lastModified look
        // again, so a file deleted since the listing is noticed.
        newest.refresh();
        if (!newest.exists())
            throw std::runtime_error("the newest backup file disappeared");
        const QDate day = newest.lastModified().date();
        // A file dated after today, for example after the clock was set back, would give a
        // negative age: one dated tomorrow gives -1 and is reported as 0. A file from three days
        // ago gives 3.
        const qint64 age = std::max<qint64>(0, day.daysTo(app::core::clock::now().date()));
        part.add(QStringLiteral("last"), jalali::from_gregorian(day)).add(QStringLiteral("age_days"), age);
    }
    part.add(QStringLiteral("count"), qint64(files.size()));
    // The copy into the cloud-sync folder: the folder is on and every backup is copied there.
    part.add(QStringLiteral("cloud"), ctx.db.get_bool(QStringLiteral("cloud_enabled"), false)
                                          && ctx.db.get_bool(QStringLiteral("cloud_backup_auto"), true));
    return part;
}

// Each query falls back to 0 on its own through count_or_zero, so one failing table leaves the
// other numbers intact. The two monthly counts share one parameter set covering the current Jalali
// month, with both ends included. "companies" is a constant and not a query.
OrderedMap _counts(Context& ctx)
{
    const auto ym = jalali::current_year_month();
    const auto month = jalali::month_range(ym.year, ym.month);
    const app::core::db::Params range{{QStringLiteral("a"), month.first}, {QStringLiteral("b"), month.last}};
    OrderedMap part;
    part.add(QStringLiteral("bills_month"),
             count_or_zero(ctx, QStringLiteral("SELECT COUNT(*) FROM bills WHERE date >= :a AND date <= :b"), range))
        .add(QStringLiteral("bills_total"), count_or_zero(ctx, QStringLiteral("SELECT COUNT(*) FROM bills")))
        .add(QStringLiteral("drivers"), count_or_zero(ctx, QStringLiteral("SELECT COUNT(*) FROM drivers")))
        .add(QStringLiteral("users"), count_or_zero(ctx, QStringLiteral("SELECT COUNT(*) FROM users WHERE is_active = 1")))
        .add(QStringLiteral("companies"), qint64(1))
        .add(QStringLiteral("days_month"),
             count_or_zero(ctx, QStringLiteral("SELECT COUNT(*) FROM daily_sheets WHERE date >= :a AND date <= :b"), range));
    return part;
}

QString installation_id()
{
    // One random identifier per data folder, made at its first use: the
    // company's own identifier is printed in its backup names, so the packet
    // never carries it.
    static QMutex guard;
    // Held across reading and writing, so that two threads asking for the first time do not each
    // make an identifier; the second one finds the file of the first.
    const QMutexLocker lock(&guard);
    const QString path = QDir(app::config::data_dir()).filePath(INSTALLATION_ID_FILE);
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        // 64 bytes are more than the 32 digits and the newline need, so a file that grew for some
        // reason is not loaded whole.
        const QString text = QString::fromLatin1(stored.read(64)).trimmed();
        // Text of any other shape, such as 31 digits or uppercase letters, is not used: control
        // falls through and a fresh identifier is written over the file.
        if (shape.match(text).hasMatch())
            return text;
    }
    // Releases the read handle before the new file takes over the same path, since Windows can
    // refuse to replace a file that is open.
    stored.close();
    const QString fresh = app::core::db::new_uid();
    try {
        // Written under a temporary name and synced before it takes its real name, so that an
        // interruption does not leave half an identifier at the final path.
        app::core::safe_file::Held file(path + QStringLiteral(".tmp"));
        const QByteArray bytes = fresh.toLatin1() + '\n';
        file.write(bytes.constData(), bytes.size());
        file.sync();
        file.commit_as(path);
    } catch (const std::exception& failure) {
        // A failed write does not stop the packet: the fresh identifier is still returned, but as
        // it was not stored, the next call makes another one.
        logger().warning(QStringLiteral("installation id not kept: ") + QString::fromUtf8(failure.what()));
    }
    return fresh;
}

// The order of the add calls is the order of the keys in the JSON. Nested maps are wrapped with
// QVariant::fromValue so that write_indented recognises them by their type. An exception from
// _backup_part passes through to the caller.
OrderedMap payload(Context& ctx)
{
    OrderedMap packet;
    packet.add(QStringLiteral("v"), qint64(1))
        .add(QStringLiteral("uid"), installation_id())
        .add(QStringLiteral("app"), app::config::APP_VERSION)
        .add(QStringLiteral("os"), app::services::health::_os_name())
        .add(QStringLiteral("sent"), jalali::today())
        .add(QStringLiteral("health"), QVariant::fromValue(_health_part(ctx)))
        .add(QStringLiteral("backup"), QVariant::fromValue(_backup_part(ctx)))
        .add(QStringLiteral("counts"), QVariant::fromValue(_counts(ctx)))
        .add(QStringLiteral("last_run"), jalali::today())
        .add(QStringLiteral("host_share"), ctx.db.get_bool(QStringLiteral("host_enabled"), false));
    return packet;
}

QString _to_json(const OrderedMap& packet, bool indented)
{
    if (!indented)
        return app::core::json::dumps(QVariant::fromValue(packet));
    QString out;
    write_indented(packet, 0, out);
    return out;
}

// Builds a real payload, so a preview may create the installation identifier file just as a send
// does. Nothing is caught here; an exception from payload reaches the caller.
QString preview(Context& ctx) { return _to_json(payload(ctx), true); }

// ---- sending

QString endpoint(Context&) { return DEFAULT_URL().trimmed(); }

bool enabled(Context& ctx) { return switched_on(ctx) && !endpoint(ctx).isEmpty(); }

void set_enabled(Context& ctx, bool on)
{
    // Comes before the database is touched, so a refused user changes nothing.
    ctx.require_write(QStringLiteral("settings.edit"));
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    ctx.db.write([&](app::core::db::Connection& c) {
        const QVariant old = c.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'vendor_ping'"));
        // An unchanged value leaves no audit entry and no notification. Without a row the old
        // value is null, so switching on still writes "1", although a missing row already reads as
        // on.
        if (!old.isNull() && old.toString() == value)
            return;
        c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('vendor_ping', :v) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                  {{QStringLiteral("v"), value}});
        // The audit entry and the notification receive the connection of this write, which ties
        // them to the change itself.
        ctx.audit(QStringLiteral("settings"), QStringLiteral("settings"), {},
                  QVariantMap{{QStringLiteral("vendor_ping"),
                               QVariantMap{{QStringLiteral("old"), old}, {QStringLiteral("new"), value}}}},
                  &c);
        ctx.notify(QStringLiteral("settings"), &c);
    });
}

bool due(Context& ctx)
{
    if (!enabled(ctx))
        return false;
    // Only a successful send stores vendor_ping_last, so after a failure the packet stays due and
    // a later call tries again the same day. The test is for inequality and not for order: a
    // stored day later than today also counts as due.
    return setting_text(ctx, QStringLiteral("vendor_ping_last")) != jalali::today();
}

QVariantMap send(Context& ctx, bool force)
{
    // All five keys exist from the start, so the early returns below give the caller the same
    // shape as a complete run.
    QVariantMap result{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QString()},
                       {QStringLiteral("latest"), QString()},
                       {QStringLiteral("notice"), QString()},
                       {QStringLiteral("skipped"), QString()}};
    const QString address = endpoint(ctx);
    // Checked before the permission, so a forced send with the switch off reports OFF_TEXT even to
    // a user who may not edit settings. An automatic send needs no permission at all.
    if (!switched_on(ctx)) {
        if (force)
            throw app::services::base::ServiceError(OFF_TEXT);
        result[QStringLiteral("skipped")] = QStringLiteral("خاموش است");
        return result;
    }
    if (force)
        ctx.require_write(QStringLiteral("settings.edit"));
    static std::mutex one_send;
    // Tries the lock without waiting, so a caller never hangs behind a slow transfer. The lock is
    // static and thus shared by all companies in the process, and it is held until the outcome has
    // been stored.
    const std::unique_lock<std::mutex> held(one_send, std::try_to_lock);
    if (!held.owns_lock()) {
        if (force)
            throw app::services::base::ServiceError(BUSY_TEXT);
        result[QStringLiteral("skipped")] = QStringLiteral("ارسال دیگری در جریان است");
        return result;
    }
    // This return and the one after a failed payload come before the bookkeeping, so they leave
    // the settings rows and the audit log as they were.
    if (address.isEmpty()) {
        result[QStringLiteral("error")] = NO_ADDRESS_TEXT;
        return result;
    }
    QByteArray body;
    try {
        body = _to_json(payload(ctx), false).toUtf8();
    } catch (const std::exception& failure) {
        logger().error(QStringLiteral("vendor ping payload failed: ") + QString::fromUtf8(failure.what()));
        result[QStringLiteral("error")] = QStringLiteral("بسته وضعیت ساخته نشد: ") + QString::fromUtf8(failure.what());
        return result;
    }

    app::core::http_client::Request request;
    request.url = address.toUtf8();
    request.post = true;
    request.body = body;
    request.headers = {{"Content-Type", "application/json; charset=utf-8"},
                       {"User-Agent", (app::config::APP_NAME_EN + QStringLiteral("/") + app::config::APP_VERSION).toUtf8()}};
    const int timeout = timeout_override() > 0 ? int(timeout_override()) : TIMEOUT;
    QString error;
    if (!address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        // The packet never travels in the clear.
        error = QStringLiteral("ارسال انجام نشد: نشانی گیرنده وضعیت باید با https آغاز شود.");
    } else {
        // The stall limit alone does not end a server that takes the body and
        // then keeps silent; the whole exchange is bounded as well.
        request.total_timeout = 2 * timeout;
        // With the default TIMEOUT of 12, the whole exchange may take 24 seconds.
        const auto reply = app::core::http_client::perform(request, timeout, MAX_REPLY);
        if (!reply.exchanged) {
            // The library's own words go to the log; the page shows a sentence.
            logger().warning(QStringLiteral("vendor ping transfer failed: ") + reply.error_kind + QStringLiteral(": ")
                             + reply.error_message);
            error = QStringLiteral("ارسال انجام نشد: ") + transfer_failure_text(reply.error_kind);
        } else if (reply.status < 200 || reply.status > 299) {
            // Reached for any status outside 200 to 299, for example 301 or 500; the body of such
            // a reply is not examined.
            error = QStringLiteral("هاست سازنده پاسخ ") + QString::number(reply.status) + QStringLiteral(" داد.");
        } else {
            QString text = QString::fromUtf8(reply.body);
            // An empty reply is treated as an empty object. It then lacks "ok" and ends as a
            // refused packet, not as broken JSON.
            if (text.trimmed().isEmpty())
                text = QStringLiteral("{}");
            // Encoded again from the decoded text, in which fromUtf8 has replaced invalid byte
            // sequences, so both parsers below read the same valid UTF-8.
            const QByteArray utf8 = text.toUtf8();
            QJsonParseError parse{};
            const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parse);
            const bool parsed = parse.error == QJsonParseError::NoError;
            // There are three outcomes: `{"ok":` is broken and handled here, `[1]` or `42` is
            // sound JSON but no object and takes the next branch, and `{"ok":true}` is read as an
            // answer.
            if (!parsed && !bare_json_value(utf8)) {
                // A broken or cut reply is a failed send, unlike one that parses
                // to something else; the parser's own words go to the log.
                static_assert(MAX_REPLY == 8 * 1024, "the sentence below names the cap");
                // A reply that fills the whole allowance was probably cut off, so the message
                // names the limit instead of blaming the JSON alone.
                const bool at_cap = reply.body.size() >= MAX_REPLY;
                logger().warning(QStringLiteral("status packet reply not read: ") + parse.errorString()
                                 + QStringLiteral(" at offset %1 of %2 bytes%3")
                                       .arg(parse.offset)
                                       .arg(reply.body.size())
                                       .arg(at_cap ? QStringLiteral(", the most read") : QString()));
                error = QStringLiteral("ارسال انجام نشد: ")
                        + (at_cap ? QStringLiteral("پاسخ هاست سازنده به سقف ۸ کیلوبایت رسید و JSON کامل نبود.")
                                  : QStringLiteral("پاسخ هاست سازنده JSON درست نبود."));
            } else if (!parsed || !doc.isObject()) {
                error = QStringLiteral("پاسخ هاست خوانده نشد.");
            } else {
                const QJsonObject answer = doc.object();
                if (truthy(answer.value(QStringLiteral("ok")))) {
                    result[QStringLiteral("ok")] = true;
                    result[QStringLiteral("skipped")] = text_of(answer.value(QStringLiteral("skipped")));
                    // Limits what the server can put into the settings: of a 25-character text the
                    // first 20 are kept, and a notice is cut at 300.
                    result[QStringLiteral("latest")] = text_of(answer.value(QStringLiteral("latest"))).left(20);
                    result[QStringLiteral("notice")] = text_of(answer.value(QStringLiteral("notice"))).left(300);
                } else {
                    const QString refused = text_of(answer.value(QStringLiteral("error")));
                    error = refused.isEmpty() ? QStringLiteral("هاست سازنده بسته را نپذیرفت.") : refused;
                }
            }
        }
    }
    // Each branch above that leaves "ok" false has filled error, so a failed exchange carries a
    // text for the user.
    if (!result.value(QStringLiteral("ok")).toBool())
        result[QStringLiteral("error")] = error;

    try {
        ctx.db.write([&](app::core::db::Connection& c) {
            const auto put = [&c](const QString& key, const QVariant& value) {
                c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v) "
                                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                          {{QStringLiteral("k"), key}, {QStringLiteral("v"), value}});
            };
            // Success renews all five rows and clears the old error. Failure touches only the
            // error row, so the last good day, notice and version stay visible and due remains
            // true.
            if (result.value(QStringLiteral("ok")).toBool()) {
                put(QStringLiteral("vendor_ping_last"), jalali::today());
                put(QStringLiteral("vendor_ping_at"), jalali::now_str());
                put(QStringLiteral("vendor_ping_error"), QString());
                put(QStringLiteral("vendor_ping_notice"), result.value(QStringLiteral("notice")));
                put(QStringLiteral("vendor_ping_latest"), result.value(QStringLiteral("latest")));
            } else {
                put(QStringLiteral("vendor_ping_error"), error);
            }
            // Recorded for failures and automatic sends too; "manual" tells them apart. "bytes" is
            // the size of the packet built, even when the https check kept it from leaving.
            ctx.audit(QStringLiteral("vendor_ping"), QStringLiteral("settings"), {},
                      QVariantMap{{QStringLiteral("manual"), force},
                                  {QStringLiteral("ok"), result.value(QStringLiteral("ok"))},
                                  {QStringLiteral("bytes"), body.size()}},
                      &c);
            ctx.notify(QStringLiteral("settings"), &c);
        });
    } catch (const std::exception& failure) {
        // Trouble with storing is only logged, and the result still tells how the exchange itself
        // went.
        logger().error(QStringLiteral("vendor ping bookkeeping failed: ") + QString::fromUtf8(failure.what()));
    }
    return result;
}

void send_in_background(Context& ctx)
{
    // The day is checked only here; send does not ask due and would send a second packet on the
    // same day.
    if (!due(ctx))
        return;
    // The thread owns its handle on the company and a context of its own: the
    // window that started it may be gone before it ends.
    auto own = std::make_shared<Context>(ctx.db, ctx.session);
    // The captured shared pointer keeps the context alive until the run ends. The stop flag is not
    // looked at, so a request to stop does not cut a transfer short.
    background_runs().start([own](const std::atomic_bool&) {
        const QVariantMap result = send(*own);
        const QString error = result.value(QStringLiteral("error")).toString();
        // A skipped send has an empty error and is therefore not logged as a failure.
        if (!result.value(QStringLiteral("ok")).toBool() && !error.isEmpty())
            logger().info(QStringLiteral("vendor ping failed: ") + error);
    });
}

bool _wait_background(int ms) { return background_runs().wait(ms); }

// "on" shows the switch alone, whereas "due" also needs an address, so "on" can be true and "due"
// false before anything was sent today.
QVariantMap status(Context& ctx)
{
    return {{QStringLiteral("on"), switched_on(ctx)},
            {QStringLiteral("url"), endpoint(ctx)},
            {QStringLiteral("last"), setting_text(ctx, QStringLiteral("vendor_ping_last"))},
            {QStringLiteral("at"), setting_text(ctx, QStringLiteral("vendor_ping_at"))},
            {QStringLiteral("error"), setting_text(ctx, QStringLiteral("vendor_ping_error"))},
            {QStringLiteral("notice"), setting_text(ctx, QStringLiteral("vendor_ping_notice"))},
            {QStringLiteral("latest"), setting_text(ctx, QStringLiteral("vendor_ping_latest"))},
            {QStringLiteral("due"), due(ctx)}};
}

}  // namespace app::services::vendor_ping
