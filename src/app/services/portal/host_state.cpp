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

void note_host_result(Context& ctx, bool ok, const QString& error, bool published)
{
    // The first contact that records its own publish date carries over what
    // the older record said, before `host_last_ok` takes a connection test.
    if (ctx.db.get_setting(QStringLiteral("host_last_publish")).isNull())
        ctx.db.set_setting(QStringLiteral("host_last_publish"), last_publish(ctx));
    ctx.db.set_setting(QStringLiteral("host_last_try"), app::core::jalali::now_str());
    if (ok && published)
        ctx.db.set_setting(QStringLiteral("host_last_publish"), app::core::jalali::today());
    if (ok) {
        ctx.db.set_setting(QStringLiteral("host_last_ok"), app::core::jalali::today());
        ctx.db.set_setting(QStringLiteral("host_last_error"), QString());
        return;
    }
    // Cut by code points, never inside a surrogate pair.
    const QList<uint> points = error.trimmed().toUcs4();
    QString kept;
    for (qsizetype n = 0; n < points.size() && n < HOST_ERROR_LIMIT; ++n)
        kept += QString::fromUcs4(reinterpret_cast<const char32_t*>(&points[n]), 1);
    ctx.db.set_setting(QStringLiteral("host_last_error"), kept);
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
