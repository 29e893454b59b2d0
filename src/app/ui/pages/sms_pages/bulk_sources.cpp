#include "app/ui/pages/sms_pages/bulk_sources.h"

#include "app/services/base/base.h"
#include "app/services/sms/recipients.h"
#include "app/services/sms/sms.h"

#include <QWidget>

namespace app::ui::pages::sms_pages {

QList<QVariantMap> _active_groups(app::services::base::Context& ctx)
{
    ctx.require(QStringLiteral("sms.view"));
    return {};
}

QList<QVariantMap> _group_members(app::services::base::Context& ctx, const QVariantList&)
{
    ctx.require(QStringLiteral("sms.view"));
    return {};
}

QStringList _contact_groups(app::services::base::Context& ctx) { return app::services::sms::contact_groups(ctx); }

void _open_send_dialog(QWidget*, app::services::base::Context&, const QList<QVariantMap>&) {}

}  // namespace app::ui::pages::sms_pages
