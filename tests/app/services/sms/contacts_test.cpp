// The contact book: group names, the search, one contact per number, the
// normal mobile form, deleting, and the bulk entry of a prepared list.
#include "app/services/bills/fixture.h"
#include "app/services/sms/contacts.h"

namespace contacts = app::services::contacts;
using namespace bills_testing;

namespace {

// Exercises the contact book against the fixture's database: rows go in through a plain insert or
// through the service, and are read back through the service or by direct SQL. The plain insert
// sets up states that a save would change or refuse, such as an unnormalised number. Parameterised
// suites derive from this class to run one body over a table of cases. Announced topics gather in
// a list shared with the fixture, so a test that judges one call clears the list just before it.
class ContactBook : public CompanyTest {
protected:
    // Inserts without going through contacts::save, so the mobile is handed over as written. The
    // empty variants used as defaults stand for null columns. Returns the new id for tests that go
    // on to read or delete the row.
    qint64 contact(const QString& name, const QVariant& mobile, const QVariant& group = {}, int active = 1,
                   const QVariant& company = {})
    {
        return insert(QStringLiteral("contacts"), {{"full_name", name}, {"mobile", mobile}, {"group_name", group},
                                                   {"is_active", active}, {"company", company}});
    }
    // Keeps the order the service returns, since several tests judge sorting as well as matching.
    // The default "all" includes inactive contacts.
    QStringList listed(const QString& q = {}, const QString& group = {}, const QString& active = QStringLiteral("all"))
    {
        QStringList names;
        for (const auto& row : contacts::list_contacts(*ctx, q, group, active))
            names << row.value(QStringLiteral("full_name")).toString();
        return names;
    }
};

// An empty book offers exactly the four default groups, in their order.
TEST_F(ContactBook, EmptyBookOffersTheDefaultGroups)
{
    // The first expectation ties the empty book to the constant; the second pins the constant
    // itself, so changing both together is still noticed.
    EXPECT_EQ(contacts::groups(*ctx), contacts::DEFAULT_GROUPS());
    EXPECT_EQ(contacts::DEFAULT_GROUPS(),
              (QStringList{QStringLiteral("مشتریان"), QStringLiteral("پیمانکاران"), QStringLiteral("کارکنان"),
                           QStringLiteral("سایر")}));
}

// Names in use come first in text order (inactive holders count), a default in use only once.
TEST_F(ContactBook, GroupsInUseFirstThenUnusedDefaults)
{
    // This group is also a default: it must move up among the names in use and not appear again
    // among the defaults.
    contact(QStringLiteral("الف"), {}, QStringLiteral("کارکنان"));
    contact(QStringLiteral("ب"), {}, QStringLiteral("بار تهران"), 0);
    // A contact without a group must add no blank entry. The result is two names in use plus the
    // three unused defaults, five in all.
    contact(QStringLiteral("پ"), {}, {});
    EXPECT_EQ(contacts::groups(*ctx),
              (QStringList{QStringLiteral("بار تهران"), QStringLiteral("کارکنان"), QStringLiteral("مشتریان"),
                           QStringLiteral("پیمانکاران"), QStringLiteral("سایر")}));
}

// One row of the search table. The first three strings after the name go straight to the listing,
// where a null query or group means no filter. The expected names are in order.
struct ContactSearchCase {
    // Becomes part of the generated test name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    QString q;
    QString group;
    // Only "active" narrows the list; the case with "x" shows that another value behaves like
    // "all".
    QString active;
    QStringList expected;
};

class ContactSearch : public ContactBook, public ::testing::WithParamInterface<ContactSearchCase> {};

// The search runs on name, mobile and company, Persian digits read as Latin,
// literally; the group filter is exact; active contacts come first.
TEST_P(ContactSearch, Lists)
{
    contact(QStringLiteral("رضا"), QStringLiteral("09121234567"), QStringLiteral("مشتریان"));
    // The only inactive row. By name it would sort before the other Persian names, so its place at
    // the end of the full list proves that active status is sorted first.
    contact(QStringLiteral("احمد"), QStringLiteral("09351112233"), QStringLiteral("کارکنان"), 0);
    contact(QStringLiteral("بهرام"), {}, QStringLiteral("مشتریان"), 1, QStringLiteral("سیمان تهران"));
    // Works as a pair with the next row: if "%" acted as an SQL wildcard, the query "10%" would
    // match "100 تن" as well.
    contact(QStringLiteral("10% تخفیف"), {}, {}, 1);
    contact(QStringLiteral("100 تن"), {}, {}, 1);
    const ContactSearchCase& c = GetParam();
    EXPECT_EQ(listed(c.q, c.group, c.active), c.expected);
}

// In the Persian digits case the query is trimmed and turned into "1234", which is then found
// inside 09121234567. That number belongs to one contact only, so a single name is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactSearch,
    ::testing::Values(
        ContactSearchCase{"everything", {}, {}, QStringLiteral("all"),
                   {QStringLiteral("10% تخفیف"), QStringLiteral("100 تن"), QStringLiteral("بهرام"),
                    QStringLiteral("رضا"), QStringLiteral("احمد")}},
        ContactSearchCase{"persian_digits", QStringLiteral(" ۱۲۳۴ "), {}, QStringLiteral("all"), {QStringLiteral("رضا")}},
        ContactSearchCase{"company_part", QStringLiteral("سیمان"), {}, QStringLiteral("all"), {QStringLiteral("بهرام")}},
        ContactSearchCase{"percent_is_literal", QStringLiteral("10%"), {}, QStringLiteral("all"),
                   {QStringLiteral("10% تخفیف")}},
        ContactSearchCase{"group_exact", {}, QStringLiteral("مشتریان"), QStringLiteral("all"),
                   {QStringLiteral("بهرام"), QStringLiteral("رضا")}},
        ContactSearchCase{"active_only", {}, {}, QStringLiteral("active"),
                   {QStringLiteral("10% تخفیف"), QStringLiteral("100 تن"), QStringLiteral("بهرام"),
                    QStringLiteral("رضا")}},
        ContactSearchCase{"other_active_value_is_all", {}, QStringLiteral("کارکنان"), QStringLiteral("x"),
                   {QStringLiteral("احمد")}}),
    [](const auto& info) { return std::string(info.param.name); });

// `mobile_ok` is false for a null number and for stored text that does not normalise.
TEST_F(ContactBook, MobileOkFollowsTheStoredNumber)
{
    contact(QStringLiteral("الف"), QStringLiteral("09121234567"));
    contact(QStringLiteral("ب"), {});
    contact(QStringLiteral("پ"), QStringLiteral("021-555"));
    // Stored in a form a save would have rewritten. It still counts as good, because the flag asks
    // whether the text can be normalised, not whether it already is.
    contact(QStringLiteral("ت"), QStringLiteral("+98 912 765 4321"));
    QMap<QString, bool> ok;
    for (const auto& row : contacts::list_contacts(*ctx))
        ok.insert(row.value(QStringLiteral("full_name")).toString(), row.value(QStringLiteral("mobile_ok")).toBool());
    EXPECT_TRUE(ok.value(QStringLiteral("الف")));
    // The default of true matters: if the row were missing from the listing, a plain look-up would
    // give false and the check would pass for the wrong reason.
    EXPECT_FALSE(ok.value(QStringLiteral("ب"), true));
    EXPECT_FALSE(ok.value(QStringLiteral("پ"), true));
    EXPECT_TRUE(ok.value(QStringLiteral("ت")));
}

// The expected value is a variant so that a case can ask for null, which a plain string could not
// tell apart from empty text.
struct ContactMobileCase {
    const char* name;
    QVariant typed;
    QVariant stored;
};

class ContactMobile : public ContactBook, public ::testing::WithParamInterface<ContactMobileCase> {};

// Any usual way of writing a mobile is stored in the 11-digit "09" form; none stores null.
TEST_P(ContactMobile, StoredInNormalForm)
{
    // Saving without an id creates a contact. The spaces around the name are there to show that it
    // is trimmed on the way in.
    const qint64 id = contacts::save(*ctx, {{"full_name", QStringLiteral(" مریم ")}, {"mobile", GetParam().typed}});
    const auto row = contacts::get(*ctx, id);
    ASSERT_TRUE(row);
    // Compares the variants themselves; converting to text first would make null and an empty
    // string look the same.
    EXPECT_EQ(row->value(QStringLiteral("mobile")), GetParam().stored);
    EXPECT_EQ(row->value(QStringLiteral("full_name")).toString(), QStringLiteral("مریم"));
    // The saved data does not mention the active flag, so this shows that a new contact starts
    // active.
    EXPECT_EQ(row->value(QStringLiteral("is_active")).toLongLong(), 1);
}

// Each filled case ends at the same number: 989121234567 loses its 98 and gains a leading 0, while
// 9121234567 only gains the 0. The empty case is accepted as "no number", whereas a mobile made of
// spaces is refused in the refusal table below.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactMobile,
    ::testing::Values(ContactMobileCase{"plain", QStringLiteral("09121234567"), QStringLiteral("09121234567")},
                      ContactMobileCase{"prefix_98", QStringLiteral("989121234567"), QStringLiteral("09121234567")},
                      ContactMobileCase{"prefix_0098", QStringLiteral("00989121234567"), QStringLiteral("09121234567")},
                      ContactMobileCase{"dashes_spaces", QStringLiteral("0912-123 45 67"), QStringLiteral("09121234567")},
                      ContactMobileCase{"persian_digits", QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), QStringLiteral("09121234567")},
                      ContactMobileCase{"ten_digits", QStringLiteral("9121234567"), QStringLiteral("09121234567")},
                      ContactMobileCase{"empty", QString(), QVariant()}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the data handed to the save and the full message expected back, so a change in wording
// fails the case too.
struct ContactRefusalCase {
    const char* name;
    QVariantMap data;
    QString message;
};

class ContactRefusal : public ContactBook, public ::testing::WithParamInterface<ContactRefusalCase> {};

// Refused saves write nothing and announce nothing.
TEST_P(ContactRefusal, RefusedBeforeAnyWrite)
{
    // Inactive on purpose: one case reuses this number and must be refused all the same. It is
    // also the single row that the count below expects to find unchanged.
    contact(QStringLiteral("اکبر"), QStringLiteral("09121234567"), {}, 0);
    topics.clear();
    // Taken after the set-up, so that only what the refused save itself might write can make a
    // difference.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM audit_log"));
    EXPECT_EQ(refusal([&] { contacts::save(*ctx, GetParam().data); }), GetParam().message);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log")), before);
    EXPECT_TRUE(topics.isEmpty());
}

// In the last case "+989121234567" does not equal the stored text as typed; it clashes only
// because it is normalised to 09121234567 before the duplicate check. The message names the holder
// of the number, not the contact being saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactRefusal,
    ::testing::Values(
        ContactRefusalCase{"blank_name", {{"full_name", QStringLiteral("  ")}, {"mobile", QStringLiteral("09120000000")}},
                    QStringLiteral("وارد کردن «نام مخاطب» الزامی است.")},
        ContactRefusalCase{"bad_mobile", {{"full_name", QStringLiteral("ب")}, {"mobile", QStringLiteral("0212345")}},
                    contacts::BAD_MOBILE_TEXT},
        ContactRefusalCase{"spaces_mobile", {{"full_name", QStringLiteral("ب")}, {"mobile", QStringLiteral("   ")}},
                    contacts::BAD_MOBILE_TEXT},
        ContactRefusalCase{"number_of_inactive_contact",
                    {{"full_name", QStringLiteral("ب")}, {"mobile", QStringLiteral("+989121234567")}},
                    QStringLiteral("این شماره قبلا برای «اکبر» ثبت شده است.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A save writes one audit entry in its transaction and announces "contacts";
// a contact saved again with its own number passes; a blank group is null.
TEST_F(ContactBook, SaveAuditsAndAnnounces)
{
    const qint64 id = contacts::save(*ctx, {{"full_name", QStringLiteral("نادر")},
                                            {"mobile", QStringLiteral("09121234567")},
                                            {"group_name", QStringLiteral("   ")}});
    // Compares the whole list, so a second announcement or another topic would fail as well.
    EXPECT_EQ(topics, QStringList{QStringLiteral("contacts")});
    EXPECT_EQ(audit_count(QStringLiteral("contact"), QStringLiteral("create")), 1);
    EXPECT_TRUE(contacts::get(*ctx, id)->value(QStringLiteral("group_name")).isNull());
    // Passing the id turns the save into an update and returns that same id. The duplicate check
    // has to leave out the row being saved, or no contact could be edited while keeping its
    // number.
    EXPECT_EQ(contacts::save(*ctx,
                             {{"full_name", QStringLiteral("نادر ب")},
                              {"mobile", QStringLiteral("09121234567")},
                              {"is_active", false}},
                             id),
              id);
    EXPECT_EQ(audit_count(QStringLiteral("contact"), QStringLiteral("update")), 1);
    EXPECT_EQ(contacts::get(*ctx, id)->value(QStringLiteral("is_active")).toLongLong(), 0);
}

// A contact removed meanwhile cannot be saved; deleting a missing id is no error and still announces.
TEST_F(ContactBook, SaveOfRemovedAndDeleteOfMissing)
{
    // An id that matches no row is refused; the save does not fall back to creating a new contact.
    EXPECT_EQ(refusal([&] { contacts::save(*ctx, {{"full_name", QStringLiteral("x")}}, 999); }),
              QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    // Leaves only the announcement of the following delete in the list.
    topics.clear();
    contacts::remove(*ctx, 999);
    EXPECT_EQ(topics, QStringList{QStringLiteral("contacts")});
    const qint64 id = contact(QStringLiteral("الف"), QStringLiteral("09121234567"));
    contacts::remove(*ctx, id);
    EXPECT_FALSE(contacts::get(*ctx, id));
    // Counts across both deletes of this test: the one for the missing id 999 announced its topic
    // but left no audit entry.
    EXPECT_EQ(audit_count(QStringLiteral("contact"), QStringLiteral("delete")), 1);
}

// Reading needs "sms.view", saving "sms.edit", deleting "sms.delete".
TEST_F(ContactBook, Permissions)
{
    const auto viewer = with_permissions({QStringLiteral("sms.view")});
    EXPECT_EQ(refusal([&] { contacts::list_contacts(*with_permissions({})); }), DENIED);
    // The data would be valid for a user with edit rights, so the refusal can come only from the
    // missing permission.
    EXPECT_EQ(refusal([&] { contacts::save(*viewer, {{"full_name", QStringLiteral("x")}}); }), DENIED);
    EXPECT_EQ(refusal([&] { contacts::remove(*viewer, 1); }), DENIED);
    // Refused even with no rows to enter, so the permission is judged for the call itself and not
    // row by row.
    EXPECT_EQ(refusal([&] { contacts::import_rows(*viewer, {}); }), DENIED);
    // An empty message means nothing was refused. This shows that the viewer does hold a working
    // permission and that the refusals above are not general.
    EXPECT_TRUE(refusal([&] { contacts::list_contacts(*viewer); }).isEmpty());
}

// Bulk entry: a repeated number, a nameless row and a bad number are skipped;
// a row's own group wins over the argument; an empty list still announces.
TEST_F(ContactBook, ImportRows)
{
    // An inactive holder blocks its number in bulk entry too, which is why the fifth row below is
    // skipped.
    contact(QStringLiteral("قدیمی"), QStringLiteral("09350000000"), {}, 0);
    // Traced row by row: the first is added; the second normalises to the number just added and is
    // skipped, so rows are also checked against earlier ones of the same call; the third has a
    // blank name, the fourth a bad number, the fifth a number already in the book; the sixth is
    // added. That makes 2 added and 4 skipped.
    const QVariantMap result = contacts::import_rows(
        *ctx,
        {{{"full_name", QStringLiteral("الف")}, {"mobile", QStringLiteral("09121111111")}},
         {{"full_name", QStringLiteral("ب")}, {"mobile", QStringLiteral("989121111111")}},
         {{"full_name", QStringLiteral(" ")}, {"mobile", QStringLiteral("09122222222")}},
         {{"full_name", QStringLiteral("پ")}, {"mobile", QStringLiteral("12345")}},
         {{"full_name", QStringLiteral("ت")}, {"mobile", QStringLiteral("09350000000")}},
         {{"full_name", QStringLiteral("ث")}, {"mobile", QStringLiteral("09123333333")},
          {"group_name", QStringLiteral("خودش")}, {"company", QStringLiteral("شرکت")}}},
        QStringLiteral("مشتریان"));
    EXPECT_EQ(result.value(QStringLiteral("added")).toInt(), 2);
    EXPECT_EQ(result.value(QStringLiteral("skipped")).toInt(), 4);
    // This row brought no group of its own, so it takes the one given for the whole call.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_name FROM contacts WHERE full_name = 'الف'")).toString(),
              QStringLiteral("مشتریان"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_name FROM contacts WHERE full_name = 'ث'")).toString(),
              QStringLiteral("خودش"));
    // Each added contact has its own audit entry, and the four skipped rows leave none.
    EXPECT_EQ(audit_count(QStringLiteral("contact"), QStringLiteral("create")), 2);
    // Drops what the first import announced, so the list below shows the empty import alone.
    topics.clear();
    const QVariantMap none = contacts::import_rows(*ctx, {});
    EXPECT_EQ(none.value(QStringLiteral("added")).toInt(), 0);
    EXPECT_EQ(none.value(QStringLiteral("skipped")).toInt(), 0);
    EXPECT_EQ(topics, QStringList{QStringLiteral("contacts")});
}

}  // namespace
