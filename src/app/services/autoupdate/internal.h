#pragma once
// Shared by the parts of the update service.

#include "app/core/log.h"
#include "app/services/autoupdate/autoupdate.h"

#include <QMap>
#include <QString>

namespace app::services::autoupdate {

app::core::log::Logger _log();
// The entries in force (the real ones unless a test replaced them).
Backend& _backend();
// A stored setting as text; "" when there is no row.
QString _text(Context& ctx, const QString& key);
// A stored whole number; 0 when empty or not a whole number.
qint64 _whole(Context& ctx, const QString& key);
// Writes the bookkeeping `texts` in one transaction, without an audit entry.
void _write(Context& ctx, const QMap<QString, QString>& texts);
// Now, in seconds since the Unix epoch, with fractions.
double _now_seconds();
// The manifest kept beside a downloaded file.
QString _manifest_path(const QString& file);

}  // namespace app::services::autoupdate
