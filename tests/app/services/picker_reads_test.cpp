// The narrow reads of the report centre's pickers answer what the wider reads
// they stand in for answer: the driver labels of `choices`, the branch pairs
// of `list_branches` and the destinations of a plain DISTINCT, in the same
// order and under the same permission.
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace drivers = app::services::drivers;
namespace branches = app::services::branches;
namespace debts = app::services::debts;

namespace {

using PickerReads = CompanyTest;

// The expected pairs are built from the wider read on the same rows, so label, id and order must
// agree without the label format being spelled out here.
TEST_F(PickerReads, DriverLabelsAreThoseOfTheChoices)
{
    // Starts from an empty table, so that the counts below depend on these six drivers alone.
    exec("DELETE FROM drivers");
    const auto driver = [&](const QString& name, bool active, const QVariantMap& plate = {}) {
        QVariantMap v {{"full_name", name}, {"is_active", active ? 1 : 0}};
        for (auto it = plate.cbegin(); it != plate.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("drivers", v);
    };
    const QVariantMap full {{"plate_two", "31"}, {"plate_letter", "ع"}, {"plate_three", "748"}, {"plate_iran", "18"}};
    QVariantMap retired = full;
    // A full plate that is marked retired, with spaces around the date: both reads must treat such
    // a value alike.
    retired.insert("plate_retired_on", " 1402/05/01 ");
    driver("رضا", true, full);
    driver("علی", true, retired);
    driver("بی پلاک", true);
    driver("سه رقمی", true, {{"plate_three", "  748 "}, {"plate_letter", "ب"}});
    // Shares its name with the first driver, so the ids tell the two apart; the plate parts are
    // bound as an int and a double instead of text.
    driver("رضا", false, {{"plate_two", 12}, {"plate_three", 345.0}});
    driver("الف", false, {{"plate_retired_on", "1401/01/01"}});
    // True adds the inactive drivers to the active ones: six rows, against four without them.
    for (const bool inactive : {true, false}) {
        QList<QPair<QString, qint64>> expected;
        for (const auto& r : drivers::choices(*ctx, inactive))
            expected.append({r.value("label").toString(), r.value("id").toLongLong()});
        ASSERT_EQ(expected.size(), inactive ? 6 : 4);
        EXPECT_EQ(drivers::choice_labels(*ctx, inactive), expected) << "inactive " << inactive;
    }
}

// Pairs each branch name with its id from the full list and expects the same sequence from the
// narrow read.
TEST_F(PickerReads, BranchOptionsAreTheListsPairs)
{
    insert("branches", {{"name", "شعبه ب"}, {"is_main", 0}, {"is_active", 1}});
    insert("branches", {{"name", "شعبه الف"}, {"is_main", 0}, {"is_active", 0}});
    insert("branches", {{"name", "Alpha"}, {"is_main", 0}, {"is_active", 1}});
    for (const bool inactive : {true, false}) {
        QList<QPair<QString, qint64>> expected;
        for (const QVariantMap& row : branches::list_branches(*ctx, inactive))
            expected.append({row.value("name").toString(), row.value("id").toLongLong()});
        // Three branches are inserted, one of them inactive, beside an active one the company
        // already has: 4 in all, 3 active.
        ASSERT_EQ(expected.size(), inactive ? 4 : 3);
        EXPECT_EQ(branches::options(*ctx, inactive), expected) << inactive;
    }
    const auto outsider = with_permissions({"bills.view"});
    EXPECT_THROW(branches::options(*outsider), app::services::base::ServiceError);
}

// The reference is a direct query run on the same database, so its sort order is the one the
// service must reproduce.
TEST_F(PickerReads, DestinationsAreTheDistinctOnes)
{
    const qint64 driver = insert("drivers", {{"full_name", "راننده"}, {"is_active", 1}});
    const auto debt = [&](const QVariant& destination) {
        insert("debts", {{"date", "1403/01/01"}, {"driver_id", driver}, {"debit", 100}, {"credit", 0},
                         {"status", "open"}, {"source", "manual"}, {"category", "commission"},
                         {"destination", destination}});
    };
    // What a plain DISTINCT over every debt answers.
    const auto distinct = [&] {
        QStringList out;
        for (const QVariantMap& row : ctx->db.fetchall("SELECT DISTINCT destination FROM debts WHERE destination IS"
                                                       " NOT NULL AND destination <> '' ORDER BY destination"))
            out << row.value("destination").toString();
        return out;
    };
    EXPECT_EQ(debts::distinct_destinations(*ctx), QStringList());
    // Nine debts: two places occur twice, one destination is empty and one is null. Five distinct
    // values remain, among them the single space, since the query drops just null and the empty
    // text.
    for (const QVariant& place : {QVariant("تهران"), QVariant(""), QVariant(), QVariant("اصفهان"), QVariant("تهران"),
                                  QVariant(" "), QVariant("Zahedan"), QVariant("اصفهان"), QVariant("a")})
        debt(place);
    const QStringList expected = distinct();
    // Fixing the size first keeps the next comparison from passing on two lists that are equally
    // short.
    ASSERT_EQ(expected.size(), 5);
    EXPECT_EQ(debts::distinct_destinations(*ctx), expected);
    // A user holding just bills.view is refused with a ServiceError, not answered with an empty
    // list.
    const auto outsider = with_permissions({"bills.view"});
    EXPECT_THROW(debts::distinct_destinations(*outsider), app::services::base::ServiceError);
}

}  // namespace
