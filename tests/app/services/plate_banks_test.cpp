// Plate bank accounts and the plates without one.
#include "app/services/plate_banks.h"

#include "app/services/drivers/fixture.h"

namespace pb = app::services::plate_banks;
namespace drivers = app::services::drivers;
using app::services::base::ServiceError;
using namespace drivers_testing;

namespace {

const QString kKey = u"74818ع31"_qs;

pb::SaveArgs numbers(const QVariant& card, const QVariant& sheba = {})
{
    pb::SaveArgs a;
    a.card_no = card;
    a.sheba = sheba;
    return a;
}

class PlateBanksTest : public DriversTest {};

// A number typed loosely is stored cleaned; an empty number never erases a
// stored one; a number without digits counts as empty.
TEST_F(PlateBanksTest, SaveCleansAndKeepsStoredNumbers)
{
    const qint64 id = pb::save(ctx, u" "_qs + kKey + u" "_qs, numbers(u"۶۰۳۷-۹۹۰۰ 0000 0006"_qs));
    auto rec = pb::get(ctx, kKey);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(rec->value(u"source"_qs).toString(), u"manual"_qs);
    EXPECT_EQ(rec->value(u"updated_by"_qs).toLongLong(), 7);

    EXPECT_EQ(pb::save(ctx, kKey, numbers(u"abc"_qs, kSheba)), id);
    rec = pb::get(ctx, kKey);
    EXPECT_EQ(rec->value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(rec->value(u"sheba"_qs).toString(), kSheba);

    pb::SaveArgs erase = numbers({}, kSheba2);
    erase.keep_empty = true;
    pb::save(ctx, kKey, erase);
    rec = pb::get(ctx, kKey);
    EXPECT_FALSE(rec->value(u"card_no"_qs).isValid());
    EXPECT_EQ(rec->value(u"sheba"_qs).toString(), kSheba2);
}

// An invalid IBAN beside a valid card refuses the whole save; both invalid give
// the card message; nothing is written.
TEST_F(PlateBanksTest, InvalidNumbersWriteNothing)
{
    try {
        pb::save(ctx, kKey, numbers(kCard, u"IR000000000000000000000000"_qs));
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), u"شماره شبا معتبر نیست."_qs);
    }
    try {
        pb::save(ctx, kKey, numbers(u"1234"_qs, u"IR00"_qs));
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), u"شماره کارت معتبر نیست (۱۶ رقم با رقم کنترلی)."_qs);
    }
    EXPECT_THROW(pb::save(ctx, kKey, numbers(u"0000000000000000"_qs)), ServiceError);
    EXPECT_FALSE(pb::get(ctx, kKey));
    EXPECT_THROW(pb::save(ctx, u"  "_qs, numbers(kCard)), ServiceError);
}

// Without drivers.edit, save and clear are refused before anything else.
TEST_F(PlateBanksTest, WritesNeedDriversEdit)
{
    auto viewer = limited({u"drivers.view"_qs});
    EXPECT_THROW(pb::save(*viewer, u""_qs, numbers(kCard)), ServiceError);
    EXPECT_THROW(pb::clear(*viewer, u"nothing"_qs), ServiceError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM plate_banks"_qs), 0);
}

// Notes and owner name: null leaves them, the empty text erases them; the
// plate text follows the last save that carried a plate row.
TEST_F(PlateBanksTest, NotesOwnerAndPlateText)
{
    pb::SaveArgs a;
    a.owner_name = u" مالک "_qs;
    a.notes = u"یادداشت"_qs;
    a.source = u"sms"_qs;
    const qint64 id = pb::save(ctx, kKey, a);
    auto rec = pb::get(ctx, kKey);
    EXPECT_EQ(rec->value(u"id"_qs).toLongLong(), id);
    EXPECT_EQ(rec->value(u"owner_name"_qs).toString(), u"مالک"_qs);
    EXPECT_FALSE(rec->value(u"plate_text"_qs).isValid());
    EXPECT_EQ(rec->value(u"source"_qs).toString(), u"sms"_qs);

    pb::SaveArgs b;
    b.notes = u""_qs;
    b.plate = plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs);
    pb::save(ctx, kKey, b);
    rec = pb::get(ctx, kKey);
    EXPECT_FALSE(rec->value(u"notes"_qs).isValid());
    EXPECT_EQ(rec->value(u"owner_name"_qs).toString(), u"مالک"_qs);
    EXPECT_EQ(rec->value(u"plate_text"_qs).toString(), u"ایران 18 - 748 ع 31"_qs);
    pb::save(ctx, kKey, {});
    EXPECT_EQ(pb::get(ctx, kKey)->value(u"plate_text"_qs).toString(), u"ایران 18 - 748 ع 31"_qs);
}

// Clearing stops payment into the cleared numbers: resolve does not fall back
// to the driver file's copy of them.
TEST_F(PlateBanksTest, ClearedPlateDoesNotFallBackToDriverFile)
{
    const qint64 d = driver(u"جواد صدری"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs),
                            {{u"card_no"_qs, kCard}, {u"sheba"_qs, kSheba}});
    const QVariantMap file = *drivers::get(ctx, d);
    EXPECT_EQ(pb::resolve(ctx, file).value(u"source"_qs).toString(), u"plate"_qs);

    pb::clear(ctx, kKey);
    const auto rec = pb::get(ctx, kKey);
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->value(u"card_no"_qs).isValid());
    EXPECT_EQ(rec->value(u"source"_qs).toString(), u"manual"_qs);
    const QVariantMap r = pb::resolve(ctx, file);
    EXPECT_EQ(r.value(u"card_no"_qs).toString(), u""_qs);
    EXPECT_EQ(r.value(u"sheba"_qs).toString(), u""_qs);
    EXPECT_EQ(r.value(u"source"_qs).toString(), u""_qs);
    EXPECT_FALSE(pb::describe(ctx, kKey).value(u"ready"_qs).toBool());
}

// Resolve: the plate's record wins as a whole; without a record the driver
// file's numbers stand in; with nothing anywhere everything is empty.
TEST_F(PlateBanksTest, ResolveSources)
{
    const QVariantMap file{{u"plate_key"_qs, kKey}, {u"card_no"_qs, kCard}, {u"sheba"_qs, u" "_qs}};
    QVariantMap r = pb::resolve(ctx, file);
    EXPECT_EQ(r.value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(r.value(u"source"_qs).toString(), u"driver"_qs);

    pb::save(ctx, kKey, numbers({}, kSheba));
    r = pb::resolve(ctx, file);
    EXPECT_EQ(r.value(u"card_no"_qs).toString(), u""_qs);
    EXPECT_EQ(r.value(u"sheba"_qs).toString(), kSheba);
    EXPECT_EQ(r.value(u"source"_qs).toString(), u"plate"_qs);

    r = pb::resolve(ctx, {{u"full_name"_qs, u"x"_qs}});
    EXPECT_EQ(r.value(u"source"_qs).toString(), u""_qs);
    EXPECT_EQ(pb::key_of(plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs)), kKey);
    EXPECT_EQ(pb::key_of({{u"plate_key"_qs, u" "_qs}}), u""_qs);
}

// Describe lists every file of the plate and the banks of its numbers; stamp
// falls back to today without records.
TEST_F(PlateBanksTest, DescribeAndStamp)
{
    EXPECT_EQ(pb::stamp(ctx).size(), 10);
    driver(u"کاوه نادری"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs));
    QVariantMap d = pb::describe(ctx, kKey);
    EXPECT_EQ(d.value(u"drivers"_qs).toList().size(), 1);
    EXPECT_FALSE(d.value(u"ready"_qs).toBool());
    pb::save(ctx, kKey, numbers(kCard2, kSheba));
    d = pb::describe(ctx, kKey);
    EXPECT_EQ(d.value(u"card_bank"_qs).toString(), u""_qs);
    EXPECT_EQ(d.value(u"sheba_bank"_qs).toString(), u"بانک ملی ایران"_qs);
    EXPECT_TRUE(d.value(u"ready"_qs).toBool());
    EXPECT_EQ(pb::stamp(ctx).size(), 19);
}

// Plates with pending after-receipt freight and no number: one row per plate,
// a plate with any number on its record left out, SMS-ready mobiles.
TEST_F(PlateBanksTest, MissingForAfterReceipt)
{
    const QVariantMap p1 = plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs);
    const qint64 a = driver(u"جواد صدری"_qs, p1, {{u"mobile"_qs, u"09121111111"_qs}});
    const qint64 b = driver(u"صدری"_qs, p1, {{u"mobile"_qs, u"+98 912 222 2222"_qs}, {u"card_no"_qs, kCard}}, true);
    pb::clear(ctx, kKey);
    const qint64 c = driver(u"کاوه نادری"_qs, plate(u"12"_qs, u"ب"_qs, u"345"_qs, u"67"_qs), {{u"sheba"_qs, kSheba}});
    const qint64 nop = driver(u"بی پلاک"_qs);
    bill(a, {{u"is_after_receipt"_qs, 1}, {u"freight_amount"_qs, 1000}});
    bill(b, {{u"is_after_receipt"_qs, 1}, {u"freight_amount"_qs, 2000}});
    bill(b, {{u"is_after_receipt"_qs, 1}, {u"ar_status"_qs, u"paid"_qs}, {u"freight_amount"_qs, 9000}});
    bill(c, {{u"is_after_receipt"_qs, 1}, {u"freight_amount"_qs, 5000}});
    bill(nop, {{u"is_after_receipt"_qs, 1}, {u"freight_amount"_qs, 7000}});

    const QList<QVariantMap> rows = pb::missing_for_after_receipt(ctx);
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap& r = rows.first();
    EXPECT_EQ(r.value(u"plate_key"_qs).toString(), kKey);
    EXPECT_EQ(r.value(u"bills"_qs).toLongLong(), 2);
    EXPECT_EQ(r.value(u"freight"_qs).toLongLong(), 3000);
    EXPECT_EQ(r.value(u"driver_id"_qs).toLongLong(), a);
    EXPECT_EQ(r.value(u"mobile"_qs).toString(), u"09122222222"_qs);
    EXPECT_TRUE(r.value(u"valid"_qs).toBool());
    EXPECT_TRUE(r.value(u"from_driver"_qs).toBool());
    EXPECT_EQ(r.value(u"plate"_qs).toString(), u"ایران 18 - 748 ع 31"_qs);
    QStringList names = r.value(u"driver_names"_qs).toString().split(u","_qs);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"جواد صدری"_qs, u"صدری"_qs}));
    EXPECT_EQ(pb::missing_for_after_receipt(ctx, {u"nothing"_qs}).size(), 0);
    EXPECT_EQ(pb::missing_for_after_receipt(ctx, {kKey, u"x'); DROP TABLE bills; --"_qs}).size(), 1);

    EXPECT_EQ(pb::adopt_from_drivers(ctx, {}), 0);
    EXPECT_EQ(pb::adopt_from_drivers(ctx, {kKey, u"nothing"_qs}), 1);
    EXPECT_EQ(pb::get(ctx, kKey)->value(u"card_no"_qs).toString(), kCard);
    EXPECT_EQ(pb::get(ctx, kKey)->value(u"source"_qs).toString(), u"migrate"_qs);
    EXPECT_TRUE(pb::missing_for_after_receipt(ctx).isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM audit_log WHERE action='plate_bank_adopt'"_qs), 1);
}

}  // namespace
