/*
 * Each test starts by clearing the categories, then its helpers build a column map, lay the
 * caller's extra columns over it and return what the inherited insert gives.
 */
#pragma once
// A company whose expense category tree starts empty, with rows written
// directly (bypassing the service) for the expenses tests.
#include "app/services/bills/fixture.h"

namespace expenses_testing {

class ExpensesTest : public bills_testing::CompanyTest {
protected:
    void SetUp() override
    {
        // Must come first: a plain CompanyTest already holds categories, which the delete then
        // removes.
        CompanyTest::SetUp();
        exec("DELETE FROM expense_categories");
    }
    qint64 category(const QString& name, const QVariant& code, qint64 parent = 0, const QVariantMap& extra = {})
    {
        QVariantMap v {{"name", name}, {"code", code}};
        // Parent 0 leaves the column out instead of storing 0.
        if (parent != 0)
            v.insert("parent_id", parent);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("expense_categories", v);
    }
    qint64 expense(qint64 category_id, qint64 amount, const QString& date = "1403/01/10", const QVariantMap& extra = {})
    {
        QVariantMap v {{"category_id", category_id}, {"amount", amount}, {"date", date}};
        // Extras go in last and replace equal keys: {"amount", 7} beats an amount argument of 5.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("expenses", v);
    }
};

}  // namespace expenses_testing
