/*
 * Prepares a fresh set of drivers for each daily cash test and gives the tests short calls to fill
 * and inspect a day. The map builders `row` and `manual` make the input for `save`, whose returned
 * sheet id leads to `sheet_debts`, while the id from `ledger_debt` goes to `pay`. Those writes
 * pass through the services, but the reading helpers query the tables directly, so a test compares
 * a service's result with what was really stored. Adding a bill does not update a sheet saved
 * earlier; its stored totals stay as they were until `refresh_totals` runs.
 */
#pragma once
// A company with two drivers, bills written directly, and the daily cash
// service wired to the bills service and the debts ledger as in the program.

#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/bills/fixture.h"

namespace daily_testing {

using namespace bills_testing;
namespace daily = app::services::daily;
namespace debts = app::services::debts;

// Months and days are zero-padded, so comparing these dates as text gives calendar order.
inline const QString NEXT_DAY = QStringLiteral("1403/05/11");
inline const QString EARLIER_DAY = QStringLiteral("1403/05/01");

class DailyTest : public CompanyTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the drivers are added to the company it prepares.
        CompanyTest::SetUp();
        driver = add_driver(QStringLiteral("رضا کریمی"));
        other_driver = add_driver(QStringLiteral("علی محمدی"), QStringLiteral("614"), QStringLiteral("22"));
    }

    // A bill of `day` with `commission`; more columns through `extra`.
    qint64 bill(qint64 commission, const QVariantMap& extra = {}, const QString& day = DAY)
    {
        QVariantMap values {{QStringLiteral("date"), day},
                            {QStringLiteral("driver_id"), driver},
                            {QStringLiteral("commission_amount"), commission},
                            {QStringLiteral("freight_amount"), commission * 10}};
        // `insert` replaces an existing key, so `extra` can override a default such as the driver
        // or the freight as well as add columns.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            values.insert(it.key(), it.value());
        return add_bill(values);
    }
    // A driver-debt row as the page sends it.
    static QVariantMap row(const QVariant& driver_id, const QVariant& debit, const QVariantMap& extra = {})
    {
        QVariantMap r {{QStringLiteral("driver_id"), driver_id}, {QStringLiteral("debit"), debit}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            r.insert(it.key(), it.value());
        return r;
    }
    // In manual mode the typed commission stands whatever the day's bills add up to, so a test can
    // fix the figure without writing bills.
    static QVariantMap manual(qint64 commission, const QVariantMap& extra = {})
    {
        QVariantMap f {{QStringLiteral("commission_source"), QStringLiteral("manual")},
                       {QStringLiteral("commission_total"), commission}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            f.insert(it.key(), it.value());
        return f;
    }
    qint64 save(const QVariantMap& fields, const QList<QVariantMap>& rows = {}, const QString& day = DAY)
    {
        return daily::save_sheet(*ctx, day, fields, rows);
    }
    // A debt entered on the debtors pages (no sheet).
    qint64 ledger_debt(qint64 debit, const QString& day = EARLIER_DAY, const QVariantMap& extra = {})
    {
        QVariantMap data {{QStringLiteral("date"), day}, {QStringLiteral("driver_id"), driver}, {QStringLiteral("debit"), debit}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            data.insert(it.key(), it.value());
        return debts::save(*ctx, data);
    }
    // With `in_daily_cash` left true, a payment on an older debt counts in that day's
    // `prev_debts_received`.
    qint64 pay(qint64 debt, qint64 amount, const QString& day = DAY, bool in_daily_cash = true)
    {
        return debts::add_payment(*ctx, debt, day, amount, QStringLiteral("cash"), in_daily_cash);
    }
    // The row as stored, with nothing recomputed; a day without a sheet gives an empty map.
    QVariantMap stored_sheet(const QString& day = DAY)
    {
        return db.fetchone(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), {{"d", day}}).value_or(QVariantMap());
    }
    QList<QVariantMap> sheet_debts(qint64 sheet_id)
    {
        // Ordering by id makes positions predictable: index 1 is the debt of the second row saved.
        return db.fetchall(QStringLiteral("SELECT * FROM debts WHERE daily_sheet_id = :s ORDER BY id"), {{"s", sheet_id}});
    }
    qint64 debts_of_bill(qint64 bill_id)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE bill_id = :b"), {{"b", bill_id}});
    }
    // Every table the daily cash service writes, as one text, to see that a refusal left nothing behind.
    QString snapshot()
    {
        QString text;
        // The audit log is included so that an entry left by a refused action shows too. Rows come
        // by id and map keys in sorted order, so equal data gives equal text.
        for (const char* table : {"daily_sheets", "debts", "debt_payments", "audit_log"})
            for (const QVariantMap& r : db.fetchall(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table))))
                for (auto it = r.cbegin(); it != r.cend(); ++it)
                    text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
        return text;
    }

    qint64 driver = 0;
    qint64 other_driver = 0;
};

}  // namespace daily_testing
