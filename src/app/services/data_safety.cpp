/*
 * Wraps the core's backup, restore, cloud and data-folder work in the program's rights and audit
 * trail. The audit call follows the core call, so work that throws leaves no entry; `inspect` only
 * reads and leaves none at all. `proceed` is run from inside the core call, and its refusal
 * travels out as `Stopped`. `restore` stands apart: it disposes the caller's database midway and
 * needs a second context for its entry.
 */
#include "app/services/data_safety.h"

#include "app/core/cloud.h"
#include "app/core/datastore.h"
#include "app/core/secretbox.h"

#include <QFileInfo>

namespace app::services::data_safety {

namespace backup = app::core::backup;
namespace cloud = app::core::cloud;

QString make_backup(Context& ctx, const QString& dest_dir, const std::optional<QString>& password,
                    const backup::Progress& progress)
{
    ctx.require_write(QStringLiteral("backup.edit"));
    // Serves the audit entry only. An empty password counts as none, so the entry then says the
    // backup is not encrypted.
    const bool sealed = password && !password->isEmpty();
    const QString path = backup::make_backup(ctx.db, dest_dir, QStringLiteral("manual"), password, progress);
    ctx.audit(QStringLiteral("backup"), QStringLiteral("system"), {},
              QVariantMap{{QStringLiteral("file"), path}, {QStringLiteral("encrypted"), sealed}});
    return path;
}

backup::BackupInfo inspect(Context& ctx, const QString& path, const std::optional<QString>& password)
{
    // Asks for the right a restore needs, not the one for making backups.
    ctx.require(QStringLiteral("settings.edit"));
    return backup::inspect_backup(path, password);
}

QString restore(Context& ctx, const QString& path, const std::optional<QString>& password,
                const backup::Progress& progress, const Proceed& proceed, const backup::RestoreWatch& watch)
{
    ctx.require_write(QStringLiteral("settings.edit"));
    // Taken before the database is disposed; both the restore and the reopening below use it.
    const QString target = ctx.db.path();
    // The question comes before the release, so a refusal leaves the caller's database open and
    // usable. `Stopped` is not a RestoreStopped, so the handler below does not take it.
    const auto before_replacing = [&] {
        if (proceed && !proceed())
            throw Stopped();
        ctx.db.dispose();
    };
    QString safety;
    try {
        safety = backup::restore_backup(path, target, password, progress, before_replacing, watch);
    } catch (const backup::RestoreStopped&) {
        // Callers have one exception to handle, whether `watch` or `proceed` held the restore
        // back.
        throw Stopped();
    }
    // Written only now that the restore has happened, into the restored file
    // (brought up to this program's tables first, as a login would).
    try {
        // `ctx.db` has been disposed, so the entry goes through a new database on the same path,
        // with the caller's session.
        Context restored(app::core::db::Database(target), ctx.session);
        restored.db.initialize();
        restored.audit(QStringLiteral("restore"), QStringLiteral("system"), {},
                       QVariantMap{{QStringLiteral("file"), path}, {QStringLiteral("safety_copy"), safety}});
        restored.db.dispose();
    } catch (const std::exception&) {
        // A file that takes no entry: the restore itself stands.
    }
    return safety;
}

void save_cloud(Context& ctx, bool enabled, const QString& folder, bool automatic, int keep,
                const std::optional<QString>& password)
{
    ctx.require_write(QStringLiteral("settings.edit"));
    QString chosen = folder.trimmed();
    if (enabled) {
        // The folder is required and validated only while cloud backup is on. Turning it off
        // stores the trimmed text as it stands, so a folder that is no longer reachable does not
        // block that.
        if (chosen.isEmpty())
            throw base::ServiceError(QStringLiteral("پوشه فضای ابری را انتخاب کنید."));
        chosen = cloud::validate(chosen);
    }
    QString sealed;
    if (password && !password->isEmpty())
        sealed = app::core::secretbox::encrypt(*password);  // refuses before anything is written
    // A save that changes nothing leaves no audit entry.
    const auto stored = [&ctx](const char* key) { return ctx.db.get_setting(QLatin1String(key)).toString(); };
    // The stored settings are compared as text. Any password given, even an empty one or the one
    // already in use, counts as a change; only nullopt can lead to the early return.
    const bool same = stored("cloud_enabled") == (enabled ? QLatin1String("1") : QLatin1String("0"))
                      && stored("cloud_folder") == chosen
                      && stored("cloud_backup_auto") == (automatic ? QLatin1String("1") : QLatin1String("0"))
                      && stored("cloud_backup_keep") == QString::number(keep) && !password;
    if (same)
        return;
    ctx.db.set_setting(QStringLiteral("cloud_enabled"), enabled);
    ctx.db.set_setting(QStringLiteral("cloud_folder"), chosen);
    ctx.db.set_setting(QStringLiteral("cloud_backup_auto"), automatic);
    ctx.db.set_setting(QStringLiteral("cloud_backup_keep"), keep);
    // An empty password leaves `sealed` empty, and writing that is what removes the stored one.
    if (password)
        ctx.db.set_setting(QStringLiteral("cloud_backup_password"), sealed);
    // The entry tells only that a password was set or removed, never its text.
    QVariantMap details{{QStringLiteral("folder"), chosen}};
    if (password)
        details.insert(QStringLiteral("password"), password->isEmpty() ? QStringLiteral("removed") : QStringLiteral("set"));
    ctx.audit(QStringLiteral("settings"), QStringLiteral("cloud"), {}, details);
}

QString push_backup(Context& ctx, const QString& folder, int keep)
{
    ctx.require_write(QStringLiteral("backup.edit"));
    // Tested first, so no local backup is made when the copy could not be sealed with the stored
    // password.
    if (backup::cloud_password_state(ctx.db) == QLatin1String("lost"))
        throw cloud::CloudError(QStringLiteral("رمز پشتیبان‌های ابری روی این رایانه باز نمی‌شود؛ آن را دوباره وارد و ذخیره کنید."));
    const QString local = backup::make_backup(ctx.db, {}, QStringLiteral("manual"));
    const cloud::CloudTarget target = backup::cloud_target(ctx.db, folder.trimmed());
    const QString copy = backup::push_to_cloud(ctx.db, target, local);
    // Pruning comes after the copy has succeeded; a push that throws removes no older copies.
    backup::prune_cloud(target, keep);
    ctx.audit(QStringLiteral("backup"), QStringLiteral("cloud"), {}, QVariantMap{{QStringLiteral("file"), copy}});
    return copy;
}

QVariantMap switch_data_folder(Context& ctx, const QString& folder, bool copy_existing, const Proceed& proceed)
{
    ctx.require_write(QStringLiteral("settings.edit"));
    const QVariantMap result = app::core::datastore::switch_to(folder, copy_existing, [&] {
        if (proceed && !proceed())
            throw Stopped();
    });
    // Both paths come from the core's result, not from the `folder` argument.
    ctx.audit(QStringLiteral("settings"), QStringLiteral("data_folder"), {},
              QVariantMap{{QStringLiteral("from"), result.value(QStringLiteral("from"))},
                          {QStringLiteral("to"), result.value(QStringLiteral("to"))},
                          {QStringLiteral("copied"), copy_existing}});
    return result;
}

}  // namespace app::services::data_safety
