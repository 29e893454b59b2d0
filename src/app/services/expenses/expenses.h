#pragma once
// The company's running expenses and other income, and the two-level tree of
// expense categories they are booked against. The record reads need
// `expenses.view`; the period figures (`total`, `by_group`, `by_category`)
// check no permission, their callers check theirs.

#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace app::services::expenses {

using app::core::db::CompactRows;
using app::services::base::Context;

// The expenses dated `date_from` to `date_to` (inclusive), in rials; with
// `operating_only` only those whose own category is counted in profit.
qint64 total(Context& ctx, const QString& date_from, const QString& date_to, bool operating_only = true);

// One row per top-level group with expenses in the range, largest amount
// first: `group_id`, `group_code`, `count`, `amount`, `operating` (the part
// counted in profit), `percent` (of the range's total), and `group_label` /
// `group_name`, both the code, " - " and the name (the name alone without a
// code). An expense under a sub-category counts for its parent group.
QList<QVariantMap> by_group(Context& ctx, const QString& date_from, const QString& date_to);

// ---- the category tree (reads) ----

// The sort key of a category code: numeric codes first by value (2 before
// 10, "03" equal to 3), then every other code by its text, the empty first.
std::pair<int, QVariant> _code_key(const QVariant& code);
bool _code_less(const QVariant& a, const QVariant& b);
// "code - name", or the name alone without a code.
QString label(const QVariant& code, const QString& name);
// Every category (`active_only`: only active ones under active groups) with
// `parent_name` and `label`, in category order: each group followed by its
// subgroups, groups and subgroups by code, then `sort`, then name.
QList<QVariantMap> categories(Context& ctx, bool active_only = false);
// The expense form's choices (text, id): subgroups as "name — group", and
// groups without an active subgroup by their name.
QList<std::pair<QString, qint64>> expense_options(Context& ctx);
// The groups in category order, each with its subgroups under `children`.
QList<QVariantMap> category_tree(Context& ctx, bool active_only = true);
// The code proposed for a new group (`parent_id` 0) or subgroup; empty when
// the group's own code is not a number.
QString next_code(Context& ctx, qint64 parent_id = 0);

// ---- expense and income lists (reads) ----

// Expenses with `category_name`, `group_name`, `category_code`, `group_code`,
// `in_profit`, `group_id`, `category_full` and `method_label`, newest first;
// each bound applies only when given. A group's id selects its subgroups' too.
// Needs `expenses.view`.
CompactRows list_expenses(Context& ctx, const QString& date_from = {}, const QString& date_to = {},
                                 qint64 category_id = 0, const QString& q = {});
// One row per category with expenses in the range: `group_name` and
// `category_name` as labels ("-" for a group booked directly, " (خارج از سود)"
// after a category outside profit), `group_code`, `category_code`,
// `in_profit`, `count`, `amount`; by group code, then category code.
QList<QVariantMap> by_category(Context& ctx, const QString& date_from, const QString& date_to);
// The expense row, or nullopt. Needs `expenses.view`.
std::optional<QVariantMap> get(Context& ctx, qint64 rid);
// Other incomes with `method_label`, newest first. Needs `expenses.view`.
QList<QVariantMap> list_incomes(Context& ctx, const QString& date_from = {}, const QString& date_to = {},
                                const QString& q = {});

// ---- the category tree (writes) ----

// Creates (`rid` 0) or rewrites category `rid`; `parent_id` 0 makes it a group.
// Keeps the tree at two levels, names unique among siblings and codes unique
// across the tree. An empty code on a new category, or a code the user cleared
// on an edit, becomes `next_code`; a category stored without a code and saved
// with an empty one keeps none. Answers the row's id; `expenses.edit`.
qint64 save_category(Context& ctx, const QString& name, qint64 parent_id = 0, qint64 rid = 0, bool is_active = true,
                     const QString& code = {}, bool in_profit = true);
// "deleted", or "deactivated" when expenses are booked on the category or on
// its subgroups, or it has subgroups; `expenses.delete`.
QString delete_category(Context& ctx, qint64 rid);
// Adds the groups and subgroups of the active sheet of an xlsx workbook that
// the tree lacks; answers {"groups", "subs"}, the numbers created. Each
// category is saved on its own; the first refused row ends the import.
QVariantMap import_categories(Context& ctx, const QString& path);

// ---- expense and income records (writes) ----

// A payee's national code or ID as digits only, at most 12; null when none.
QVariant _norm_national_code(const QVariant& value);
// Creates (`rid` 0) or updates an expense; answers its id. `expenses.edit`.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0);
void remove(Context& ctx, qint64 rid);
qint64 save_income(Context& ctx, const QVariantMap& data, qint64 rid = 0);
void delete_income(Context& ctx, qint64 rid);

// ---- the expense list's rows ----

// The rows of `list_expenses`, in its order, with only the columns the
// expense list uses: `id`, `date`, `category_id`, `amount`, `payment_method`,
// `payee`, `doc_no`, `description`, `category_full` and `method_label`.
// Needs `expenses.view`.
CompactRows list_shown(Context& ctx, const QString& date_from = {}, const QString& date_to = {},
                       qint64 category_id = 0, const QString& q = {});

}  // namespace app::services::expenses
