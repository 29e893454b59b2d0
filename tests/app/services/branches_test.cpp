// Branches: one active main branch, unique codes, deactivation of used branches, lookups.
#include "app/services/branches.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace branches = app::services::branches;

namespace {

class BranchTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        main_id = scalar(QStringLiteral("SELECT id FROM branches WHERE is_main = 1")).toLongLong();
    }
    QVariantMap row(qint64 id) { return *branches::get(*ctx, id); }
    qint64 main_id = 0;
};

// A new main branch takes over in the same save; the former one keeps its fields and gets no entry of its own.
TEST_F(BranchTest, NewMainBranchDemotesTheOld)
{
    const qint64 id = branches::save(*ctx, {{"name", "شعبه شمال"}, {"is_main", true}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches WHERE is_main = 1")), 1);
    EXPECT_TRUE(row(id)["is_main"].toBool());
    EXPECT_FALSE(row(main_id)["is_main"].toBool());
    EXPECT_TRUE(row(main_id)["is_active"].toBool());
    EXPECT_EQ(row(main_id)["code"].toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(audit_count(QStringLiteral("branch"), QStringLiteral("update")), 0);
    EXPECT_EQ(audit_count(QStringLiteral("branch"), QStringLiteral("create")), 1);
    EXPECT_EQ(topics, QStringList {QStringLiteral("branches")});
}

struct BranchRefusal {
    const char* name;
    QVariantMap data;
    bool edit_main;
    QString message;
};
void PrintTo(const BranchRefusal& c, std::ostream* os) { *os << c.name; }

class BranchRefusalTest : public BranchTest, public ::testing::WithParamInterface<BranchRefusal> {};

// The refusals of save in the order of the checks; the first broken rule is reported and nothing changes.
TEST_P(BranchRefusalTest, Refused)
{
    branches::save(*ctx, {{"name", "قدیمی"}, {"code", "B1"}, {"is_active", false}});
    topics.clear();
    const BranchRefusal& c = GetParam();
    EXPECT_EQ(refusal([&] { branches::save(*ctx, c.data, c.edit_main ? main_id : 0); }), c.message);
    EXPECT_TRUE(row(main_id)["is_main"].toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches")), 2);
    EXPECT_TRUE(topics.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Save, BranchRefusalTest,
    ::testing::Values(
        BranchRefusal {"blank_name_first", {{"name", "  "}, {"is_active", false}}, true, QStringLiteral("وارد کردن «نام شعبه» الزامی است.")},
        BranchRefusal {"edit_without_name", {{"phone", "021"}}, true, QStringLiteral("وارد کردن «نام شعبه» الزامی است.")},
        BranchRefusal {"main_inactive", {{"name", "مرکز"}, {"is_active", false}}, true, QStringLiteral("شعبه مرکزی باید فعال بماند.")},
        BranchRefusal {"new_main_inactive", {{"name", "x"}, {"is_main", true}, {"is_active", false}}, false, QStringLiteral("شعبه مرکزی باید فعال بماند.")},
        BranchRefusal {"code_of_inactive_branch", {{"name", "x"}, {"code", " B1 "}}, false, QStringLiteral("کد «B1» قبلا برای شعبه دیگری ثبت شده است.")},
        BranchRefusal {"demote_main", {{"name", "مرکز"}, {"is_main", false}}, true, QStringLiteral("شعبه مرکزی را نمی‌توان عادی کرد؛ اول شعبه دیگری را مرکزی کنید.")}),
    [](const ::testing::TestParamInfo<BranchRefusal>& info) { return std::string(info.param.name); });

// Codes: empty is null and may repeat, letter case counts, Arabic yeh and kaf are stored Persian.
TEST_F(BranchTest, CodesAndNormalisedText)
{
    const qint64 a = branches::save(*ctx, {{"name", "كرج يك"}, {"code", ""}});  // text-as-typed
    branches::save(*ctx, {{"name", "دو"}});
    EXPECT_TRUE(row(a)["code"].isNull());
    EXPECT_EQ(row(a)["name"].toString(), QStringLiteral("کرج یک"));
    branches::save(*ctx, {{"name", "سه"}, {"code", "main"}});
    EXPECT_EQ(branches::resolve(*ctx, QStringLiteral("كرج يك")), a);  // text-as-typed
}

// Editing keeps the stored fields that the map does not name; an unknown id is refused.
TEST_F(BranchTest, EditKeepsUnnamedFields)
{
    const qint64 id = branches::save(*ctx, {{"name", "شمال"}, {"code", "N"}, {"phone", " 021 "}});
    branches::save(*ctx, {{"name", "شمال تازه"}}, id);
    EXPECT_EQ(row(id)["code"].toString(), QStringLiteral("N"));
    EXPECT_EQ(row(id)["phone"].toString(), QStringLiteral("021"));
    EXPECT_EQ(refusal([&] { branches::save(*ctx, {{"name", "x"}}, 999); }), QStringLiteral("شعبه یافت نشد."));
}

// Delete: the main branch never; a used branch is deactivated (twice without a second entry); an unused one goes.
TEST_F(BranchTest, DeleteRules)
{
    EXPECT_EQ(refusal([&] { branches::remove(*ctx, main_id); }), QStringLiteral("شعبه مرکزی قابل حذف نیست."));
    const qint64 used = branches::save(*ctx, {{"name", "شمال"}});
    const qint64 driver = add_driver(QStringLiteral("رضا"));
    insert(QStringLiteral("debts"), {{"date", "1403/01/01"}, {"driver_id", driver}, {"branch_id", used}});
    EXPECT_EQ(branches::remove(*ctx, used), QStringLiteral("deactivated"));
    EXPECT_EQ(branches::remove(*ctx, used), QStringLiteral("deactivated"));
    EXPECT_EQ(audit_count(QStringLiteral("branch"), QStringLiteral("update")), 1);
    const qint64 unused = branches::save(*ctx, {{"name", "جنوب"}});
    EXPECT_EQ(branches::remove(*ctx, unused), QStringLiteral("deleted"));
    EXPECT_FALSE(branches::get(*ctx, unused));
    topics.clear();
    EXPECT_EQ(branches::remove(*ctx, 4040), QStringLiteral("deleted"));
    EXPECT_TRUE(topics.isEmpty());
}

// Lists: the main branch first whatever its name, inactive ones only when asked, bill counts, view permission.
TEST_F(BranchTest, ListsAndOptions)
{
    const qint64 a = branches::save(*ctx, {{"name", "الف"}});
    branches::save(*ctx, {{"name", "ب"}, {"is_active", false}});
    add_bill({{"branch_id", a}});
    add_bill({{"branch_id", a}});
    const auto rows = branches::list_branches(*ctx);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["id"].toLongLong(), main_id);
    EXPECT_EQ(rows[1]["bills_count"].toLongLong(), 2);
    EXPECT_EQ(branches::options(*ctx, true).size(), 3);
    EXPECT_EQ(branches::options(*ctx).first().second, main_id);
    auto nobody = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(refusal([&] { branches::options(*nobody); }), DENIED);
}

// resolve: blank gives null, inactive branches count, the lowest id wins; branch_name of nothing is empty.
TEST_F(BranchTest, ResolveAndName)
{
    const qint64 first = branches::save(*ctx, {{"name", "مشترک"}, {"is_active", false}});
    branches::save(*ctx, {{"name", "مشترک"}});
    EXPECT_FALSE(branches::resolve(*ctx, QStringLiteral("  ")));
    EXPECT_EQ(branches::resolve(*ctx, QStringLiteral("مشترک")), first);
    EXPECT_EQ(branches::resolve(*ctx, QStringLiteral("MAIN")), main_id);
    EXPECT_EQ(branches::branch_name(*ctx, QVariant()), QString());
    EXPECT_EQ(branches::branch_name(*ctx, 0), QString());
    EXPECT_EQ(branches::branch_name(*ctx, 777), QString());
    EXPECT_EQ(branches::branch_name(*ctx, main_id), QStringLiteral("شعبه مرکزی"));
}

// ensure_main returns the existing main branch without writing, or creates it when there is none.
TEST_F(BranchTest, EnsureMain)
{
    EXPECT_EQ(branches::ensure_main(*ctx), main_id);
    exec(QStringLiteral("DELETE FROM branches"));
    const qint64 id = branches::ensure_main(*ctx);
    EXPECT_EQ(row(id)["name"].toString(), QStringLiteral("شعبه مرکزی"));
    EXPECT_EQ(row(id)["code"].toString(), QStringLiteral("MAIN"));
    EXPECT_TRUE(topics.isEmpty());
}

}  // namespace
