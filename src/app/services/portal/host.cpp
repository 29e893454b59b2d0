// Where the report site is built on this computer, and the web host settings
// kept in the company database.
#include "app/services/portal/internal.h"

#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/secretbox.h"
#include "app/core/value_kind.h"
#include "app/services/admin/admin.h"
#include "app/services/base/base.h"

#include <QDir>
#include <QUrl>

#include <cmath>

namespace app::services::portal {

namespace secretbox = app::core::secretbox;
using base::ServiceError;

QString work_root(Context&)
{
    const QString root = QDir(app::config::data_dir()).filePath(QStringLiteral("reports"));
    if (!QDir().mkpath(root))
        throw std::runtime_error("cannot create the report work folder " + root.toStdString());
    return root;
}

app::core::cloud::CloudTarget target_of(Context& ctx)
{
    app::core::cloud::CloudTarget target;
    target.root = work_root(ctx);
    if (const std::optional<app::core::db::Row> company = ctx.db.company_info())
        target.company = base::text_of(company->value(QStringLiteral("name")));
    return target;
}

namespace {

QString text_setting(Context& ctx, const QString& key, const QString& fallback = {})
{
    const QString text = base::text_of(ctx.db.get_setting(key, QString()));
    return text.isEmpty() ? fallback : text;
}

int port_of(const QString& text)
{
    const std::optional<double> n = app::core::db::parse_setting_number(text);
    if (!n || !std::isfinite(*n))
        return 21;
    const double whole = std::trunc(*n);
    return whole < 1 || whole > 65535 ? 21 : int(whole);
}

// https with a host; plain http only on this computer (the tests' servers).
bool acceptable_url(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

QString field_text(const QVariant& value)
{
    return app::core::value_kind::is_set(value) || value.typeId() == QMetaType::QString
               ? base::trimmed_text(value.toString())
               : QString();
}

// A switch as the fields give it: a truth value, a number, or a text as the
// settings store it ("1"/"0") or a form or a file writes it ("true"/"false",
// "on"/"off", "yes"/"no"). Null, false, zero, an empty text and the texts of
// no are off; anything else is on.
bool switch_field(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return app::core::value_kind::is_set(value);
    const QString text = value.toString().trimmed().toLower();
    if (text.isEmpty() || text == QLatin1String("false") || text == QLatin1String("off")
        || text == QLatin1String("no"))
        return false;
    return app::core::db::parse_setting_number(text) != std::optional<double>(0.0);
}

}  // namespace

namespace detail {

WebHost stored_host(const SettingReader& read, const std::function<QString(const QString&)>& open)
{
    const auto text = [&read](const char* key, const QString& fallback = {}) {
        const QString stored = base::text_of(read(QString::fromLatin1(key))).trimmed();
        return stored.isEmpty() ? fallback : stored;
    };
    const auto on = [&read](const char* key) {
        const QVariant raw = read(QString::fromLatin1(key));
        return raw.isNull() || base::text_of(raw) == QLatin1String("1");
    };
    WebHost host;
    // A port typed after the server name is the port, as `save_host` stores it.
    const auto [server, typed_port] = app::core::webhost::split_port(text("host_server"));
    host.host = server;
    host.user = text("host_user");
    host.password = open(base::text_of(read(QStringLiteral("host_password"))));
    // One folder, however its slashes are written.
    host.base_path = QLatin1Char('/') + text("host_path").split(u'/', Qt::SkipEmptyParts).join(u'/');
    host.public_url = text("host_url");
    host.company_slug = text("host_slug");
    host.port = typed_port > 0 ? typed_port : port_of(text("host_port", QStringLiteral("21")));
    host.use_tls = on("host_tls");
    host.verify_cert = on("host_verify");
    return host;
}

}  // namespace detail

std::optional<WebHost> host_of(Context& ctx)
{
    WebHost host = detail::stored_host([&ctx](const QString& key) { return ctx.db.get_setting(key); },
                                       [](const QString& sealed) { return secretbox::decrypt(sealed); });
    if (!host.configured())
        return std::nullopt;
    host.pinned_key = pinned_key(ctx, host);
    return host;
}

int host_port(Context& ctx)
{
    return detail::stored_host([&ctx](const QString& key) { return ctx.db.get_setting(key); },
                               [](const QString&) { return QString(); })
        .port;
}

QString pinned_key(Context& ctx, const WebHost& cfg)
{
    // "server:port key": a key belongs to the server it was accepted for.
    const QString stored = text_setting(ctx, QStringLiteral("host_pin"));
    const qsizetype blank = stored.lastIndexOf(u' ');
    if (blank <= 0 || stored.left(blank) != app::core::webhost::_server_key(cfg))
        return {};
    return stored.mid(blank + 1);
}

void pin_host_key(Context& ctx, const WebHost& cfg, const QString& key)
{
    ctx.require(QStringLiteral("settings.edit"));
    if (!key.startsWith(QLatin1String("sha256//")) || key.contains(u' '))
        throw ServiceError(QStringLiteral("کلید گواهی خوانده نشد."));
    const QVariantMap values{{QStringLiteral("host_pin"), app::core::webhost::_server_key(cfg) + u' ' + key}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        admin::checked_setting(it.key(), it.value());
    admin::save_settings(ctx, values);
}

void save_host(Context& ctx, const QVariantMap& fields)
{
    ctx.require(QStringLiteral("settings.edit"));
    QVariantMap values;
    static const QList<QPair<QString, QString>> texts{
        {QStringLiteral("server"), QStringLiteral("host_server")}, {QStringLiteral("user"), QStringLiteral("host_user")},
        {QStringLiteral("path"), QStringLiteral("host_path")},     {QStringLiteral("url"), QStringLiteral("host_url")},
        {QStringLiteral("slug"), QStringLiteral("host_slug")}};
    for (const auto& [field, key] : texts) {
        if (fields.contains(field))
            values.insert(key, field_text(fields.value(field)));
    }
    if (const QString problem = app::core::webhost::slug_problem(values.value(QStringLiteral("host_slug")).toString());
        !problem.isEmpty())
        throw ServiceError(problem);
    // A port typed after the server name is the port setting, not part of the
    // name.
    std::optional<int> typed_port;
    if (values.contains(QStringLiteral("host_server"))) {
        const auto [name, port] = app::core::webhost::split_port(values.value(QStringLiteral("host_server")).toString());
        values.insert(QStringLiteral("host_server"), name);
        if (port > 0)
            typed_port = port;
    }
    const QString url = values.value(QStringLiteral("host_url")).toString();
    if (!url.isEmpty() && !acceptable_url(url))
        throw ServiceError(URL_REFUSED);
    if (fields.contains(QStringLiteral("port"))) {
        const QVariant port = fields.value(QStringLiteral("port"));
        const bool blank = !app::core::value_kind::is_set(port)
                           || app::core::db::parse_setting_number(field_text(port)) == std::optional<double>(0.0);
        values.insert(QStringLiteral("host_port"), blank ? QVariant(21) : port);
    }
    if (typed_port)
        values.insert(QStringLiteral("host_port"), *typed_port);
    for (const char* field : {"tls", "verify", "enabled"}) {
        const QString name = QString::fromLatin1(field);
        if (fields.contains(name))
            values.insert(QStringLiteral("host_") + name, switch_field(fields.value(name)));
    }
    // Every value is checked before the password is sealed or anything stored.
    QMap<QString, QString> stored;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        stored.insert(it.key(), admin::checked_setting(it.key(), it.value()));
    // The password is sealed anew at every save; the saved one is opened
    // before the write, which should not wait on the secret box.
    const QString saved_sealed = base::text_of(ctx.db.get_setting(QStringLiteral("host_password"), QString()));
    const QString saved_plain = secretbox::decrypt(saved_sealed);
    const bool saved_lost = secretbox::lost(saved_sealed);
    QString typed_plain;
    if (fields.contains(QStringLiteral("password"))) {
        typed_plain = field_text(fields.value(QStringLiteral("password")));
        try {
            const QString sealed = typed_plain.isEmpty() ? QString() : secretbox::encrypt(typed_plain);
            stored.insert(QStringLiteral("host_password"), admin::checked_setting(QStringLiteral("host_password"), sealed));
        } catch (const secretbox::SecretBoxError& failure) {
            throw ServiceError(failure.message());
        }
    }
    if (stored.isEmpty())
        return;
    ctx.require_write(QStringLiteral("settings.edit"));
    ctx.db.write([&](app::core::db::Connection& c) {
        // The host before and after, read as `host_of` reads it: a save that
        // leaves `same_host` true keeps every result, and one that does not
        // outdates every work still running on the old host, however its
        // result and this save interleave.
        const auto before_read = [&c](const QString& key) { return detail::read_setting(c, key); };
        const auto after_read = [&](const QString& key) {
            return stored.contains(key) ? QVariant(stored.value(key)) : before_read(key);
        };
        const auto open = [&](const QString& sealed) {
            if (sealed == saved_sealed)
                return saved_plain;
            return sealed == stored.value(QStringLiteral("host_password")) ? typed_plain : secretbox::decrypt(sealed);
        };
        const WebHost before = detail::stored_host(before_read, open);
        WebHost after = detail::stored_host(after_read, open);
        // A saved password that cannot be read here is no sign that the one
        // typed now is another.
        if (saved_lost && stored.contains(QStringLiteral("host_password")))
            after.password = before.password;
        const bool other_host = !same_host(before, after);
        admin::write_settings(ctx, stored, c);
        if (other_host)
            detail::forget_host_results(c, before);
    });
}

QString test_host(Context& ctx, const WebHost& cfg, const std::function<bool()>& stop)
{
    ctx.require(QStringLiteral("settings.edit"));
    const HostClaim claim(ctx, HostWork::Test);
    return app::core::webhost::test_connection(cfg, stop);
}

QVariantMap find_base_path(Context& ctx, const WebHost& cfg, const std::function<void(const QString&)>& progress,
                           const std::function<bool()>& stop)
{
    ctx.require(QStringLiteral("settings.edit"));
    const HostClaim claim(ctx, HostWork::FindPath);
    return app::core::webhost::discover_base_path(cfg, progress, stop);
}

}  // namespace app::services::portal
