// EBL monthly figures: validation, the commission split, one record per month, the list and the reconciliation.
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/services/ebl.h"
#include "app/services/neighbours.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace ebl = app::services::ebl;

namespace {

class EblTest : public CompanyTest {
protected:
    void TearDown() override
    {
        CompanyTest::TearDown();
    }
    QVariantMap stored(qint64 id) { return *db.fetchone(QStringLiteral("SELECT * FROM ebl_monthly WHERE id = :id"), {{"id", id}}); }
};

struct MonthCase {
    const char* name;
    QVariant year, month;
    bool accepted;
};
void PrintTo(const MonthCase& c, std::ostream* os) { *os << c.name; }
class EblMonthTest : public EblTest, public ::testing::WithParamInterface<MonthCase> {};

// Years 1300..1500 and months 1..12 are accepted, bounds included; anything else or a missing value is refused.
TEST_P(EblMonthTest, Bounds)
{
    const QString message = refusal([&] { ebl::save(*ctx, {{"year", GetParam().year}, {"month", GetParam().month}}); });
    EXPECT_EQ(message, GetParam().accepted ? QString() : QStringLiteral("سال یا ماه نامعتبر است."));
}

INSTANTIATE_TEST_SUITE_P(
    Months, EblMonthTest,
    ::testing::Values(MonthCase {"low_bounds", 1300, 1, true}, MonthCase {"high_bounds", 1500, 12, true},
                      MonthCase {"year_1299", 1299, 5, false}, MonthCase {"year_1501", 1501, 5, false},
                      MonthCase {"month_0", 1403, 0, false}, MonthCase {"month_13", 1403, 13, false},
                      MonthCase {"no_month", 1403, QVariant(), false}),
    [](const ::testing::TestParamInfo<MonthCase>& info) { return std::string(info.param.name); });

struct AmountCase {
    const char* name;
    QVariantMap given;
    qint64 commission, company, terminal;
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }
class EblAmountTest : public EblTest, public ::testing::WithParamInterface<AmountCase> {};

// The commission is split by the company and terminal percentages only when both shares are 0; else kept.
TEST_P(EblAmountTest, Split)
{
    QVariantMap data = GetParam().given;
    data.insert("year", 1403);
    data.insert("month", 5);
    const QVariantMap row = stored(ebl::save(*ctx, data));
    EXPECT_EQ(row["commission_total"].toLongLong(), GetParam().commission);
    EXPECT_EQ(row["company_share"].toLongLong(), GetParam().company);
    EXPECT_EQ(row["terminal_share"].toLongLong(), GetParam().terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, EblAmountTest,
    ::testing::Values(AmountCase {"split_by_percentages", {{"commission_total", 1000000}}, 1000000, 400000, 600000},
                      AmountCase {"sum_of_shares", {{"company_share", 300000}, {"terminal_share", 450000}}, 750000, 300000, 450000},
                      AmountCase {"all_kept", {{"commission_total", 1000000}, {"company_share", 300000}, {"terminal_share", 450000}}, 1000000, 300000, 450000},
                      AmountCase {"one_share_not_filled", {{"commission_total", 1000000}, {"company_share", 300000}}, 1000000, 300000, 0},
                      AmountCase {"persian_text", {{"commission_total", QStringLiteral("۱٬۲۰۰٬۰۰۰")}}, 1200000, 480000, 720000}),
    [](const ::testing::TestParamInfo<AmountCase>& info) { return std::string(info.param.name); });

// With both percentages 0 the shares stay 0 and the commission unchanged.
TEST_F(EblTest, ZeroPercentages)
{
    db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("0"));
    db.set_setting(QStringLiteral("terminal_share_pct"), QStringLiteral("0"));
    const QVariantMap row = stored(ebl::save(*ctx, {{"year", 1403}, {"month", 1}, {"commission_total", 1000000}}));
    EXPECT_EQ(row["company_share"].toLongLong(), 0);
    EXPECT_EQ(row["commission_total"].toLongLong(), 1000000);
}

// A negative amount and a negative count are refused with the amount message; nothing is written.
TEST_F(EblTest, NegativeRefused)
{
    const QString negative = QStringLiteral("مبالغ نمی‌توانند منفی باشند.");
    EXPECT_EQ(refusal([&] { ebl::save(*ctx, {{"year", 1403}, {"month", 1}, {"freight_total", -5}}); }), negative);
    EXPECT_EQ(refusal([&] { ebl::save(*ctx, {{"year", 1403}, {"month", 1}, {"bills_count", -5}}); }), negative);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ebl_monthly")), 0);
}

// One record per month: a second one is refused, its own id updates it, another record's id is refused.
TEST_F(EblTest, OneRecordPerMonth)
{
    const QString taken = QStringLiteral("اطلاعات EBL این ماه قبلا ثبت شده است؛ آن را ویرایش کنید.");
    const qint64 a = ebl::save(*ctx, {{"year", 1403}, {"month", 1}, {"bills_count", 10}});
    const qint64 b = ebl::save(*ctx, {{"year", 1403}, {"month", 2}});
    EXPECT_EQ(refusal([&] { ebl::save(*ctx, {{"year", 1403}, {"month", 1}}); }), taken);
    EXPECT_EQ(ebl::save(*ctx, {{"year", 1403}, {"month", 1}, {"bills_count", 12}}, a), a);
    EXPECT_EQ(stored(a)["bills_count"].toLongLong(), 12);
    EXPECT_EQ(refusal([&] { ebl::save(*ctx, {{"year", 1403}, {"month", 1}}, b); }), taken);
    EXPECT_EQ(refusal([&] { ebl::save(*ctx, {{"year", 1403}, {"month", 7}}, 999); }),
              QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
}

// Deleting an unknown id is quiet and still announces "ebl". The figures are
// the administrator's: saving takes ebl.edit and deleting ebl.delete, which no
// area of the permission grid carries, so an operator, an accountant or a
// user given every right of the grid is refused, and nothing is written or
// announced.
TEST_F(EblTest, DeleteAndPermissions)
{
    ebl::remove(*ctx, 999);
    EXPECT_EQ(topics, QStringList {QStringLiteral("ebl")});
    const qint64 id = ebl::save(*ctx, {{"year", 1403}, {"month", 1}});
    topics.clear();
    std::vector<std::unique_ptr<Context>> refused;
    refused.push_back(make_context(QStringLiteral("operator")));
    refused.push_back(make_context(QStringLiteral("accountant")));
    refused.push_back(make_context(QString(), app::core::security::all_permissions()));
    for (const auto& user : refused) {
        EXPECT_EQ(refusal([&] { ebl::save(*user, {{"year", 1403}, {"month", 2}}); }), DENIED);
        EXPECT_EQ(refusal([&] { ebl::save(*user, {{"year", 1403}, {"month", 1}, {"bills_count", 9}}, id); }), DENIED);
        EXPECT_EQ(refusal([&] { ebl::remove(*user, id); }), DENIED);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebl_monthly"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebl_monthly WHERE month = 1 AND bills_count = 0"), 1);
    EXPECT_TRUE(topics.isEmpty());
    auto editor = with_permissions({"ebl.edit"});
    EXPECT_EQ(ebl::save(*editor, {{"year", 1403}, {"month", 1}, {"bills_count", 9}}, id), id);
    EXPECT_EQ(refusal([&] { ebl::remove(*editor, id); }), DENIED);
    ebl::remove(*with_permissions({"ebl.delete"}), id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebl_monthly"), 0);
}

// The list: newest month first, of one year when asked, with the month's label.
TEST_F(EblTest, ListOrder)
{
    ebl::save(*ctx, {{"year", 1402}, {"month", 12}});
    ebl::save(*ctx, {{"year", 1403}, {"month", 1}});
    ebl::save(*ctx, {{"year", 1403}, {"month", 2}});
    const auto rows = ebl::list_ebl(*ctx);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["month"].toInt(), 2);
    EXPECT_EQ(rows[2]["year"].toInt(), 1402);
    EXPECT_EQ(rows[2]["month_label"].toString(), app::core::jalali::year_month_label(1402, 12));
    EXPECT_EQ(ebl::list_ebl(*ctx, 1403).size(), 2);
}

// Reconciliation: six rows against the period's figures (app − EBL), three checks of the program's own sources.
TEST_F(EblTest, Reconciliation)
{
    QStringList asked;
    ebl::connect_period_sources(
        {[](Context&, int, int) {
             return QVariantMap {{"date_from", "1403/05/01"}, {"date_to", "1403/05/31"}, {"bills_count", 118},
                                 {"bills_freight", 500}, {"bills_commission", 100}, {"bills_company_share", 40},
                                 {"bills_terminal_share", 60}, {"commission_gross", 90}, {"cash_variance", 0}};
         },
         [&](Context&, const QString& from, const QString& to) {
             asked << from << to;
             return QStringList {QStringLiteral("1403/05/02"), QStringLiteral("1403/05/03")};
         },
         [](Context&, const QString&, const QString&) { return qint64(90); }});
    QVariantMap r = ebl::reconciliation(*ctx, 1403, 5);
    QVariantList rows = r["rows"].toList();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(r["ebl"].isNull());
    for (const QVariant& row : rows) {
        EXPECT_TRUE(row.toMap()["diff"].isNull());
        EXPECT_TRUE(row.toMap()["ok"].toBool());
    }
    ebl::save(*ctx, {{"year", 1403}, {"month", 5}, {"bills_count", 120}, {"freight_total", 500}, {"commission_total", 100}});
    r = ebl::reconciliation(*ctx, 1403, 5);
    rows = r["rows"].toList();
    EXPECT_EQ(rows[0].toMap()["diff"].toLongLong(), -2);
    EXPECT_FALSE(rows[0].toMap()["ok"].toBool());
    EXPECT_TRUE(rows[1].toMap()["ok"].toBool());
    EXPECT_EQ(rows[5].toMap()["diff"].toLongLong(), -10);
    const QVariantList checks = r["checks"].toList();
    ASSERT_EQ(checks.size(), 3);
    EXPECT_EQ(checks[0].toMap()["value"].toLongLong(), -10);
    EXPECT_FALSE(checks[0].toMap()["ok"].toBool());
    EXPECT_TRUE(checks[1].toMap()["ok"].toBool());
    EXPECT_EQ(checks[2].toMap()["value"].toLongLong(), 2);
    EXPECT_TRUE(checks[2].toMap()["ok"].toBool());
    EXPECT_TRUE(checks[2].toMap()["is_count"].toBool());
    EXPECT_FALSE(checks[0].toMap().contains("is_count"));
    EXPECT_EQ(asked, (QStringList {"1403/05/01", "1403/05/31", "1403/05/01", "1403/05/31"}));
    EXPECT_EQ(r["label"].toString(), app::core::jalali::year_month_label(1403, 5));
}

// Without a month summary connected, the reconciliation reports the program's side as unavailable in Persian
// instead of failing; the EBL figures still show.
TEST_F(EblTest, ReconciliationWithoutFinancialFigures)
{
    ebl::connect_period_sources({{}, [](Context&, const QString&, const QString&) { return QStringList(); }});
    ebl::save(*ctx, {{"year", 1403}, {"month", 5}, {"bills_count", 120}, {"commission_total", 100}});
    QVariantMap r;
    ASSERT_NO_THROW(r = ebl::reconciliation(*ctx, 1403, 5));
    EXPECT_FALSE(r["period_available"].toBool());
    EXPECT_EQ(r["period_note"].toString(),
              QStringLiteral("ارقام مالی برنامه برای این دوره هنوز در دسترس نیست؛ فقط ارقام EBL نشان داده می‌شود."));
    const QVariantList rows = r["rows"].toList();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].toMap()["ebl"].toLongLong(), 120);
    for (const QVariant& row : rows) {
        EXPECT_TRUE(row.toMap()["app"].isNull());
        EXPECT_TRUE(row.toMap()["diff"].isNull());
    }
    const QVariantList checks = r["checks"].toList();
    ASSERT_EQ(checks.size(), 3);
    EXPECT_TRUE(checks[0].toMap()["value"].isNull());
    EXPECT_TRUE(checks[1].toMap()["value"].isNull());
    EXPECT_FALSE(checks[2].toMap()["value"].isNull());
    EXPECT_EQ(r["summary"].toMap()["date_from"].toString(), QStringLiteral("1403/05/01"));
}

}  // namespace
