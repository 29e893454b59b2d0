// The read side of the expenses: the category order by code, labels, the
// form's choices, the tree, proposed codes, the expense list, the summary by
// category and the incomes.
#include "app/services/expenses/expenses.h"
#include "fixture.h"

using namespace bills_testing;
using namespace expenses_testing;
namespace expenses = app::services::expenses;

namespace {

class ExpenseReads : public ExpensesTest {
protected:
    // Reduces the category list to its label texts, so one comparison checks both the order and
    // the "code - name" format.
    QStringList labels(bool active_only)
    {
        QStringList out;
        for (const QVariantMap& r : expenses::categories(*ctx, active_only))
            out << r.value("label").toString();
        return out;
    }
};

// Numeric codes by value, each group followed by its subgroups; other codes after, the empty first.
TEST_F(ExpenseReads, CategoryOrderByCode)
{
    // Rows are created out of code order, so neither insertion order nor ids can give the expected
    // list by chance. Text order would also fail, since it puts "10" before "2".
    const qint64 g10 = category("ده", "10");
    const qint64 g2 = category("دو", "2");
    const qint64 gx = category("متن", "x");
    category("بی‌کد", QVariant());
    const qint64 g1 = category("یک", "1");
    category("زیر ده", "1001", g10);
    category("زیر دو ب", "202", g2);
    category("زیر دو الف", "201", g2);
    // Code 7 does not start with its group's 2, yet it stays under that group and comes before 201
    // by value.
    category("هفت", "7", g2);
    category("زیر متن", "x1", gx);
    category("غیرفعال", "101", g1, {{"is_active", 0}});
    EXPECT_EQ(labels(false), (QStringList {"1 - یک", "101 - غیرفعال", "2 - دو", "7 - هفت", "201 - زیر دو الف",
                                           "202 - زیر دو ب", "10 - ده", "1001 - زیر ده", "بی‌کد", "x - متن",
                                           "x1 - زیر متن"}));
    // Eleven categories are stored and one is inactive.
    EXPECT_EQ(labels(true).size(), 10);
    EXPECT_FALSE(labels(true).contains("101 - غیرفعال"));
    const QList<QVariantMap> tree = expenses::category_tree(*ctx);
    // The five roots are 1, 2, 10, the one without a code, and x.
    ASSERT_EQ(tree.size(), 5);
    EXPECT_EQ(tree[1].value("children").toList().size(), 3);
    // Group 1 has one subgroup and it is inactive, so the tree leaves it out and the group looks
    // childless.
    EXPECT_TRUE(tree[0].value("children").toList().isEmpty());
}

// The form offers subgroups with their group and childless groups; inactive ones never.
TEST_F(ExpenseReads, ExpenseOptions)
{
    const qint64 bills = category("قبوض", "1");
    const qint64 power = category("برق", "101", bills);
    const qint64 water = category("آب", "102", bills);
    const qint64 rent = category("اجاره", "2");
    const qint64 lone = category("تنها", "3");
    // An inactive subgroup does not count as a child, so its group is still offered under its own
    // name.
    category("خاموش", "301", lone, {{"is_active", 0}});
    const qint64 off = category("بسته", "4", 0, {{"is_active", 0}});
    // This subgroup is active itself, but its group is not, and that is enough to withhold it.
    category("زیر بسته", "401", off);
    using Options = QList<std::pair<QString, qint64>>;
    // The group with active subgroups is absent from the list: picking one of its subgroups
    // replaces picking the group. Each text is paired with the id of the category it names first.
    EXPECT_EQ(expenses::expense_options(*ctx),
              (Options {{"برق — قبوض", power}, {"آب — قبوض", water}, {"اجاره", rent}, {"تنها", lone}}));
}

// One table of codes and the code expected next; an empty expected text means that nothing is
// proposed.
struct CodeCase {
    const char* name;
    QStringList groups;     // group codes ("" for none)
    QStringList subgroups;  // codes under the first group
    bool for_subgroup;
    QString expected;
};

class NextCode : public ExpenseReads, public ::testing::WithParamInterface<CodeCase> {};

// Each row: the codes present and the next one proposed.
TEST_P(NextCode, Proposes)
{
    const CodeCase& c = GetParam();
    qint64 first = 0;
    int n = 0;
    for (const QString& code : c.groups) {
        // An empty code is stored as null, the way a category without a code is kept elsewhere in
        // these tests. The running number keeps the names distinct.
        const qint64 id = category(QStringLiteral("g%1").arg(n++), code.isEmpty() ? QVariant() : QVariant(code));
        // Only the first group is remembered: it receives all the subgroups and is the parent
        // asked about.
        if (first == 0)
            first = id;
    }
    for (const QString& code : c.subgroups)
        category(QStringLiteral("s%1").arg(n++), code, first);
    // Parent 0 asks for a group code, a real id for a subgroup code under that group.
    EXPECT_EQ(expenses::next_code(*ctx, c.for_subgroup ? first : 0), c.expected);
}

// A group code is the largest number plus one, text codes aside: 1, 2, 10 and x give 11. A
// subgroup code starts from the group's number times 100: group 5 gives 501. Gaps are not filled,
// so 301, 304 and 302 give 305. Under group 1 the codes 7 and 100 still leave 101 as the next,
// while 250 leads to 251. A group whose own code is text or null gives no base to count from, so
// the answer is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextCode,
    ::testing::Values(CodeCase {"EmptyTable", {}, {}, false, "1"},
                      CodeCase {"AfterTextCode", {"1", "2", "10", "x"}, {}, false, "11"},
                      CodeCase {"FirstSubgroup", {"5"}, {}, true, "501"},
                      CodeCase {"AfterSubgroups", {"3"}, {"301", "304", "302"}, true, "305"},
                      CodeCase {"LowCodesIgnored", {"1"}, {"7", "100"}, true, "101"},
                      CodeCase {"HighCodeCounts", {"1"}, {"250"}, true, "251"},
                      CodeCase {"GroupWithoutNumber", {"x"}, {}, true, ""},
                      CodeCase {"GroupWithoutCode", {""}, {}, true, ""}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// A missing parent proposes nothing.
TEST_F(ExpenseReads, NextCodeForMissingGroup) { EXPECT_EQ(expenses::next_code(*ctx, 999), ""); }

// The list: newest first, labels, the group's filter taking its subgroups, the search and the method title.
TEST_F(ExpenseReads, ListExpenses)
{
    const qint64 bills = category("قبوض", "1");
    const qint64 power = category("برق", "101", bills);
    const qint64 rent = category("اجاره", QVariant());
    const qint64 e1 = expense(power, 500, "1403/01/02", {{"payment_method", "card"}, {"payee", "اداره"}});
    // Same date as the expense before it, so the higher id has to come first. Its method is not a
    // known key.
    const qint64 e2 = expense(bills, 700, "1403/01/02", {{"payment_method", "weird"}});
    const qint64 e3 = expense(rent, 900, "1403/01/05", {{"description", "ماه اول"}});
    const auto all = expenses::list_expenses(*ctx);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].value("id").toLongLong(), e3);
    EXPECT_EQ(all[1].value("id").toLongLong(), e2);
    EXPECT_EQ(all[2].value("id").toLongLong(), e1);
    // The full label is the code, the name, then the group in brackets. A category without a group
    // has no brackets, and one without a code has no "code - " prefix, as the checks below show.
    EXPECT_EQ(all[2].value("category_full").toString(), "101 - برق (قبوض)");
    EXPECT_EQ(all[2].value("method_label").toString(), "کارتخوان");
    EXPECT_EQ(all[1].value("category_full").toString(), "1 - قبوض");
    // An expense booked on a group has a null group name, not an empty text.
    EXPECT_TRUE(all[1].value("group_name").isNull());
    // An unknown method yields an empty label; the stored key is not shown in its place.
    EXPECT_EQ(all[1].value("method_label").toString(), "");
    EXPECT_EQ(all[0].value("category_full").toString(), "اجاره");
    // The group's filter finds its own expense and its subgroup's; the subgroup's filter finds
    // only the latter.
    EXPECT_EQ(expenses::list_expenses(*ctx, {}, {}, bills).size(), 2);
    EXPECT_EQ(expenses::list_expenses(*ctx, {}, {}, power).size(), 1);
    // The upper bound is inclusive: the one match is dated 1403/01/05 itself.
    EXPECT_EQ(expenses::list_expenses(*ctx, "1403/01/03", "1403/01/05").size(), 1);
    // The search text is trimmed first. With its trailing space it could not match "ماه اول",
    // which ends in the word.
    EXPECT_EQ(expenses::list_expenses(*ctx, {}, {}, 0, " اول ").size(), 1);
    // A text that is blank after trimming means no search at all, so all three rows come back.
    EXPECT_EQ(expenses::list_expenses(*ctx, {}, {}, 0, "   ").size(), 3);
    EXPECT_EQ(expenses::get(*ctx, e3)->value("amount").toLongLong(), 900);
    // An unknown id gives an empty optional, not an error.
    EXPECT_FALSE(expenses::get(*ctx, 12345).has_value());
}

// One row per category, groups by code, the pass-through mark only on subgroups.
TEST_F(ExpenseReads, ByCategory)
{
    const qint64 g10 = category("حمل", "10");
    const qint64 share = category("سهم", QVariant(), g10, {{"in_profit", 0}});
    // This group carries the same flag as the subgroup above, but its row below shows no mark.
    const qint64 g2 = category("اداری", "2", 0, {{"in_profit", 0}});
    const qint64 paper = category("کاغذ", "201", g2);
    expense(share, 100, "1403/01/01");
    expense(share, 50, "1403/01/02");
    expense(g10, 10, "1403/01/02");
    expense(paper, 70, "1403/01/03");
    expense(g2, 5, "1403/01/03");
    // Dated after the period. If it were counted, the group's own row would read 2|1004 instead of
    // 1|5.
    expense(g2, 999, "1403/02/01");
    const QList<QVariantMap> rows = expenses::by_category(*ctx, "1403/01/01", "1403/01/31");
    ASSERT_EQ(rows.size(), 4);
    QStringList seen;
    for (const QVariantMap& r : rows)
        seen << r.value("group_name").toString() + "|" + r.value("category_name").toString() + "|"
                    + r.value("count").toString() + "|" + r.value("amount").toString();
    // "-" stands for expenses booked on the group itself, and that row comes before its subgroups.
    // Groups go by number, 2 before 10. The two shares add up to 100 + 50 = 150 with a count of 2.
    EXPECT_EQ(seen, (QStringList {"2 - اداری|-|1|5", "2 - اداری|201 - کاغذ|1|70", "10 - حمل|-|1|10",
                                  "10 - حمل|سهم (خارج از سود)|2|150"}));
}

// Incomes: newest first, the search untrimmed, the method title.
TEST_F(ExpenseReads, ListIncomes)
{
    insert("other_incomes", {{"date", "1403/01/01"}, {"title", "اجاره انبار"}, {"amount", 10}, {"payment_method", "cash"}});
    insert("other_incomes", {{"date", "1403/01/03"}, {"title", "فروش"}, {"amount", 20}, {"payment_method", "x"}});
    const QList<QVariantMap> rows = expenses::list_incomes(*ctx);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("title").toString(), "فروش");
    // Like the expense list, an unknown method gets an empty label.
    EXPECT_EQ(rows[0].value("method_label").toString(), "");
    EXPECT_EQ(rows[1].value("method_label").toString(), "نقد");
    EXPECT_EQ(expenses::list_incomes(*ctx, {}, {}, "انبار").size(), 1);
    // Unlike the expense search, a single space is searched for as it stands. It matches "اجاره
    // انبار", which contains one, and not "فروش".
    EXPECT_EQ(expenses::list_incomes(*ctx, {}, {}, " ").size(), 1);
    // An upper bound left empty does not limit the period.
    EXPECT_EQ(expenses::list_incomes(*ctx, "1403/01/02").size(), 1);
}

// ---------------------------------------------------------------- tables of the tree's rules

// One category of a case: its parent is given by the name of an earlier one.
struct Cat {
    QString name;
    QVariant code;
    // Empty for a group. Otherwise the parent must stand earlier in the same list, because the
    // rows are inserted in order and the parent's id is looked up by name.
    QString parent = {};
    int sort = 0;
    bool active = true;
};

struct OrderCase {
    const char* name;
    QList<Cat> rows;
    QStringList all;          // labels in category order
    QStringList active_only;  // labels with active_only
};

class CategoryOrder : public ExpenseReads, public ::testing::WithParamInterface<OrderCase> {
protected:
    // Stores the rows of a case in the order given. Names must be unique within a case, since a
    // repeated one would replace the earlier id and move later children to the wrong parent. A
    // name not yet inserted looks up as 0, which creates a group.
    void build(const QList<Cat>& rows)
    {
        QHash<QString, qint64> ids;
        for (const Cat& c : rows)
            ids.insert(c.name, category(c.name, c.code, c.parent.isEmpty() ? 0 : ids.value(c.parent),
                                        {{"sort", c.sort}, {"is_active", c.active ? 1 : 0}}));
    }
};

// Each row: the table as stored and the order the lists show it in.
TEST_P(CategoryOrder, Lists)
{
    build(GetParam().rows);
    // The full list and the active list are checked on the same table, so a case shows both what
    // is dropped and that the remaining order is unchanged.
    EXPECT_EQ(labels(false), GetParam().all);
    EXPECT_EQ(labels(true), GetParam().active_only);
}

// "03" and "3" are equal by value, so sort decides: 1 before 2. With equal codes sort comes first
// and the name settles ties, so sort 1 leads the two rows with sort 5. Groups without a code share
// one place in the order: both are listed first, then the subgroups of both by code, 2 before 9,
// not each under its own group. An active subgroup of an inactive group is dropped from the active
// list too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryOrder,
    ::testing::Values(
        OrderCase {"NumbersByValue",
                   {{"ده", "10"}, {"دو", "2"}, {"یک", "1"}, {"زیر ده", "1001", "ده"}, {"زیر یک", "101", "یک"}},
                   {"1 - یک", "101 - زیر یک", "2 - دو", "10 - ده", "1001 - زیر ده"},
                   {"1 - یک", "101 - زیر یک", "2 - دو", "10 - ده", "1001 - زیر ده"}},
        OrderCase {"LeadingZeroEqualsTheNumber",
                   {{"ب", "3", {}, 2}, {"الف", "03", {}, 1}},
                   {"03 - الف", "3 - ب"},
                   {"03 - الف", "3 - ب"}},
        OrderCase {"TextAfterNumbersEmptyFirst",
                   {{"متن", "x"}, {"بی‌کد", QVariant()}, {"عدد", "5"}, {"زیر متن", "x1", "متن"}},
                   {"5 - عدد", "بی‌کد", "x - متن", "x1 - زیر متن"},
                   {"5 - عدد", "بی‌کد", "x - متن", "x1 - زیر متن"}},
        OrderCase {"TwoUncodedGroupsThenTheirSubgroupsTogether",
                   {{"ب", QVariant(), {}, 2}, {"الف", QVariant(), {}, 1}, {"زیر ب", "2", "ب"}, {"زیر الف", "9", "الف"}},
                   {"الف", "ب", "2 - زیر ب", "9 - زیر الف"},
                   {"الف", "ب", "2 - زیر ب", "9 - زیر الف"}},
        OrderCase {"LowSubgroupCodeStaysUnderItsGroup",
                   {{"حمل", "3"}, {"کرایه", "301", "حمل"}, {"هفت", "7", "حمل"}, {"چهار", "4"}},
                   {"3 - حمل", "7 - هفت", "301 - کرایه", "4 - چهار"},
                   {"3 - حمل", "7 - هفت", "301 - کرایه", "4 - چهار"}},
        OrderCase {"EqualCodesBySortThenName",
                   {{"ج", "1", {}, 5}, {"ب", "1", {}, 1}, {"الف", "1", {}, 5}},
                   {"1 - ب", "1 - الف", "1 - ج"},
                   {"1 - ب", "1 - الف", "1 - ج"}},
        OrderCase {"ActiveOnlyDropsInactiveRowsAndChildrenOfInactiveGroups",
                   {{"روشن", "1"}, {"خاموش", "2", {}, 0, false}, {"زیر خاموش", "201", "خاموش"},
                    {"زیر روشن خاموش", "101", "روشن", 0, false}, {"زیر روشن", "102", "روشن"}},
                   {"1 - روشن", "101 - زیر روشن خاموش", "102 - زیر روشن", "2 - خاموش", "201 - زیر خاموش"},
                   {"1 - روشن", "102 - زیر روشن"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The texts are listed in the order offered; their ids are checked separately in the test.
struct OptionCase {
    const char* name;
    QList<Cat> rows;
    QStringList options;  // texts offered, in order
};

class OptionsTable : public ExpenseReads, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionsTable, Offers)
{
    // Keeps the ids by name, so the test can check that each option leads to the category its text
    // names.
    QHash<QString, qint64> ids;
    for (const Cat& c : GetParam().rows)
        ids.insert(c.name, category(c.name, c.code, c.parent.isEmpty() ? 0 : ids.value(c.parent),
                                    {{"is_active", c.active ? 1 : 0}}));
    QStringList texts;
    for (const auto& [text, id] : expenses::expense_options(*ctx)) {
        texts << text;
        // The part before the dash is the subgroup's name. A childless group has no dash, so
        // section returns the whole text and the same lookup works for both.
        EXPECT_EQ(ids.value(text.section(" — ", 0, 0)), id) << text.toStdString();
    }
    EXPECT_EQ(texts, GetParam().options);
}

// A group is replaced by its active subgroups and offered itself only when it has none. An
// inactive group blocks its subgroups as well, and an empty table gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsTable,
    ::testing::Values(
        OptionCase {"SubgroupsInsteadOfTheirGroup",
                    {{"قبوض", "1"}, {"برق", "101", "قبوض"}, {"آب", "102", "قبوض"}},
                    {"برق — قبوض", "آب — قبوض"}},
        OptionCase {"ChildlessGroupByName", {{"اجاره", "2"}}, {"اجاره"}},
        OptionCase {"GroupWhoseOnlySubgroupIsOff", {{"تنها", "3"}, {"خاموش", "301", "تنها", 0, false}}, {"تنها"}},
        OptionCase {"InactiveGroupOffersNothing",
                    {{"بسته", "4", {}, 0, false}, {"زیر بسته", "401", "بسته"}, {"باز", "5"}},
                    {"باز"}},
        OptionCase {"EmptyTable", {}, {}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// On the tree a new company is seeded with: group 13 next, 305 under group 3;
// 0 asks for a group.
TEST(ExpenseDefaultTree, NextCodes)
{
    // Uses the categories a new company comes with and adds none, so a change to the seeded tree
    // can change the numbers expected here.
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db, testing_support::TestCompany::session("admin"));
    EXPECT_EQ(expenses::next_code(ctx), "13");
    EXPECT_EQ(expenses::next_code(ctx, 0), "13");
    // Restricted to top-level rows, because the id is used as a parent below.
    const qint64 transport =
        company.db.scalar("SELECT id FROM expense_categories WHERE code = '3' AND parent_id IS NULL").toLongLong();
    // Follows the largest-plus-one rule: 305 means that the seeded group already reaches 304.
    EXPECT_EQ(expenses::next_code(ctx, transport), "305");
    const qint64 ten = company.db.scalar("SELECT id FROM expense_categories WHERE code = '10'").toLongLong();
    // A two-digit group uses the same factor of 100: 10 gives 1000 as the base, and 1001 is taken.
    EXPECT_EQ(expenses::next_code(ctx, ten), "1002");
}

}  // namespace
