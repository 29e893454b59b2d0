#pragma once
// What the customers tab's files share: the row and status-line rules, the
// read that runs on a worker, and the recipients of the address message.

#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace app::ui::pages::cloud_pages {

struct ShareService;

// What the host holds of account packages, by the upload state
// (`_share().on_host`); none when that cannot be read (nothing is then said
// or offered).
app::services::share::OnHost _held_on_host(app::services::base::Context& ctx);

// The row of an account whose password cannot be read here while the host
// holds its package: the report still opens there with the old password.
inline const QString OLD_PASSWORD_ROW_TEXT = QStringLiteral("روی هاست با رمز قبلی؛ رمز را دوباره بگذارید");
// The row of an account whose package this computer put at the saved place,
// while no contact with that place was recorded since it was saved.
inline const QString UNCHECKED_ROW_TEXT = QStringLiteral("روی هاست، هنوز بررسی نشده");
// The row of an account whose stored password cannot be read here and whose
// package the host does not hold.
inline const QString LOST_PASSWORD_ROW_TEXT = QStringLiteral("رمز روی این رایانه خوانده نمی‌شود");
// The palette key of a state text: success, danger or warning.
QString sync_colour(const QString& label);
// A row's publishing state, first match wins. `package_stands`: the upload
// state of the saved host lists the account's package (`OnHost::standing`).
QString sync_label(const QVariantMap& row, const std::optional<QVariantMap>& account, const QVariantMap& status,
                   bool package_stands);
// The overview rows with pick, user, sync_label, views and views_label;
// `standing`, the user names whose package the host holds.
QList<QVariantMap> decorate_rows(QList<QVariantMap> rows, const QVariantMap& status,
                                 const QList<QVariantMap>& accounts, const QVariantMap& views,
                                 const QSet<QString>& standing);
// The rich status text: the state, then what the host still holds of
// accounts not served (`on_host`) when it holds any, then the counts. Every
// outside text in it is escaped.
QString status_html(const QString& reason, const QVariantMap& status, const QList<QVariantMap>& rows,
                    const app::services::share::OnHost& on_host = {});
// Everything a refresh shows: rows, status, reason, on_host_packages,
// on_host_unserved, on_host_unreadable, on_host_page and on_host_earlier (the
// earlier places, as maps), and error when the overview was
// refused. Runs on a worker; touches no widget. `renew` reads the visits from
// the host first.
QVariantMap read_portal(app::services::base::Context& ctx, const ShareService& service, bool renew);

}  // namespace app::ui::pages::cloud_pages
