// Debt lists, due debts, totals, the driver statement, aging and balances.
#include "fixture.h"

#include "app/core/jalali.h"

#include <QJsonDocument>

using namespace debts_testing;

namespace {

const QString REF = QStringLiteral("1403/05/10");

debts::ListFilter at_ref()
{
    debts::ListFilter f;
    f.as_of = REF;
    return f;
}

class ListsTest : public LedgerTest {
protected:
    template <class Rows>
    QList<qint64> ids_of(const Rows& rows)
    {
        QList<qint64> ids;
        for (const auto& r : rows)
            ids << r["id"].toLongLong();
        return ids;
    }
    QList<qint64> listed(debts::ListFilter f)
    {
        if (f.as_of.isEmpty())
            f.as_of = REF;
        return ids_of(debts::list_debts(*ctx, f));
    }
    qint64 offset(qint64 debt, const QString& pay_date, const QVariant& bill_no)
    {
        const qint64 bill = add_bill({{"bill_no", bill_no}, {"driver_id", driver}});
        return insert("offset_ledger", {{"pay_date", pay_date}, {"source_bill_id", bill}, {"debt_id", debt},
                                        {"driver_id", driver}, {"plate_key", "x"}, {"amount", 1}});
    }
};

// By default: every unsettled debt, newest date first, then highest id.
TEST_F(ListsTest, DefaultListsUnsettledNewestFirst)
{
    const qint64 old = new_debt(10, QStringLiteral("1403/05/01"));
    const qint64 a = new_debt(10);
    const qint64 b = new_debt(10);
    const qint64 settled = new_debt(10);
    pay(settled, 10);
    EXPECT_EQ(listed({}), (QList<qint64> {b, a, old}));
    debts::ListFilter all;
    all.status = QStringLiteral("all");
    EXPECT_EQ(listed(all), (QList<qint64> {settled, b, a, old}));
    all.status = QStringLiteral("nonsense");
    EXPECT_EQ(listed(all).size(), 4);
    const QVariantMap row = debts::list_debts(*ctx, all)[0].to_map();
    EXPECT_TRUE(row["settled_flag"].toBool());
    EXPECT_EQ(row["status_label"].toString(), QStringLiteral("تسویه‌شده"));
    EXPECT_EQ(row["category_label"].toString(), QStringLiteral("ثبت دستی"));
    EXPECT_EQ(row["overdue_days"].toLongLong(), 0);
    EXPECT_EQ(row["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ(row["offset_label"].toString(), QStringLiteral("—"));
}

// Overdue and due-today against the reference day, and the overdue day count.
TEST_F(ListsTest, OverdueAndDueToday)
{
    const qint64 late = new_debt(10, QStringLiteral("1403/05/01"), {{"due_date", "1403/05/09"}});
    const qint64 today = new_debt(10, QStringLiteral("1403/05/01"), {{"due_date", REF}});
    new_debt(10, QStringLiteral("1403/05/01"));
    debts::ListFilter f;
    f.status = QStringLiteral("overdue");
    EXPECT_EQ(listed(f), QList<qint64> {late});
    f.status = QStringLiteral("due_today");
    EXPECT_EQ(listed(f), QList<qint64> {today});
    const auto rows = debts::list_debts(*ctx, at_ref());
    for (const auto& r : rows)
        EXPECT_EQ(r["overdue_days"].toLongLong(), r["id"].toLongLong() == late ? 1 : 0);
}

struct AgeCase {
    const char* name;
    qint64 days_before;
    const char* age;
    bool kept;
};

class AgeFilterTest : public ListsTest, public ::testing::WithParamInterface<AgeCase> {};

// Age keys are inclusive ranges of days from the debt's date; a debt dated later is in none.
TEST_P(AgeFilterTest, Edges)
{
    const AgeCase& c = GetParam();
    const qint64 id = new_debt(10, app::core::jalali::add_days(REF, -c.days_before));
    debts::ListFilter f;
    f.age = QLatin1String(c.age);
    EXPECT_EQ(listed(f).contains(id), c.kept);
    EXPECT_EQ(debts::list_debts(*ctx, at_ref())[0]["age_days"].toLongLong(), c.days_before);
}

INSTANTIATE_TEST_SUITE_P(Ages, AgeFilterTest,
                         ::testing::Values(AgeCase {"same_day", 0, "0-7", true}, AgeCase {"seven", 7, "0-7", true},
                                           AgeCase {"eight_not_first", 8, "0-7", false},
                                           AgeCase {"eight", 8, "8-30", true}, AgeCase {"thirty", 30, "8-30", true},
                                           AgeCase {"ninety", 90, "31-90", true},
                                           AgeCase {"ninety_one", 91, "90+", true},
                                           AgeCase {"ninety_one_not_middle", 91, "31-90", false},
                                           AgeCase {"future", -1, "0-7", false},
                                           AgeCase {"future_unfiltered", -1, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored date that is not a date leaves that row's day counts unknown; the rest is listed and aged.
TEST_F(ListsTest, BadStoredDateDoesNotBlankTheList)
{
    const qint64 good = new_debt(10, QStringLiteral("1403/05/01"), {{"due_date", "1403/05/02"}});
    const qint64 bad = new_debt(20, QStringLiteral("1403/05/01"));
    exec(QStringLiteral("UPDATE debts SET date = '1403/13/40', due_date = '1403/02/40' WHERE id = :id"), {{"id", bad}});
    const auto rows = debts::list_debts(*ctx, at_ref());
    ASSERT_EQ(rows.size(), 2);
    for (const auto& r : rows) {
        if (r["id"].toLongLong() == bad) {
            EXPECT_TRUE(r["age_days"].isNull());
            EXPECT_TRUE(r["overdue_days"].isNull());
        } else {
            EXPECT_EQ(r["overdue_days"].toLongLong(), 8);
        }
    }
    EXPECT_EQ(debts::aging(*ctx, REF)[2]["count"].toLongLong(), 1);
    EXPECT_EQ(debts::by_driver(*ctx, REF)[0].max_overdue, 8);
    debts::ListFilter f;
    f.age = QStringLiteral("8-30");
    EXPECT_EQ(listed(f), QList<qint64> {good});
    EXPECT_EQ(debts::due_for_date(*ctx, REF).size(), 1);
}

// The plate search needs a digit group; a letter alone filters nothing; Persian digits match.
TEST_F(ListsTest, PlateAndTextSearch)
{
    const qint64 mine = new_debt(10, DAY, {{"destination", "تهران"}, {"description", "بار سیمان"}});
    const qint64 other_driver = add_driver(QStringLiteral("علی"), QStringLiteral("777"), QStringLiteral("88"));
    const qint64 other = debts::save(*ctx, {{"date", DAY}, {"driver_id", other_driver}, {"debit", 5}, {"destination", "تهران کرج"}});
    debts::ListFilter f;
    f.plate = {{"plate_letter", "ع"}};
    EXPECT_EQ(listed(f).size(), 2);
    f.plate = {{"plate_letter", "ب"}, {"plate_three", "۵۱۳"}};
    EXPECT_TRUE(listed(f).isEmpty());
    f.plate = {{"plate_letter", "ع"}, {"plate_three", "۵۱"}};
    EXPECT_EQ(listed(f), QList<qint64> {mine});
    debts::ListFilter q;
    q.q = QStringLiteral(" ۷۷۷۸۸ ");
    EXPECT_EQ(listed(q), QList<qint64> {other});
    q.q = QStringLiteral("سیمان");
    EXPECT_EQ(listed(q), QList<qint64> {mine});
    debts::ListFilter dest;
    dest.destination = QStringLiteral(" تهران ");
    EXPECT_EQ(listed(dest), QList<qint64> {mine});
    EXPECT_EQ(debts::distinct_destinations(*ctx), (QStringList {"تهران", "تهران کرج"}));
}

// Whatever the number of digits typed (three or more go through the driver
// index), a plate search lists exactly the debts of the drivers whose plate
// holds the digits, in the list's own order; a settled debt stays out.
TEST_F(ListsTest, PlateSearchFindsTheSameDebtsByEveryRoad)
{
    exec("UPDATE drivers SET plate_letter = 'ب' WHERE id = :d", {{"d", driver}});
    const QList<qint64> drivers {driver, add_driver(QStringLiteral("علی"), QStringLiteral("123"), QStringLiteral("45")),
                                 add_driver(QStringLiteral("حسن"), QStringLiteral("512"), QStringLiteral("13")),
                                 add_driver(QStringLiteral("رضا"), QStringLiteral("913"), QStringLiteral("51"))};
    for (const qint64 d : drivers)
        for (const QString& date : {QStringLiteral("1403/05/01"), DAY, DAY})
            debts::save(*ctx, {{"date", date}, {"driver_id", d}, {"debit", 7}});
    pay(new_debt(10), 10);

    struct Case {
        QVariantMap plate;
        QList<int> drivers;  // positions in `drivers`
    };
    const QList<Case> cases {
        {{{"plate_three", "5"}}, {0, 2}},
        {{{"plate_three", "51"}}, {0, 2}},
        {{{"plate_three", "513"}}, {0}},
        {{{"plate_three", "۱۲۳"}}, {1}},
        {{{"plate_three", "13"}, {"plate_two", "5"}}, {3}},
        {{{"plate_two", "1"}}, {0, 2, 3}},
        {{{"plate_three", "512"}, {"plate_letter", "ع"}}, {2}},
        {{{"plate_three", "513"}, {"plate_letter", "ع"}}, {}},
        {{{"plate_three", "51"}, {"plate_letter", "ب"}}, {0}},
        {{{"plate_iran", "45"}, {"plate_three", "912"}}, {}},
        {{{"plate_three", "%5"}}, {}},
    };
    const debts::CompactRows every = debts::list_debts(*ctx, at_ref());
    for (const Case& c : cases) {
        QList<qint64> expected;
        for (const auto& row : every)
            for (const int at : c.drivers)
                if (row["driver_id"].toLongLong() == drivers[at])
                    expected << row["id"].toLongLong();
        debts::ListFilter f;
        f.plate = c.plate;
        EXPECT_EQ(listed(f), expected) << QJsonDocument::fromVariant(c.plate).toJson().toStdString();
    }
}

// Amount bounds on the remaining (0 is a bound), pending after-receipt freight in three states, unknown cargo.
TEST_F(ListsTest, AmountArAndCargoFilters)
{
    const qint64 packed_bill = add_bill({{"cargo_kind", "پاکت"}});
    const qint64 empty_bill = add_bill({{"cargo_kind", ""}});
    const qint64 packed = new_debt(100, DAY, {{"bill_id", packed_bill}});
    const qint64 empty_kind = new_debt(200, DAY, {{"bill_id", empty_bill}});
    const qint64 no_bill = new_debt(300);
    pay(no_bill, 300);
    debts::ListFilter f;
    f.status = QStringLiteral("all");
    f.amount_min = 0;
    EXPECT_EQ(listed(f).size(), 3);
    f.amount_min = 150;
    f.amount_max = 200;
    EXPECT_EQ(listed(f), QList<qint64> {empty_kind});
    f = {};
    f.status = QStringLiteral("all");
    f.cargo_kind = QStringLiteral("unknown");
    EXPECT_EQ(listed(f), (QList<qint64> {no_bill, empty_kind}));
    f.cargo_kind = QStringLiteral("پاکت");
    EXPECT_EQ(listed(f), QList<qint64> {packed});
    f = {};
    f.has_ar = false;
    EXPECT_EQ(listed(f).size(), 2);
    f.has_ar = true;
    EXPECT_TRUE(listed(f).isEmpty());
    add_bill({{"driver_id", driver}, {"is_after_receipt", 1}, {"ar_status", "pending"}});
    add_bill({{"is_after_receipt", 1}, {"ar_status", "pending"}});  // a bill without a driver
    EXPECT_EQ(listed(f).size(), 2);
    f.has_ar = false;
    EXPECT_TRUE(listed(f).isEmpty());
}

// The offset trace shows the newest payment's bill: later pay date, then higher ledger id.
TEST_F(ListsTest, OffsetTrace)
{
    const qint64 twice = new_debt(10);
    const qint64 tied = new_debt(10);
    const qint64 unnumbered = new_debt(10);
    offset(twice, QStringLiteral("1403/06/02"), "B-LATE");
    offset(twice, QStringLiteral("1403/06/01"), "B-EARLY");
    offset(tied, QStringLiteral("1403/06/01"), "T-1");
    offset(tied, QStringLiteral("1403/06/01"), "T-2");
    offset(unnumbered, QStringLiteral("1403/06/01"), QVariant());
    QHash<qint64, QVariantMap> by_id;
    for (const auto& r : debts::list_debts(*ctx, at_ref()))
        by_id.insert(r["id"].toLongLong(), r.to_map());
    EXPECT_EQ(by_id[twice]["offset_label"].toString(), QStringLiteral("بارنامه B-LATE"));
    EXPECT_EQ(by_id[tied]["offset_bill_no"].toString(), QStringLiteral("T-2"));
    EXPECT_EQ(by_id[unnumbered]["offset_label"].toString(), QStringLiteral("تهاتر"));
    EXPECT_TRUE(by_id[unnumbered]["has_offset"].toBool());
    pay(twice, 10);
    debts::ListFilter f;
    f.status = QStringLiteral("offset_settled");
    EXPECT_EQ(listed(f), QList<qint64> {twice});
}

// Totals of an empty list are all zero; of a list, sums and the count.
TEST_F(ListsTest, Totals)
{
    EXPECT_EQ(debts::totals(QList<QVariantMap>()), (QVariantMap {{"debit", qint64(0)}, {"credit", qint64(0)},
                                               {"remaining", qint64(0)}, {"count", qint64(0)}}));
    EXPECT_EQ(debts::totals({{{"debit", 100}, {"credit", 30}}, {{"debit", 50}, {"credit", 0}}}),
              (QVariantMap {{"debit", qint64(150)}, {"credit", qint64(30)}, {"remaining", qint64(120)}, {"count", qint64(2)}}));
}

// Due debts of a day: by date alone, or by due date when the company uses due dates.
TEST_F(ListsTest, DueForDate)
{
    const qint64 today = new_debt(10, REF);
    new_debt(10, QStringLiteral("1403/05/11"));
    const qint64 earlier = new_debt(10, QStringLiteral("1403/05/01"));
    const qint64 due_today = new_debt(10, QStringLiteral("1403/05/01"), {{"due_date", REF}});
    new_debt(10, QStringLiteral("1403/05/01"), {{"due_date", "1403/05/11"}});
    EXPECT_EQ(ids_of(debts::due_for_date(*ctx, REF)).size(), 4);
    EXPECT_TRUE(ids_of(debts::due_for_date(*ctx, REF)).contains(today));
    db.set_setting(QStringLiteral("use_due_dates"), QStringLiteral("1"));
    EXPECT_EQ(ids_of(debts::due_for_date(*ctx, REF)), QList<qint64> {due_today});
    Q_UNUSED(earlier);
}

// Statement: opening from before the period, receipts by their own date, receipt lines first within a day.
TEST_F(ListsTest, StatementOrderAndOpening)
{
    const qint64 old = new_debt(1000, QStringLiteral("1403/04/20"));
    pay(old, 300, QStringLiteral("1403/04/25"));
    pay(old, 200, QStringLiteral("1403/05/10"));
    const qint64 fresh = new_debt(500, REF);
    const QVariantMap whole = debts::driver_statement(*ctx, driver);
    EXPECT_EQ(whole["opening"].toLongLong(), 0);
    EXPECT_EQ(whole["closing"].toLongLong(), 1000);
    EXPECT_EQ(whole["items"].toList().size(), 4);
    const QVariantMap period = debts::driver_statement(*ctx, driver, QStringLiteral("1403/05/01"));
    EXPECT_EQ(period["opening"].toLongLong(), 700);
    const QVariantList items = period["items"].toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap()["kind"].toString(), QStringLiteral("payment"));
    EXPECT_EQ(items[0].toMap()["ref"].toLongLong(), old);
    EXPECT_EQ(items[0].toMap()["balance"].toLongLong(), 500);
    EXPECT_EQ(items[1].toMap()["ref"].toLongLong(), fresh);
    EXPECT_EQ(items[1].toMap()["balance"].toLongLong(), 1000);
    EXPECT_EQ(period["debit"].toLongLong(), 500);
    EXPECT_EQ(period["credit"].toLongLong(), 200);
    EXPECT_EQ(period["driver"].toMap()["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    const QVariantMap nobody = debts::driver_statement(*ctx, 999);
    EXPECT_EQ(nobody["driver"].toMap(), (QVariantMap {{"plate", QString()}}));
    EXPECT_EQ(nobody["closing"].toLongLong(), 0);
}

// Aging buckets on their edges: due on the day or no due date, 7 days late, 8 days late.
TEST_F(ListsTest, AgingEdges)
{
    for (const QVariantMap& b : debts::aging(*ctx, REF))
        EXPECT_EQ(b["count"].toLongLong() + b["amount"].toLongLong(), 0);
    new_debt(1, QStringLiteral("1403/04/01"), {{"due_date", REF}});
    new_debt(2, QStringLiteral("1403/04/01"));
    new_debt(4, QStringLiteral("1403/04/01"), {{"due_date", "1403/05/03"}});
    new_debt(8, QStringLiteral("1403/04/01"), {{"due_date", "1403/05/02"}});
    new_debt(16, QStringLiteral("1403/01/01"), {{"due_date", "1403/02/09"}});
    const QList<QVariantMap> buckets = debts::aging(*ctx, REF);
    ASSERT_EQ(buckets.size(), 5);
    EXPECT_EQ(buckets[0]["amount"].toLongLong(), 3);
    EXPECT_EQ(buckets[1]["amount"].toLongLong(), 4);
    EXPECT_EQ(buckets[2]["amount"].toLongLong(), 8);
    EXPECT_EQ(buckets[3]["amount"].toLongLong(), 0);
    EXPECT_EQ(buckets[4]["amount"].toLongLong(), 16);
    EXPECT_EQ(buckets[4]["label"].toString(), QStringLiteral("بیش از ۹۰ روز"));
}

// Balances per driver, largest remaining first; a tie keeps the driver with the newer debt first.
TEST_F(ListsTest, ByDriverOrder)
{
    const qint64 second = add_driver(QStringLiteral("علی"), QStringLiteral("777"));
    new_debt(100, QStringLiteral("1403/05/01"));
    debts::save(*ctx, {{"date", QStringLiteral("1403/05/05")}, {"driver_id", second}, {"debit", 100}});
    const QList<debts::DriverBalance> balances = debts::by_driver(*ctx, REF);
    ASSERT_EQ(balances.size(), 2);
    EXPECT_EQ(balances[0].driver_id, second);
    new_debt(1, QStringLiteral("1403/04/01"));
    const debts::DriverBalance first = debts::by_driver(*ctx, REF)[0];
    EXPECT_EQ(first.driver_id, driver);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.oldest, QStringLiteral("1403/04/01"));
}

// Today's balances, tied on their remaining, put the driver whose newest debt
// is newer first: by its date, then on one date by the later debt; a driver
// owing more comes first whatever its debts' dates.
TEST_F(ListsTest, TodaysTiesFollowTheNewestDebt)
{
    const qint64 later_id = add_driver(QStringLiteral("علی"), QStringLiteral("777"));
    const qint64 older_day = add_driver(QStringLiteral("حسن"), QStringLiteral("778"));
    const qint64 larger = add_driver(QStringLiteral("مهدی"), QStringLiteral("779"));
    const auto owe = [&](qint64 who, qint64 debit, const QString& date) {
        return debts::save(*ctx, {{"date", date}, {"driver_id", who}, {"debit", debit}});
    };
    owe(older_day, 300, QStringLiteral("1403/05/07"));
    new_debt(100, QStringLiteral("1403/05/09"));
    new_debt(200, QStringLiteral("1403/04/01"));
    owe(later_id, 300, QStringLiteral("1403/05/09"));
    owe(larger, 301, QStringLiteral("1401/01/01"));
    QList<qint64> order;
    for (const debts::DriverBalance& b : debts::by_driver(*ctx))
        order << b.driver_id;
    EXPECT_EQ(order, (QList<qint64> {larger, later_id, driver, older_day}));
}

// Tied on their remaining, the driver whose newest debt comes first in the
// list (date, then id, newest first) comes first, also when a stored date is
// not a date and another driver's date is the start of it: the date decides
// before the id does.
TEST_F(ListsTest, TodaysTiesOnADateThatStartsAnotherFollowTheList)
{
    const qint64 longer = add_driver(QStringLiteral("علی"), QStringLiteral("777"));
    const auto owe = [&](qint64 who, const QString& date) {
        return insert(QStringLiteral("debts"), {{QStringLiteral("driver_id"), who},
                                                {QStringLiteral("date"), date},
                                                {QStringLiteral("debit"), 300},
                                                {QStringLiteral("credit"), 0},
                                                {QStringLiteral("status"), QStringLiteral("open")},
                                                {QStringLiteral("category"), QStringLiteral("other")}});
    };
    owe(longer, QStringLiteral("1403/05/09/"));
    owe(driver, QStringLiteral("1403/05/09"));
    QList<qint64> listed;
    for (const QVariantMap& row : app::core::db::to_maps(debts::list_debts(*ctx)))
        if (!listed.contains(row.value(QStringLiteral("driver_id")).toLongLong()))
            listed << row.value(QStringLiteral("driver_id")).toLongLong();
    ASSERT_EQ(listed, (QList<qint64> {longer, driver}));
    QList<qint64> order;
    for (const debts::DriverBalance& b : debts::by_driver(*ctx))
        order << b.driver_id;
    EXPECT_EQ(order, listed);
}

// Receipts of a period: a receipt whose debt is gone is listed as deleted and passes only the neutral filters.
TEST_F(ListsTest, PaymentsBetweenKeepsOrphans)
{
    const qint64 id = new_debt(100);
    pay(id, 40);
    const qint64 gone = new_debt(100);
    pay(gone, 60);
    exec_unchecked(QStringLiteral("DELETE FROM debts WHERE id = %1").arg(gone));
    const QList<QVariantMap> rows = debts::payments_between(*ctx, REF, REF);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]["driver_name"].toString(), QStringLiteral("— بدهی حذف‌شده —"));
    EXPECT_EQ(rows[1]["plate"].toString(), QString());
    EXPECT_EQ(rows[0]["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    debts::PaymentFilter f;
    f.has_ar = false;
    f.cargo_kind = QStringLiteral("unknown");
    f.amount_min = 0;
    EXPECT_EQ(debts::payments_between(*ctx, REF, REF, f).size(), 2);
    f.branch_id = debt_row(id)["branch_id"].toLongLong();
    EXPECT_EQ(debts::payments_between(*ctx, REF, REF, f).size(), 1);
    f = {};
    f.amount_min = 50;
    EXPECT_EQ(debts::payments_between(*ctx, REF, REF, f).size(), 1);
}

// A listing of a few ledger columns gives the full listing's rows and values
// in those columns and in the driver and display fields, today and on a past
// day; a name the ledger lacks is refused.
TEST_F(ListsTest, ListingOfChosenColumns)
{
    const qint64 partial = new_debt(100000, QStringLiteral("1403/02/01"), {{"due_date", "1403/02/05"}, {"destination", "قم"}});
    pay(partial, 40000, QStringLiteral("1403/03/01"));
    new_debt(50000, QStringLiteral("1403/05/10"), {{"due_date", "1403/05/10"}});
    new_debt(7000, QStringLiteral("1403/06/01"));
    const QStringList chosen {QStringLiteral("destination"), QStringLiteral("debit"), QStringLiteral("credit")};
    for (const QString& day : {QString(), REF, QStringLiteral("1403/02/20")}) {
        SCOPED_TRACE(day.toStdString());
        debts::ListFilter f;
        f.as_of = day;
        f.as_on_day = true;
        const debts::CompactRows full = debts::list_debts_plain(*ctx, f);
        const debts::CompactRows shaped = debts::list_debts_plain(*ctx, f, chosen);
        ASSERT_EQ(shaped.size(), full.size());
        ASSERT_FALSE(full.isEmpty());
        EXPECT_FALSE(shaped.first().contains(QStringLiteral("description")));
        for (qsizetype i = 0; i < full.size(); ++i)
            for (const char* column : {"date", "due_date", "status", "category", "driver_id", "destination", "debit",
                                       "credit", "remaining", "driver_name", "driver_mobile", "plate", "status_label",
                                       "category_label", "settled_flag", "overdue_days", "age_days"})
                EXPECT_EQ(shaped[i][QLatin1String(column)], full[i][QLatin1String(column)]) << i << " " << column;
    }
    EXPECT_THROW(debts::list_debts_plain(*ctx, at_ref(), {QStringLiteral("debit; DROP TABLE debts")}),
                 std::invalid_argument);
}

}  // namespace
