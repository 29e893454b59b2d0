// Cargo kinds and body types, vehicle details from bills, names on one plate,
// similar plates.
#include "app/services/cargo_catalog.h"

#include "fixture.h"

namespace cargo = app::services::cargo_catalog;
namespace drivers = app::services::drivers;
using app::services::base::ServiceError;
using namespace drivers_testing;

namespace {

// The first keyword in table order decides; Arabic letters are unified; a text
// without a keyword gives nothing leniently and an error strictly.
TEST(CargoCatalog, CargoKinds)
{
    EXPECT_EQ(cargo::infer_cargo_kind(u"سیمان فله‌ای (تیپ۲)"_qs), u"فله"_qs);
    EXPECT_EQ(cargo::infer_cargo_kind(u"سیمان کیسه‌ای (تیپ۲)"_qs), u"پاکت"_qs);
    EXPECT_FALSE(cargo::infer_cargo_kind(u"سیمان"_qs));
    EXPECT_EQ(cargo::infer_cargo_kind(u"\u0643\u064Aسه"_qs), u"پاکت"_qs);
    EXPECT_EQ(cargo::infer_cargo_kind(u"پاکت / فله"_qs), u"فله"_qs);
    EXPECT_EQ(cargo::parse_cargo_kind(u"پاکت / فله"_qs), u"فله"_qs);
    EXPECT_EQ(cargo::parse_cargo_kind(u"  پاکت "_qs), u"پاکت"_qs);
    for (const QVariant& empty : {QVariant(), QVariant(u""_qs), QVariant(u"   "_qs)}) {
        EXPECT_FALSE(cargo::infer_cargo_kind(empty));
        EXPECT_FALSE(cargo::parse_cargo_kind(empty));
        EXPECT_FALSE(cargo::normalize_body_type(empty));
    }
    try {
        cargo::parse_cargo_kind(u"  سیمان "_qs);
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_TRUE(e.message().startsWith(u"نوع بار نامعتبر: «سیمان» — باید"_qs)) << e.message().toStdString();
    }
    EXPECT_EQ(cargo::SOURCE_MAPPINGS.value(u"ebl"_qs).keywords.value(u"کیسه"_qs), u"پاکت"_qs);
}

// Body types come back as the list writes them; unknown names come back trimmed.
TEST(CargoCatalog, BodyTypes)
{
    ASSERT_EQ(cargo::BODY_TYPES.size(), 15);
    const QString side = cargo::BODY_TYPES.at(1);
    EXPECT_EQ(cargo::normalize_body_type(u"بغل دار"_qs), side);
    EXPECT_EQ(cargo::normalize_body_type(u"بغلدار"_qs), side);  // text-as-typed
    EXPECT_EQ(cargo::normalize_body_type(u"مسقف\u200Cفلزی"_qs), u"مسقف فلزی"_qs);
    EXPECT_EQ(cargo::normalize_body_type(u"\u064Aخچال\u064A"_qs), u"یخچالی"_qs);
    EXPECT_EQ(cargo::normalize_body_type(u" خاور "_qs), u"خاور"_qs);
    EXPECT_EQ(cargo::normalize_body_type(12.0), u"12"_qs);
    EXPECT_EQ(cargo::normalize_body_type(u"کفی بلند"_qs), u"کفی بلند"_qs);
    EXPECT_EQ(cargo::normalize_body_type(u"بغلدار"_qs, QStringList{u"بغل دار"_qs}), u"بغل دار"_qs);  // text-as-typed
    EXPECT_EQ(cargo::normalize_body_type(u" کفی "_qs, QStringList{}), u"کفی"_qs);
}

class VehicleTest : public DriversTest {};

// The settings lists: trimmed, empty entries dropped, duplicates kept, no
// fallback to the defaults.
TEST_F(VehicleTest, SettingsLists)
{
    EXPECT_EQ(drivers::vehicle_types(ctx).size(), 8);
    co.db.set_setting(u"body_types"_qs, u" کفی || کفی |چادری"_qs);
    EXPECT_EQ(drivers::body_types(ctx), (QStringList{u"کفی"_qs, u"کفی"_qs, u"چادری"_qs}));
    co.db.set_setting(u"cargo_kinds"_qs, u"|"_qs);
    EXPECT_TRUE(drivers::cargo_kinds(ctx).isEmpty());
}

// A bill fills an empty body type and appends a new cargo; nothing already set
// is replaced; nothing filled means no write.
TEST_F(VehicleTest, FillFromOneBill)
{
    const qint64 id = driver(u"الف"_qs, {}, {{u"body_type"_qs, u"  "_qs}});
    EXPECT_EQ(drivers::fill_vehicle_from_bill(ctx, id, {{u"body_type"_qs, u" کفی "_qs}, {u"cargo"_qs, u"سیمان"_qs}}),
              (QVariantMap{{u"body_type"_qs, u"کفی"_qs}, {u"cargo_kinds"_qs, u"سیمان"_qs}}));
    co.db.write([&](app::core::db::Connection& c) {
        c.execute(u"UPDATE drivers SET cargo_kinds=' فله || پاکت ' WHERE id=:i"_qs, {{u"i"_qs, id}});
    });
    const qint64 before = co.audit_count();
    EXPECT_TRUE(drivers::fill_vehicle_from_bill(ctx, id, {{u"body_type"_qs, u"کمپرسی"_qs}, {u"cargo"_qs, u" فله "_qs}})
                    .isEmpty());
    EXPECT_EQ(co.audit_count(), before);
    drivers::fill_vehicle_from_bill(ctx, id, {{u"cargo"_qs, u"فله‌ای"_qs}});
    const QVariantMap r = row(u"drivers"_qs, id);
    EXPECT_EQ(r.value(u"cargo_kinds"_qs).toString(), u"فله|پاکت|فله‌ای"_qs);
    EXPECT_EQ(r.value(u"body_type"_qs).toString(), u"کفی"_qs);
    EXPECT_TRUE(drivers::fill_vehicle_from_bill(ctx, 0, {{u"cargo"_qs, u"x"_qs}}).isEmpty());
    EXPECT_TRUE(drivers::fill_vehicle_from_bill(ctx, 999, {{u"cargo"_qs, u"x"_qs}}).isEmpty());
}

// The catch-up reads the 20 newest bills, newest first, and counts drivers and
// fields; a second run finds nothing; it needs drivers.edit.
TEST_F(VehicleTest, FillFromAllBills)
{
    const qint64 id = driver(u"الف"_qs);
    for (int i = 0; i < 25; ++i)
        bill(id, {{u"date"_qs, u"1403/01/%1"_qs.arg(i + 1, 2, 10, QLatin1Char('0'))},
                  {u"body_type"_qs, u"بدنه %1"_qs.arg(i)},
                  {u"cargo"_qs, i == 24 ? u"گندم"_qs : i == 23 ? u"جو"_qs : u""_qs}});
    bill(id, {{u"date"_qs, u"1402/01/01"_qs}, {u"cargo"_qs, u"قدیمی"_qs}});
    EXPECT_THROW(drivers::fill_vehicle_from_bills(*limited({u"drivers.view"_qs})), ServiceError);
    EXPECT_EQ(drivers::fill_vehicle_from_bills(ctx),
              (QVariantMap{{u"drivers_updated"_qs, 1}, {u"fields_filled"_qs, 3}}));
    const QVariantMap r = row(u"drivers"_qs, id);
    EXPECT_EQ(r.value(u"body_type"_qs).toString(), u"بدنه 24"_qs);
    EXPECT_EQ(r.value(u"cargo_kinds"_qs).toString(), u"گندم|جو"_qs);
    EXPECT_EQ(drivers::fill_vehicle_from_bills(ctx),
              (QVariantMap{{u"drivers_updated"_qs, 0}, {u"fields_filled"_qs, 0}}));
}

const QVariantMap kVehiclePlate = plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs);
const QString kKey = u"74818ع31"_qs;

// One name for every file of a plate: the same person's files take the kept
// name, bills keep theirs, and the merge is audited.
TEST_F(VehicleTest, MergeNamesOfOnePlate)
{
    const qint64 keep = driver(u"جواد صدری"_qs, kVehiclePlate);
    const qint64 other = driver(u"صدری"_qs, kVehiclePlate, {}, true);
    const qint64 nameless = raw(u"drivers"_qs, {{u"full_name"_qs, u""_qs}, {u"plate_key"_qs, kKey}});
    const qint64 b = bill(other, {{u"driver_name"_qs, u"صدری"_qs}});
    const QVariantMap res = drivers::merge_plate_names(ctx, u" "_qs + kKey + u" "_qs, QString::number(keep));
    const QVariantList renamed = res.value(u"renamed"_qs).toList();
    ASSERT_EQ(renamed.size(), 2);
    EXPECT_EQ(renamed.at(0).toMap().value(u"id"_qs).toLongLong(), other);
    EXPECT_EQ(renamed.at(1).toMap().value(u"from"_qs).toString(), u""_qs);
    EXPECT_EQ(row(u"drivers"_qs, other).value(u"full_name"_qs).toString(), u"جواد صدری"_qs);
    EXPECT_EQ(row(u"drivers"_qs, nameless).value(u"full_name"_qs).toString(), u"جواد صدری"_qs);
    EXPECT_EQ(row(u"bills"_qs, b).value(u"driver_name"_qs).toString(), u"صدری"_qs);
    const auto entry = co.db.fetchone(u"SELECT details FROM audit_log WHERE action='merge_names'"_qs);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->value(u"details"_qs).toString().contains(u"صدری ← پرونده "_qs));

    // Already one name: nothing renamed, still audited.
    EXPECT_TRUE(drivers::merge_plate_names(ctx, kKey, keep).value(u"renamed"_qs).toList().isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM audit_log WHERE action='merge_names'"_qs), 2);
}

// Refusals: different people without force, unknown or foreign kept file,
// blank kept name, a plate of one file.
TEST_F(VehicleTest, MergeNamesRefusals)
{
    const qint64 keep = driver(u"جواد صدری"_qs, kVehiclePlate);
    EXPECT_THROW(drivers::merge_plate_names(ctx, kKey, keep), ServiceError);
    const qint64 other = driver(u"کاوه نادری"_qs, kVehiclePlate, {}, true);
    try {
        drivers::merge_plate_names(ctx, kKey, keep);
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_TRUE(e.message().startsWith(u"نام‌های «کاوه نادری» با «جواد صدری» همخوانی ندارند"_qs));
    }
    EXPECT_EQ(row(u"drivers"_qs, other).value(u"full_name"_qs).toString(), u"کاوه نادری"_qs);
    EXPECT_THROW(drivers::merge_plate_names(ctx, u"748ع31"_qs, keep), ServiceError);
    EXPECT_THROW(drivers::merge_plate_names(ctx, u" "_qs, keep), ServiceError);
    EXPECT_THROW(drivers::merge_plate_names(ctx, kKey, u"abc"_qs), ServiceError);
    drivers::merge_plate_names(ctx, kKey, keep, true);
    EXPECT_EQ(row(u"drivers"_qs, other).value(u"full_name"_qs).toString(), u"جواد صدری"_qs);
}

// Similar plates: files whose plates differ only in the Iran code (a missing
// code counting as one value), grouped with their bills and balances.
TEST_F(VehicleTest, SimilarPlates)
{
    const qint64 a = driver(u"الف"_qs, plate(u"67"_qs, u"ب"_qs, u"345"_qs, u"12"_qs));
    driver(u"ب"_qs, plate(u"67"_qs, u"ب"_qs, u"345"_qs, u"12"_qs), {}, true);
    driver(u"پ"_qs, plate(u"67"_qs, u"ب"_qs, u"345"_qs), {{u"is_active"_qs, 0}});
    driver(u"ت"_qs, plate(u"11"_qs, u"د"_qs, u"222"_qs, u"33"_qs));
    driver(u"ث"_qs, plate(u"11"_qs, u"د"_qs, u"222"_qs, u"44"_qs));
    driver(u"ج"_qs, plate(u"55"_qs, u"س"_qs, u"666"_qs));
    driver(u"چ"_qs, plate(u"55"_qs, u"س"_qs, u"666"_qs), {}, true);
    raw(u"drivers"_qs, {{u"full_name"_qs, u"فقط حرف"_qs}, {u"plate_letter"_qs, u"ب"_qs}});
    bill(a);
    debt(a, 500, 100);

    const QList<QVariantMap> groups = drivers::similar_plates(ctx);
    ASSERT_EQ(groups.size(), 2);
    const QVariantMap& g = groups.first();
    EXPECT_EQ(g.value(u"key"_qs).toString(), u"345ب67"_qs);
    EXPECT_EQ(g.value(u"count"_qs).toInt(), 3);
    EXPECT_EQ(g.value(u"missing_iran"_qs).toInt(), 1);
    EXPECT_EQ(g.value(u"bills"_qs).toLongLong(), 1);
    EXPECT_EQ(g.value(u"balance"_qs).toLongLong(), 400);
    EXPECT_EQ(g.value(u"names"_qs).toString(), u"الف، ب، پ"_qs);
    EXPECT_EQ(g.value(u"plates"_qs).toString(), u"ایران 12 - 345 ب 67 | ایران 12 - 345 ب 67 | 345 ب 67"_qs);
    EXPECT_EQ(groups.at(1).value(u"missing_iran"_qs).toInt(), 0);
    EXPECT_THROW(drivers::similar_plates(*limited({u"bills.view"_qs})), ServiceError);
}

}  // namespace
