/*
 * Gives fixed answers and contacts no server: the variant and install kind are constants, no
 * manifest address is offered and no version counts as newer, while verifying, checking,
 * downloading and installing throw UpdateError, which callers have to catch.
 */
#include "app/core/updater.h"

namespace app::core::updater {

// The English text is for what(); users get the Persian one from message(). As this is no
// UserError, handlers for that type let it pass.
UpdateCancelled::UpdateCancelled() : std::runtime_error("download cancelled") {}
QString UpdateCancelled::message() const { return QStringLiteral("دانلود لغو شد."); }

QString variant() { return QStringLiteral("full"); }
QString install_kind() { return QStringLiteral("tree"); }
QString auto_manifest_url() { return {}; }
bool is_newer(const QString&, const QString&) { return false; }
QVariantMap verify_manifest(const QByteArray&) { throw UpdateError(QStringLiteral("not ready")); }
QVariantMap check(const QString&, const QString&) { throw UpdateError(QStringLiteral("not ready")); }
QString download(const QVariantMap&, const QString&, std::function<void(qint64, qint64)>, std::function<bool()>)
{
    throw UpdateError(QStringLiteral("not ready"));
}
QString default_download_dir() { return {}; }
void run_installer(const QString&) { throw UpdateError(QStringLiteral("not ready")); }
QString sha256_file(const QString&) { return {}; }
void set_public_key_for_tests(const QByteArray&) {}
void set_ca_file_for_tests(const QString&) {}
void set_pkexec_for_tests(const QString&) {}

}  // namespace app::core::updater
