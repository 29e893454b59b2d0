#pragma once
// What the parts of the report portal share.

#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"

#include "app/core/db/db.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QList>
#include <QPair>
#include <QSet>

#include <functional>
#include <optional>

namespace app::services::portal::detail {

// A JSON object stored in a setting, read as a map; a missing, empty or
// damaged value, or one that is not an object, reads as an empty map.
QVariantMap json_object_setting(Context& ctx, const QString& key);

// A setting read on the write's connection; null when there is no row.
QVariant read_setting(app::core::db::Connection& c, const QString& key);
// Writes one setting on the write's connection.
void put_setting(app::core::db::Connection& c, const QString& key, const QString& value);

// A stored setting by its key; null when there is no row.
using SettingReader = std::function<QVariant(const QString&)>;
// The one reading of the host settings, `host_of`'s and `save_host`'s alike:
// the defaults of missing rows, every text trimmed, the port typed after the
// server taken as the port, the folder without its extra slashes; `open`
// turns the stored password into the plain one.
WebHost stored_host(const SettingReader& read, const std::function<QString(const QString&)>& open);

// On the write's connection, within the same transaction as a save of another
// host: empties every result told of the host (they were the old host's), and
// counts one more in `host_result_seq` and in `HOST_GENERATION_KEY`, which
// outdates every result a work of the old host still holds a mark for.
// `before` is the host saved until then: the counter's answer and the local
// copy of the counts, kept untied by earlier versions, are tied to it.
void forget_host_results(app::core::db::Connection& c, const WebHost& before);
// The host's place as `same_host` tells it, with its public address, as one
// text: what the counter's answer and the counts are tied to.
QString place_key(const WebHost& host);

}  // namespace app::services::portal::detail

namespace app::services::share::detail {

// The packages the upload state of `host` lists, against the accounts: those
// of an account with a password are served, those of an account that stands
// without a readable one are `unreadable` (their paths in `unreadable_paths`),
// the rest belong to no account any more. The other places the state file
// names are counted the same way, with the packages of accounts that stand
// told apart where they were sealed under a login changed since. The page
// names a package by the document salt and the user name; without a salt
// nothing was built here, and no package can be an account's.
struct Held {
    OnHost counts;
    QSet<QString> unreadable_paths;
    // Of each earlier place the saved login reaches: the packages to take
    // down there.
    QList<QPair<QString, QSet<QString>>> reachable_unserved;
};

Held on_host_of(Context& ctx, const std::optional<WebHost>& host, const QList<QVariantMap>& accounts);
// Takes down, at each earlier place the saved login reaches, the packages of
// `held` that open there with an old login; a failure leaves them for the
// next publish.
void take_down_earlier(const WebHost& host, const Held& held, const QString& site, int timeout,
                       const StopTest& stop);
// How many of `accounts` have a password readable here.
int ready_of(const QList<QVariantMap>& accounts);

}  // namespace app::services::share::detail
