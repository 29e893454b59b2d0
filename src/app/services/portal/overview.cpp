// One row per receiver of loads for the customers tab: all-time figures, the
// figures inside the report range, the site address and the kept phone.
#include "app/services/portal/internal.h"

#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QHash>

#include <algorithm>

namespace app::services::portal {

namespace {

QString overview_key(const QVariantMap& row)
{
    const QString code = row.value(QStringLiteral("code")).toString();
    return code.isEmpty() ? QStringLiteral("@") + row.value(QStringLiteral("name")).toString() : code;
}

}  // namespace

QList<QVariantMap> overview(Context& ctx, const QVariant& date_from, const QVariant& date_to)
{
    ctx.require(QStringLiteral("bills.view"));
    Range range;
    if (date_from.isNull() && date_to.isNull())
        range = resolve_range(ctx);
    else
        range = Range{base::text_of(date_from), base::text_of(date_to)};
    const QString site = app::services::share::link(ctx);
    QList<QVariantMap> rows = customers(ctx);
    // An open range ("all") is the all-time list itself: the bills are not
    // read a second time.
    const bool open_range = range.from.isEmpty() && range.to.isEmpty();
    QHash<QString, QVariantMap> in_range;
    for (const QVariantMap& row : open_range ? rows : customers(ctx, range.from, range.to))
        in_range.insert(overview_key(row), row);
    // The kept numbers are read once, not once per row.
    QHash<QString, QString> kept;
    for (const auto& [stored_code, mobile] : phones(ctx))
        kept.insert(stored_code, mobile);
    for (QVariantMap& row : rows) {
        const auto found = in_range.constFind(overview_key(row));
        const bool has = found != in_range.constEnd();
        row.insert(QStringLiteral("bills_range"), has ? found->value(QStringLiteral("bills")) : QVariant(0));
        row.insert(QStringLiteral("tons_range"), has ? found->value(QStringLiteral("tons")) : QVariant(0.0));
        row.insert(QStringLiteral("link"), site);
        const QString code = row.value(QStringLiteral("code")).toString();
        row.insert(QStringLiteral("phone"), code.isEmpty() ? QString() : kept.value(code));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const qint64 ra = a.value(QStringLiteral("bills_range")).toLongLong();
        const qint64 rb = b.value(QStringLiteral("bills_range")).toLongLong();
        if (ra != rb)
            return ra > rb;
        return a.value(QStringLiteral("bills")).toLongLong() > b.value(QStringLiteral("bills")).toLongLong();
    });
    return rows;
}

}  // namespace app::services::portal
