// The write side of the expenses: categories saved and deleted, expenses and
// other incomes saved and deleted, the view right of the record reads, and the
// period figures on one small fixture.
#include "app/services/expenses/expenses.h"
#include "fixture.h"

using namespace bills_testing;
using namespace expenses_testing;
namespace expenses = app::services::expenses;

namespace {

class ExpenseWrites : public ExpensesTest {
protected:
    // Reads a stored row past the service, so checks see the table itself. A row that is gone
    // gives an empty map, which the delete tests rely on. The table name is joined into the text
    // because a name cannot be bound as a parameter.
    QVariantMap row(const QString& table, qint64 id)
    {
        return db.fetchone("SELECT * FROM " + table + " WHERE id = :i", {{"i", id}}).value_or(QVariantMap());
    }
    // A null result means either a null code or no such row, so it proves an empty code only for a
    // category known to exist.
    QVariant code_of(qint64 id) { return row("expense_categories", id).value("code"); }
};

// ---------------------------------------------------------------- save_category

// Each refusal in the order the checks run; a refused save writes nothing.
TEST_F(ExpenseWrites, SaveCategoryRefusesInOrder)
{
    // The fixture gives each rule something to hit: a group with a subgroup, a childless group,
    // and an inactive group whose name and code still count as taken.
    const qint64 bills = category("قبوض", "1");
    const qint64 power = category("برق", "101", bills);
    const qint64 rent = category("اجاره", "2");
    category("قدیمی", "3", 0, {{"is_active", 0}});
    const auto viewer = with_permissions({"expenses.view"});
    // The rule text is printed on failure, to tell which of the calls went wrong.
    struct Case {
        const char* rule;
        std::function<void()> call;
        QString expected;
    };
    // Several calls break two rules at once, and the message shows which is checked first. The
    // viewer also sends a blank name and gets the permission refusal. The group made its own
    // parent also uses a taken name. The inactive group's name comes with code 101, also taken,
    // and the name is reported. The typed " ۱۰۱ " is trimmed and turned into Latin digits before
    // the comparison, so it clashes with the stored 101.
    const QList<Case> cases {
        {"permission before the name", [&] { expenses::save_category(*viewer, "  "); }, DENIED},
        {"blank name", [&] { expenses::save_category(*ctx, "   ", 0, 0, true, "9"); },
         "وارد کردن «نام دسته» الزامی است."},
        {"own parent before depth and names", [&] { expenses::save_category(*ctx, "قبوض", rent, rent); },
         "یک دسته نمی‌تواند زیرمجموعه خودش باشد."},
        {"a subgroup as parent", [&] { expenses::save_category(*ctx, "تازه", power); },
         "دسته‌بندی حداکثر دو سطح دارد (گروه › زیرگروه)."},
        {"a parent that is gone", [&] { expenses::save_category(*ctx, "تازه", 9999); },
         "گروه انتخاب‌شده پیدا نشد (ممکن است حذف شده باشد)."},
        {"a group with subgroups moved under another",
         [&] { expenses::save_category(*ctx, "قبوض", rent, bills, true, "1"); },
         "این گروه زیرگروه دارد و نمی‌تواند زیرمجموعه گروه دیگری شود."},
        {"the name of an inactive group, before the code", [&] { expenses::save_category(*ctx, "قدیمی", 0, 0, true, "101"); },
         "دسته‌ای با همین نام در این سطح وجود دارد."},
        {"a sibling's name", [&] { expenses::save_category(*ctx, "برق", bills); },
         "دسته‌ای با همین نام در این سطح وجود دارد."},
        {"another level's code, typed in Persian digits",
         [&] { expenses::save_category(*ctx, "آب", rent, 0, true, " ۱۰۱ "); }, "کد 101 قبلا برای «برق» ثبت شده است."},
        {"an inactive category's code", [&] { expenses::save_category(*ctx, "برق", bills, power, true, "3"); },
         "کد 3 قبلا برای «قدیمی» ثبت شده است."},
        {"a row that is gone", [&] { expenses::save_category(*ctx, "تازه", 0, 9999, true, "77"); },
         "رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."},
    };
    // Taken after the fixture and before the calls, so the comparison below covers the refused
    // saves alone.
    const qint64 rows = count("SELECT COUNT(*) FROM expense_categories");
    const qint64 audits = company.audit_count();
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.call), c.expected) << c.rule;
    EXPECT_EQ(count("SELECT COUNT(*) FROM expense_categories"), rows);
    EXPECT_EQ(company.audit_count(), audits);
    // One refused call was an edit of this very row with another code, so an unchanged row count
    // would not be enough to show that nothing was written.
    EXPECT_EQ(code_of(power).toString(), "101");
    // Nothing is announced either: a topic is recorded only for saves that went through.
    EXPECT_TRUE(topics.isEmpty());
}

// Names are unique per level only: another group's subgroup and a group may share one.
TEST_F(ExpenseWrites, SameNameOnOtherLevels)
{
    // The name is stored under the first group; the two saves put it under the other group and at
    // the top level, and both must return a new id.
    const qint64 a = category("الف", "1");
    const qint64 b = category("ب", "2");
    category("مشترک", "101", a);
    EXPECT_GT(expenses::save_category(*ctx, "مشترک", b), 0);
    EXPECT_GT(expenses::save_category(*ctx, "مشترک"), 0);
}

// Codes: automatic when empty on a new row, Latin digits, sort after the largest.
TEST_F(ExpenseWrites, NewCategoriesGetCodesAndSort)
{
    // The name is stored trimmed. With no categories yet, the automatic code is 1 and the sort is
    // 1.
    const qint64 g = expenses::save_category(*ctx, "  حمل  ");
    EXPECT_EQ(row("expense_categories", g).value("name").toString(), "حمل");
    EXPECT_EQ(code_of(g).toString(), "1");
    EXPECT_EQ(row("expense_categories", g).value("sort").toLongLong(), 1);
    // A code of spaces counts as empty, so the first subgroup code of group 1 is proposed: 101.
    const qint64 s1 = expenses::save_category(*ctx, "کرایه", g, 0, true, "   ");
    EXPECT_EQ(code_of(s1).toString(), "101");
    // The given code is kept although 102 would be next. The last argument clears the in-profit
    // flag.
    const qint64 s2 = expenses::save_category(*ctx, "عوارض", g, 0, true, "۱۰۹", false);
    EXPECT_EQ(code_of(s2).toString(), "109");
    EXPECT_EQ(row("expense_categories", s2).value("in_profit").toInt(), 0);
    // Sort runs over the whole table, not within the group: the group has 1 and the first subgroup
    // 2, so this one gets 3.
    EXPECT_EQ(row("expense_categories", s2).value("sort").toLongLong(), 3);
    // Raising one sort and removing another row tells "largest plus one" from "number of rows plus
    // one": the next sort must be 41, not 3.
    exec("UPDATE expense_categories SET sort = 40 WHERE id = :i", {{"i", s1}});
    // Done in plain SQL, so it adds nothing to the audit and topic counts at the end. It also
    // takes code 109 away, which leaves 101 as the largest and makes 102 next.
    exec("DELETE FROM expense_categories WHERE id = :i", {{"i", s2}});
    const qint64 s3 = expenses::save_category(*ctx, "بیمه", g);
    EXPECT_EQ(row("expense_categories", s3).value("sort").toLongLong(), 41);
    EXPECT_EQ(code_of(s3).toString(), "102");
    // A text code that numbers nothing: the group's subgroups get none proposed.
    const qint64 x = expenses::save_category(*ctx, "متفرقه", 0, 0, true, "X");
    // The save succeeds with a null code when none can be proposed; it is not refused.
    EXPECT_TRUE(code_of(expenses::save_category(*ctx, "زیر متفرقه", x)).isNull());
    // Six saves created categories: two groups, three subgroups of the first, and one under the
    // text code.
    EXPECT_EQ(audit_count("expense_category", "create"), 6);
    EXPECT_EQ(topics.count("categories"), 6);
}

// An edit keeps an empty code empty (switching on or off included); only a code the user cleared gets a new one.
TEST_F(ExpenseWrites, EditsNeverInventCodes)
{
    const qint64 g = category("حمل", "3");
    const qint64 bare = category("بی‌کد", QVariant(), g);
    const qint64 coded = category("کرایه", "301", g);
    // Here the stored code is already null, so an empty code means "unchanged" and not "give me
    // one".
    expenses::save_category(*ctx, "بی‌کد", g, bare, false, QString());
    EXPECT_TRUE(code_of(bare).isNull());
    EXPECT_EQ(row("expense_categories", bare).value("is_active").toInt(), 0);
    expenses::save_category(*ctx, "بی‌کد", g, bare, true, "");
    EXPECT_TRUE(code_of(bare).isNull());
    // Toggling passes the stored code: nothing but the flag changes.
    expenses::save_category(*ctx, "کرایه", g, coded, false, "301");
    EXPECT_EQ(code_of(coded).toString(), "301");
    // The stored code was 301 and a blank one comes in, so the user cleared it. The new code is
    // 302 and not 301 again, because the category's own old code still counts as the largest when
    // the next one is worked out.
    expenses::save_category(*ctx, "کرایه", g, coded, true, " ");
    EXPECT_EQ(code_of(coded).toString(), "302");
    // A childless group moved under another keeps the code it was given.
    const qint64 lone = category("تنها", "4");
    // Code 4 lies far below the 301 and up that group 3 would propose, but a code that is given is
    // not renumbered by the move.
    expenses::save_category(*ctx, "تنها", g, lone, true, "4");
    EXPECT_EQ(row("expense_categories", lone).value("parent_id").toLongLong(), g);
    EXPECT_EQ(code_of(lone).toString(), "4");
}

// ---------------------------------------------------------------- delete_category

// A category in use or with subgroups is deactivated; only the row itself changes.
TEST_F(ExpenseWrites, DeleteDeactivatesWhenItMust)
{
    const qint64 g = category("قبوض", "1");
    const qint64 power = category("برق", "101", g);
    const qint64 water = category("آب", "102", g);
    const qint64 lone = category("تنها", "2");
    const qint64 used = category("استفاده‌شده", "3");
    const qint64 used_sub = category("زیر", "301", used);
    // This one booking puts the subgroup in use, so it can no longer be removed.
    expense(used_sub, 10);
    // The group has no expenses of its own; its subgroups alone keep it from being deleted.
    EXPECT_EQ(expenses::delete_category(*ctx, g), "deactivated");
    EXPECT_EQ(row("expense_categories", g).value("is_active").toInt(), 0);
    // Deactivation does not pass down: the subgroup keeps its own flag, though the active lists
    // leave it out along with its group.
    EXPECT_EQ(row("expense_categories", power).value("is_active").toInt(), 1);
    EXPECT_EQ(expenses::delete_category(*ctx, used_sub), "deactivated");
    EXPECT_EQ(expenses::delete_category(*ctx, water), "deleted");
    EXPECT_TRUE(row("expense_categories", water).isEmpty());
    EXPECT_EQ(expenses::delete_category(*ctx, lone), "deleted");
    // An id that does not exist is reported as deleted too, so a repeated delete does not fail.
    EXPECT_EQ(expenses::delete_category(*ctx, 9999), "deleted");
    // Deactivating twice changes nothing and audits nothing more.
    const qint64 updates = audit_count("expense_category", "update");
    // The group still has a subgroup, so the answer is the same, but the flag is already off and
    // no update is audited.
    EXPECT_EQ(expenses::delete_category(*ctx, g), "deactivated");
    EXPECT_EQ(audit_count("expense_category", "update"), updates);
    // Two deletes are audited for three "deleted" answers: the id that never existed leaves no
    // entry.
    EXPECT_EQ(audit_count("expense_category", "delete"), 2);
    // Six calls went through, and each one announced the topic, including the unknown id and the
    // second deactivation, which changed nothing.
    EXPECT_EQ(topics.count("categories"), 6);
    // The edit right does not cover deleting. The category is already gone by now, so the refusal
    // also shows that the right is checked before the row.
    EXPECT_EQ(refusal([&] { expenses::delete_category(*with_permissions({"expenses.edit"}), lone); }), DENIED);
}

// ---------------------------------------------------------------- expenses

// Each refusal in the order the checks run; nothing is written.
TEST_F(ExpenseWrites, SaveExpenseRefusals)
{
    const qint64 c = category("اجاره", "1");
    // The message ends with an example date, so only its fixed beginning is compared.
    const QString today_example = "تاریخ معتبر نیست. نمونه صحیح: ";
    struct Case {
        const char* rule;
        QVariantMap data;
        QString expected;
    };
    // The first row also has amount 0 and no category, and the second a negative amount, so the
    // order is date, category, amount. Category 0 counts as not chosen. The text "-1,000" is read
    // with its separator and refused as negative, a different message from zero. An empty amount
    // is treated as zero.
    const QList<Case> cases {
        {"date", {{"date", "1403/13/01"}, {"amount", 0}}, "date"},
        {"category missing", {{"date", "1403/01/01"}, {"amount", -5}}, "انتخاب دسته هزینه الزامی است."},
        {"category 0", {{"date", "1403/01/01"}, {"category_id", 0}, {"amount", 10}}, "انتخاب دسته هزینه الزامی است."},
        {"negative", {{"date", "1403/01/01"}, {"category_id", c}, {"amount", "-1,000"}}, "«مبلغ» نمی‌تواند منفی باشد."},
        {"zero", {{"date", "1403/01/01"}, {"category_id", c}, {"amount", 0}}, "مبلغ هزینه باید بیشتر از صفر باشد."},
        {"empty", {{"date", "1403/01/01"}, {"category_id", c}, {"amount", ""}}, "مبلغ هزینه باید بیشتر از صفر باشد."},
        {"a category that is gone", {{"date", "1403/01/01"}, {"category_id", 9999}, {"amount", 5}},
         "دسته هزینه انتخاب‌شده پیدا نشد (ممکن است حذف شده باشد)."},
    };
    for (const Case& k : cases) {
        const QString got = refusal([&] { expenses::save(*ctx, k.data); });
        // "date" is a marker in the table, not a message: it selects the comparison by prefix.
        if (k.expected == "date")
            EXPECT_TRUE(got.startsWith(today_example)) << k.rule << ": " << got.toStdString();
        else
            EXPECT_EQ(got, k.expected) << k.rule;
    }
    // An empty map breaks the data rules as well, yet the permission refusal comes first.
    EXPECT_EQ(refusal([&] { expenses::save(*with_permissions({"expenses.view"}), {}); }), DENIED);
    // The data are valid and only the id is unknown. An update of a row that is gone must be
    // refused and must not turn into an insert, which the count below confirms.
    EXPECT_EQ(refusal([&] { expenses::save(*ctx, {{"date", "1403/01/01"}, {"category_id", c}, {"amount", 5}}, 777); }),
              "رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 0);
    EXPECT_TRUE(topics.isEmpty());
}

// The method: a known key is kept, anything else is cash; an update that names none keeps the stored one.
TEST_F(ExpenseWrites, PaymentMethodOnCreateAndUpdate)
{
    const qint64 c = category("اجاره", "1");
    // Typed the way a user would: Persian digits, a month and day without leading zeros, and
    // thousands separators. It must be stored as 1403/01/05 and 1250000. The map names no method,
    // so it also serves as the update without one.
    const QVariantMap base {{"date", "۱۴۰۳/۱/۵"}, {"category_id", c}, {"amount", "۱٬۲۵۰٬۰۰۰"}};
    QVariantMap data = base;
    data.insert("payment_method", "offset");
    data.insert("payee", "  مالک  ");
    const qint64 id = expenses::save(*ctx, data);
    QVariantMap stored = row("expenses", id);
    EXPECT_EQ(stored.value("payment_method").toString(), "offset");
    EXPECT_EQ(stored.value("date").toString(), "1403/01/05");
    EXPECT_EQ(stored.value("amount").toLongLong(), 1250000);
    EXPECT_EQ(stored.value("payee").toString(), "مالک");
    EXPECT_EQ(stored.value("created_by").toLongLong(), 7);
    // The values are normalised in a copy; the typed date is still in the map that was passed.
    EXPECT_EQ(data.value("date").toString(), "۱۴۰۳/۱/۵") << "the caller's map is its own";
    // Without the key an update keeps the method; with an unknown one it stores cash.
    expenses::save(*ctx, base, id);
    EXPECT_EQ(row("expenses", id).value("payment_method").toString(), "offset");
    data = base;
    data.insert("payment_method", "bitcoin");
    // An unknown key is not refused but replaces the stored method with cash. This is the one
    // update that is audited.
    expenses::save(*ctx, data, id);
    EXPECT_EQ(row("expenses", id).value("payment_method").toString(), "cash");
    // A new expense has no stored method to keep, so a missing key gives cash.
    EXPECT_EQ(row("expenses", expenses::save(*ctx, base)).value("payment_method").toString(), "cash");
    EXPECT_EQ(audit_count("expense", "create"), 2);
    EXPECT_EQ(audit_count("expense", "update"), 1) << "an update that changes nothing is not audited";
    // Four saves, four announcements: the topic also goes out for the update that changed nothing
    // and was not audited.
    EXPECT_EQ(topics.count("expenses"), 4);
    expenses::remove(*ctx, id);
    // Removing an expense that is already gone neither throws nor adds a second audit entry.
    expenses::remove(*ctx, id);
    EXPECT_TRUE(row("expenses", id).isEmpty());
    EXPECT_EQ(audit_count("expense", "delete"), 1);
}

// Variants on both sides let a case pass a number or null and expect a null, which is not the same
// as an empty text.
struct NationalCase {
    QVariant in;
    QVariant out;
};

class NationalCode : public ::testing::TestWithParam<NationalCase> {};

TEST_P(NationalCode, Normalises)
{
    EXPECT_EQ(expenses::_norm_national_code(GetParam().in), GetParam().out) << GetParam().in.toString().toStdString();
}

// Only digits are kept, and Persian and Arabic ones become Latin, so "۰۰۱۲-۳۴۵ ۶۷۸۹" gives
// 00123456789 with its leading zeros. Fourteen digits are cut to the first twelve. Input without a
// digit, or empty, gives null. A number is accepted and comes back as text.
INSTANTIATE_TEST_SUITE_P(Cases, NationalCode,
                         ::testing::Values(NationalCase {QVariant(), QVariant()},
                                           NationalCase {"۰۰۱۲-۳۴۵ ۶۷۸۹", "00123456789"},
                                           NationalCase {"  ١٢٣ ", "123"}, // text-as-typed
                                           NationalCase {"بدون عدد", QVariant()},
                                           NationalCase {"", QVariant()},
                                           NationalCase {"12345678901234", "123456789012"},
                                           NationalCase {qint64(4433), "4433"}));

// The national code is cleaned when given and left alone when the map lacks it.
TEST_F(ExpenseWrites, NationalCodeStoredCleanAndKept)
{
    const qint64 c = category("خرید", "1");
    const QVariantMap base {{"date", "1403/01/05"}, {"category_id", c}, {"amount", 100}};
    QVariantMap data = base;
    data.insert("payee_national_code", "۰۰۱-۲۳۴۵۶۷۸");
    const qint64 id = expenses::save(*ctx, data);
    EXPECT_EQ(row("expenses", id).value("payee_national_code").toString(), "0012345678");
    // The map has no such key, so the stored code stays.
    expenses::save(*ctx, base, id);
    EXPECT_EQ(row("expenses", id).value("payee_national_code").toString(), "0012345678");
    // The key is present but its text holds no digit, so it cleans to null and erases the stored
    // code. Leaving the key out and sending a useless value therefore have different effects.
    data.insert("payee_national_code", "ندارد");
    expenses::save(*ctx, data, id);
    EXPECT_TRUE(row("expenses", id).value("payee_national_code").isNull());
}

// ---------------------------------------------------------------- other incomes

TEST_F(ExpenseWrites, IncomeChecksAndBlankMethod)
{
    // A title of spaces counts as empty.
    EXPECT_EQ(refusal([&] { expenses::save_income(*ctx, {{"date", "1403/01/01"}, {"title", "   "}, {"amount", 5}}); }),
              "وارد کردن «عنوان درآمد» الزامی است.");
    EXPECT_EQ(refusal([&] { expenses::save_income(*ctx, {{"date", "1403/01/01"}, {"title", "اجاره"}, {"amount", 0}}); }),
              "مبلغ باید بیشتر از صفر باشد.");
    // A negative amount has its own message, apart from the one for zero.
    EXPECT_EQ(refusal([&] { expenses::save_income(*ctx, {{"date", "1403/01/01"}, {"title", "اجاره"}, {"amount", -2}}); }),
              "«مبلغ» نمی‌تواند منفی باشد.");
    // A blank method is cash, not a refusal of the required column.
    const qint64 id = expenses::save_income(
        *ctx, {{"date", "1403/01/01"}, {"title", " اجاره غرفه "}, {"amount", 900}, {"payment_method", "  "}});
    EXPECT_EQ(row("other_incomes", id).value("payment_method").toString(), "cash");
    EXPECT_EQ(row("other_incomes", id).value("title").toString(), "اجاره غرفه");
    // The method is stored as given otherwise, and an update without it keeps it.
    expenses::save_income(*ctx, {{"date", "1403/01/01"}, {"title", "اجاره"}, {"amount", 900}, {"payment_method", "card"}}, id);
    // The date changes in this update and the method is not named, so "card" from the save before
    // must survive.
    expenses::save_income(*ctx, {{"date", "1403/01/02"}, {"title", "اجاره"}, {"amount", 900}}, id);
    EXPECT_EQ(row("other_incomes", id).value("payment_method").toString(), "card");
    // A new income without the key gets cash, as one with a blank method does.
    const qint64 plain = expenses::save_income(*ctx, {{"date", "1403/01/01"}, {"title", "باسکول"}, {"amount", 1}});
    EXPECT_EQ(row("other_incomes", plain).value("payment_method").toString(), "cash");
    expenses::delete_income(*ctx, plain);
    EXPECT_TRUE(row("other_incomes", plain).isEmpty());
    // Four saves and one delete; the three refused saves above announced nothing.
    EXPECT_EQ(topics.count("incomes"), 5);
    // The two updates do not count here: only the first save of each income is a create.
    EXPECT_EQ(audit_count("other_income", "create"), 2);
    EXPECT_EQ(audit_count("other_income", "delete"), 1);
    // Deleting an income needs more than the edit right, as with categories.
    EXPECT_EQ(refusal([&] { expenses::delete_income(*with_permissions({"expenses.edit"}), id); }), DENIED);
}

// ---------------------------------------------------------------- reads and rights

// The record reads need the view right; the period figures are left to their callers.
TEST_F(ExpenseWrites, RecordReadsNeedTheViewRight)
{
    const qint64 c = category("اجاره", "1");
    const qint64 e = expense(c, 10);
    // Holds a reports right but not the expense view right, which is the kind of caller the period
    // figures must still serve.
    const auto outsider = with_permissions({"reports.view"});
    EXPECT_EQ(refusal([&] { expenses::list_expenses(*outsider); }), DENIED);
    EXPECT_EQ(refusal([&] { expenses::get(*outsider, e); }), DENIED);
    EXPECT_EQ(refusal([&] { expenses::list_incomes(*outsider); }), DENIED);
    // The three figures answer without a permission check, so code that calls them has to check
    // the right itself.
    EXPECT_EQ(expenses::total(*outsider, "1403/01/01", "1403/12/29"), 10);
    EXPECT_EQ(expenses::by_group(*outsider, "1403/01/01", "1403/12/29").size(), 1);
    EXPECT_EQ(expenses::by_category(*outsider, "1403/01/01", "1403/12/29").size(), 1);
    // The same record reads succeed once the view right is there, so the refusals above come from
    // that right alone.
    const auto viewer = with_permissions({"expenses.view"});
    EXPECT_EQ(expenses::list_expenses(*viewer).size(), 1);
    EXPECT_TRUE(expenses::get(*viewer, e).has_value());
}

// One small fixture for the three figures: shares add up to 100, the in-profit
// part follows the booked category's own flag, both bounds count.
TEST_F(ExpenseWrites, GroupCategoryAndTotalFigures)
{
    // The flags are set against each other on purpose: an in-profit group with a subgroup that is
    // not, and a group out of profit with a subgroup that is in. A figure that used the group's
    // flag for its subgroups would come out wrong in both.
    const qint64 transport = category("حمل", "3");
    const qint64 share = category("۹ درصد", "301", transport, {{"in_profit", 0}});
    const qint64 stamp = category("تمبر", "302", transport);
    const qint64 bills = category("قبوض", "1", 0, {{"in_profit", 0}});
    const qint64 power = category("برق", "101", bills);
    const qint64 pass = category("انتقالی", "2", 0, {{"in_profit", 0}});
    // This expense and the next lie exactly on the first and last day of the period, so either
    // bound being exclusive would change the sums.
    expense(share, 300, "1403/01/01");
    expense(stamp, 100, "1403/01/31");
    expense(power, 450, "1403/01/15");
    expense(bills, 50, "1403/01/15");
    expense(pass, 100, "1403/01/20");
    // One day after the period; the odd amount would stand out in any sum that took it in.
    expense(stamp, 7777, "1403/02/01");
    // Groups come here by amount, largest first: 500, 400, 100. By code the pass-through group 2
    // would stand before group 3.
    const QList<QVariantMap> groups = expenses::by_group(*ctx, "1403/01/01", "1403/01/31");
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].value("group_name").toString(), "1 - قبوض");
    EXPECT_EQ(groups[0].value("group_label").toString(), "1 - قبوض");
    // The group's sum joins its subgroup's 450 and its own 50, two expenses in all.
    EXPECT_EQ(groups[0].value("amount").toLongLong(), 500);
    EXPECT_EQ(groups[0].value("count").toLongLong(), 2);
    // Of the 500 only the subgroup's 450 count as operating; the 50 booked on the group itself
    // follow the group's flag and are left out.
    EXPECT_EQ(groups[0].value("operating").toLongLong(), 450) << "the group's own flag does not pass down";
    EXPECT_EQ(groups[1].value("group_id").toLongLong(), transport);
    // The reverse case: the group is in profit, but 300 of its 400 belong to the subgroup that is
    // not, so 100 remain.
    EXPECT_EQ(groups[1].value("operating").toLongLong(), 100);
    EXPECT_EQ(groups[2].value("operating").toLongLong(), 0);
    double percents = 0;
    for (const QVariantMap& g : groups)
        percents += g.value("percent").toDouble();
    // The shares are 50, 40 and 10 percent of 1000.
    EXPECT_DOUBLE_EQ(percents, 100.0);
    EXPECT_DOUBLE_EQ(groups[0].value("percent").toDouble(), 50.0);
    // A period without expenses gives no groups at all, not groups with zeros.
    EXPECT_TRUE(expenses::by_group(*ctx, "1404/01/01", "1404/12/29").isEmpty());

    QStringList cats;
    for (const QVariantMap& r : expenses::by_category(*ctx, "1403/01/01", "1403/01/31"))
        cats << r.value("group_name").toString() + "|" + r.value("category_name").toString() + "|"
                    + r.value("amount").toString();
    // Here the order is by code, unlike the list by group. The "خارج از سود" mark appears on the
    // subgroup only; the two groups with the same flag show a plain "-".
    EXPECT_EQ(cats, (QStringList {"1 - قبوض|-|50", "1 - قبوض|101 - برق|450", "2 - انتقالی|-|100",
                                  "3 - حمل|301 - ۹ درصد (خارج از سود)|300", "3 - حمل|302 - تمبر|100"}));

    // By default only in-profit expenses count, each by its own category's flag: 450 + 100 = 550.
    EXPECT_EQ(expenses::total(*ctx, "1403/01/01", "1403/01/31"), 550);
    // With false the flag is ignored and the full 1000 is returned, the same sum as the groups
    // above.
    EXPECT_EQ(expenses::total(*ctx, "1403/01/01", "1403/01/31", false), 1000);
    // Moving both bounds in by one day drops the 300 of the first day and the 100 of the last:
    // 1000 - 400 = 600.
    EXPECT_EQ(expenses::total(*ctx, "1403/01/02", "1403/01/30", false), 600);
    // With no rows in the period the total is 0.
    EXPECT_EQ(expenses::total(*ctx, "1404/01/01", "1404/01/31"), 0);
}

}  // namespace
