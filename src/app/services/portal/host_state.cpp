// What the last real contact with the web host gave, and whether publishing is
// switched on.
#include "app/services/portal/internal.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"

#include <mutex>

namespace app::services::portal {

namespace {

const QString PUBLISH_ERROR_KEY = QStringLiteral("host_publish_error");

// What a save of another host clears in its own write: the results told of
// the host, which were of the old one.
const QStringList RESULT_KEYS{QStringLiteral("host_last_try"), QStringLiteral("host_last_ok"),
                              QStringLiteral("host_last_error"), QStringLiteral("host_last_publish"),
                              PUBLISH_ERROR_KEY};

QString stored_text(Context& ctx, const QString& key)
{
    return base::text_of(ctx.db.get_setting(key, QString()));
}

bool switch_on(Context& ctx)
{
    return ctx.db.get_bool(QStringLiteral("host_enabled"), false);
}

// The date of the last publish that went well. A company whose last contact
// came before that date was kept on its own has only `host_last_ok`, which
// then counts, as it did then.
QString last_publish(Context& ctx)
{
    const QVariant stored = ctx.db.get_setting(QStringLiteral("host_last_publish"));
    return stored.isNull() ? stored_text(ctx, QStringLiteral("host_last_ok")) : base::text_of(stored);
}

// The last publish's failure. Before it was kept on its own, every failure
// was told as the publish's: the last contact's then counts.
QString publish_error(Context& ctx)
{
    const QVariant stored = ctx.db.get_setting(PUBLISH_ERROR_KEY);
    return stored.isNull() ? stored_text(ctx, QStringLiteral("host_last_error")) : base::text_of(stored);
}

}  // namespace

bool host_enabled(Context& ctx)
{
    // The switch first: the settings are read only when it is on.
    return switch_on(ctx) && host_of(ctx).has_value();
}

QString host_unusable_text(Context& ctx)
{
    if (!host_of(ctx))
        return HOST_UNSET_TEXT;
    return switch_on(ctx) ? QString() : PUBLISHING_OFF_TEXT;
}

namespace {

// The public address as one spelling: no blanks or slashes at its end, the
// scheme and the server's name in lower case.
QString address_key(const QString& typed)
{
    QString address = typed.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype path = address.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    const qsizetype head = path < 0 ? address.size() : path;
    return address.left(head).toLower() + address.mid(head);
}

}  // namespace

namespace detail {

QString place_key(const WebHost& host)
{
    return app::core::webhost::_target_of(host) + QLatin1Char(' ') + address_key(host.public_url);
}

QVariant read_setting(app::core::db::Connection& c, const QString& key)
{
    static const QString select = QStringLiteral("SELECT value FROM settings WHERE key = :k");
    const std::optional<app::core::db::Row> row = c.fetchone(select, {{QStringLiteral("k"), key}});
    return row ? row->value(QStringLiteral("value")) : QVariant();
}

void put_setting(app::core::db::Connection& c, const QString& key, const QString& value)
{
    static const QString upsert = QStringLiteral(
        "INSERT INTO settings (key, value) VALUES (:k, :v) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    c.execute(upsert, {{QStringLiteral("k"), key}, {QStringLiteral("v"), value}});
}

}  // namespace detail

namespace {

using detail::put_setting;
using detail::read_setting;

qint64 seq_of(const QVariant& stored)
{
    bool ok = false;
    const qint64 n = base::text_of(stored).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The trimmed message cut by code points, never inside a surrogate pair.
QString kept_error(const QString& error)
{
    const QList<uint> points = error.trimmed().toUcs4();
    QString kept;
    for (qsizetype n = 0; n < points.size() && n < HOST_ERROR_LIMIT; ++n)
        kept += QString::fromUcs4(reinterpret_cast<const char32_t*>(&points[n]), 1);
    return kept;
}

// The first contact that records its own publish date and outcome carries
// over what the older record said, before `host_last_ok` and
// `host_last_error` take a connection test.
void carry_publish_record(app::core::db::Connection& c)
{
    if (read_setting(c, QStringLiteral("host_last_publish")).isNull())
        put_setting(c, QStringLiteral("host_last_publish"),
                    base::text_of(read_setting(c, QStringLiteral("host_last_ok"))));
    if (read_setting(c, PUBLISH_ERROR_KEY).isNull())
        put_setting(c, PUBLISH_ERROR_KEY, base::text_of(read_setting(c, QStringLiteral("host_last_error"))));
}

// How a publish ended, with the date of the page it placed (`published`).
void write_publish(app::core::db::Connection& c, bool ok, const QString& error, bool published)
{
    if (published)
        put_setting(c, QStringLiteral("host_last_publish"), app::core::jalali::today());
    put_setting(c, PUBLISH_ERROR_KEY, ok ? QString() : kept_error(error));
}

// Writes one result on the write's connection; answers the new count.
qint64 write_result(app::core::db::Connection& c, qint64 seq, bool ok, const QString& error, bool published,
                    bool publish)
{
    carry_publish_record(c);
    put_setting(c, QStringLiteral("host_last_try"), app::core::jalali::now_str());
    if (published || publish)
        write_publish(c, ok, error, published);
    if (ok) {
        put_setting(c, QStringLiteral("host_last_ok"), app::core::jalali::today());
        put_setting(c, QStringLiteral("host_last_error"), QString());
    } else {
        put_setting(c, QStringLiteral("host_last_error"), kept_error(error));
    }
    put_setting(c, RESULT_SEQ_KEY, QString::number(seq + 1));
    return seq + 1;
}

// The seam of the tests between the host check and the write; copied out
// under its lock, so a work on another thread reads it whole.
std::mutex hook_lock;
std::function<void()>& record_hook()
{
    static std::function<void()> hook;
    return hook;
}

}  // namespace

namespace detail {

void forget_host_results(app::core::db::Connection& c, const WebHost& before)
{
    for (const auto& [value, tie] : {std::pair{PHP_KEY, PHP_HOST_KEY}, std::pair{VIEWS_KEY, VIEWS_HOST_KEY}})
        if (!base::text_of(read_setting(c, value)).isEmpty() && base::text_of(read_setting(c, tie)).isEmpty())
            put_setting(c, tie, place_key(before));
    for (const QString& key : RESULT_KEYS)
        put_setting(c, key, QString());
    put_setting(c, HOST_GENERATION_KEY, QString::number(seq_of(read_setting(c, HOST_GENERATION_KEY)) + 1));
    put_setting(c, RESULT_SEQ_KEY, QString::number(seq_of(read_setting(c, RESULT_SEQ_KEY)) + 1));
}

}  // namespace detail


bool same_host(const WebHost& a, const WebHost& b)
{
    // The place is the upload state's own name of it, so that a place told
    // the same here is the one the upload state keeps apart.
    return app::core::webhost::_target_of(a) == app::core::webhost::_target_of(b)
           && address_key(a.public_url) == address_key(b.public_url) && a.password == b.password
           && a.use_tls == b.use_tls && a.verify_cert == b.verify_cert;
}

HostResultMark mark_host_result(Context& ctx, const WebHost& host)
{
    return {host, seq_of(ctx.db.get_setting(RESULT_SEQ_KEY))};
}

void _set_record_hook(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> held(hook_lock);
    record_hook() = std::move(hook);
}

bool record_for_host(Context& ctx, const WebHost& host, const std::function<void(app::core::db::Connection&)>& write)
{
    const qint64 generation = seq_of(ctx.db.get_setting(HOST_GENERATION_KEY));
    const std::optional<WebHost> saved = host_of(ctx);
    if (!saved || !same_host(*saved, host))
        return false;
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> held(hook_lock);
        hook = record_hook();
    }
    if (hook)
        hook();
    // A save of another host since the count was read made the check above
    // one of a host no longer saved, whatever the settings read now.
    return ctx.db.write([&](app::core::db::Connection& c) {
        if (seq_of(read_setting(c, HOST_GENERATION_KEY)) != generation)
            return false;
        write(c);
        return true;
    });
}

HostNoted note_host_result(Context& ctx, HostResultMark& mark, bool ok, const QString& error, bool published)
{
    HostNoted noted = HostNoted::OtherHost;
    record_for_host(ctx, mark.host, [&](app::core::db::Connection& c) {
        const qint64 seq = seq_of(read_setting(c, RESULT_SEQ_KEY));
        if (seq != mark.seen) {
            // The page now stands on this very host all the same: its date and
            // how its publish ended.
            if (published) {
                carry_publish_record(c);
                write_publish(c, ok, error, true);
            }
            noted = HostNoted::Newer;
            return;
        }
        mark.seen = write_result(c, seq, ok, error, published, mark.publish);
        noted = HostNoted::Recorded;
    });
    return noted;
}

QVariantMap host_state(Context& ctx)
{
    const bool configured = host_of(ctx).has_value();
    const QString last_ok = stored_text(ctx, QStringLiteral("host_last_ok"));
    const QString error = stored_text(ctx, QStringLiteral("host_last_error"));
    QString state;
    if (!configured)
        state = QStringLiteral("unset");
    else if (!switch_on(ctx))
        state = QStringLiteral("off");
    else if (!error.isEmpty())
        state = QStringLiteral("failed");
    else if (!last_ok.isEmpty())
        state = QStringLiteral("ok");
    else
        state = QStringLiteral("untested");
    return {{QStringLiteral("state"), state},
            {QStringLiteral("last_ok"), last_ok},
            {QStringLiteral("last_publish"), last_publish(ctx)},
            {QStringLiteral("error"), error},
            {QStringLiteral("publish_error"), publish_error(ctx)}};
}

}  // namespace app::services::portal
