// The search boxes of the lists find what is typed, literally: "%", "_" and "\"
// in the text are characters to find, never wildcards.
#include "app/services/admin/admin.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/bills/fixture.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/expenses/expenses.h"
#include "app/services/payroll.h"

#include <functional>
#include <utility>
#include <vector>

using namespace bills_testing;

namespace {

// Pairs that a wildcard would confuse: "_" and "%" against any character, "\"
// (the escape character) against itself.
const QStringList SEARCHED_NAMES = {QStringLiteral("A_1"), QStringLiteral("AB1"), QStringLiteral("10%"),
                                    QStringLiteral("100"), QStringLiteral("C\\D"), QStringLiteral("CxD")};

// Reduces a result list to one sorted column, so lists with different row types can be compared
// with the same expected names. Duplicates are kept: a row returned twice, say through a join,
// gives two equal entries and fails the comparison.
template <class Rows>
QStringList names_in(const Rows& rows, const char* column)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.value(QLatin1String(column)).toString();
    // The lists may order their rows differently; sorting keeps that order out of the comparison.
    out.sort();
    return out;
}

using Search = std::function<QStringList(Context&, const QString&)>;

// Each entry pairs a label for failure messages with a callable that runs one search and returns
// the column holding the seeded name. A new list needs an entry here and a matching row per name
// in SetUp, or its cases find nothing.
const std::vector<std::pair<const char*, Search>>& searches()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::pair<const char*, Search>> all = {
        {"bills",
         [](Context& ctx, const QString& q) {
             app::services::bills::ListFilter f;
             f.q = q;
             return names_in(app::services::bills::list_bills(ctx, f), "driver_name");
         }},
        {"debts",
         [](Context& ctx, const QString& q) {
             app::services::debts::ListFilter f;
             f.q = q;
             return names_in(app::services::debts::list_debts(ctx, f), "driver_name");
         }},
        {"drivers",
         [](Context& ctx, const QString& q) {
             app::services::drivers::ListFilter f;
             f.q = q;
             return names_in(app::services::drivers::list_drivers(ctx, f), "full_name");
         }},
        {"after_receipt",
         [](Context& ctx, const QString& q) {
             app::services::after_receipt::ListFilter f;
             f.q = q;
             return names_in(app::services::after_receipt::list_items(ctx, f), "driver_name");
         }},
        {"after_receipt_customer",
         [](Context& ctx, const QString& q) {
             app::services::after_receipt::ListFilter f;
             // Sets the customer filter instead of the free text. The answer is still read from
             // driver_name, which works because SetUp gives each bill the same driver and receiver
             // name.
             f.customer = q;
             return names_in(app::services::after_receipt::list_items(ctx, f), "driver_name");
         }},
        {"employees",
         [](Context& ctx, const QString& q) {
             return names_in(app::services::payroll::list_employees(ctx, std::nullopt, q), "full_name");
         }},
        {"expenses",
         [](Context& ctx, const QString& q) {
             return names_in(app::services::expenses::list_expenses(ctx, {}, {}, 0, q), "description");
         }},
        {"incomes",
         [](Context& ctx, const QString& q) {
             return names_in(app::services::expenses::list_incomes(ctx, {}, {}, q), "title");
         }},
        {"audit",
         [](Context& ctx, const QString& q) {
             return names_in(app::services::admin::audit_entries(ctx, {}, {}, q), "username");
         }},
    };
    return all;
}

// Gives each searched name its own row behind every list, so a literal search that should hit one
// name must return exactly one row.
class LikeSearchTest : public CompanyTest {
protected:
    void SetUp() override
    {
        // The override replaces the base fixture's SetUp, which would not run without this call.
        CompanyTest::SetUp();
        const qint64 category = insert(QStringLiteral("expense_categories"), {{QStringLiteral("name"), QStringLiteral("cat")}});
        for (const QString& name : SEARCHED_NAMES) {
            // The other two values are the same for all drivers and contain none of the searched
            // texts, so only the name can decide a match.
            const qint64 driver = add_driver(name, QStringLiteral("555"), QStringLiteral("22"));
            // One bill serves three searches: bills, after_receipt and after_receipt_customer.
            add_bill({{QStringLiteral("driver_id"), driver},
                      {QStringLiteral("driver_name"), name},
                      {QStringLiteral("receiver_name"), name},
                      {QStringLiteral("is_after_receipt"), 1}});
            // The row carries no name of its own; the debts search has to reach it through
            // driver_id.
            insert(QStringLiteral("debts"),
                   {{QStringLiteral("date"), DAY}, {QStringLiteral("driver_id"), driver}, {QStringLiteral("debit"), 1000}});
            insert(QStringLiteral("employees"), {{QStringLiteral("full_name"), name}});
            // Category and amount are shared by all the rows, so only the description tells them
            // apart.
            insert(QStringLiteral("expenses"), {{QStringLiteral("date"), DAY},
                                                {QStringLiteral("category_id"), category},
                                                {QStringLiteral("amount"), 1000},
                                                {QStringLiteral("description"), name}});
            insert(QStringLiteral("other_incomes"),
                   {{QStringLiteral("date"), DAY}, {QStringLiteral("title"), name}, {QStringLiteral("amount"), 1000}});
            insert(QStringLiteral("audit_log"), {{QStringLiteral("ts"), QStringLiteral("2024-08-01 10:00:00")},
                                                 {QStringLiteral("username"), name},
                                                 {QStringLiteral("action"), QStringLiteral("view")}});
        }
    }
};

}  // namespace

TEST_F(LikeSearchTest, WildcardCharactersAreFoundLiterally)
{
    // With "_" as a wildcard, "A_1" would also return AB1; with "%" as one, "10%" would also
    // return 100. An unescaped "\" would be taken as the escape character, so "C\D" would look for
    // "CD" and find nothing.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("A_1"), {QStringLiteral("A_1")}},
        {QStringLiteral("_"), {QStringLiteral("A_1")}},
        {QStringLiteral("10%"), {QStringLiteral("10%")}},
        {QStringLiteral("%"), {QStringLiteral("10%")}},
        {QStringLiteral("C\\D"), {QStringLiteral("C\\D")}},
        {QStringLiteral("B1"), {QStringLiteral("AB1")}},
        // A Latin letter is found in either case.
        {QStringLiteral("b1"), {QStringLiteral("AB1")}},
        {QStringLiteral("c\\d"), {QStringLiteral("C\\D")}},
    };
    // Nine searches times eight texts make 72 checks. EXPECT_EQ carries on after a failure, so one
    // run shows every list that breaks.
    for (const auto& [list, search] : searches())
        for (const auto& [q, expected] : cases)
            EXPECT_EQ(search(*ctx, q), expected) << list << " searched for " << q.toStdString();
}

// The after-receipt address filter takes a whole address, equally literally.
TEST_F(LikeSearchTest, AfterReceiptAddressIsMatchedWhole)
{
    // Gives each bill a distinct address equal to its driver name, so the names returned below
    // show which addresses matched.
    exec(QStringLiteral("UPDATE bills SET address = driver_name"));
    const auto by_address = [&](const QString& address) {
        app::services::after_receipt::ListFilter f;
        f.address = address;
        return names_in(app::services::after_receipt::list_items(*ctx, f), "driver_name");
    };
    EXPECT_EQ(by_address(QStringLiteral("A_1")), QStringList {QStringLiteral("A_1")});
    EXPECT_EQ(by_address(QStringLiteral("10%")), QStringList {QStringLiteral("10%")});
    // Case is ignored for Latin letters here too.
    EXPECT_EQ(by_address(QStringLiteral("a_1")), QStringList {QStringLiteral("A_1")});
    // "A_" is only the beginning of "A_1"; a substring match would return that bill.
    EXPECT_TRUE(by_address(QStringLiteral("A_")).isEmpty());
}
