#pragma once
// What the customers tab's files share: the row and status-line rules, the
// read that runs on a worker, and the recipients of the address message.

#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace app::ui::pages::cloud_pages {

struct ShareService;

// The palette key of a state text: success, danger or warning.
QString sync_colour(const QString& label);
// A row's publishing state, first match wins.
QString sync_label(const QVariantMap& row, const std::optional<QVariantMap>& account, const QVariantMap& status);
// The overview rows with pick, user, sync_label, views and views_label.
QList<QVariantMap> decorate_rows(QList<QVariantMap> rows, const QVariantMap& status,
                                 const QList<QVariantMap>& accounts, const QVariantMap& views);
// The rich status text: the state, then what the host still holds of
// accounts not served (`on_host`) when it holds any, then the counts. Every
// outside text in it is escaped.
QString status_html(const QString& reason, const QVariantMap& status, const QList<QVariantMap>& rows,
                    const app::services::share::OnHost& on_host = {});
// Everything a refresh shows: rows, status, reason, on_host_packages,
// on_host_unserved and on_host_unreadable, and error when the overview was
// refused. Runs on a worker; touches no widget. `renew` reads the visits from
// the host first.
QVariantMap read_portal(app::services::base::Context& ctx, const ShareService& service, bool renew);

}  // namespace app::ui::pages::cloud_pages
