// Custom SMS groups: unique names, members by key without duplicates, the
// member view joined to drivers and contacts, recipients, and deleting.
#include "app/services/bills/fixture.h"
#include "app/services/sms/groups.h"

namespace groups = app::services::sms_groups;
using namespace bills_testing;

namespace {

// Builds on the company fixture with makers for groups, drivers and contacts. Each maker writes
// through the test's database and returns the new row's id, which the tests hand on to the calls
// under test.
class SmsGroups : public CompanyTest {
protected:
    // Goes through the service's own save instead of a plain insert, so the name rules apply here
    // too, and each call leaves a "create" entry in the audit.
    qint64 group(const QString& name, bool active = true)
    {
        return groups::save(*ctx, {{"name", name}, {"is_active", active}});
    }
    // The mobiles are variants, so a test can store a null, an empty text or an odd writing. The
    // plate number comes from the counter: the first driver of a test gets 511, the second 512.
    qint64 driver(const QString& name, const QVariant& mobile, const QVariant& mobile2 = {})
    {
        const qint64 id = add_driver(name, QStringLiteral("5") + QString::number(10 + ++drivers_made), QStringLiteral("12"));
        // The plain UPDATE puts the mobiles in as given, which is how a driver with an empty first
        // mobile and a filled second one comes about.
        exec(QStringLiteral("UPDATE drivers SET mobile = :m, mobile2 = :m2, body_type = 'کفی' WHERE id = :id"),
             {{"m", mobile}, {"m2", mobile2}, {"id", id}});
        return id;
    }
    // Inserted straight into the table, so a number in the country-code form is stored that way
    // and the member view has to rewrite it.
    qint64 contact(const QString& name, const QVariant& mobile)
    {
        return insert(QStringLiteral("contacts"), {{"full_name", name}, {"mobile", mobile}, {"company", "شرکت"}});
    }
    // Collects one field in row order, so a single comparison checks both values and sorting.
    // Booleans become "true" or "false"; null, missing and empty all become an empty text and
    // can't be told apart here.
    QStringList column(const app::core::db::CompactRows& rows, const char* key)
    {
        QStringList out;
        for (const auto& row : rows)
            out << row.value(QLatin1String(key)).toString();
        return out;
    }
    // Starts at 0 for each test because googletest builds a new fixture object per test; the
    // plates expected in MembersView depend on that.
    int drivers_made = 0;
};

// Names are unique once trimmed; a group saved under its own name passes; a
// save without colour clears it, one without the flag is active.
TEST_F(SmsGroups, SaveRules)
{
    // Colour and a cleared flag are set first, so the later save without them has something to
    // change.
    const qint64 gid = groups::save(*ctx, {{"name", QStringLiteral("خط تهران")}, {"color", QStringLiteral("#ff0000")},
                                           {"is_active", false}});
    // Without an id this is a new group; the padded name is trimmed before the comparison, and the
    // refusal quotes the trimmed form.
    EXPECT_EQ(refusal([&] { groups::save(*ctx, {{"name", QStringLiteral("  خط تهران ")}}); }),
              QStringLiteral("گروهی با نام «خط تهران» از قبل وجود دارد."));
    EXPECT_EQ(refusal([&] { groups::save(*ctx, {{"name", QStringLiteral("   ")}}); }), groups::NAME_MISSING_TEXT);
    // The uniqueness check has to leave out the row being saved, or no group could be saved again
    // without a new name.
    EXPECT_EQ(groups::save(*ctx, {{"name", QStringLiteral("خط تهران")}}, gid), gid);
    const auto row = groups::get(*ctx, gid);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->value(QStringLiteral("color")).isNull());
    EXPECT_EQ(row->value(QStringLiteral("is_active")).toLongLong(), 1);
    // Id 999 was not created: an unknown id is refused and does not turn into an insert.
    EXPECT_EQ(refusal([&] { groups::save(*ctx, {{"name", QStringLiteral("x")}}, 999); }),
              QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    // The three refused saves left no row and no audit entry: one create from the first save, one
    // update from the save under its own id.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_groups")), 1);
    EXPECT_EQ(audit_count(groups::ENTITY, QStringLiteral("create")), 1);
    EXPECT_EQ(audit_count(groups::ENTITY, QStringLiteral("update")), 1);
}

// One number typed three ways is one member; a typed number equal to a driver
// member's mobile is a member of its own; repeats return 0 and still audit.
TEST_F(SmsGroups, AddMembersByKey)
{
    const qint64 gid = group(QStringLiteral("ویژه"));
    const qint64 d = driver(QStringLiteral("علی"), QStringLiteral("09121234567"));
    // The same driver twice in one call counts once, so duplicates are dropped within the call as
    // well as against stored members.
    EXPECT_EQ(groups::add_members(*ctx, gid, {d, d}), 1);
    // The first three writings all come down to 09121234567 and make one member; "12345" and the
    // null are passed over without a refusal. Hence 1 out of five entries.
    EXPECT_EQ(groups::add_members(*ctx, gid, {}, {},
                                  {{{"mobile", QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷")}},
                                   {{"mobile", QStringLiteral("+989121234567")}, {"name", QStringLiteral(" رضا ")}},
                                   {{"mobile", QStringLiteral("00989121234567")}},
                                   {{"mobile", QStringLiteral("12345")}},
                                   {{"mobile", QVariant()}}}),
              1);
    // The number is stored in its 09 form. The driver member is not counted here, so its row does
    // not carry a copy of the driver's mobile.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_group_members WHERE mobile = '09121234567'")), 1);
    EXPECT_EQ(groups::add_members(*ctx, gid, {d}, {}, {{{"mobile", QStringLiteral("09121234567")}}}), 0);
    EXPECT_EQ(audit_count(groups::ENTITY, QStringLiteral("edit")), 3);
    // A driver's key is "d" and the driver id, a typed number's is "m" and the number. The
    // differing letters let the same phone be in the group both ways.
    EXPECT_EQ(groups::_existing_keys(*ctx, gid),
              (QSet<QString>{QStringLiteral("d") + QString::number(d), QStringLiteral("m09121234567")}));
}

// A missing group and an id that is no whole number leave nothing behind.
TEST_F(SmsGroups, AddMembersRefusals)
{
    EXPECT_EQ(refusal([&] { groups::add_members(*ctx, 404, {1}); }), groups::NOT_FOUND_TEXT);
    const qint64 gid = group(QStringLiteral("الف"));
    // The good id stands before the bad one on purpose: nothing of the list may stay stored once a
    // later entry fails.
    EXPECT_THROW(groups::add_members(*ctx, gid, {1, QStringLiteral("x")}), std::invalid_argument);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_group_members")), 0);
    EXPECT_EQ(audit_count(groups::ENTITY, QStringLiteral("edit")), 0);
}

// The member view: contacts, then drivers, then typed numbers; a driver's
// second mobile is never used; a deleted driver shows "—", not valid.
TEST_F(SmsGroups, MembersView)
{
    const qint64 gid = group(QStringLiteral("الف"));
    const qint64 d1 = driver(QStringLiteral("بهمن"), QStringLiteral("09121234567"));
    // The first mobile is empty and the second is valid, so using the second by mistake would show
    // up as a filled, valid row below.
    const qint64 d2 = driver(QStringLiteral("آرش"), QString(), QStringLiteral("09129999999"));
    const qint64 gone = driver(QStringLiteral("رفته"), QStringLiteral("09128888888"));
    const qint64 c = contact(QStringLiteral("سارا"), QStringLiteral("989351112233"));
    // Drivers are passed before the contact, so the contact-first order expected below must come
    // from the view and not from the order of adding.
    groups::add_members(*ctx, gid, {d1, d2, gone}, {c}, {{{"mobile", QStringLiteral("09170000000")}}});
    // The driver goes after joining the group; the membership row outlives the driver's record.
    exec(QStringLiteral("DELETE FROM drivers WHERE id = :id"), {{"id", gone}});

    const auto rows = groups::members(*ctx, gid);
    // Within the drivers the order is by name, with the deleted one after the named ones. The last
    // dash is the typed number, which was given no name.
    EXPECT_EQ(column(rows, "name"), (QStringList{QStringLiteral("سارا"), QStringLiteral("آرش"), QStringLiteral("بهمن"),
                                                 QStringLiteral("—"), QStringLiteral("—")}));
    EXPECT_EQ(column(rows, "source"), (QStringList{"contact", "driver", "driver", "driver", "manual"}));
    EXPECT_EQ(column(rows, "source_title"),
              (QStringList{QStringLiteral("مخاطب"), QStringLiteral("راننده"), QStringLiteral("راننده"),
                           QStringLiteral("راننده"), QStringLiteral("شماره دستی")}));
    EXPECT_EQ(column(rows, "mobile"),
              (QStringList{"09351112233", "", "09121234567", "", "09170000000"}));
    EXPECT_EQ(column(rows, "valid"), (QStringList{"true", "false", "true", "false", "true"}));
    // Plates follow the order of creation: the driver made first has 511 but is listed after the
    // one with 512.
    EXPECT_EQ(column(rows, "plate"),
              (QStringList{QString(), QStringLiteral("ایران 45 - 512 ع 12"), QStringLiteral("ایران 45 - 511 ع 12"),
                           QString(), QString()}));
    EXPECT_EQ(rows.first().value(QStringLiteral("company")).toString(), QStringLiteral("شرکت"));
    const auto list = groups::list_groups(*ctx);
    ASSERT_EQ(list.size(), 1);
    // The group's count takes in the member whose driver is deleted, so it agrees with the five
    // rows of the view.
    EXPECT_EQ(list.first().value(QStringLiteral("members")).toInt(), 5);
}

// Recipients: seven fields each, a driver shared by two groups twice, nothing for no ids.
TEST_F(SmsGroups, Recipients)
{
    const qint64 a = group(QStringLiteral("الف"));
    // This group is switched off, yet its members are still returned when its id is asked for.
    const qint64 b = group(QStringLiteral("ب"), false);
    const qint64 d = driver(QStringLiteral("علی"), QStringLiteral("09121234567"));
    groups::add_members(*ctx, a, {d});
    groups::add_members(*ctx, b, {d}, {}, {{{"mobile", QStringLiteral("09351234567")}}});
    const auto rows = groups::recipients(*ctx, {a, b});
    // One row from the first group and two from the second; the shared driver is not merged here.
    ASSERT_EQ(rows.size(), 3);
    // Comparing the complete key list also catches an extra field, not just a lost one.
    EXPECT_EQ(rows.first().keys(), (QStringList{"contact_id", "driver_id", "mobile", "name", "plate", "raw", "valid"}));
    EXPECT_EQ(rows[0].value(QStringLiteral("driver_id")).toLongLong(), d);
    EXPECT_EQ(rows[1].value(QStringLiteral("driver_id")).toLongLong(), d);
    EXPECT_EQ(rows[2].value(QStringLiteral("raw")).toString(), QStringLiteral("09351234567"));
    EXPECT_TRUE(groups::recipients(*ctx, {}).isEmpty());
}

// One run of the list filter. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits and underscores.
struct GroupListCase {
    const char* name;
    QString q;
    QString active;
    // Group names in the order the list must return them.
    QStringList expected;
};

// Takes the group maker from the fixture and the case from googletest's parameter interface; each
// case starts with its own company data.
class GroupList : public SmsGroups, public ::testing::WithParamInterface<GroupListCase> {};

// The name filter is literal; "inactive" keeps the switched-off groups only.
TEST_P(GroupList, Filters)
{
    // As an SQL LIKE pattern the underscore would stand for one character of any kind, so "ب_"
    // would also find the second group, which has an "x" in that place.
    group(QStringLiteral("ب_1"));
    group(QStringLiteral("بx1"), false);
    group(QStringLiteral("الف"));
    QStringList names;
    for (const auto& row : groups::list_groups(*ctx, GetParam().q, GetParam().active))
        names << row.value(QStringLiteral("name")).toString();
    // The group made last is expected first, so the list is sorted by name and not by creation.
    EXPECT_EQ(names, GetParam().expected);
}

// Besides the plain cases, a filter of blanks counts as no filter, and an unknown state word such
// as "xyz" lists the same groups as "all".
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupList,
    ::testing::Values(
        GroupListCase{"all", {}, QStringLiteral("all"), {QStringLiteral("الف"), QStringLiteral("ب_1"), QStringLiteral("بx1")}},
        GroupListCase{"blank_q", QStringLiteral("   "), QStringLiteral("all"),
                 {QStringLiteral("الف"), QStringLiteral("ب_1"), QStringLiteral("بx1")}},
        GroupListCase{"underscore_literal", QStringLiteral("ب_"), QStringLiteral("all"), {QStringLiteral("ب_1")}},
        GroupListCase{"active", {}, QStringLiteral("active"), {QStringLiteral("الف"), QStringLiteral("ب_1")}},
        GroupListCase{"inactive", {}, QStringLiteral("inactive"), {QStringLiteral("بx1")}},
        GroupListCase{"other_value", {}, QStringLiteral("xyz"),
                 {QStringLiteral("الف"), QStringLiteral("ب_1"), QStringLiteral("بx1")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Removing members counts the ids given; deleting a group takes its members
// but never the drivers; each is one audited transaction.
TEST_F(SmsGroups, RemoveClearDelete)
{
    const qint64 gid = group(QStringLiteral("الف"));
    const qint64 d = driver(QStringLiteral("علی"), QStringLiteral("09121234567"));
    groups::add_members(*ctx, gid, {d}, {}, {{{"mobile", QStringLiteral("09351234567")}}});
    EXPECT_EQ(groups::remove_members(*ctx, {}), 0);
    // Neither id exists, yet the result is 2, the count of ids given; the next check shows both
    // real members still there.
    EXPECT_EQ(groups::remove_members(*ctx, {9001, 9002}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_group_members")), 2);
    // Drivers come before typed numbers in the view, so the first row is the driver's membership.
    const qint64 member = groups::members(*ctx, gid).first().value(QStringLiteral("id")).toLongLong();
    EXPECT_EQ(groups::remove_members(*ctx, {member}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_group_members")), 1);
    EXPECT_EQ(groups::counts(*ctx), (QVariantMap{{"groups", 1}, {"members", 1}}));
    // One member is still in the group at this point, so the delete has to take it along.
    groups::remove(*ctx, gid);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_group_members")), 0);
    EXPECT_FALSE(groups::get(*ctx, gid));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM drivers")), 1);
    EXPECT_EQ(audit_count(groups::ENTITY, QStringLiteral("delete")), 1);
    // Deleting a group that is already gone must pass quietly; an exception here would fail the
    // test.
    groups::remove(*ctx, gid);
}

// Reading needs "sms.view", changing "sms.edit", deleting "sms.delete".
TEST_F(SmsGroups, Permissions)
{
    // Made with full rights, so the refusals below come from the missing permission and not from a
    // missing group.
    const qint64 gid = group(QStringLiteral("الف"));
    const auto viewer = with_permissions({QStringLiteral("sms.view")});
    const auto nobody = with_permissions({});
    EXPECT_EQ(refusal([&] { groups::list_groups(*nobody); }), DENIED);
    EXPECT_EQ(refusal([&] { groups::members(*nobody, gid); }), DENIED);
    EXPECT_EQ(refusal([&] { groups::save(*viewer, {{"name", QStringLiteral("ب")}}); }), DENIED);
    // Driver 1 was not created; the answer must still be the permission refusal, so rights are
    // checked before the ids.
    EXPECT_EQ(refusal([&] { groups::add_members(*viewer, gid, {1}); }), DENIED);
    EXPECT_EQ(refusal([&] { groups::remove_members(*viewer, {1}); }), DENIED);
    EXPECT_EQ(refusal([&] { groups::clear(*viewer, gid); }), DENIED);
    EXPECT_EQ(refusal([&] { groups::remove(*viewer, gid); }), DENIED);
}

}  // namespace
