#pragma once
// A company with drivers, debts written through the ledger, daily sheets, and
// the daily refresh hook recording the dates it was asked to refresh.

#include "app/services/debts/debts.h"
#include "app/services/bills/fixture.h"

#include <sqlite3.h>

namespace debts_testing {

using namespace bills_testing;
namespace debts = app::services::debts;

inline const QString CLOSED_DAY_MESSAGE =
    QStringLiteral(" بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید.");

class LedgerTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        debts::connect_daily_refresh([this](Context&, const QString& date) { refreshed << date; });
        driver = add_driver(QStringLiteral("رضا کریمی"));
    }
    void TearDown() override
    {
        CompanyTest::TearDown();
    }

    qint64 new_debt(qint64 debit, const QString& date = DAY, const QVariantMap& extra = {})
    {
        QVariantMap data {{QStringLiteral("date"), date},
                          {QStringLiteral("driver_id"), driver},
                          {QStringLiteral("debit"), debit}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            data.insert(it.key(), it.value());
        return debts::save(*ctx, data);
    }
    qint64 pay(qint64 debt, qint64 amount, const QString& date = DAY, const QString& method = QStringLiteral("cash"),
               bool in_daily_cash = true)
    {
        return debts::add_payment(*ctx, debt, date, amount, method, in_daily_cash);
    }
    // An offset receipt as a freight payment writes it: inside the payment's
    // transaction, with its paying bill recorded (a bill id nothing holds).
    qint64 offset_receipt(qint64 debt, qint64 amount, const QString& date = DAY, bool in_daily_cash = false)
    {
        const qint64 id = db.write([&](app::core::db::Connection& c) {
            return debts::add_payment(*ctx, debt, date, amount, QStringLiteral("offset"), in_daily_cash, {}, &c);
        });
        exec_unchecked(QStringLiteral("UPDATE debt_payments SET offset_bill_id = 999999 WHERE id = %1").arg(id));
        return id;
    }
    qint64 add_sheet(const QString& date, const QString& status = QStringLiteral("open"))
    {
        return insert(QStringLiteral("daily_sheets"), {{QStringLiteral("date"), date}, {QStringLiteral("status"), status}});
    }
    QVariantMap debt_row(qint64 id)
    {
        return db.fetchone(QStringLiteral("SELECT * FROM debts WHERE id = :id"), {{QStringLiteral("id"), id}})
            .value_or(QVariantMap());
    }
    qint64 receipts_of(qint64 debt)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM debt_payments WHERE debt_id = :d"), {{QStringLiteral("d"), debt}});
    }
    // Runs SQL on a plain connection (foreign keys off), to leave rows that point at nothing.
    void exec_unchecked(const QString& sql)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open_v2(company.path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(handle, 5000);
        const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        const std::string error = sqlite3_errmsg(handle);
        sqlite3_close(handle);
        ASSERT_EQ(rc, SQLITE_OK) << error;
    }

    qint64 driver = 0;
    QStringList refreshed;
};

}  // namespace debts_testing
