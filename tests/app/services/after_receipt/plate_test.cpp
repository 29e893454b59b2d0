// A plate's driver files and the debts a freight can take.
#include "fixture.h"

using namespace after_receipt_testing;

namespace {

class ArPlateTest : public AfterReceiptTest {
protected:
    QList<qint64> ids_of(const QList<QVariantMap>& rows, const char* key = "id")
    {
        QList<qint64> ids;
        for (const QVariantMap& row : rows)
            ids << row.value(QLatin1String(key)).toLongLong();
        return ids;
    }
    QVariantMap bill_row(qint64 id) { return rows_of({id}).value(0); }
};

// Current holders by id, then retired files by retirement date and id; the key found through the driver file.
TEST_F(ArPlateTest, DriverFilesOfAPlate)
{
    const qint64 late_retired = driver(QStringLiteral("الف"), QStringLiteral("513"), QStringLiteral("1403/03/01"));
    const qint64 early_retired = driver(QStringLiteral("ب"), QStringLiteral("513"), QStringLiteral("1402/01/01"));
    const qint64 current = driver(QStringLiteral("ج"));
    driver(QStringLiteral("د"), QStringLiteral("777"));
    EXPECT_EQ(ar::plate_driver_ids(*ctx, QStringLiteral(" 51345ع12 ")), (QList<qint64> {current, early_retired, late_retired}));
    EXPECT_TRUE(ar::plate_driver_ids(*ctx, QString()).isEmpty());
    EXPECT_EQ(ar::_bill_plate_key(*ctx, {{QStringLiteral("driver_id"), current}}), QStringLiteral("51345ع12"));
    EXPECT_EQ(ar::_bill_plate_key(*ctx, {{QStringLiteral("driver_id"), 0}}), QString());
}

// The bill's own debts first even when younger, then the others oldest first; other pending bills' debts left out;
// a debt without bill keeps its destination, an empty destination takes its bill's.
TEST_F(ArPlateTest, OffsettableDebts)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 retired = driver(QStringLiteral("حسن کریمی"), QStringLiteral("513"), QStringLiteral("1403/01/01"));
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 100, true, {{QStringLiteral("destination"), QStringLiteral("قم")}});
    const qint64 own = debt(d, QStringLiteral("1403/05/01"), 100, bill);
    const qint64 other_pending = ar_bill(d, QStringLiteral("1403/04/01"), 1000, 100, true);
    debt(d, QStringLiteral("1403/04/01"), 100, other_pending);
    const qint64 loose = debt(retired, QStringLiteral("1402/01/01"), 50);
    exec(QStringLiteral("UPDATE debts SET destination='کرج' WHERE id=:i"), {{QStringLiteral("i"), loose}});
    const qint64 ordinary = add_bill({{QStringLiteral("driver_id"), d}, {QStringLiteral("date"), QStringLiteral("1403/02/01")},
                                      {QStringLiteral("destination"), QStringLiteral("یزد")}, {QStringLiteral("bill_no"), QStringLiteral("77")}});
    const qint64 of_ordinary = debt(d, QStringLiteral("1403/02/01"), 70, ordinary);

    const QList<QVariantMap> found = ar::offsettable_debts(*ctx, bill_row(bill));
    ASSERT_EQ(ids_of(found), (QList<qint64> {own, loose, of_ordinary}));
    EXPECT_EQ(found[1].value(QStringLiteral("destination")).toString(), QStringLiteral("کرج"));
    EXPECT_TRUE(found[1].value(QStringLiteral("bill_no")).isNull());
    EXPECT_TRUE(found[1].value(QStringLiteral("bill_date")).isNull());
    EXPECT_EQ(found[2].value(QStringLiteral("destination")).toString(), QStringLiteral("یزد"));
    EXPECT_EQ(found[2].value(QStringLiteral("bill_no")).toString(), QStringLiteral("77"));
    EXPECT_EQ(found[2].value(QStringLiteral("bill_date")).toString(), QStringLiteral("1403/02/01"));

    // A plate key that no driver file holds has no debts at all, not even the bill's own.
    QVariantMap stray = bill_row(bill);
    stray.insert(QStringLiteral("plate_key"), QStringLiteral("999"));
    EXPECT_TRUE(ar::offsettable_debts(*ctx, stray).isEmpty());
}

// The own debt of a load: nothing once paid, the booked remainder, else the unbooked commission of a debtor bill.
TEST_F(ArPlateTest, OwnDebt)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 unbooked = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 300, true);
    EXPECT_EQ(ar::own_debt(*ctx, bill_row(unbooked)), 300);
    const qint64 booked = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 300, true);
    debt(d, QStringLiteral("1403/05/01"), 300, booked, 120);
    EXPECT_EQ(ar::own_debt(*ctx, bill_row(booked)), 180);
    const qint64 settled = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 300, true);
    debt(d, QStringLiteral("1403/05/01"), 300, settled, 300);
    EXPECT_EQ(ar::own_debt(*ctx, bill_row(settled)), 0);
    EXPECT_EQ(ar::own_debt(*ctx, bill_row(ar_bill(d, QStringLiteral("1403/05/01"), 1000, 300))), 0);
    QVariantMap paid = bill_row(booked);
    paid.insert(QStringLiteral("ar_status"), QStringLiteral("paid"));
    EXPECT_EQ(ar::own_debt(*ctx, paid), 0);
}

// The ordinary pool: open debts outside pending after-receipt bills plus unbooked ordinary commissions.
TEST_F(ArPlateTest, OrdinaryPoolAndUnbookedEntries)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 pending = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 100, true);
    debt(d, QStringLiteral("1403/05/01"), 100, pending);
    debt(d, QStringLiteral("1403/01/01"), 400, 0, 100);
    const qint64 unbooked = ordinary_debtor_bill(d, QStringLiteral("1403/03/01"), 250);
    ordinary_debtor_bill(d, QStringLiteral("1403/03/02"), 0);
    const qint64 settled_row = ordinary_debtor_bill(d, QStringLiteral("1403/03/03"), 90);
    debt(d, QStringLiteral("1403/03/03"), 90, settled_row, 90);
    EXPECT_EQ(ar::ordinary_pool(*ctx, {d}), 300 + 250);
    EXPECT_EQ(ar::ordinary_pool(*ctx, {}), 0);

    const QList<QVariantMap> entries = ar::_unbooked_ordinary_entries(*ctx, {d});
    ASSERT_EQ(ids_of(entries, "bill_id"), QList<qint64> {unbooked});
    EXPECT_EQ(entries[0].value(QStringLiteral("kind")).toString(), QStringLiteral("unbooked_ordinary"));
    EXPECT_EQ(entries[0].value(QStringLiteral("amount")).toLongLong(), 250);
    EXPECT_TRUE(ar::_unbooked_ordinary_entries(*ctx, {d}, {unbooked}).isEmpty());
}

}  // namespace
