// The ledger as on a past day: debts dated up to it with the receipts dated up
// to it, in the aging buckets, the per-driver balances and the list; today
// keeps the ledger as stored.
#include "app/core/jalali.h"
#include "app/services/daily/fixture.h"

using namespace daily_testing;

namespace {

const QString AS_OF = QStringLiteral("1403/03/15");

class LedgerAsOf : public DailyTest {
protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        // Paid 40,000 before the day and the rest after it: partial on the day, settled now.
        a = ledger_debt(100000, "1403/02/01", {{"due_date", "1403/02/05"}});
        pay(a, 40000, "1403/03/01", false);
        pay(a, 60000, "1403/06/01", false);
        // Dated after the day: not owed yet on it.
        b = ledger_debt(50000, "1403/04/01");
        c = ledger_debt(30000, "1403/01/10", {{"driver_id", other_driver}, {"due_date", "1403/01/20"}});
        // Received on the very day: counts as received on it.
        d = ledger_debt(20000, "1403/03/10", {{"driver_id", other_driver}});
        pay(d, 20000, AS_OF, false);
    }
    qint64 a = 0, b = 0, c = 0, d = 0;
};

QList<qint64> amounts(const QList<QVariantMap>& buckets)
{
    QList<qint64> out;
    for (const QVariantMap& bucket : buckets)
        out << bucket.value("amount").toLongLong();
    return out;
}

// Aging on the past day holds A's remainder on that day and C, not B; today holds B and C.
TEST_F(LedgerAsOf, AgingTakesTheDaysLedger)
{
    EXPECT_EQ(amounts(debts::aging(*ctx, AS_OF)), (QList<qint64> {0, 0, 0, 90000, 0}));
    // 41 and 55 days overdue on the day.
    EXPECT_EQ(debts::aging(*ctx, AS_OF)[3].value("count").toLongLong(), 2);
    const QList<qint64> now = amounts(debts::aging(*ctx));
    EXPECT_EQ(now[0], 50000);
    EXPECT_EQ(now[0] + now[1] + now[2] + now[3] + now[4], 80000);
}

// The per-driver balances on the past day add up to the same ledger.
TEST_F(LedgerAsOf, ByDriverTakesTheDaysLedger)
{
    const QList<debts::DriverBalance> past = debts::by_driver(*ctx, AS_OF);
    ASSERT_EQ(past.size(), 2);
    EXPECT_EQ(past[0].driver_id, driver);
    EXPECT_EQ(past[0].remaining, 60000);
    EXPECT_EQ(past[0].debit, 100000);
    EXPECT_EQ(past[0].credit, 40000);
    EXPECT_EQ(past[0].count, 1);
    EXPECT_EQ(past[0].max_overdue, 41);
    EXPECT_EQ(past[1].remaining, 30000);
    EXPECT_EQ(past[1].count, 1);

    const QList<debts::DriverBalance> now = debts::by_driver(*ctx);
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now[0].remaining, 50000);
    EXPECT_EQ(now[0].oldest, QStringLiteral("1403/04/01"));
    EXPECT_EQ(now[1].remaining, 30000);
}

// The list as on the day: status, credit and settled date of that day; the
// same filter with today's date lists the stored ledger.
TEST_F(LedgerAsOf, ListAsOnTheDay)
{
    debts::ListFilter f;
    f.status = "all";
    f.as_of = AS_OF;
    f.as_on_day = true;
    QHash<qint64, QVariantMap> past;
    for (const QVariantMap& row : app::core::db::to_maps(debts::list_debts(*ctx, f)))
        past.insert(row.value("id").toLongLong(), row);
    ASSERT_EQ(past.keys().size(), 3);
    EXPECT_FALSE(past.contains(b));
    EXPECT_EQ(past[a].value("status").toString(), "partial");
    EXPECT_EQ(past[a].value("credit").toLongLong(), 40000);
    EXPECT_EQ(past[a].value("remaining").toLongLong(), 60000);
    EXPECT_TRUE(past[a].value("settled_date").isNull());
    EXPECT_EQ(past[d].value("status").toString(), "settled");
    EXPECT_EQ(past[d].value("settled_date").toString(), AS_OF);
    EXPECT_EQ(past[c].value("status").toString(), "open");
    // Without the flag, or with today, the stored ledger.
    f.as_on_day = false;
    EXPECT_EQ(debts::list_debts(*ctx, f).size(), 4);
    f.as_on_day = true;
    f.as_of = app::core::jalali::today();
    const QList<QVariantMap> now = app::core::db::to_maps(debts::list_debts(*ctx, f));
    ASSERT_EQ(now.size(), 4);
    for (const QVariantMap& row : now) {
        if (row.value("id").toLongLong() == a) {
            EXPECT_EQ(row.value("status").toString(), "settled");
        }
    }
    // The unsettled list of the day leaves D (received on the day) out.
    f.as_of = AS_OF;
    f.status = "unsettled";
    EXPECT_EQ(debts::list_debts(*ctx, f).size(), 2);
}

}  // namespace
