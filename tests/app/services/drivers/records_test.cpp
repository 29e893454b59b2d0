// Driver files: validation, one current holder per plate, the copy of bank
// numbers onto the plate, partial updates, deletion, lists and pickers.
#include "app/services/plate_banks.h"

#include "fixture.h"

namespace drivers = app::services::drivers;
namespace pb = app::services::plate_banks;
using app::services::base::ServiceError;
using namespace drivers_testing;

namespace {

struct ValidateCase {
    const char* name;
    QVariantMap data;
    QString error;  // empty: accepted
    QString key;
    QVariant expected;
};

const QString kMobileMsg = u"شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود."_qs;
const QString kPlateMsg = u"شماره پلاک ناقص یا نامعتبر است (قالب: ۲ رقم، حرف، ۳ رقم، کد ایران ۲ رقم)."_qs;
const QString kRangeMsg = u"ظرفیت بارگیری باید بین ۰ تا ۱۲۰ تن باشد."_qs;
const QString kNumberMsg = u"ظرفیت بارگیری باید عدد باشد (مثلا ۲۴)."_qs;

QVariantMap named(QVariantMap m)
{
    m[u"full_name"_qs] = u" علی "_qs;
    return m;
}

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {};

// Each rule of the driver validation: the cleaned value or the rule's message.
TEST_P(ValidateTest, CleansOrRefuses)
{
    const ValidateCase& c = GetParam();
    try {
        const QVariantMap d = drivers::validate(c.data);
        ASSERT_TRUE(c.error.isEmpty()) << "accepted";
        EXPECT_EQ(d.value(c.key), c.expected);
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), c.error);
    }
}

const ValidateCase kValidateCases[] = {
    {"NameRequired", {{u"full_name"_qs, u"  "_qs}}, u"وارد کردن «نام و نام خانوادگی» الزامی است."_qs, {}, {}},
    {"NameTrimmed", named({}), {}, u"full_name"_qs, u"علی"_qs},
    {"MobileCountryPrefix", named({{u"mobile"_qs, u"+98 912 123 4567"_qs}}), {}, u"mobile"_qs, u"09121234567"_qs},
    {"MobileWithoutZero", named({{u"mobile"_qs, u"9121234567"_qs}}), {}, u"mobile"_qs, u"09121234567"_qs},
    {"MobileTenDigitsWithZero", named({{u"mobile"_qs, u"0912123456"_qs}}), kMobileMsg, {}, {}},
    {"Mobile2Landline", named({{u"mobile2"_qs, u"021-88776655"_qs}}), {}, u"mobile2"_qs, u"02188776655"_qs},
    {"NationalPersian", named({{u"national_code"_qs, u"۰۰۱۳۵۴۲۴۱۹"_qs}}), {}, u"national_code"_qs, u"0013542419"_qs},
    {"NationalWrong", named({{u"national_code"_qs, u"0013542418"_qs}}), u"کد ملی وارد شده معتبر نیست."_qs, {}, {}},
    {"PlateTwoShort", named({{u"plate_two"_qs, u"1"_qs}}), kPlateMsg, {}, {}},
    {"PlateKeyRecomputed", named({{u"plate_two"_qs, u"۳۱"_qs}, {u"plate_letter"_qs, u"ع"_qs},
                                  {u"plate_three"_qs, u"748"_qs}, {u"plate_key"_qs, u"forged"_qs}}),
     {}, u"plate_key"_qs, u"748ع31"_qs},
    {"NoPlateNullKey", named({}), {}, u"plate_key"_qs, QVariant()},
    {"CardInvalid", named({{u"card_no"_qs, u"6037990000000007"_qs}}), u"شماره کارت بانکی معتبر نیست (۱۶ رقم)."_qs, {}, {}},
    {"ShebaInvalid", named({{u"sheba"_qs, u"IR12"_qs}}), u"شماره شبا معتبر نیست (IR و ۲۴ رقم)."_qs, {}, {}},
    {"CapacityEmpty", named({{u"capacity_ton"_qs, u""_qs}}), {}, u"capacity_ton"_qs, QVariant()},
    {"CapacityZero", named({{u"capacity_ton"_qs, 0}}), {}, u"capacity_ton"_qs, QVariant()},
    {"Capacity120", named({{u"capacity_ton"_qs, u"120"_qs}}), {}, u"capacity_ton"_qs, 120.0},
    {"CapacityPersian", named({{u"capacity_ton"_qs, u"۲۴.5"_qs}}), {}, u"capacity_ton"_qs, 24.5},
    {"CapacityOver", named({{u"capacity_ton"_qs, u"120.5"_qs}}), kRangeMsg, {}, {}},
    {"CapacityNegative", named({{u"capacity_ton"_qs, u"-1"_qs}}), kRangeMsg, {}, {}},
    {"CapacityText", named({{u"capacity_ton"_qs, u"abc"_qs}}), kNumberMsg, {}, {}},
    {"CapacityPersianSeparator", named({{u"capacity_ton"_qs, u"24٫5"_qs}}), kNumberMsg, {}, {}},
    {"CapacityNotANumber", named({{u"capacity_ton"_qs, u"nan"_qs}}), kNumberMsg, {}, {}},
    {"BodyTypeBlank", named({{u"body_type"_qs, u"  "_qs}}), {}, u"body_type"_qs, QVariant()},
};

INSTANTIATE_TEST_SUITE_P(Drivers, ValidateTest, ::testing::ValuesIn(kValidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

class DriverRecordsTest : public DriversTest {};

const QVariantMap kPlate = plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs);

// One current holder per plate: a new file, or a file moved onto the plate, is
// refused naming the holder twice unless the plate is declared shared or the
// holder has retired; an inactive holder still blocks. An edit that keeps the
// plate is no new holding: both files of a shared plate and the earlier file of
// a handover save freely.
TEST_F(DriverRecordsTest, OneCurrentHolderPerPlate)
{
    const qint64 first = driver(u"جواد صدری"_qs, kPlate, {{u"is_active"_qs, 0}});
    EXPECT_EQ(drivers::save(ctx, {{u"full_name"_qs, u"جواد صدری"_qs}, {u"mobile"_qs, u"09120000000"_qs}}, first),
              first);
    try {
        driver(u"کاوه نادری"_qs, kPlate);
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), u"این پلاک قبلا برای «جواد صدری» ثبت شده است.\nاگر ناوگان دست راننده دیگری افتاده، "
                               u"از دکمه «تحویل ناوگان» در پرونده «جواد صدری» استفاده کنید تا سابقه و بدهی او سر جایش بماند."_qs);
    }
    const qint64 shared = driver(u"کاوه نادری"_qs, kPlate, {}, true);
    EXPECT_EQ(drivers::save(ctx, {{u"mobile"_qs, u"09121111111"_qs}}, shared), shared);
    EXPECT_EQ(drivers::save(ctx, {{u"mobile"_qs, u"09122222222"_qs}}, first), first);
    EXPECT_EQ(row(u"drivers"_qs, shared).value(u"mobile"_qs).toString(), u"09121111111"_qs);

    const qint64 other = driver(u"رضا کریمی"_qs, plate(u"22"_qs, u"ب"_qs, u"333"_qs, u"44"_qs));
    EXPECT_THROW(drivers::save(ctx, kPlate, other), ServiceError);
    EXPECT_EQ(row(u"drivers"_qs, other).value(u"plate_three"_qs).toString(), u"333"_qs);

    app::services::base::update_row(ctx, u"drivers"_qs, first, {{u"plate_retired_on"_qs, u"1403/01/01"_qs}},
                                    u"driver"_qs);
    app::services::base::update_row(ctx, u"drivers"_qs, shared, {{u"plate_retired_on"_qs, u"1403/01/01"_qs}},
                                    u"driver"_qs);
    const qint64 third = driver(u"سوم"_qs, kPlate);
    EXPECT_GT(third, 0);
    // The handed-over file is edited after the handover, its plate untouched.
    EXPECT_EQ(drivers::save(ctx, {{u"mobile"_qs, u"09123333333"_qs}}, first), first);
    EXPECT_EQ(drivers::save(ctx, {{u"mobile"_qs, u"09124444444"_qs}}, third), third);
}

// A save that clears a handed-over file's handover date gives it its plate
// back: the rule is judged on the file as it will stand, so while another file
// holds the plate the save is refused naming that holder, and the old file
// stays handed over. Once the plate is free again the same save passes.
struct ClearedHandoverCase {
    const char* name;
    QVariant cleared;  // the value the save gives plate_retired_on
};

class ClearedHandoverTest : public DriversTest, public ::testing::WithParamInterface<ClearedHandoverCase> {};

TEST_P(ClearedHandoverTest, RefusedWhileAnotherFileHolds)
{
    const qint64 old_id = driver(u"جواد صدری"_qs, kPlate);
    const qint64 new_id = drivers::handover(ctx, old_id, u"کاوه نادری"_qs, u"1403/05/12"_qs);
    const QVariantMap clear{{u"plate_retired_on"_qs, GetParam().cleared}};
    try {
        drivers::save(ctx, clear, old_id);
        FAIL() << "a second holder was saved";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), u"این پلاک قبلا برای «کاوه نادری» ثبت شده است.\nاگر ناوگان دست راننده دیگری افتاده، "
                               u"از دکمه «تحویل ناوگان» در پرونده «کاوه نادری» استفاده کنید تا سابقه و بدهی او سر جایش بماند."_qs);
    }
    EXPECT_EQ(row(u"drivers"_qs, old_id).value(u"plate_retired_on"_qs).toString(), u"1403/05/12"_qs);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drivers WHERE plate_key=:k AND COALESCE(plate_retired_on,'')=''"_qs,
                    {{u"k"_qs, row(u"drivers"_qs, new_id).value(u"plate_key"_qs)}}),
              1);
    // Once the new file has handed the plate on, the same save passes.
    app::services::base::update_row(ctx, u"drivers"_qs, new_id, {{u"plate_retired_on"_qs, u"1403/06/01"_qs}},
                                    u"driver"_qs);
    EXPECT_EQ(drivers::save(ctx, clear, old_id), old_id);
    EXPECT_TRUE(row(u"drivers"_qs, old_id).value(u"plate_retired_on"_qs).toString().trimmed().isEmpty());
}

const ClearedHandoverCase kClearedHandoverCases[] = {
    {"Null", QVariant()},
    {"Empty", QVariant(u""_qs)},
    {"Blank", QVariant(u"  "_qs)},
};

INSTANTIATE_TEST_SUITE_P(Drivers, ClearedHandoverTest, ::testing::ValuesIn(kClearedHandoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file saved already handed over holds no plate, and a handed-over file
// edited without touching the date stays free to save.
TEST_F(DriverRecordsTest, HandedOverFileHoldsNoPlate)
{
    const qint64 old_id = driver(u"جواد صدری"_qs, kPlate);
    drivers::handover(ctx, old_id, u"کاوه نادری"_qs, u"1403/05/12"_qs);
    EXPECT_EQ(drivers::save(ctx, {{u"mobile"_qs, u"09121234567"_qs}}, old_id), old_id);
    QVariantMap archived = kPlate;
    archived[u"full_name"_qs] = u"رضا کریمی"_qs;
    archived[u"plate_retired_on"_qs] = u"1402/01/01"_qs;
    EXPECT_GT(drivers::save(ctx, archived), 0);
    archived.remove(u"plate_retired_on"_qs);
    EXPECT_THROW(drivers::save(ctx, archived), ServiceError);
}

// An update writes only the fields it was given: the rest of the file stays.
TEST_F(DriverRecordsTest, PartialMapLeavesOtherColumns)
{
    const qint64 id = driver(u"جواد صدری"_qs, kPlate,
                             {{u"mobile"_qs, u"09121111111"_qs}, {u"national_code"_qs, u"0013542419"_qs},
                              {u"capacity_ton"_qs, 24}, {u"body_type"_qs, u"کفی"_qs}});
    drivers::save(ctx, {{u"mobile2"_qs, u"02188776655"_qs}}, id);
    QVariantMap r = row(u"drivers"_qs, id);
    EXPECT_EQ(r.value(u"full_name"_qs).toString(), u"جواد صدری"_qs);
    EXPECT_EQ(r.value(u"mobile"_qs).toString(), u"09121111111"_qs);
    EXPECT_EQ(r.value(u"national_code"_qs).toString(), u"0013542419"_qs);
    EXPECT_EQ(r.value(u"plate_key"_qs).toString(), u"74818ع31"_qs);
    EXPECT_EQ(r.value(u"capacity_ton"_qs).toDouble(), 24.0);
    EXPECT_EQ(r.value(u"mobile2"_qs).toString(), u"02188776655"_qs);

    drivers::save(ctx, {{u"plate_iran"_qs, u""_qs}}, id);
    r = row(u"drivers"_qs, id);
    EXPECT_FALSE(r.value(u"plate_iran"_qs).isValid());
    EXPECT_EQ(r.value(u"plate_key"_qs).toString(), u"748ع31"_qs);
    EXPECT_THROW(drivers::save(ctx, {{u"mobile"_qs, u"123"_qs}}, id), ServiceError);
    EXPECT_THROW(drivers::save(ctx, {{u"mobile"_qs, u"09121111111"_qs}}, 9999), ServiceError);
}

// The card and IBAN typed on a file go to the plate; an empty one keeps the
// plate's; a file without a plate key copies nothing.
TEST_F(DriverRecordsTest, BankNumbersMirroredToPlate)
{
    const qint64 id = driver(u"جواد صدری"_qs, kPlate, {{u"sheba"_qs, kSheba}});
    drivers::save(ctx, {{u"card_no"_qs, kCard}, {u"sheba"_qs, u""_qs}}, id);
    const auto rec = pb::get(ctx, u"74818ع31"_qs);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(rec->value(u"sheba"_qs).toString(), kSheba);
    EXPECT_EQ(rec->value(u"source"_qs).toString(), u"driver"_qs);

    // Saving the file for something else does not refill a cleared plate.
    pb::clear(ctx, u"74818ع31"_qs);
    drivers::save(ctx, {{u"mobile"_qs, u"09121111111"_qs}}, id);
    EXPECT_FALSE(pb::get(ctx, u"74818ع31"_qs)->value(u"card_no"_qs).isValid());

    driver(u"بی پلاک"_qs, {}, {{u"card_no"_qs, kCard}});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM plate_banks"_qs), 1);
}

// Delete removes a file without history and deactivates one with bills or
// debts; an id that no longer exists is already deleted.
TEST_F(DriverRecordsTest, DeleteOrDeactivate)
{
    const qint64 with_bill = driver(u"یک"_qs);
    const qint64 with_debt = driver(u"دو"_qs);
    const qint64 bare = driver(u"سه"_qs);
    bill(with_bill);
    debt(with_debt, 100);
    EXPECT_EQ(drivers::delete_(ctx, with_bill), u"deactivated"_qs);
    EXPECT_EQ(drivers::delete_(ctx, with_debt), u"deactivated"_qs);
    EXPECT_EQ(row(u"drivers"_qs, with_bill).value(u"is_active"_qs).toInt(), 0);
    EXPECT_EQ(drivers::delete_(ctx, bare), u"deleted"_qs);
    EXPECT_FALSE(drivers::get(ctx, bare));
    EXPECT_EQ(drivers::delete_(ctx, bare), u"deleted"_qs);
    EXPECT_THROW(drivers::delete_(*limited({u"drivers.edit"_qs}), with_bill), ServiceError);
}

// Deleting an id that no file has (a second delete, or a file another user
// removed meanwhile) is no error: nothing is written, the drivers' lists hear
// of it, and the rights are still checked first.
TEST_F(DriverRecordsTest, DeleteOfAMissingIdDeletesNothing)
{
    const qint64 kept = driver(u"یک"_qs);
    bill(kept);
    const qint64 audits = count(u"SELECT COUNT(*) FROM audit_log"_qs);
    const auto heard = std::make_shared<QStringList>();
    ctx.add_listener([heard](const QString& topic) { *heard << topic; });

    EXPECT_EQ(drivers::delete_(ctx, 4242), u"deleted"_qs);
    EXPECT_EQ(*heard, QStringList{u"drivers"_qs});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drivers"_qs), 1);
    EXPECT_EQ(row(u"drivers"_qs, kept).value(u"is_active"_qs).toInt(), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM audit_log"_qs), audits);
    EXPECT_THROW(drivers::delete_(*limited({u"drivers.edit"_qs}), 4242), ServiceError);
}

// The list: plate numbers preferred over the file's, balances over every debt,
// bill counts, and the handover mark on the plate text.
TEST_F(DriverRecordsTest, ListRowsCarryBalancesAndPlateNumbers)
{
    const qint64 a = driver(u"الف"_qs, kPlate, {{u"sheba"_qs, kSheba}});
    pb::SaveArgs only_card;
    only_card.card_no = kCard;
    pb::save(ctx, u"74818ع31"_qs, only_card);
    debt(a, 1000000, 400000);
    debt(a, 500000);
    bill(a);
    const qint64 b = driver(u"ب"_qs, plate(u"12"_qs, u"ب"_qs, u"345"_qs), {{u"card_no"_qs, kCard2}});
    pb::clear(ctx, u"345ب12"_qs);
    app::services::base::update_row(ctx, u"drivers"_qs, b, {{u"plate_retired_on"_qs, u"1403/05/12"_qs}},
                                    u"driver"_qs);

    const auto rows = drivers::list_drivers(ctx);
    ASSERT_EQ(rows.size(), 2);
    const auto& ra = rows.at(0);
    EXPECT_EQ(ra.value(u"balance"_qs).toLongLong(), 1100000);
    EXPECT_EQ(ra.value(u"bills_count"_qs).toLongLong(), 1);
    EXPECT_EQ(ra.value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(ra.value(u"sheba"_qs).toString(), kSheba);
    EXPECT_EQ(ra.value(u"bank_on_plate"_qs).toInt(), 1);
    const auto& rb = rows.at(1);
    EXPECT_EQ(rb.value(u"card_no"_qs).toString(), kCard2);
    EXPECT_EQ(rb.value(u"bank_on_plate"_qs).toInt(), 0);
    EXPECT_EQ(rb.value(u"plate"_qs).toString(), u"345 ب 12  (تحویل 1403/05/12)"_qs);
}

struct SearchCase {
    const char* name;
    QString q;
    QVariantMap plate;
    QStringList found;
};

class DriverSearchTest : public DriversTest, public ::testing::WithParamInterface<SearchCase> {};

// The free-text search and the plate fragment search.
TEST_P(DriverSearchTest, Finds)
{
    driver(u"جواد صدری"_qs, kPlate, {{u"mobile"_qs, u"09121234567"_qs}});
    driver(u"کاوه نادری"_qs, plate(u"31"_qs, u"ب"_qs, u"748"_qs), {{u"national_code"_qs, u"0013542419"_qs}});
    driver(u"بی پلاک"_qs);
    const SearchCase& c = GetParam();
    drivers::ListFilter f;
    f.q = c.q;
    f.plate = c.plate;
    QStringList names;
    for (const auto& r : drivers::list_drivers(ctx, f))
        names.append(r.value(u"full_name"_qs).toString());
    names.sort();
    EXPECT_EQ(names, c.found);
}

const SearchCase kSearchCases[] = {
    {"Nothing", {}, {}, {u"بی پلاک"_qs, u"جواد صدری"_qs, u"کاوه نادری"_qs}},
    {"ThreeFragment", {}, {{u"plate_three"_qs, u"48"_qs}}, {u"جواد صدری"_qs, u"کاوه نادری"_qs}},
    {"LetterOnlyAddsNothing", {}, {{u"plate_letter"_qs, u"ع"_qs}}, {u"بی پلاک"_qs, u"جواد صدری"_qs, u"کاوه نادری"_qs}},
    {"ThreeAndLetter", {}, {{u"plate_three"_qs, u"748"_qs}, {u"plate_letter"_qs, u"ع"_qs}}, {u"جواد صدری"_qs}},
    {"DigitsWithBlank", u"748 31"_qs, {}, {u"جواد صدری"_qs, u"کاوه نادری"_qs}},
    {"PersianDigitsMobile", u"۰۹۱۲۱۲۳"_qs, {}, {u"جواد صدری"_qs}},
    {"NationalCode", u"13542"_qs, {}, {u"کاوه نادری"_qs}},
    {"LetterInKey", u"ع"_qs, {}, {u"جواد صدری"_qs}},
    {"Name", u"نادری"_qs, {}, {u"کاوه نادری"_qs}},
};

INSTANTIATE_TEST_SUITE_P(Drivers, DriverSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pickers leave inactive files out unless asked, and label files by plate.
TEST_F(DriverRecordsTest, Choices)
{
    driver(u"الف"_qs, kPlate);
    driver(u"ب"_qs, {}, {{u"is_active"_qs, 0}});
    QList<QVariantMap> rows = app::core::db::to_maps(drivers::choices(ctx));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"label"_qs).toString(), u"الف  |  ایران 18 - 748 ع 31"_qs);
    rows = app::core::db::to_maps(drivers::choices(ctx, true));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.last().value(u"label"_qs).toString(), u"ب"_qs);
    // The pickers read no balances or bill counts.
    EXPECT_FALSE(rows.first().contains(u"balance"_qs));
    EXPECT_FALSE(rows.first().contains(u"bills_count"_qs));
}

// After a handover the old holder's label names the handover date, the new
// holder's the plain plate; both in the list's order.
TEST_F(DriverRecordsTest, ChoicesAfterHandover)
{
    const qint64 old_id = driver(u"جواد صدری"_qs, kPlate);
    const qint64 new_id = drivers::handover(ctx, old_id, u"کاوه نادری"_qs, u"1403/05/12"_qs);
    QHash<qint64, QString> labels;
    for (const QVariantMap& r : app::core::db::to_maps(drivers::choices(ctx, true)))
        labels.insert(r.value(u"id"_qs).toLongLong(), r.value(u"label"_qs).toString());
    EXPECT_EQ(labels.value(old_id), u"جواد صدری  |  ایران 18 - 748 ع 31  (تحویل 1403/05/12)"_qs);
    EXPECT_EQ(labels.value(new_id), u"کاوه نادری  |  ایران 18 - 748 ع 31"_qs);
    QStringList list_order, choice_order;
    for (const QVariantMap& r : app::core::db::to_maps(drivers::list_drivers(ctx, {})))
        list_order << r.value(u"id"_qs).toString();
    for (const QVariantMap& r : app::core::db::to_maps(drivers::choices(ctx, true)))
        choice_order << r.value(u"id"_qs).toString();
    EXPECT_EQ(choice_order, list_order);
}

}  // namespace
