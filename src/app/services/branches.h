#pragma once
// The company's branches: exactly one active main branch, codes unique, and a
// branch that bills or debts refer to deactivated instead of deleted.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::services::branches {

using app::core::db::Connection;
using app::services::base::Context;

// Trimmed text with the Arabic yeh and kaf made Persian; empty for null, false, 0.
QString _norm(const QVariant& s);

// Branch rows with `bills_count`, the main branch first, then by name.
QList<QVariantMap> list_branches(Context& ctx, bool include_inactive = false);
std::optional<QVariantMap> get(Context& ctx, qint64 rid);
std::optional<QVariantMap> main_branch(Context& ctx, Connection* conn = nullptr);
// The main branch's id, creating the main branch when there is none. With
// `conn` it reads and writes inside the caller's transaction.
qint64 ensure_main(Context& ctx, Connection* conn = nullptr);
// (name, id) pairs for a picker, in the order of `list_branches` (without
// its bill counts). Needs `branches.view`.
QList<QPair<QString, qint64>> options(Context& ctx, bool include_inactive = false);
// The branch whose name or code is the text (lowest id first); null when none.
std::optional<qint64> resolve(Context& ctx, const QVariant& text_value);
QString branch_name(Context& ctx, const QVariant& rid);

qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0);
// "deleted" or "deactivated".
QString remove(Context& ctx, qint64 rid);


}  // namespace app::services::branches
