// The expense list read in two statements (the expenses, then the categories
// copied into their rows) answers what the single joined statement answers,
// and the list's narrow rows are those rows cut to the columns it shows.
#include "app/services/expenses/expenses.h"
#include "fixture.h"

using namespace expenses_testing;
namespace expenses = app::services::expenses;

namespace {

// The LEFT JOIN keeps expenses booked on a top-level category, whose p columns are then null, and
// COALESCE makes such a category its own group. The aliases are part of the check: the test
// compares whole maps, so the keys here must equal those of a service row without its two computed
// labels.
const QString JOINED = QStringLiteral(
    "SELECT e.*, c.name AS category_name, p.name AS group_name, c.code AS category_code, p.code AS group_code,"
    " c.in_profit AS in_profit, COALESCE(p.id, c.id) AS group_id"
    " FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
    " LEFT JOIN expense_categories p ON p.id = c.parent_id");

struct Filter {
    const char* name;
    QString from;
    QString to;
    // The sentinel is -1 because 0 is a real index, used by the "Group" case.
    int category;  // index into the fixture's categories, -1: none
    QString q;
};

void PrintTo(const Filter& f, std::ostream* out) { *out << f.name; }

class ExpenseList : public ExpensesTest, public ::testing::WithParamInterface<Filter> {
protected:
    // The rows cover the edges where two statements could part from one: an unknown method, null
    // codes, a null payee, an expense booked on the group itself, and shared dates that leave the
    // order to the id.
    void SetUp() override
    {
        ExpensesTest::SetUp();
        const qint64 bills = category("قبوض", "1");
        const qint64 power = category("برق", "101", bills);
        const qint64 transfer = category("انتقالی", QVariant(), bills, {{"in_profit", 0}});
        const qint64 rent = category("اجاره", QVariant());
        const qint64 misc = category("متفرقه", "9");
        // Filter::category indexes this list, so its order is fixed: 0 is the group with two
        // subgroups, 1 is one of those subgroups.
        ids = {bills, power, transfer, rent, misc};
        expense(power, 500, "1403/01/02", {{"payment_method", "card"}, {"payee", "اداره برق"}, {"doc_no", "17"}});
        expense(bills, 700, "1403/01/02", {{"payment_method", "weird"}});
        expense(rent, 900, "1403/01/05", {{"description", "ماه اول"}, {"payee_national_code", "0012345678"}});
        expense(transfer, 300, "1403/01/05", {{"payment_method", "cash"}});
        expense(misc, 100, "1403/02/01", {{"payment_method", "cheque"}, {"description", "چاپ"}});
        expense(power, 250, "1403/01/05", {{"payee", QVariant()}, {"doc_no", QVariant()}});
    }

    // The joined statement's rows for the same filter, newest first.
    QList<QVariantMap> joined(const Filter& f)
    {
        // The constant condition lets each optional filter below start with AND.
        QString sql = JOINED + " WHERE 1 = 1";
        QVariantMap params;
        if (!f.from.isEmpty()) {
            sql += " AND e.date >= :f";
            params.insert("f", f.from);
        }
        if (!f.to.isEmpty()) {
            sql += " AND e.date <= :t";
            params.insert("t", f.to);
        }
        if (f.category >= 0) {
            // A group also takes its subgroups' expenses: index 0 matches four rows (700, 500,
            // 300, 250), index 1 only two (500, 250).
            sql += " AND (e.category_id = :c OR c.parent_id = :c)";
            params.insert("c", ids[f.category]);
        }
        if (!f.q.isEmpty()) {
            sql += " AND (e.description LIKE :q OR e.payee LIKE :q OR e.doc_no LIKE :q OR c.name LIKE :q)";
            // Trimming matters for the " چاپ " case: with its spaces the pattern would not match
            // the description "چاپ".
            params.insert("q", "%" + f.q.trimmed() + "%");
        }
        // Three expenses share 1403/01/05 and two share 1403/01/02, so without the id the order
        // would not be settled.
        return ctx->db.fetchall(sql + " ORDER BY e.date DESC, e.id DESC", params);
    }

    QList<qint64> ids;
};

TEST_P(ExpenseList, MatchesTheJoinedStatement)
{
    const Filter& f = GetParam();
    // The service takes 0, not -1, as "no category filter".
    const qint64 category_id = f.category >= 0 ? ids[f.category] : 0;
    const auto rows = expenses::list_expenses(*ctx, f.from, f.to, category_id, f.q);
    const QList<QVariantMap> expected = joined(f);
    ASSERT_EQ(rows.size(), expected.size());
    // A filter that matched nothing would let both loops pass without comparing a row.
    ASSERT_FALSE(expected.isEmpty());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap got = rows[i].to_map();
        EXPECT_TRUE(got.contains("category_full"));
        EXPECT_TRUE(got.contains("method_label"));
        // The service adds these two labels itself and the joined statement has no such columns,
        // so they must go before the maps are compared whole.
        got.remove("category_full");
        got.remove("method_label");
        EXPECT_EQ(got, expected[i]) << "row " << i;
        // Same values of the same types: a null code stays null, numbers stay integers.
        for (auto it = expected[i].cbegin(); it != expected[i].cend(); ++it)
            EXPECT_EQ(got.value(it.key()).typeId(), it.value().typeId()) << qPrintable(it.key());
    }

    // The list's narrow rows: the same rows, in the same order, cut to what the list uses.
    const QStringList shown {"id",    "date",        "category_id",   "amount",      "payment_method",
                             "payee", "doc_no",      "description",   "category_full", "method_label"};
    const auto narrow = expenses::list_shown(*ctx, f.from, f.to, category_id, f.q);
    ASSERT_EQ(narrow.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Lists compare by position, so the order of the keys counts as well as their names.
        EXPECT_EQ(narrow[i].keys(), shown);
        for (const QString& key : shown)
            EXPECT_EQ(narrow[i].value(key), rows[i].value(key)) << qPrintable(key) << " row " << i;
    }
}

// "Range" leaves the three rows of 1403/01/05. In "SearchByCategory" the 250 expense has no payee,
// document number or description, so only the category name can match it.
INSTANTIATE_TEST_SUITE_P(
    Filters, ExpenseList,
    ::testing::Values(Filter {"All", {}, {}, -1, {}}, Filter {"Range", "1403/01/03", "1403/01/31", -1, {}},
                      Filter {"Group", {}, {}, 0, {}}, Filter {"Subgroup", {}, {}, 1, {}},
                      Filter {"SearchByCategory", {}, {}, -1, "برق"}, Filter {"SearchByText", {}, {}, -1, " چاپ "}),
    [](const ::testing::TestParamInfo<Filter>& info) { return std::string(info.param.name); });

// Both reads check the same permission.
TEST_F(ExpensesTest, ListShownNeedsTheViewRight)
{
    // This user holds a right, just not the one needed, so the refusal does not come from an empty
    // permission set.
    const auto outsider = with_permissions({"bills.view"});
    EXPECT_THROW(expenses::list_shown(*outsider), app::services::base::ServiceError);
    const auto viewer = with_permissions({"expenses.view"});
    EXPECT_NO_THROW(expenses::list_shown(*viewer));
}

}  // namespace
