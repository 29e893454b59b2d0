/*
 * Reports no install folder and no pending or applied update, and refuses both staging calls with
 * a UserError. The one piece of state is g_test_root: while it is non-empty, install_root returns
 * it, but install_dir and the staging calls take no notice of it.
 */
#include "app/core/patcher.h"

#include "app/core/user_error.h"

namespace app::core::patcher {

namespace {
QString g_test_root;
}

std::optional<QString> install_dir() { return std::nullopt; }
std::optional<QString> install_root() {
    if (!g_test_root.isEmpty()) return g_test_root;
    return std::nullopt;
}
void stage(const QString&, const QString&, const QVariantMap&, const QStringList&, const QString&,
           const QByteArray&) {
    throw UserError(QStringLiteral("به‌روزرسانی در این نصب ممکن نیست."));
}
void stage_full(const QString&, const QString&, const QString&, const QByteArray&) {
    throw UserError(QStringLiteral("به‌روزرسانی در این نصب ممکن نیست."));
}
std::optional<QVariantMap> pending() { return std::nullopt; }
void discard() {}
void cleanup() {}
QString apply_pending() { return {}; }
QVariantMap consume_applied() { return {}; }
void set_install_root_for_tests(const QString& root) { g_test_root = root; }

}  // namespace app::core::patcher
