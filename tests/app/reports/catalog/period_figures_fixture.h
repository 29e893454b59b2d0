/*
 * Seeds the database for tests of period figures by inserting rows straight into the tables, each
 * helper filling just the columns it names. SetUp runs the base fixture's setup first, then pins
 * the clock and changes a setting; tests call the helpers after that.
 */
#pragma once
// A company with two drivers and the clock fixed on 1404/03/15, with rows of
// the period figures written directly: other income, expenses, payroll,
// partners and saved cash sheets.

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/daily/fixture.h"

#include <optional>

namespace period_testing {

using namespace daily_testing;

// Decides which spans have ended: 1403/06 is past, 1404/12 is still open.
inline const QString TODAY = QStringLiteral("1404/03/15");

class PeriodTest : public DailyTest {
protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        clock.emplace(QDateTime(app::core::jalali::to_gregorian(TODAY), QTime(10, 0)));
        db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("off"));
    }

    void income(const QString& date, qint64 amount)
    {
        insert("other_incomes", {{"date", date}, {"title", QStringLiteral("اجاره")}, {"amount", amount}});
    }
    // Returns the new id, to pass to expense() or as the parent of a sub-category.
    qint64 category(const QString& name, bool in_profit = true, const QVariant& parent = {})
    {
        return insert("expense_categories", {{"name", name}, {"in_profit", in_profit ? 1 : 0}, {"parent_id", parent}});
    }
    void expense(const QString& date, qint64 amount, qint64 cat)
    {
        insert("expenses", {{"date", date}, {"amount", amount}, {"category_id", cat}});
    }
    void partner(const QString& name, double share, bool active = true)
    {
        insert("partners", {{"full_name", name}, {"share_percent", share}, {"is_active", active ? 1 : 0}});
    }
    // Gross and net are stored separately; with 120,000 of in-profit expenses, gross 80,000 and
    // net 70,000, the yearly test expects costs of 200,000, so gross counts.
    void payroll(int y, int m, qint64 gross, qint64 net)
    {
        if (!staff)
            staff = insert("employees", {{"full_name", QStringLiteral("مریم احمدی")}});
        insert("payroll", {{"employee_id", staff}, {"year", y}, {"month", m}, {"gross", gross}, {"net", net}});
    }
    // A saved cash sheet written directly (no debts, no lock).
    void cash_sheet(const QString& date, qint64 commission = 0, const QVariantMap& extra = {})
    {
        // Keys in extra replace these defaults, since inserting an existing key overwrites its
        // value.
        QVariantMap v {{"date", date}, {"commission_total", commission}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        insert("daily_sheets", v);
    }

    std::optional<app::core::clock::FixedClock> clock;
    // Zero until the first payroll() call; later calls reuse the same employee.
    qint64 staff = 0;
};

}  // namespace period_testing
