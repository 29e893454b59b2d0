// Visit counts of the customers' pages, read from the counter on the host, with
// a local copy for the times the host cannot be reached.
#include "app/services/portal/internal.h"

#include "app/services/base/base.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>
#include <optional>

namespace app::services::portal {

namespace detail {

QVariantMap json_object_setting(Context& ctx, const QString& key)
{
    const QString stored = base::text_of(ctx.db.get_setting(key, QStringLiteral("{}")));
    const QJsonDocument doc = QJsonDocument::fromJson(stored.isEmpty() ? QByteArrayLiteral("{}") : stored.toUtf8());
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

}  // namespace detail

namespace {

// A visit count as a whole number: numeric text is read, a fraction cut off;
// anything else is 0.
qint64 count_of(const QVariant& value)
{
    bool ok = false;
    const double n = value.typeId() == QMetaType::QString ? base::trimmed_text(value.toString()).toDouble(&ok)
                                                            : value.toDouble(&ok);
    return ok && std::isfinite(n) ? qint64(std::trunc(n)) : 0;
}

QString new_seed()
{
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Whether what is kept under `tie` is of `host`: an untied value is of the
// saved host, since a save of another host ties it to the host before.
bool kept_for(Context& ctx, const QString& tie, const std::optional<WebHost>& host)
{
    const QString stored = base::text_of(ctx.db.get_setting(tie, QString()));
    if (stored.isEmpty())
        return true;
    return host && stored == detail::place_key(*host);
}

QVariantMap views_of(Context& ctx, const std::optional<WebHost>& host)
{
    return kept_for(ctx, VIEWS_HOST_KEY, host) ? detail::json_object_setting(ctx, VIEWS_KEY) : QVariantMap();
}

}  // namespace

namespace {

QString slug_code(const QVariantMap& customer)
{
    return base::trimmed_text(base::text_of(customer.value(QStringLiteral("code"))));
}

// The seed of the file's slugs, made and kept at its first use.
QString slug_seed(Context& ctx)
{
    QString seed = base::text_of(ctx.db.get_setting(SEED_KEY, QString()));
    if (seed.isEmpty()) {
        seed = new_seed();
        ctx.db.set_setting(SEED_KEY, seed);
    }
    return seed;
}

QString slug_of(const QString& seed, const QString& code)
{
    const QByteArray digest =
        QCryptographicHash::hash((seed + QLatin1Char(':') + code).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(24));
}

}  // namespace

QString view_slug(Context& ctx, const QVariantMap& customer)
{
    const QString code = slug_code(customer);
    if (code.isEmpty())
        return {};
    return slug_of(slug_seed(ctx), code);
}

bool php_ready(Context& ctx)
{
    return base::text_of(ctx.db.get_setting(PHP_KEY, QString())) == QLatin1String("yes")
           && kept_for(ctx, PHP_HOST_KEY, host_of(ctx));
}

CounterSetup setup_counter(Context& ctx, const std::function<bool()>& stop)
{
    ctx.require(QStringLiteral("settings.edit"));
    const HostClaim claim(ctx, HostWork::Counter);
    const std::optional<WebHost> host = host_of(ctx);
    if (!host) {
        ctx.db.set_setting(PHP_KEY, QString());
        return {false, true};
    }
    bool ok = false;
    try {
        ok = app::core::webhost::install_counter(*host, stop);
    } catch (const app::core::webhost::FtpError& failure) {
        if (failure.kind() == app::core::webhost::FtpError::Kind::Stopped || (stop && stop()))
            throw;
        ok = false;
    } catch (const std::exception&) {
        if (stop && stop())
            throw;
        ok = false;
    }
    // The answer is of the host asked: kept only while it is still the saved
    // one, and never once the stop is asked, heard after the host's last
    // answer (the box of a stop not heard in time says nothing is recorded).
    bool stopped = false;
    const QString place = detail::place_key(*host);
    const bool recorded = record_for_host(ctx, *host, [ok, &stop, &stopped, &place](app::core::db::Connection& c) {
        stopped = stop && stop();
        if (stopped)
            return;
        detail::put_setting(c, PHP_KEY, ok ? QStringLiteral("yes") : QStringLiteral("no"));
        detail::put_setting(c, PHP_HOST_KEY, place);
    });
    if (stopped)
        throw app::core::webhost::FtpError(app::core::webhost::FtpError::Kind::Stopped, 0,
                                           QStringLiteral("the PHP check was stopped"));
    return {ok, recorded};
}

QVariantMap _cached_views(Context& ctx) { return views_of(ctx, host_of(ctx)); }

QVariantMap refresh_views(Context& ctx, const std::function<bool()>& stop)
{
    const std::optional<WebHost> host = host_of(ctx);
    if (!host || !php_ready(ctx))
        return views_of(ctx, host);
    QVariantMap fresh;
    try {
        fresh = app::core::webhost::fetch_hits(*host, stop);
    } catch (const std::exception&) {
        return views_of(ctx, host);
    }
    if (fresh.isEmpty())
        return views_of(ctx, host);
    // The counts are of the host read: kept, and given, only while it is
    // still the saved one.
    const QString text = app::core::json::dumps(fresh);
    const QString place = detail::place_key(*host);
    const auto keep = [&text, &place](app::core::db::Connection& c) {
        detail::put_setting(c, VIEWS_KEY, text);
        detail::put_setting(c, VIEWS_HOST_KEY, place);
    };
    if (!record_for_host(ctx, *host, keep))
        return views_of(ctx, host);
    return fresh;
}

QVariantMap view_counts(Context& ctx, bool refresh)
{
    ctx.require(QStringLiteral("bills.view"));
    const QList<QVariantMap> rows = customers(ctx);
    return view_counts(ctx, rows, refresh);
}

QVariantMap view_counts(Context& ctx, const QList<QVariantMap>& rows, bool refresh)
{
    ctx.require(QStringLiteral("bills.view"));
    const QVariantMap views = refresh ? refresh_views(ctx) : _cached_views(ctx);
    QVariantMap out;
    if (views.isEmpty())
        return out;
    // The seed is read once for the whole list, not once a customer.
    std::optional<QString> seed;
    for (const QVariantMap& customer : rows) {
        if (!customer.value(QStringLiteral("has_code")).toBool())
            continue;
        const QString code = slug_code(customer);
        if (!code.isEmpty() && !seed)
            seed = slug_seed(ctx);
        const QVariant entry = views.value(code.isEmpty() ? QString() : slug_of(*seed, code));
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap hit = entry.toMap();
        const QVariant last = hit.value(QStringLiteral("last"));
        out.insert(customer_key(customer),
                   QVariantMap{{QStringLiteral("count"), count_of(hit.value(QStringLiteral("count")))},
                               {QStringLiteral("last"), last.isNull() ? QString() : last.toString()}});
    }
    return out;
}

qint64 total_views(Context& ctx)
{
    qint64 total = 0;
    for (const QVariant& entry : _cached_views(ctx)) {
        if (entry.typeId() == QMetaType::QVariantMap)
            total += count_of(entry.toMap().value(QStringLiteral("count")));
    }
    return total;
}

}  // namespace app::services::portal
