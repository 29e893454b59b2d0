// What the last real contact with the web host gave, and whether publishing is
// switched on.
#include "app/services/portal/internal.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"

namespace app::services::portal {

namespace {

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

}  // namespace

bool host_enabled(Context& ctx)
{
    // The switch first: the settings are read only when it is on.
    return switch_on(ctx) && host_of(ctx).has_value();
}

namespace {

const QString SETTING_SQL = QStringLiteral("SELECT value FROM settings WHERE key = :k");
const QString UPSERT_SQL = QStringLiteral(
    "INSERT INTO settings (key, value) VALUES (:k, :v) ON CONFLICT(key) DO UPDATE SET value = excluded.value");

// A setting read inside the write; null when there is no row.
QVariant read_setting(app::core::db::Connection& c, const QString& key)
{
    const std::optional<app::core::db::Row> row = c.fetchone(SETTING_SQL, {{QStringLiteral("k"), key}});
    return row ? row->value(QStringLiteral("value")) : QVariant();
}

void put_setting(app::core::db::Connection& c, const QString& key, const QString& value)
{
    c.execute(UPSERT_SQL, {{QStringLiteral("k"), key}, {QStringLiteral("v"), value}});
}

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

// The first contact that records its own publish date carries over what the
// older record said, before `host_last_ok` takes a connection test.
void carry_publish_date(app::core::db::Connection& c)
{
    if (!read_setting(c, QStringLiteral("host_last_publish")).isNull())
        return;
    put_setting(c, QStringLiteral("host_last_publish"),
                base::text_of(read_setting(c, QStringLiteral("host_last_ok"))));
}

// Writes one result on the write's connection; answers the new count.
qint64 write_result(app::core::db::Connection& c, qint64 seq, bool ok, const QString& error, bool published)
{
    carry_publish_date(c);
    put_setting(c, QStringLiteral("host_last_try"), app::core::jalali::now_str());
    if (published)
        put_setting(c, QStringLiteral("host_last_publish"), app::core::jalali::today());
    if (ok) {
        put_setting(c, QStringLiteral("host_last_ok"), app::core::jalali::today());
        put_setting(c, QStringLiteral("host_last_error"), QString());
    } else {
        put_setting(c, QStringLiteral("host_last_error"), kept_error(error));
    }
    put_setting(c, RESULT_SEQ_KEY, QString::number(seq + 1));
    return seq + 1;
}

}  // namespace

namespace detail {

void outdate_host_results(app::core::db::Connection& c)
{
    put_setting(c, RESULT_SEQ_KEY, QString::number(seq_of(read_setting(c, RESULT_SEQ_KEY)) + 1));
}

}  // namespace detail

void note_host_result(Context& ctx, bool ok, const QString& error, bool published)
{
    ctx.db.write([&](app::core::db::Connection& c) {
        write_result(c, seq_of(read_setting(c, RESULT_SEQ_KEY)), ok, error, published);
    });
}

bool same_host(const WebHost& a, const WebHost& b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user && a.password == b.password
           && a.base_path == b.base_path && a.public_url == b.public_url && a.company_slug == b.company_slug
           && a.use_tls == b.use_tls && a.verify_cert == b.verify_cert;
}

HostResultMark mark_host_result(Context& ctx, const WebHost& host)
{
    return {host, seq_of(ctx.db.get_setting(RESULT_SEQ_KEY))};
}

HostNoted note_host_result(Context& ctx, HostResultMark& mark, bool ok, const QString& error, bool published)
{
    // The saved host is read before the write: reading it opens the secret
    // box, which no write should wait on. A save of another host in between
    // counts in `host_result_seq` in its own write, which the count below
    // then tells.
    const std::optional<WebHost> saved = host_of(ctx);
    if (!saved || !same_host(*saved, mark.host))
        return HostNoted::OtherHost;
    return ctx.db.write([&](app::core::db::Connection& c) {
        const qint64 seq = seq_of(read_setting(c, RESULT_SEQ_KEY));
        if (seq != mark.seen) {
            if (published) {
                carry_publish_date(c);
                put_setting(c, QStringLiteral("host_last_publish"), app::core::jalali::today());
            }
            return HostNoted::Newer;
        }
        mark.seen = write_result(c, seq, ok, error, published);
        return HostNoted::Recorded;
    });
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
            {QStringLiteral("error"), error}};
}

}  // namespace app::services::portal
