// The offsetting plan: whose debts a freight takes, in which order, and how
// much; and the date an offset receipt is recorded on.
#include "fixture.h"

#include <functional>

using namespace after_receipt_testing;

namespace {

// The pay date handed to the planner by the parameterized cases and the recording test, as
// year/month/day text. The bills below are all dated before it, while the debts of 1403/06/01 and
// 1403/07/01 lie after it, and that gap is what the late-debt tests rely on. Moving it past those
// dates would leave these tests passing without testing anything.
const QString PAY_DATE = QStringLiteral("1403/05/20");

// The freight of one bill split three ways: what its own debt takes, what the plate's other debts
// take, and what is left to pay. In each expected triple the three add up to the bill's freight,
// for example 300 + 300 + 0 for a freight of 600.
struct Figures {
    qint64 own;
    qint64 other;
    qint64 payable;
};

// PlanCase takes an ArPlanTest& in its builder, and ArPlanTest derives from an interface over
// PlanCase, so one of the two names has to be declared ahead.
class ArPlanTest;

// One scenario: `build` writes the company's rows and answers the chosen bills.
struct PlanCase {
    const char* name;
    // Runs inside the test body, not when the case list is made, because the rows can only be
    // written once a fixture object exists.
    std::function<QList<qint64>(ArPlanTest&)> build;
    QList<Figures> expected;  // per chosen bill, in date and id order
    // Expected count on the plan of every chosen bill in the case, not a total over them.
    int held_back = 0;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The using lines make these helpers public here, since the builders are lambdas outside the class
// and cannot reach protected members. A case that needs another helper needs another using line.
class ArPlanTest : public AfterReceiptTest, public ::testing::WithParamInterface<PlanCase> {
public:
    using AfterReceiptTest::ar_bill;
    using AfterReceiptTest::debt;
    using AfterReceiptTest::driver;
    using AfterReceiptTest::ordinary_debtor_bill;
};

// Each chosen bill takes its own debt, then the plate's other debts oldest first, never more than its freight.
TEST_P(ArPlanTest, DeductsByPlate)
{
    // The builder must finish before the rows are read and planned, because it writes the bills
    // and the debts the plan draws on.
    const QList<qint64> chosen = GetParam().build(*this);
    const QList<QVariantMap> rows = rows_of(chosen);
    const ar::Plans plans = ar::plan_offsets(*ctx, rows, PAY_DATE);
    // Fatal on a mismatch, since the loop below indexes the expected figures by row position.
    ASSERT_EQ(plans.size(), GetParam().expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Plans are looked up by bill id, so their own order does not matter; expected figures go
        // by the position of the row.
        const ar::BillPlan& plan = plans.value(rows[i].value(QStringLiteral("id")).toLongLong());
        const Figures& want = GetParam().expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.own, want.own);
        EXPECT_EQ(plan.other, want.other);
        EXPECT_EQ(plan.payable, want.payable);
        EXPECT_EQ(plan.deduction, want.own + want.other);
        qint64 entries = 0;
        for (const QVariantMap& e : plan.entries)
            entries += e.value(QStringLiteral("amount")).toLongLong();
        // The entries are the itemised form of the deduction, so an amount counted in one and
        // missing from the other shows up here.
        EXPECT_EQ(entries, plan.deduction);
        EXPECT_EQ(plan.held_back.size(), GetParam().held_back);
    }
}

using T = ArPlanTest;
// The last argument turns each case name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArPlanTest,
    ::testing::Values(
        PlanCase {"no_debts",
                  [](T& t) { return QList<qint64> {t.ar_bill(t.driver(QStringLiteral("علی رضایی")), QStringLiteral("1403/05/01"), 1000)}; },
                  {{0, 0, 1000}}},
        PlanCase {"debts_larger_than_freight",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // Five times the freight: the bill takes 1000 of it and the payable stops at
                      // 0 instead of going negative.
                      t.debt(d, QStringLiteral("1403/04/01"), 5000);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 1000, 0}}},
        PlanCase {"own_debt_first_even_when_younger",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // Older than the bill's own debt, so plain date order would take all 500 of
                      // it first and leave only 100 for the own debt. Own first gives 300 + 300,
                      // and 200 of this debt stays open.
                      t.debt(d, QStringLiteral("1403/01/01"), 500);
                      const qint64 b = t.ar_bill(d, QStringLiteral("1403/05/01"), 600, 300, true);
                      t.debt(d, QStringLiteral("1403/05/01"), 300, b);
                      return QList<qint64> {b};
                  },
                  {{300, 300, 0}}},
        PlanCase {"several_drivers_on_one_plate_share_one_pool",
                  [](T& t) {
                      const qint64 a = t.driver(QStringLiteral("علی رضایی"));
                      // A second driver file on the same default plate. Its debt counts for the
                      // first driver's bill because the pool goes by plate.
                      const qint64 b = t.driver(QStringLiteral("علي رضائي"));  // text-as-typed
                      const qint64 stranger = t.driver(QStringLiteral("حسن کریمی"), QStringLiteral("777"));
                      t.debt(b, QStringLiteral("1403/01/01"), 300);
                      // On plate 777, so its 900 stays out and only the 300 is taken: 1000 - 300 =
                      // 700.
                      t.debt(stranger, QStringLiteral("1403/01/01"), 900);
                      return QList<qint64> {t.ar_bill(a, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 300, 700}}},
        PlanCase {"retired_holder_debts_count",
                  [](T& t) {
                      // The third argument is the retirement date. The file is closed before the
                      // bill's date, yet its 400 still belongs to the plate's pool.
                      const qint64 old = t.driver(QStringLiteral("حسن کریمی"), QStringLiteral("513"), QStringLiteral("1403/02/01"));
                      const qint64 now = t.driver(QStringLiteral("علی رضایی"));
                      t.debt(old, QStringLiteral("1402/11/01"), 400);
                      return QList<qint64> {t.ar_bill(now, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 400, 600}}},
        PlanCase {"debt_after_pay_date_is_planned",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // Later than the pay date and the bill, but still deducted in full: 1000 -
                      // 200 = 800.
                      t.debt(d, QStringLiteral("1403/06/01"), 200);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 200, 800}}},
        PlanCase {"one_debt_shared_by_two_bills",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // One debt of 100 against two freights of 60. The earlier bill takes 60 and
                      // the later one the remaining 40, which leaves it 20 to pay; planning each
                      // bill alone would spend the debt twice.
                      t.debt(d, QStringLiteral("1403/01/01"), 100);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 60),
                                            t.ar_bill(d, QStringLiteral("1403/05/02"), 60)};
                  },
                  {{0, 60, 0}, {0, 40, 20}}},
        PlanCase {"partly_received_debt_gives_its_remainder",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // The last two arguments are no bill (0) and 200 already received, so 500 -
                      // 200 = 300 can be taken.
                      t.debt(d, QStringLiteral("1403/01/01"), 500, 0, 200);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 300, 700}}},
        PlanCase {"unbooked_own_commission_up_to_the_freight",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // A debtor bill with a commission of 200 and no debt row. The commission
                      // still counts as own debt, cut to the freight of 150.
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 150, 200, true)};
                  },
                  {{150, 0, 0}}},
        PlanCase {"debt_of_unchosen_pending_bill_is_held_back",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      // Pending and not among the bills returned below, so its debt of 500 is
                      // reserved for its own freight: the chosen bill is paid whole and reports
                      // one held-back debt.
                      const qint64 c = t.ar_bill(d, QStringLiteral("1403/04/01"), 900, 500, true);
                      t.debt(d, QStringLiteral("1403/04/01"), 500, c);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 0, 1000}},
                  1},
        PlanCase {"choosing_the_pending_bill_releases_it",
                  [](T& t) {
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      const qint64 c = t.ar_bill(d, QStringLiteral("1403/04/01"), 900, 500, true);
                      t.debt(d, QStringLiteral("1403/04/01"), 500, c);
                      // With both bills chosen, the 500 is the first one's own debt (900 - 500 =
                      // 400). Nothing is left for the second, and nothing is held back.
                      return QList<qint64> {c, t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{500, 0, 400}, {0, 0, 1000}}},
        PlanCase {"driver_without_plate_keeps_to_own_debts",
                  [](T& t) {
                      // An empty plate is not a shared plate: the two drivers both have none, yet
                      // the other driver's 700 must not reach this bill.
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"), QString());
                      const qint64 other = t.driver(QStringLiteral("حسن کریمی"), QString());
                      t.debt(d, QStringLiteral("1403/01/01"), 100);
                      t.debt(other, QStringLiteral("1403/01/01"), 700);
                      return QList<qint64> {t.ar_bill(d, QStringLiteral("1403/05/01"), 1000)};
                  },
                  {{0, 100, 900}}},
        // A worked example: own debt, two booked debts, an unbooked commission and a held-back debt.
        PlanCase {"two_bills_of_one_plate_with_every_kind",
                  [](T& t) {
                      // The first bill takes its own 400,000, then 2,000,000 from 1402/12/20, then
                      // 2,600,000 of the 4,000,000, which uses up its 5,000,000. The second takes
                      // the remaining 1,400,000 and the unbooked 300,000, so 1,700,000 of its
                      // 3,000,000, leaving 1,300,000. The unchosen bill's 500,000 is held back
                      // from both.
                      const qint64 d = t.driver(QStringLiteral("علی رضایی"));
                      const qint64 a = t.ar_bill(d, QStringLiteral("1403/01/05"), 5000000, 400000, true);
                      t.debt(d, QStringLiteral("1403/01/05"), 400000, a);
                      const qint64 b = t.ar_bill(d, QStringLiteral("1403/01/09"), 3000000);
                      t.debt(d, QStringLiteral("1402/12/20"), 2000000);
                      t.debt(d, QStringLiteral("1403/01/02"), 4000000);
                      const qint64 c = t.ar_bill(d, QStringLiteral("1403/01/03"), 2000000, 500000, true);
                      t.debt(d, QStringLiteral("1403/01/03"), 500000, c);
                      t.ordinary_debtor_bill(d, QStringLiteral("1403/01/02"), 300000);
                      return QList<qint64> {a, b};
                  },
                  {{400000, 4600000, 0}, {0, 1700000, 1300000}},
                  1}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

class ArPlanRulesTest : public AfterReceiptTest {};

// On one date a booked debt goes before an unbooked commission, and the entries say which is which.
TEST_F(ArPlanRulesTest, BookedBeforeUnbookedOnOneDate)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // Written before the booked debt on purpose of the check: the order expected below cannot come
    // from the order of insertion.
    const qint64 ordinary = ordinary_debtor_bill(d, QStringLiteral("1403/02/02"), 300);
    const qint64 booked = debt(d, QStringLiteral("1403/02/02"), 200);
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 1000);
    const ar::BillPlan plan = ar::plan_offsets(*ctx, rows_of({bill})).value(bill);
    ASSERT_EQ(plan.entries.size(), 2);
    EXPECT_EQ(plan.entries[0].value(QStringLiteral("kind")).toString(), QStringLiteral("ordinary"));
    EXPECT_EQ(plan.entries[0].value(QStringLiteral("debt")).toMap().value(QStringLiteral("id")).toLongLong(), booked);
    EXPECT_EQ(plan.entries[1].value(QStringLiteral("kind")).toString(), QStringLiteral("unbooked_ordinary"));
    EXPECT_EQ(plan.entries[1].value(QStringLiteral("bill_id")).toLongLong(), ordinary);
    // An unbooked commission has no debt row yet, so its bill id is the only way to identify it;
    // code that reads a debt id must handle this kind separately.
    EXPECT_TRUE(plan.entries[1].value(QStringLiteral("debt")).isNull());
}

// A paid bill is never re-planned: its stored offset and paid amounts come back as they are.
TEST_F(ArPlanRulesTest, PaidBillKeepsItsStoredFigures)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // Open and large enough to expose a fresh plan, which would give 700 and 300 instead of the
    // stored 200 and 800.
    debt(d, QStringLiteral("1403/01/01"), 700);
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 0, false,
                                {{QStringLiteral("ar_status"), QStringLiteral("paid")},
                                 {QStringLiteral("ar_paid_amount"), 800},
                                 {QStringLiteral("ar_offset_amount"), 200}});
    const ar::BillPlan plan = ar::plan_offsets(*ctx, rows_of({bill})).value(bill);
    EXPECT_TRUE(plan.entries.isEmpty());
    EXPECT_EQ(plan.deduction, 200);
    EXPECT_EQ(plan.payable, 800);
}

// A debtor bill with a settled debt row gets no unbooked commission; a zero freight takes nothing.
TEST_F(ArPlanRulesTest, SettledOwnDebtAndZeroFreightTakeNothing)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 settled = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 300, true);
    // Fully received, so nothing remains. The row's existence also has to stop the bill's
    // commission of 300 from counting as unbooked, or a settled debt would be charged again.
    debt(d, QStringLiteral("1403/05/01"), 300, settled, 300);
    const qint64 empty = ar_bill(d, QStringLiteral("1403/05/02"), 0);
    debt(d, QStringLiteral("1403/01/01"), 50);
    const ar::Plans plans = ar::plan_offsets(*ctx, rows_of({settled, empty}));
    EXPECT_EQ(plans.value(settled).own, 0);
    EXPECT_EQ(plans.value(settled).other, 50);
    EXPECT_TRUE(plans.value(empty).entries.isEmpty());
    EXPECT_EQ(plans.value(empty).payable, 0);
}

// A plate key with blanks around it joins the group of the same key.
TEST_F(ArPlanRulesTest, PlateKeyIsTrimmedForGrouping)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    debt(d, QStringLiteral("1403/01/01"), 100);
    QList<QVariantMap> rows = rows_of({ar_bill(d, QStringLiteral("1403/05/01"), 60), ar_bill(d, QStringLiteral("1403/05/02"), 60)});
    // Changes only the row in memory. If the padded key formed its own group, the second bill
    // would take 60 from a debt that has just 40 left.
    rows[1].insert(QStringLiteral("plate_key"), QStringLiteral(" ") + rows[1].value(QStringLiteral("plate_key")).toString() + QStringLiteral(" "));
    const ar::Plans plans = ar::plan_offsets(*ctx, rows);
    EXPECT_EQ(plans.value(rows[0].value(QStringLiteral("id")).toLongLong()).other, 60);
    EXPECT_EQ(plans.value(rows[1].value(QStringLiteral("id")).toLongLong()).other, 40);
}

// The pay date is checked but changes no figure.
TEST_F(ArPlanRulesTest, PayDateIsCheckedNotUsed)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // Dated between the two pay dates compared below, so a planner that filtered debts by pay date
    // would give two different payables.
    debt(d, QStringLiteral("1403/06/01"), 100);
    const QList<QVariantMap> rows = rows_of({ar_bill(d, QStringLiteral("1403/05/01"), 1000)});
    EXPECT_EQ(ar::plan_offsets(*ctx, rows, QStringLiteral("1403/01/01")).first().payable,
              ar::plan_offsets(*ctx, rows, QStringLiteral("1404/01/01")).first().payable);
    // Month 13 and day 40 do not exist. Only the start of the message is compared, because an
    // example date follows it.
    EXPECT_TRUE(refusal([&] { ar::plan_offsets(*ctx, rows, QStringLiteral("1403/13/40")); })
                    .startsWith(QStringLiteral("تاریخ پرداخت معتبر نیست. نمونه صحیح: ")));
    // No rows with a valid date is not an error; the result is simply empty.
    EXPECT_TRUE(ar::plan_offsets(*ctx, {}, PAY_DATE).isEmpty());
}

// Every entry of a plan can be recorded as an offset receipt on the pay date,
// also a debt dated after the pay date: the ledger takes exactly the plan's
// deduction, each receipt on the pay date.
TEST_F(ArPlanRulesTest, EveryEntryIsRecordableOnThePayDate)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 early = debt(d, QStringLiteral("1403/01/01"), 300);
    const qint64 late = debt(d, QStringLiteral("1403/07/01"), 400);
    // The freight exceeds both debts together (300 + 400), so each is taken whole and gets an
    // entry of its own to record.
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 1000);
    const ar::BillPlan plan = ar::plan_offsets(*ctx, rows_of({bill}), PAY_DATE).value(bill);
    ASSERT_EQ(plan.deduction, 700);
    qint64 recorded = 0;
    for (const QVariantMap& e : plan.entries) {
        // Works because both debts here are booked; an unbooked entry has no debt map and would
        // yield id 0.
        const qint64 debt_id = e.value(QStringLiteral("debt")).toMap().value(QStringLiteral("id")).toLongLong();
        // The receipt is written through the connection that the write call hands over.
        db.write([&](app::core::db::Connection& c) {
            debts::add_payment(*ctx, debt_id, PAY_DATE, e.value(QStringLiteral("amount")), QStringLiteral("offset"), false,
                               {}, &c);
        });
        recorded += e.value(QStringLiteral("amount")).toLongLong();
    }
    EXPECT_EQ(recorded, plan.deduction);
    // Reads the stored receipts back, so the late debt's receipt is seen to carry the pay date and
    // not the debt's own later date.
    for (const qint64 id : {early, late})
        EXPECT_EQ(scalar(QStringLiteral("SELECT date FROM debt_payments WHERE debt_id=:d"), {{QStringLiteral("d"), id}}).toString(),
                  PAY_DATE);
}

}  // namespace
