#pragma once
// Constant data of a company file: default settings and the shared
// vocabularies (code → Persian title), read by name and never changed.

#include <QList>
#include <QString>

#include <utility>

namespace app::core::db {

using CodeTitles = QList<std::pair<QString, QString>>;

// Setting key → default text, in the order they are inserted into a new file.
const CodeTitles& DEFAULT_SETTINGS();
const CodeTitles& PAYMENT_METHODS();
const CodeTitles& DEBT_CATEGORIES();
const CodeTitles& ROLES();

struct ExpenseSubgroup {
    QString code;
    QString title;
    bool in_profit;
};
struct ExpenseGroup {
    QString code;
    QString title;
    QList<ExpenseSubgroup> subgroups;
};
// The 12 default groups with their 21 subgroups, in order.
const QList<ExpenseGroup>& DEFAULT_EXPENSE_CATEGORIES();

// The title of a code in one of the vocabularies above; empty when unknown.
QString title_of(const CodeTitles& vocabulary, const QString& code);

}  // namespace app::core::db
