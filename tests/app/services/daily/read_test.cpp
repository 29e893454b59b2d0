// Reading a day's sheet (live figures and lists), a range of stored sheets, and the days without a sheet.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "fixture.h"

using namespace daily_testing;

namespace {

// The ids of a sheet's list: maps, or the compact rows of the due debts.
QList<qint64> ids_of(const QVariant& list)
{
    QList<qint64> ids;
    if (list.metaType() == QMetaType::fromType<app::core::db::CompactRows>()) {
        for (const auto& row : list.value<app::core::db::CompactRows>())
            ids << row.value("id").toLongLong();
        return ids;
    }
    for (const QVariant& v : list.toList())
        ids << v.toMap()["id"].toLongLong();
    return ids;
}

// A day without a sheet follows its bills (opening bills left out), counts the day's in-cash receipts, lists every due debt.
TEST_F(DailyTest, BlankDayFollowsTheBills)
{
    bill(300000);
    bill(200000);
    bill(50000, {{"source", "opening"}});
    const qint64 older = ledger_debt(90000);
    pay(older, 40000);
    pay(older, 10000, DAY, false);
    const QVariantMap s = daily::get_sheet(*ctx, DAY);
    EXPECT_TRUE(s["id"].isNull());
    EXPECT_EQ(s["commission_source"].toString(), QStringLiteral("bills"));
    EXPECT_EQ(s["bills_commission"].toLongLong(), 500000);
    EXPECT_EQ(s["commission_total"].toLongLong(), 500000);
    EXPECT_EQ(s["bills_count"].toLongLong(), 3);
    EXPECT_EQ(s["new_debts_total"].toLongLong(), 0);
    EXPECT_EQ(s["prev_debts_received"].toLongLong(), 40000);
    EXPECT_EQ(s["receipts"].toList().size(), 1);
    EXPECT_TRUE(s["new_debts"].toList().isEmpty());
    EXPECT_EQ(ids_of(s["due_debts"]), QList<qint64> {older});
    EXPECT_EQ(s["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(s["difference"].toLongLong(), 540000);
    EXPECT_EQ(s["weekday"].toString(), app::core::jalali::weekday_name(DAY));
}

// With commission from bills turned off, a blank day starts in manual mode at 0; the bills' sum still shows.
TEST_F(DailyTest, BlankDayManualWhenSettingOff)
{
    bill(300000);
    db.set_setting(QStringLiteral("daily_commission_from_bills"), false);
    const QVariantMap s = daily::get_sheet(*ctx, DAY);
    EXPECT_EQ(s["commission_source"].toString(), QStringLiteral("manual"));
    EXPECT_EQ(s["commission_total"].toLongLong(), 0);
    EXPECT_EQ(s["bills_commission"].toLongLong(), 300000);
}

// A saved manual sheet keeps its typed commission; a saved bills sheet shows the live sum while the range shows the stored one.
TEST_F(DailyTest, StoredCommissionAgainstLiveBills)
{
    bill(300000);
    save(manual(250000), {}, DAY);
    save({{"commission_source", "bills"}}, {}, NEXT_DAY);
    bill(100000);
    bill(70000, {}, NEXT_DAY);

    const QVariantMap manual_day = daily::get_sheet(*ctx, DAY);
    EXPECT_EQ(manual_day["commission_total"].toLongLong(), 250000);
    EXPECT_EQ(manual_day["bills_commission"].toLongLong(), 400000);
    EXPECT_EQ(manual_day["difference"].toLongLong(), 250000);
    EXPECT_EQ(daily::get_sheet(*ctx, NEXT_DAY)["commission_total"].toLongLong(), 70000);

    const QList<QVariantMap> range = daily::list_sheets(*ctx, DAY, NEXT_DAY);
    ASSERT_EQ(range.size(), 2);
    EXPECT_EQ(range[1]["commission_total"].toLongLong(), 0);
    EXPECT_EQ(range[0]["difference"].toLongLong(), 250000);
    EXPECT_FALSE(range[0]["weekday"].toString().isEmpty());
    EXPECT_FALSE(range[0].contains("due_debts"));
    EXPECT_TRUE(daily::list_sheets(*ctx, "1402/01/01", "1402/12/29").isEmpty());
}

// The sheet's own debts are its new debts (by id, counted even after moving to another day) and never due debts;
// a debt entered elsewhere on the same day is due, not new.
TEST_F(DailyTest, NewDebtsAndDueDebts)
{
    const qint64 id = save(manual(0), {row(other_driver, 20000), row(driver, 10000)});
    const QList<QVariantMap> own = sheet_debts(id);
    const qint64 elsewhere = ledger_debt(5000, DAY);
    QVariantMap s = daily::get_sheet(*ctx, DAY);
    EXPECT_EQ(ids_of(s["new_debts"]), (QList<qint64> {own[0]["id"].toLongLong(), own[1]["id"].toLongLong()}));
    EXPECT_EQ(ids_of(s["due_debts"]), QList<qint64> {elsewhere});
    // The due totals leave the sheet's own debts out too.
    EXPECT_EQ(s["due_totals"].toMap(), (QVariantMap {{"debit", qint64(5000)}, {"credit", qint64(0)},
                                                     {"remaining", qint64(5000)}, {"count", qint64(1)}}));
    EXPECT_EQ(s["new_debts_total"].toLongLong(), 30000);

    db.write([&](Connection& c) { c.execute("UPDATE debts SET date = :d WHERE id = :i", {{"d", NEXT_DAY}, {"i", own[0]["id"]}}); });
    s = daily::get_sheet(*ctx, DAY);
    EXPECT_EQ(ids_of(s["new_debts"]), QList<qint64> {own[1]["id"].toLongLong()});
    EXPECT_EQ(s["new_debts_total"].toLongLong(), 30000);
}

// Read without its due debts (as the page and the printed sheet read it), a sheet is the same sheet less those two keys.
TEST_F(DailyTest, WithoutDueDebtsOnlyTheDueKeysDiffer)
{
    bill(300000);
    const qint64 older = ledger_debt(90000, "1403/01/01");
    pay(older, 40000);
    save(manual(250000), {row(driver, 10000)});
    ledger_debt(5000, DAY);
    for (const QString& day : {DAY, NEXT_DAY}) {
        QVariantMap whole = daily::get_sheet(*ctx, day);
        const QVariantMap lean = daily::get_sheet(*ctx, day, false);
        EXPECT_FALSE(whole["due_debts"].value<app::core::db::CompactRows>().isEmpty()) << day.toStdString();
        whole.remove("due_debts");
        whole.remove("due_totals");
        EXPECT_EQ(lean, whole) << day.toStdString();
    }
}

// A date typed with Persian digits and dashes is read in canonical form; a bad date and a missing permission are refused.
TEST_F(DailyTest, DateAndPermission)
{
    EXPECT_EQ(daily::get_sheet(*ctx, QStringLiteral("۱۴۰۳-۱-۵"))["date"].toString(), QStringLiteral("1403/01/05"));
    EXPECT_TRUE(refusal([&] { daily::get_sheet(*ctx, QStringLiteral("1403/02/32")); }).startsWith(QStringLiteral("تاریخ معتبر نیست")));
    auto outsider = with_permissions({"bills.view"});
    EXPECT_EQ(refusal([&] { daily::get_sheet(*outsider, DAY); }), DENIED);
    EXPECT_EQ(refusal([&] { daily::list_sheets(*outsider, DAY, DAY); }), DENIED);
}

// Missing days: days without a sheet up to today, Fridays left out; an empty or future range gives nothing.
TEST_F(DailyTest, MissingDays)
{
    // 1403/01/03 and 1403/01/10 are Fridays.
    save(manual(0), {}, QStringLiteral("1403/01/02"));
    save(manual(0), {}, QStringLiteral("1403/01/05"));
    EXPECT_EQ(daily::missing_days(*ctx, "1403/01/01", "1403/01/10"),
              (QStringList {"1403/01/01", "1403/01/04", "1403/01/06", "1403/01/07", "1403/01/08", "1403/01/09"}));
    EXPECT_TRUE(daily::missing_days(*ctx, "1403/01/10", "1403/01/01").isEmpty());
    const QString today = app::core::jalali::today();
    EXPECT_TRUE(daily::missing_days(*ctx, app::core::jalali::add_days(today, 1), app::core::jalali::add_days(today, 9)).isEmpty());
    const QStringList to_today = daily::missing_days(*ctx, app::core::jalali::add_days(today, -1), app::core::jalali::add_days(today, 5));
    ASSERT_FALSE(to_today.isEmpty());
    EXPECT_LE(to_today.last(), today);
}

// The days before the company's first day of work (its creation, or its first bill or sheet when earlier) are never
// missing: a company created today is not told of the rest of the month.
struct FirstWorkDayCase {
    const char* name;
    QString created;
    QString first_bill;   // empty: none
    QString first_sheet;  // empty: none
    QString first_day;
    QStringList missing;
};
void PrintTo(const FirstWorkDayCase& c, std::ostream* os) { *os << c.name; }
class DailyFirstWorkDay : public DailyTest, public ::testing::WithParamInterface<FirstWorkDayCase> {
protected:
    // Today is Wednesday 1404/01/20; the Fridays of the month are the 1st, 8th, 15th, 22nd and 29th.
    app::core::clock::FixedClock clock {QDateTime(app::core::jalali::to_gregorian("1404/01/20"), QTime(10, 0))};
};

TEST_P(DailyFirstWorkDay, DaysBeforeItAreNeverMissing)
{
    const FirstWorkDayCase& c = GetParam();
    exec(QStringLiteral("UPDATE meta SET value = :v WHERE key = 'created_at'"), {{"v", c.created + QStringLiteral(" 09:30:00")}});
    if (!c.first_bill.isEmpty())
        bill(100000, {}, c.first_bill);
    if (!c.first_sheet.isEmpty())
        save(manual(0), {}, c.first_sheet);
    EXPECT_EQ(daily::first_work_day(*ctx), c.first_day);
    EXPECT_EQ(daily::missing_days(*ctx, "1404/01/01", "1404/01/31"), c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyFirstWorkDay,
    ::testing::Values(
        FirstWorkDayCase {"created_today", "1404/01/20", {}, {}, "1404/01/20", {"1404/01/20"}},
        FirstWorkDayCase {"created_mid_month", "1404/01/17", {}, {}, "1404/01/17",
                          {"1404/01/17", "1404/01/18", "1404/01/19", "1404/01/20"}},
        FirstWorkDayCase {"bills_keyed_before_creation", "1404/01/20", "1404/01/13", {}, "1404/01/13",
                          {"1404/01/13", "1404/01/14", "1404/01/16", "1404/01/17", "1404/01/18", "1404/01/19",
                           "1404/01/20"}},
        FirstWorkDayCase {"sheet_before_creation", "1404/01/20", {}, "1404/01/18", "1404/01/18",
                          {"1404/01/19", "1404/01/20"}},
        FirstWorkDayCase {"created_last_year", "1403/11/02", "1404/01/19", "1404/01/18", "1403/11/02",
                          {"1404/01/02", "1404/01/03", "1404/01/04", "1404/01/05", "1404/01/06", "1404/01/07",
                           "1404/01/09", "1404/01/10", "1404/01/11", "1404/01/12", "1404/01/13", "1404/01/14",
                           "1404/01/16", "1404/01/17", "1404/01/19", "1404/01/20"}}),
    [](const ::testing::TestParamInfo<FirstWorkDayCase>& info) { return std::string(info.param.name); });

}  // namespace
