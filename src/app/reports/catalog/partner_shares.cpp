#include "app/reports/catalog.h"
#include "app/services/base.h"

namespace app::reports::catalog {

// Not built yet.
Report partner_shares(Context& ctx, int, int, int, int, const QVariantMap&)
{
    ctx.require(QStringLiteral("reports.view"));
    throw app::services::base::ServiceError(QStringLiteral("این گزارش هنوز آماده نیست."));
}

}  // namespace app::reports::catalog
