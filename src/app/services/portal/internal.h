#pragma once
// What the parts of the report portal share.

#include "app/services/portal/portal.h"

#include "app/core/db/db.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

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
