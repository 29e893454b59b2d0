// The after-receipt list: payable freight on either basis, filters, bank
// numbers, short addresses and totals.
#include "fixture.h"
#include "app/services/plate_banks.h"

using namespace after_receipt_testing;

namespace {

// These tests store drivers, bills and settings and read them back through ar::list_items, so they
// cover the query and the figures computed from it. A filter left at its defaults lists pending
// bills.
class ArListTest : public AfterReceiptTest {
protected:
    // Keeps the order of the rows, so comparing id lists checks sorting as well as filtering.
    QList<qint64> ids_of(const QList<QVariantMap>& rows)
    {
        QList<qint64> ids;
        for (const QVariantMap& row : rows)
            ids << row.value(QStringLiteral("id")).toLongLong();
        return ids;
    }
    QList<qint64> listed(const ar::ListFilter& f = {}) { return ids_of(ar::list_items(*ctx, f)); }
    // Runs the whole list and picks one row from it, so deductions are planned as they are for the
    // full list. The filter must let the bill through: a paid bill under the default filter gives
    // an empty map.
    QVariantMap item(qint64 id, const ar::ListFilter& f = {})
    {
        for (const QVariantMap& row : ar::list_items(*ctx, f))
            if (row.value(QStringLiteral("id")).toLongLong() == id)
                return row;
        return {};
    }
};

// The payable freight follows the basis: the bill's freight, or the bill's price per ton on the delivered tonnage
// (stored setting or a one-call override); the plan deducts from that payable freight.
TEST_F(ArListTest, PayableOnBillOrDeliveredTonnage)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    debt(d, QStringLiteral("1403/01/01"), 875000);
    // Weights are in kilograms. On delivery the freight is 23,000,000 / 24 × 23.87 = 22,875,416,
    // which the rounding step of 1000 brings to 22,875,000.
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/01"), 23000000, 0, false,
                             {{QStringLiteral("weight"), 24000.0}, {QStringLiteral("delivered_weight"), 23870.0}});
    const QVariantMap on_bill = item(b);
    EXPECT_EQ(on_bill.value(QStringLiteral("pay_freight")).toLongLong(), 23000000);
    EXPECT_EQ(on_bill.value(QStringLiteral("basis_used")).toString(), QStringLiteral("bill"));
    // 23,000,000 less the debt of 875,000.
    EXPECT_EQ(on_bill.value(QStringLiteral("payable")).toLongLong(), 22125000);

    ar::ListFilter delivered;
    // The override lives in the filter, so it applies to this call and leaves the stored setting
    // alone.
    delivered.basis = QStringLiteral("delivery");
    const QVariantMap on_delivery = item(b, delivered);
    EXPECT_EQ(on_delivery.value(QStringLiteral("pay_freight")).toLongLong(), 22875000);
    EXPECT_EQ(on_delivery.value(QStringLiteral("freight_diff")).toLongLong(), -125000);
    EXPECT_DOUBLE_EQ(on_delivery.value(QStringLiteral("delivered_tons")).toDouble(), 23.87);
    // The debt comes off the delivered freight, 22,875,000 - 875,000; taken off the bill's freight
    // it would give 22,125,000 again.
    EXPECT_EQ(on_delivery.value(QStringLiteral("payable")).toLongLong(), 22000000);

    db.set_setting(QStringLiteral("freight_basis"), QStringLiteral("delivery"));
    EXPECT_EQ(item(b).value(QStringLiteral("pay_freight")).toLongLong(), 22875000);
    ar::ListFilter stored;
    // "all" names no basis, so the stored setting decides, just as it does for an empty value.
    stored.basis = QStringLiteral("all");
    EXPECT_EQ(item(b, stored).value(QStringLiteral("pay_freight")).toLongLong(), 22875000);
}

// A paid bill keeps the freight it was paid on, whatever the basis or tonnage today.
TEST_F(ArListTest, PaidBillKeepsItsPaidFreight)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // The freight paid is rebuilt as 20,000,000 paid plus 3,000,000 offset = 23,000,000, which is
    // 500,000 below the bill. Computed afresh on 20 of 24 tons it would be about 19,583,000, so
    // the figures tell the two ways apart.
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/01"), 23500000, 0, false,
                             {{QStringLiteral("ar_status"), QStringLiteral("paid")},
                              {QStringLiteral("ar_paid_amount"), 20000000},
                              {QStringLiteral("ar_offset_amount"), 3000000},
                              {QStringLiteral("weight"), 24000.0},
                              {QStringLiteral("delivered_weight"), 20000.0}});
    ar::ListFilter f;
    // Needed because the default status would leave this bill out.
    f.status = QStringLiteral("paid");
    f.basis = QStringLiteral("delivery");
    const QVariantMap row = item(b, f);
    EXPECT_EQ(row.value(QStringLiteral("pay_freight")).toLongLong(), 23000000);
    EXPECT_EQ(row.value(QStringLiteral("freight_diff")).toLongLong(), -500000);
    EXPECT_EQ(row.value(QStringLiteral("deduction")).toLongLong(), 3000000);
    EXPECT_EQ(row.value(QStringLiteral("payable")).toLongLong(), 20000000);
    EXPECT_EQ(row.value(QStringLiteral("status_label")).toString(), QStringLiteral("پرداخت‌شده"));
}

// stored is the raw setting text and step the number expected from it; name ends up in the test
// name, so it follows GoogleTest's naming rules.
struct StepCase {
    const char* name;
    const char* stored;
    qint64 step;
};
// Makes failure messages show the case name instead of the struct's bytes, two of whose members
// are plain pointers.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
class ArStepTest : public AfterReceiptTest, public ::testing::WithParamInterface<StepCase> {};

// The rounding step: the setting's whole part; 1000 when empty or not a number; 0 stays 0.
TEST_P(ArStepTest, ReadsSetting)
{
    db.set_setting(QStringLiteral("freight_round"), QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(ar::basis_of(*ctx).value(QStringLiteral("step")).toLongLong(), GetParam().step);
}
// "500.9" tells cutting from rounding, which would give 501. "0" is a valid step and must not be
// mistaken for an empty setting, which falls back to 1000.
INSTANTIATE_TEST_SUITE_P(Settings, ArStepTest,
                         ::testing::Values(StepCase {"zero", "0", 0}, StepCase {"empty", "", 1000},
                                           StepCase {"not_a_number", "abc", 1000}, StepCase {"fraction", "500.9", 500}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Filters: status, dates, plate parts with Persian digits (a lone letter adds nothing), customer, whole address, search.
TEST_F(ArListTest, Filters)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"), QStringLiteral("512"));
    const qint64 other = driver(QStringLiteral("حسن کریمی"), QStringLiteral("777"));
    // Both files start with the same plate_two, so one is changed to 34; otherwise the filter on
    // 12 below could not separate them.
    exec(QStringLiteral("UPDATE drivers SET plate_two='34' WHERE id=:i"), {{QStringLiteral("i"), other}});
    // Bill a is created first but dated one day after b, so the expected order {b, a} shows
    // sorting by date and not by insertion.
    const qint64 a = ar_bill(d, QStringLiteral("1403/05/02"), 1000, 0, false,
                             {{QStringLiteral("receiver_name"), QStringLiteral("شرکت 0912")},
                              {QStringLiteral("address"), QStringLiteral("تهران")}});
    const qint64 b = ar_bill(other, QStringLiteral("1403/05/01"), 1000, 0, false,
                             {{QStringLiteral("address"), QStringLiteral("تهران، ری")},
                              {QStringLiteral("destination"), QStringLiteral("مشهد")}});
    const qint64 paid = ar_bill(d, QStringLiteral("1403/04/01"), 1000, 0, false,
                                {{QStringLiteral("ar_status"), QStringLiteral("paid")}});
    add_bill({{QStringLiteral("driver_id"), d}});  // not after receipt
    ar_bill(d, QStringLiteral("1403/05/01"), 1000, 0, false, {{QStringLiteral("driver_id"), QVariant()}});  // no driver file

    // The last two bills never appear, neither here nor under status "all": one is not
    // after-receipt and the other has no driver file.
    EXPECT_EQ(listed(), (QList<qint64> {b, a}));
    ar::ListFilter f;
    f.status = QStringLiteral("all");
    EXPECT_EQ(listed(f), (QList<qint64> {paid, b, a}));
    f.status = QStringLiteral("paid");
    EXPECT_EQ(listed(f), (QList<qint64> {paid}));
    // Resetting the whole filter makes each condition stand alone; it also brings the status back
    // to pending.
    f = {};
    // The lower bound is inclusive: a falls on this very day and b on the day before.
    f.date_from = QStringLiteral("1403/05/02");
    EXPECT_EQ(listed(f), (QList<qint64> {a}));
    f = {};
    // The Persian digits are matched against the Latin "12" stored with the driver.
    f.plate = {{QStringLiteral("plate_two"), QStringLiteral("۱۲")}};
    EXPECT_EQ(listed(f), (QList<qint64> {a}));
    // Neither plate is expected to be narrowed by this letter, so both pending bills remain.
    f.plate = {{QStringLiteral("plate_letter"), QStringLiteral("ب")}};
    EXPECT_EQ(listed(f), (QList<qint64> {b, a}));
    // "77" finds the stored "777", so a part of the number is enough once digits are given.
    f.plate = {{QStringLiteral("plate_three"), QStringLiteral("77")}, {QStringLiteral("plate_letter"), QStringLiteral("ع")}};
    EXPECT_EQ(listed(f), (QList<qint64> {b}));
    f = {};
    // The Persian digits match "0912" inside the receiver's name; the rest of the name is not
    // needed.
    f.customer = QStringLiteral("۰۹۱۲");
    EXPECT_EQ(listed(f), (QList<qint64> {a}));
    f = {};
    // Bill b's address begins with the same word but goes on, and it is left out because the
    // address is compared as a whole.
    f.address = QStringLiteral("تهران");
    EXPECT_EQ(listed(f), (QList<qint64> {a}));
    f = {};
    // The word occurs in b's destination, which shows that the search covers that column.
    f.q = QStringLiteral("مشهد");
    EXPECT_EQ(listed(f), (QList<qint64> {b}));
    f = {};
    f.driver_id = other;
    EXPECT_EQ(listed(f), (QList<qint64> {b}));
}

// Without bills.view nothing is listed.
TEST_F(ArListTest, NeedsBillsView)
{
    auto viewer = with_permissions({QStringLiteral("debts.view")});
    EXPECT_EQ(refusal([&] { ar::list_items(*viewer); }), DENIED);
}

// Card number and IBAN come together from the first source holding either: plate record, bill, driver file.
TEST_F(ArListTest, BankNumbersFromOneSource)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // The bill has an IBAN and the plate record only a card. sheba_final must stay empty below,
    // since filling it from the bill could pair numbers of two different accounts.
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 0, false,
                             {{QStringLiteral("sheba"), QStringLiteral("IR123")}});
    insert(QStringLiteral("plate_banks"), {{QStringLiteral("plate_key"), QStringLiteral("51345ع12")},
                                           {QStringLiteral("card_no"), QStringLiteral("6037000011112222")}});
    QVariantMap row = item(b);
    EXPECT_EQ(row.value(QStringLiteral("card_no_final")).toString(), QStringLiteral("6037000011112222"));
    EXPECT_EQ(row.value(QStringLiteral("sheba_final")).toString(), QString());
    EXPECT_EQ(row.value(QStringLiteral("bank_source")).toString(), QStringLiteral("plate"));
    EXPECT_EQ(row.value(QStringLiteral("account_kind")).toString(), QStringLiteral("card"));
    // The plate record names no owner, so the driver's name is used.
    EXPECT_EQ(row.value(QStringLiteral("owner_name")).toString(), QStringLiteral("علی رضایی"));

    // With the plate record gone and the bill's IBAN cleared, the driver file is the next source.
    // The blanks around its IBAN are trimmed in the result.
    exec(QStringLiteral("DELETE FROM plate_banks"));
    exec(QStringLiteral("UPDATE bills SET sheba=NULL"));
    exec(QStringLiteral("UPDATE drivers SET sheba=' IR999 '"));
    row = item(b);
    EXPECT_EQ(row.value(QStringLiteral("sheba_final")).toString(), QStringLiteral("IR999"));
    EXPECT_EQ(row.value(QStringLiteral("bank_source")).toString(), QStringLiteral("driver"));
    EXPECT_EQ(row.value(QStringLiteral("account_display")).toString(), QStringLiteral("IR999"));

    exec(QStringLiteral("UPDATE drivers SET sheba=NULL, card_no=NULL"));
    row = item(b);
    EXPECT_EQ(row.value(QStringLiteral("bank_source")).toString(), QString());
    EXPECT_EQ(row.value(QStringLiteral("account_kind")).toString(), QString());
}

// A plate whose numbers were cleared is paid into nothing: neither the bill's nor
// the driver file's numbers stand in, and the issue checks ask for an account.
TEST_F(ArListTest, ClearedPlateRecordIsNeverFilledFromBillOrDriver)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    exec(QStringLiteral("UPDATE drivers SET card_no='6037991122334455', sheba='IR820540102680020817909002'"));
    // Bill and driver file both carry numbers, so a fall-through to either of them would show in
    // the checks below.
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 0, false,
                             {{QStringLiteral("card_no"), QStringLiteral("6104337812345678")}});
    // What counts is that the record exists, even with null numbers. Having no record at all is
    // another case, where the bill and then the driver file are asked, as in
    // BankNumbersFromOneSource.
    insert(QStringLiteral("plate_banks"), {{QStringLiteral("plate_key"), QStringLiteral("51345ع12")},
                                           {QStringLiteral("owner_name"), QStringLiteral("مالک")},
                                           {QStringLiteral("card_no"), QVariant()},
                                           {QStringLiteral("sheba"), QVariant()}});
    const QVariantMap row = item(b);
    EXPECT_EQ(row.value(QStringLiteral("card_no_final")).toString(), QString());
    EXPECT_EQ(row.value(QStringLiteral("sheba_final")).toString(), QString());
    EXPECT_EQ(row.value(QStringLiteral("bank_source")).toString(), QString());
    EXPECT_EQ(row.value(QStringLiteral("account_display")).toString(), QString());
    bool missing = false;
    // The row goes from the list to the issue checks unchanged. Its card_no_final is present but
    // empty, which is read as "no account" on this plate.
    for (const QVariantMap& f : ar::detect_issues(*ctx, {row}, QStringLiteral("1403/05/20")))
        missing = missing || f.value(QStringLiteral("code")).toString() == QLatin1String("missing_account");
    EXPECT_TRUE(missing);
    // The driver file agrees: the record decides, with or without numbers.
    const QVariantMap file = db.fetchone(QStringLiteral("SELECT * FROM drivers WHERE id=:i"), {{QStringLiteral("i"), d}}).value();
    EXPECT_EQ(app::services::plate_banks::resolve(*ctx, file).value(QStringLiteral("card_no")).toString(), QString());
}

// A nickname stands for its address even when the blanks differ; a bill without debt row has none.
TEST_F(ArListTest, NicknameAndDebtId)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    // The stored address has three blanks where the alias key has one; the nickname is found
    // because runs of blanks are reduced before the lookup.
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/01"), 1000, 0, false,
                             {{QStringLiteral("address"), QStringLiteral("تهران   جاده قم")}});
    insert(QStringLiteral("address_aliases"),
           {{QStringLiteral("address_key"), QStringLiteral("تهران جاده قم")}, {QStringLiteral("nickname"), QStringLiteral("انبار")}});
    EXPECT_EQ(item(b).value(QStringLiteral("address_short")).toString(), QStringLiteral("انبار"));
    EXPECT_TRUE(item(b).value(QStringLiteral("debt_id")).isNull());
    // The debt is linked to the bill and fully received (100 of 100). The list still reports its
    // id, so a settled debt counts as the bill's debt row.
    const qint64 own = debt(d, QStringLiteral("1403/05/01"), 100, b, 100);
    EXPECT_EQ(item(b).value(QStringLiteral("debt_id")).toLongLong(), own);
}

struct AddressCase {
    const char* name;
    const char* address;
    const char* expected;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
// short_address works on a plain map, so these cases need neither the database nor the shared
// fixture.
class ShortAddressTest : public ::testing::TestWithParam<AddressCase> {};

// One leading label off (not with a blank before its separator), the first two pieces, at most 38 characters.
TEST_P(ShortAddressTest, Shortens)
{
    EXPECT_EQ(ar::short_address({{QStringLiteral("address"), QString::fromUtf8(GetParam().address)}}),
              QString::fromUtf8(GetParam().expected));
}
// In "long" the joined text is 20 + 3 + 18 = 41 characters, so it is cut to 37 and the ellipsis
// makes 38. In "label_hyphen" the hyphen ends the label and also splits the pieces. Text with
// nothing left after the label or between commas gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ShortAddressTest,
    ::testing::Values(AddressCase {"label_colon", "آدرس: استان تهران، شهر ری، کیلومتر ۱۰ جاده قم", "استان تهران - شهر ری"},
                      AddressCase {"label_hyphen", "نشانی-تهران-ری-خیابان اول", "تهران - ری"},
                      AddressCase {"full_width_colon", "محل تحویل：اصفهان، مبارکه", "اصفهان - مبارکه"},
                      AddressCase {"blank_before_colon", "آدرس : تهران، ری", "آدرس : تهران - ری"},
                      AddressCase {"label_only", "آدرس:", ""},
                      AddressCase {"commas_only", "،،", ""},
                      AddressCase {"long", "aaaaaaaaaaaaaaaaaaaa، bbbbbbbbbbbbbbbbbb، c", "aaaaaaaaaaaaaaaaaaaa - bbbbbbbbbbbbbb…"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Totals: sums, two files on one plate are two drivers and one plate, rows without plate count by driver.
TEST_F(ArListTest, Totals)
{
    EXPECT_EQ(ar::totals({}).value(QStringLiteral("count")).toLongLong(), 0);
    // The rows differ in what they lack: the second has no pay_freight, freight_diff or weight,
    // the third no plate key, and the fourth an empty one. The empty delivered_weight in the first
    // must add 0.
    const QList<QVariantMap> rows {
        {{QStringLiteral("driver_id"), 1}, {QStringLiteral("plate_key"), QStringLiteral("K")},
         {QStringLiteral("freight_amount"), 100}, {QStringLiteral("pay_freight"), 90}, {QStringLiteral("freight_diff"), -10},
         {QStringLiteral("commission_amount"), 5}, {QStringLiteral("weight"), 1000.5}, {QStringLiteral("delivered_weight"), QString()},
         {QStringLiteral("deduction"), 30}, {QStringLiteral("payable"), 60}},
        {{QStringLiteral("driver_id"), 2}, {QStringLiteral("plate_key"), QStringLiteral("K")},
         {QStringLiteral("freight_amount"), 200}, {QStringLiteral("commission_amount"), 7},
         {QStringLiteral("delivered_weight"), 900.0}, {QStringLiteral("deduction"), 0}, {QStringLiteral("payable"), 200}},
        {{QStringLiteral("driver_id"), 3}, {QStringLiteral("freight_amount"), 50}, {QStringLiteral("commission_amount"), 0},
         {QStringLiteral("deduction"), 0}, {QStringLiteral("payable"), 50}},
        {{QStringLiteral("driver_id"), 3}, {QStringLiteral("plate_key"), QString()}, {QStringLiteral("freight_amount"), 50},
         {QStringLiteral("commission_amount"), 0}, {QStringLiteral("deduction"), 0}, {QStringLiteral("payable"), 50}}};
    const QVariantMap t = ar::totals(rows);
    EXPECT_EQ(t.value(QStringLiteral("count")).toLongLong(), 4);
    EXPECT_EQ(t.value(QStringLiteral("freight")).toLongLong(), 400);
    // 90 + 200 + 50 + 50: a row without pay_freight adds its freight_amount instead.
    EXPECT_EQ(t.value(QStringLiteral("pay_freight")).toLongLong(), 390);
    EXPECT_EQ(t.value(QStringLiteral("freight_diff")).toLongLong(), -10);
    EXPECT_EQ(t.value(QStringLiteral("commission")).toLongLong(), 12);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("weight")).toDouble(), 1000.5);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("delivered")).toDouble(), 900.0);
    EXPECT_EQ(t.value(QStringLiteral("deduction")).toLongLong(), 30);
    EXPECT_EQ(t.value(QStringLiteral("payable")).toLongLong(), 360);
    EXPECT_EQ(t.value(QStringLiteral("drivers")).toLongLong(), 3);
    // "K" counts once for its two files. The last two rows have no plate and share driver 3, so
    // they add one more, whether the key is missing or empty.
    EXPECT_EQ(t.value(QStringLiteral("plates")).toLongLong(), 2);
}

}  // namespace
