#pragma once
// What the backup page and the cloud tab ask of data safety: each action checks
// the user's right, does the work in the core and leaves an audit entry.
// Backups need "backup.edit"; restores, cloud settings and data-folder changes
// need "settings.edit". Safe to call on a job's worker thread.
#include "app/core/backup.h"
#include "app/services/base/base.h"

#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

namespace app::services::data_safety {

using app::services::base::Context;

// A manual backup into `dest_dir` (the backups folder when empty), sealed with
// `password` when it is not empty. Answers its path.
QString make_backup(Context& ctx, const QString& dest_dir, const std::optional<QString>& password,
                    const app::core::backup::Progress& progress = {});

// Checks a backup before a restore (see `backup::inspect_backup`).
app::core::backup::BackupInfo inspect(Context& ctx, const QString& path, const std::optional<QString>& password);

// A restore or a data-folder switch that its caller's `proceed` held back
// before anything was changed.
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped before the change"; }
};

// Asked once, just before the step that changes what the program uses; false
// holds the action back there (`Stopped`).
using Proceed = std::function<bool()>;

// Replaces the open company's file with the backup. The backup is staged and
// checked first; only then, when `proceed` agrees, the context's database is
// released and the file replaced. The "restore" entry is written once the
// restore has succeeded, into the restored file; a restore that fails writes
// none. After a restore the context's database must not be used. Answers the
// safety copy's path. `watch` follows the check of the staged backup and may
// stop the restore while it is staged and checked (`Stopped`).
QString restore(Context& ctx, const QString& path, const std::optional<QString>& password,
                const app::core::backup::Progress& progress = {}, const Proceed& proceed = {},
                const app::core::backup::RestoreWatch& watch = {});

// The cloud tab's settings. `password`: nullopt keeps the stored one, the empty
// text removes it; anything else is kept sealed in the secret box.
void save_cloud(Context& ctx, bool enabled, const QString& folder, bool automatic, int keep,
                const std::optional<QString>& password = std::nullopt);

// A fresh backup copied into the company's folder under `folder` (sealed when a
// cloud password is set), the folder pruned to `keep`. Answers the copy's path.
QString push_backup(Context& ctx, const QString& folder, int keep);

// Points the program at another data folder (see `datastore::switch_to`);
// `proceed` is asked after the copy, before the pointer is rewritten.
QVariantMap switch_data_folder(Context& ctx, const QString& folder, bool copy_existing, const Proceed& proceed = {});

}  // namespace app::services::data_safety
