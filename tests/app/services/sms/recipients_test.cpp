// SMS recipient lists: driver rows, debtors, option lists, the fleet filter,
// contacts, typed numbers and the one-row-per-number rule.
#include "app/services/bills/fixture.h"
#include "app/services/drivers/drivers.h"
#include "app/services/sms/recipients.h"

#include <stdexcept>

namespace sms = app::services::sms;
using namespace bills_testing;

namespace {

// The row type is a template parameter because driver rows and contact or manual rows come in
// different containers. Row order is kept, so comparing the result with a list checks order and
// count as well as names. A row without a name gives empty text.
template <class Rows>
QStringList names_of(const Rows& rows)
{
    QStringList names;
    for (const auto& row : rows)
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

// The helpers write table rows by name with whatever values the test passes, so malformed numbers,
// stray spaces and NULLs can be stored just as a case needs them.
class SmsRecipientLists : public CompanyTest {
protected:
    // The given fields are laid over the name, so a "full_name" among them would replace it. The
    // result is used as the driver's id in the debt and bill helpers.
    qint64 driver(const QString& name, const QVariantMap& fields = {})
    {
        QVariantMap values{{QStringLiteral("full_name"), name}};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            values.insert(it.key(), it.value());
        return insert(QStringLiteral("drivers"), values);
    }
    // Each call adds one row, and a driver's balance is the sum of debit minus credit over several
    // calls. With the defaults the row is an open debt with nothing paid back.
    void debt(qint64 driver_id, qint64 debit, qint64 credit = 0, const QString& status = QStringLiteral("open"))
    {
        insert(QStringLiteral("debts"), {{"date", DAY}, {"driver_id", driver_id}, {"debit", debit},
                                         {"credit", credit}, {"status", status}});
    }
    // The destination is a QVariant so that a test can store NULL, which is a different case from
    // empty text.
    void bill(qint64 driver_id, const QString& date, const QVariant& destination)
    {
        add_bill({{"driver_id", driver_id}, {"date", date}, {"destination", destination}});
    }
    // A null group means a contact that belongs to no group. The mobile is passed on as typed, so
    // normalising it is left to the code under test.
    qint64 contact(const QString& name, const QVariant& mobile, const QVariant& group, int active = 1)
    {
        return insert(QStringLiteral("contacts"), {{"full_name", name}, {"mobile", mobile}, {"group_name", group},
                                                   {"is_active", active}});
    }
    // Replacing instead of plain inserting lets a test override a key whether or not it already
    // has a row.
    void set(const QString& key, const QString& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (:k, :v)"),
             {{QStringLiteral("k"), key}, {QStringLiteral("v"), value}});
    }
};

// A null expected value stands for two results at once: the row's mobile is null and its valid
// flag is false.
struct MobileCase {
    const char* name;
    QVariant mobile;
    QVariant mobile2;
    QVariant expected;
};

// The first number when present (even when wrong); the second only for an empty first.
TEST_F(SmsRecipientLists, DriverMobileFallback)
{
    // A mobile stored as a number cannot hold its leading zero, so 9121112233 has to come back as
    // "09121112233". The "12345" case has a good second number on purpose: the row must still end
    // up without a mobile.
    const QList<MobileCase> cases{
        {"first valid", "0912 111 2233", "09350000000", "09121112233"},
        {"second in dashed groups", QVariant(), "0935-123-4567", "09351234567"},
        {"first empty text", "", "۰۹۳۵۱۲۳۴۵۶۷", "09351234567"},
        {"first wrong, second not tried", "12345", "09351234567", QVariant()},
        {"none", QVariant(), QVariant(), QVariant()},
        {"+98 form", "+98 912 111 2233", QVariant(), "09121112233"},
        {"stored as a number", 9121112233LL, QVariant(), "09121112233"},
        {"normal second after an empty first", "", "09351234567", "09351234567"},
    };
    for (const MobileCase& c : cases) {
        // The table is emptied for each case so that the single row checked below belongs to this
        // case's driver.
        exec(QStringLiteral("DELETE FROM drivers"));
        driver(QStringLiteral("علی"), {{"mobile", c.mobile}, {"mobile2", c.mobile2}});
        // An empty type list sets no condition, so the driver is returned even in the "none" case,
        // where it has no mobile at all.
        const sms::DriverRows rows = sms::drivers_by_vehicle(*ctx, {}, false);
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0].value("mobile"), c.expected) << c.name;
        // The flag must agree with the mobile: true exactly when a normal number came out.
        EXPECT_EQ(rows[0].value("valid").toBool(), !c.expected.isNull()) << c.name;
    }
}

// Every key of a driver row is there; no plate gives empty text, no capacity null (not 0).
TEST_F(SmsRecipientLists, DriverRowShape)
{
    const qint64 plain = driver(QStringLiteral("بی‌پلاک"), {{"mobile", "09121112233"}, {"cargo_kinds", "فله|پالت"}});
    // The plate expected further down comes from add_driver; the update that follows sets only the
    // capacity, body type and vehicle type.
    const qint64 plated = add_driver(QStringLiteral("پلاک‌دار"));
    exec(QStringLiteral("UPDATE drivers SET capacity_ton = 24, body_type = 'کفی', vehicle_type = 'تریلی' WHERE id = :i"),
         {{QStringLiteral("i"), plated}});
    // Two bills with different dates show that last_bill takes the later one, 1403/04/01.
    // Year-first dates with padded months and days sort as text in time order.
    bill(plated, QStringLiteral("1403/02/01"), QStringLiteral("شیراز"));
    bill(plated, QStringLiteral("1403/04/01"), QStringLiteral("یزد"));
    const sms::DriverRows rows = sms::filter_drivers(*ctx);
    ASSERT_EQ(rows.size(), 2);
    // The keys are compared unsorted, so DRIVER_ROW_KEYS must list them in the order the row
    // itself gives. The contact test, by contrast, sorts its key list first.
    for (const auto& row : rows)
        EXPECT_EQ(row.keys(), sms::DRIVER_ROW_KEYS());
    // The two rows are told apart by id, so the checks do not depend on how the names sort.
    const auto& a = rows[0].value("id").toLongLong() == plain ? rows[0] : rows[1];
    const auto& b = rows[0].value("id").toLongLong() == plain ? rows[1] : rows[0];
    EXPECT_EQ(a.value("kind"), QStringLiteral("driver"));
    EXPECT_EQ(a.value("plate"), QString());
    // Testing for null matters here, because converting the value to a number would read 0 for a
    // missing capacity too.
    EXPECT_TRUE(a.value("capacity_ton").isNull());
    EXPECT_EQ(a.value("cargo_kinds"), QStringLiteral("فله|پالت"));
    EXPECT_EQ(a.value("last_bill"), QString());
    EXPECT_EQ(a.value("debt").toLongLong(), 0);
    EXPECT_EQ(b.value("plate"), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ(b.value("capacity_ton").toDouble(), 24.0);
    EXPECT_EQ(b.value("body_type"), QStringLiteral("کفی"));
    EXPECT_EQ(b.value("last_bill"), QStringLiteral("1403/04/01"));
    // The destination stays empty under the default filter even though both of this driver's bills
    // have one.
    EXPECT_EQ(b.value("destination"), QString());
    EXPECT_FALSE(b.value("valid").toBool());
}

// The plate reads as the drivers register writes it, whichever parts are
// missing or hold spaces.
TEST_F(SmsRecipientLists, PlateAsTheRegister)
{
    // Besides missing parts, the cases cover outer spaces, Persian digits, a no-break space
    // (U+00A0) and an em space (U+2003) inside a number, a Latin letter, and an Iran code given as
    // an integer instead of text.
    const QList<QVariantMap> plates{
        {{"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "45"}},
        {{"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "513"}},
        {{"plate_two", "12"}, {"plate_three", "513"}, {"plate_iran", "45"}},
        {{"plate_two", " 12"}, {"plate_letter", "ع "}, {"plate_three", "513"}, {"plate_iran", "45"}},
        {{"plate_three", "513"}},
        {{"plate_letter", "ع"}, {"plate_iran", "45"}},
        {{"plate_two", "۱۲"}, {"plate_letter", "الف"}, {"plate_three", "۵۱۳"}, {"plate_iran", "۴۵"}},
        {{"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "5" + QString(QChar(0x00A0)) + "13"},
         {"plate_iran", "45"}},
        {{"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "4" + QString(QChar(0x2003)) + "5"}},
        {{"plate_two", "12"}, {"plate_letter", "D"}, {"plate_three", "513"}, {"plate_iran", 45}},
    };
    for (const QVariantMap& plate : plates) {
        exec(QStringLiteral("DELETE FROM drivers"));
        QVariantMap fields = plate;
        driver(QStringLiteral("علی"), fields);
        const sms::DriverRows rows = sms::filter_drivers(*ctx);
        ASSERT_EQ(rows.size(), 1);
        // The expected text is not spelled out: the same parts go straight to plate_text, while
        // filter_drivers reads them back from the table. A change to the plate format therefore
        // has to reach both, or this fails.
        EXPECT_EQ(rows[0].value("plate"), app::services::drivers::plate_text(plate)) << plate.keys().join(',').toStdString();
    }
}

// Unsettled balance only, at least 1 rial whatever the minimum, inactive
// drivers too, largest first, no route columns; needs "debts.view".
TEST_F(SmsRecipientLists, Debtors)
{
    // Ali's open balance is 300 + (400 - 200) = 500. The settled row of 1000 must not count, or he
    // would show 1500.
    const qint64 ali = driver(QStringLiteral("علی"), {{"mobile", "09121110000"}});
    debt(ali, 300);
    debt(ali, 400, 200);
    debt(ali, 1000, 0, QStringLiteral("settled"));
    const qint64 settled = driver(QStringLiteral("تسویه"));
    debt(settled, 900, 0, QStringLiteral("settled"));
    // 100 - 300 leaves -200, a balance in the driver's favour, so he is not a debtor.
    const qint64 negative = driver(QStringLiteral("بستانکار"));
    debt(negative, 100, 300);
    const qint64 inactive = driver(QStringLiteral("غیرفعال"), {{"is_active", 0}, {"mobile", "09121110001"}});
    debt(inactive, 100);
    // The largest debtor has no mobile and is still listed, only marked not valid. His bill is
    // there to prove that last_bill and destination stay empty in this list even when there is a
    // route to show.
    const qint64 big = driver(QStringLiteral("بدون موبایل"));
    debt(big, 500000);
    bill(big, QStringLiteral("1403/05/01"), QStringLiteral("شیراز"));

    // Minimums of 0 and -5 must act like 1. Otherwise the driver with only settled debts, whose
    // open balance is 0, could enter the list.
    for (qint64 minimum : {qint64(1), qint64(0), qint64(-5)}) {
        const sms::DriverRows rows = sms::debtors(*ctx, minimum);
        EXPECT_EQ(names_of(rows), (QStringList{"بدون موبایل", "علی", "غیرفعال"})) << minimum;
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].value("debt").toLongLong(), 500000);
        EXPECT_FALSE(rows[0].value("valid").toBool());
        EXPECT_EQ(rows[1].value("debt").toLongLong(), 500);
        for (const auto& row : rows) {
            EXPECT_EQ(row.value("last_bill"), QString());
            EXPECT_EQ(row.value("destination"), QString());
        }
    }
    // The minimum is inclusive: Ali with exactly 500 stays, the inactive driver with 100 drops
    // out.
    EXPECT_EQ(names_of(sms::debtors(*ctx, 500)), (QStringList{"بدون موبایل", "علی"}));
    // Permission to view drivers is not enough for a list that shows debts.
    auto clerk = with_permissions({QStringLiteral("drivers.view")});
    EXPECT_EQ(refusal([&] { sms::debtors(*clerk); }), DENIED);
}

// The absent case differs from the empty one: the first has no row at all, the second has a row
// holding empty text. Both must give an empty list.
struct ListCase {
    const char* name;
    QVariant stored;  // null: no settings row
    QStringList expected;
};

// Trimmed, empty pieces dropped, repeats and stored order kept.
TEST_F(SmsRecipientLists, ListSetting)
{
    // " a | b |  | a " splits into four pieces; the third is blank once trimmed and is dropped,
    // which leaves a, b, a.
    const QList<ListCase> cases{
        {"pieces", " a | b |  | a ", {"a", "b", "a"}},
        {"empty", "", {}},
        {"bars only", "|||", {}},
        {"absent", QVariant(), {}},
    };
    for (const ListCase& c : cases) {
        // Deleting first gives the "absent" case a truly missing row and keeps the previous case's
        // value out of this one.
        exec(QStringLiteral("DELETE FROM settings WHERE key = 'body_types'"));
        if (!c.stored.isNull())
            set(QStringLiteral("body_types"), c.stored.toString());
        EXPECT_EQ(sms::body_types(*ctx), c.expected) << c.name;
    }
}

// Numbers only, distinct and ascending; "24" and "24.0" are one entry.
TEST_F(SmsRecipientLists, CapacityTons)
{
    // This is read before the test writes anything, so it checks the capacities a new test company
    // starts with. The two counts at the end do the same for vehicle types and cargo kinds.
    EXPECT_EQ(sms::capacity_tons(*ctx), (QList<double>{2, 5, 8, 10, 12, 15, 18, 24, 26}));
    set(QStringLiteral("capacity_tons"), QStringLiteral("24|10|24.0|زیاد| 5 |۱۲"));
    // "24.0" equals 24 and is merged, the word is no number and is skipped, " 5 " is trimmed, and
    // the Persian digits read as 12. Sorting then gives 5, 10, 12, 24.
    EXPECT_EQ(sms::capacity_tons(*ctx), (QList<double>{5, 10, 12, 24}));
    EXPECT_EQ(sms::vehicle_types(*ctx).size(), 8);
    EXPECT_EQ(sms::cargo_kinds(*ctx).size(), 11);
}

// Surrounding spaces make no second entry; the most frequent first; the limit holds.
TEST_F(SmsRecipientLists, Destinations)
{
    const qint64 d = driver(QStringLiteral("علی"));
    // After trimming, Shiraz has three bills and Yazd one. The blank and the NULL destination give
    // no entry.
    for (const QVariant& dst : {QVariant("شیراز"), QVariant(" شیراز "), QVariant("یزد"), QVariant("   "),
                                QVariant(), QVariant("شیراز")})
        bill(d, DAY, dst);
    EXPECT_EQ(sms::destinations(*ctx), (QStringList{"شیراز", "یزد"}));
    EXPECT_EQ(sms::destinations(*ctx, 1), (QStringList{"شیراز"}));
    // A limit of 0 means no rows, not an unlimited list.
    EXPECT_TRUE(sms::destinations(*ctx, 0).isEmpty());
}

// The stepping read gives the rows and order of trimming and grouping every
// bill: ties, spaces, empty texts, NULL, Persian and Latin text, letter case.
TEST_F(SmsRecipientLists, DestinationsMatchGroupingEveryBill)
{
    const qint64 d = driver(QStringLiteral("علی"));
    // Trimmed totals are built to tie: Shiraz 3 + 1, Yazd 4, Arak 4 and "Tehran" 2 + 2 all reach
    // 4. Lower-case "tehran" stays separate with 2, and the last two have 1 each.
    const QList<QPair<QVariant, int>> bills{
        {QVariant("شیراز"), 3}, {QVariant(" شیراز"), 1}, {QVariant("یزد"), 4},   {QVariant("Tehran"), 2},
        {QVariant("tehran"), 2}, {QVariant("Tehran "), 2}, {QVariant("اراک"), 4}, {QVariant(""), 3},
        {QVariant("  "), 2},    {QVariant(), 5},          {QVariant("بم"), 1},    {QVariant("قم"), 1}};
    for (const auto& [destination, times] : bills)
        for (int i = 0; i < times; ++i)
            bill(d, DAY, destination);
    // 120 is more than the seven entries, and 3 cuts through the four-way tie, so a wrong order
    // among equal counts would show up as a wrong set of names.
    for (const int limit : {120, 3, 1, 0}) {
        QStringList grouped;
        // This plain query defines the expected result: NULL and blank texts are left out, the
        // count decides first, and the text itself breaks ties.
        for (const auto& row : db.fetchall(
                 QStringLiteral("SELECT TRIM(destination) AS d, COUNT(*) AS n FROM bills "
                                "WHERE COALESCE(TRIM(destination),'') <> '' GROUP BY TRIM(destination) "
                                "ORDER BY n DESC, d LIMIT :l"),
                 {{QStringLiteral("l"), limit}}))
            grouped << row.value(QStringLiteral("d")).toString();
        EXPECT_EQ(sms::destinations(*ctx, limit), grouped) << limit;
    }
    // The written-out list pins the order independently of the query above. Within the tie, Latin
    // letters come before Persian ones because the texts sort by character code.
    EXPECT_EQ(sms::destinations(*ctx),
              (QStringList{"Tehran", "اراک", "شیراز", "یزد", "tehran", "بم", "قم"}));
}

// Values are bound, never written into the SQL; no values, no condition.
TEST_F(SmsRecipientLists, LikeAny)
{
    // The map starts with a foreign entry to show that an empty value list adds no parameter and
    // returns no condition text.
    app::core::db::Params params{{QStringLiteral("x"), 1}};
    EXPECT_EQ(sms::_like_any(QStringLiteral("d.body_type"), {}, QStringLiteral("b"), params), QString());
    EXPECT_EQ(params.size(), 1);
    // Parameter names are the prefix plus a running index from 0, so conditions that share one
    // parameter map need different prefixes. COALESCE lets a NULL column be compared as empty
    // text.
    EXPECT_EQ(sms::_like_any(QStringLiteral("d.body_type"), {QStringLiteral("کفی"), QStringLiteral("x' OR 1=1 --")},
                             QStringLiteral("b"), params),
              QStringLiteral("(COALESCE(d.body_type,'') LIKE :b0 OR COALESCE(d.body_type,'') LIKE :b1)"));
    // The percent signs that make it a contains-match belong to the bound value, and the quote in
    // the second value is carried as plain text.
    EXPECT_EQ(params.value("b0"), QStringLiteral("%کفی%"));
    EXPECT_EQ(params.value("b1"), QStringLiteral("%x' OR 1=1 --%"));
}

// Four drivers are shared by the tests of this class. They differ in type, body, capacity, route,
// debt, mobile and active flag, so each condition leaves a recognisable subset. Changing one of
// them shifts the expected names of many cases.
class SmsFleetFilter : public SmsRecipientLists {
protected:
    void SetUp() override
    {
        // The base setup goes first, because the inserts below need the database it prepares.
        SmsRecipientLists::SetUp();
        // ب: trailer, flatbed, 24 t, bulk and pallets; route Shiraz last year, Yazd this year; owes 5,000.
        const qint64 b = driver(QStringLiteral("ب"), {{"mobile", "09120000001"}, {"vehicle_type", "تریلی"},
                                                      {"body_type", "کفی"}, {"capacity_ton", 24.0},
                                                      {"cargo_kinds", "فله|پالت"}});
        bill(b, QStringLiteral("1402/03/01"), QStringLiteral("شیراز"));
        bill(b, QStringLiteral("1403/04/01"), QStringLiteral("یزد"));
        debt(b, 5000);
        // الف: lorry, side-walled, 10 t, no mobile; Shiraz this year; owes 1 rial.
        const qint64 a = driver(QStringLiteral("الف"), {{"vehicle_type", "کامیون"}, {"body_type", " بغل‌دار "},
                                                        {"capacity_ton", 10.0}, {"cargo_kinds", "کیسه‌ای"}});
        // The spaces around the destination are deliberate: the filter must still find this bill
        // when asked for the trimmed name.
        bill(a, QStringLiteral("1403/05/01"), QStringLiteral(" شیراز "));
        debt(a, 1);
        // پ: trailer ("تریلی کمرشکن"), no body type; inactive.
        driver(QStringLiteral("پ"), {{"mobile", "09120000003"}, {"vehicle_type", "تریلی کمرشکن"}, {"is_active", 0}});
        // ت: lorry, flatbed, 24 t, settled debt only.
        const qint64 t = driver(QStringLiteral("ت"), {{"mobile", "09120000004"}, {"vehicle_type", "کامیون"},
                                                      {"body_type", "کفی"}, {"capacity_ton", 24.0}});
        // Only settled debt, so this driver appears in the default list but in neither of the
        // minimum-debt cases.
        debt(t, 7000, 0, QStringLiteral("settled"));
    }
};

struct FleetCase {
    const char* name;
    sms::FleetFilter filter;
    QStringList expected;
};

// The filter starts from its defaults and the callback changes only what a case is about, which
// lets a whole case fit in one table entry.
sms::FleetFilter fleet_filter_of(std::function<void(sms::FleetFilter&)> fill)
{
    sms::FleetFilter f;
    fill(f);
    return f;
}

// Each condition alone and together (joined with AND), blank entries ignored,
// contains-matches, route and date tests on separate bills.
TEST_F(SmsFleetFilter, Combinations)
{
    // Names sort by character code, so پ (U+067E) comes after ت (U+062A). In the "old route" case
    // ب passes through two bills: Shiraz from 1402/03/01 meets the destination, and Yazd on
    // 1403/04/01 meets the date. That bill falls exactly on the given day, so the date is
    // inclusive. Blank entries must add no condition, since a condition on empty text or an empty
    // capacity would change the list.
    const QList<FleetCase> cases{
        {"defaults: active, by name", {}, {"الف", "ب", "ت"}},
        {"all drivers (by character codes)", fleet_filter_of([](auto& f) { f.active_only = false; }), {"الف", "ب", "ت", "پ"}},
        {"fleet type contains", fleet_filter_of([](auto& f) { f.vehicle = {" تریلی "}; f.active_only = false; }), {"ب", "پ"}},
        {"blank list entries", fleet_filter_of([](auto& f) { f.vehicle = {"", "  ", QVariant()}; }), {"الف", "ب", "ت"}},
        {"two body types", fleet_filter_of([](auto& f) { f.body = {"بغل‌دار", "کفی"}; }), {"الف", "ب", "ت"}},
        {"body and capacity", fleet_filter_of([](auto& f) { f.body = {"کفی"}; f.caps = {24}; }), {"ب", "ت"}},
        {"capacity as text", fleet_filter_of([](auto& f) { f.caps = {"10", " "}; }), {"الف"}},
        {"blank capacities", fleet_filter_of([](auto& f) { f.caps = {"", " "}; }), {"الف", "ب", "ت"}},
        {"cargo kind inside the list", fleet_filter_of([](auto& f) { f.cargo = {"پالت"}; }), {"ب"}},
        {"destination", fleet_filter_of([](auto& f) { f.destination = " شیراز "; }), {"الف", "ب"}},
        {"destination of spaces", fleet_filter_of([](auto& f) { f.destination = "   "; }), {"الف", "ب", "ت"}},
        {"since", fleet_filter_of([](auto& f) { f.since = "1403/01/01"; }), {"الف", "ب"}},
        {"old route, newer bill elsewhere",
         fleet_filter_of([](auto& f) { f.destination = "شیراز"; f.since = "1403/04/01"; }), {"الف", "ب"}},
        {"since after every bill", fleet_filter_of([](auto& f) { f.since = "1403/06/01"; }), {}},
        {"minimum debt 1", fleet_filter_of([](auto& f) { f.min_debt = 1; }), {"الف", "ب"}},
        {"minimum debt 2", fleet_filter_of([](auto& f) { f.min_debt = 2; }), {"ب"}},
        {"with mobile only", fleet_filter_of([](auto& f) { f.with_mobile_only = true; }), {"ب", "ت"}},
        {"everything at once",
         fleet_filter_of([](auto& f) {
             // Driver ب meets all eight conditions set here. A condition joined with OR would let
             // others in, for example the flatbed lorry ت through its body type.
             f.vehicle = {"تریلی"};
             f.body = {"کفی"};
             f.caps = {24.0};
             f.cargo = {"فله"};
             f.destination = "یزد";
             f.since = "1403/01/01";
             // This equals the driver's whole balance, so it also checks that the minimum is
             // inclusive.
             f.min_debt = 5000;
             f.with_mobile_only = true;
         }),
         {"ب"}},
    };
    for (const FleetCase& c : cases)
        EXPECT_EQ(names_of(sms::filter_drivers(*ctx, c.filter)), c.expected) << c.name;
}

// A hostile entry is a value, not SQL; a capacity that is no number is refused;
// the register's permission is needed.
TEST_F(SmsFleetFilter, SafetyAndRefusals)
{
    // Were these texts pasted into the SQL, their "OR 1=1" could match every driver. As bound
    // values they are merely a body type and a destination that nobody has.
    sms::FleetFilter hostile;
    hostile.body = {QStringLiteral("x') OR 1=1 --")};
    hostile.destination = QStringLiteral("' OR 1=1 --");
    EXPECT_TRUE(sms::filter_drivers(*ctx, hostile).isEmpty());
    sms::FleetFilter wrong;
    // Capacity text is accepted when it reads as a number, such as "10" in the table above, and
    // skipped when blank; a word throws. The capacity_tons setting is more lenient and just drops
    // such a piece.
    wrong.caps = {QStringLiteral("بیست")};
    EXPECT_THROW(sms::filter_drivers(*ctx, wrong), std::invalid_argument);
    // The mirror image of the debtors check: viewing debts does not open the drivers register or
    // its summary.
    auto clerk = with_permissions({QStringLiteral("debts.view")});
    EXPECT_EQ(refusal([&] { sms::filter_drivers(*clerk); }), DENIED);
    EXPECT_EQ(refusal([&] { sms::fleet_summary(*clerk); }), DENIED);
    EXPECT_EQ(names_of(sms::drivers_by_body(*ctx, {QStringLiteral("کفی")})), (QStringList{"ب", "ت"}));
}

// Active drivers per trimmed body type; no body type in its own bucket;
// mean capacity to one decimal, null without capacities; mobile2 does not count.
TEST_F(SmsFleetFilter, FleetSummary)
{
    // The blank body type puts this driver in the NO_BODY_TYPE bucket. Having only mobile2, it
    // counts under no_mobile, although a recipient row would fall back to that second number.
    driver(QStringLiteral("ث"), {{"mobile2", "09120000005"}, {"body_type", "  "}});
    // The trailing space must not make a second flatbed bucket; this driver joins ب and ت there.
    driver(QStringLiteral("ج"), {{"mobile", "09120000006"}, {"body_type", "کفی "}, {"capacity_ton", 10.0}});
    const QList<QVariantMap> rows = sms::fleet_summary(*ctx);
    // The buckets are flatbed with three drivers, side-walled with one and no body type with one.
    // The inactive پ also lacks a body type and would raise the last to two if it were counted.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("body"), QStringLiteral("کفی"));
    EXPECT_EQ(rows[0].value("drivers").toLongLong(), 3);
    EXPECT_EQ(rows[0].value("with_mobile").toLongLong(), 3);
    EXPECT_EQ(rows[0].value("no_mobile").toLongLong(), 0);
    // (24 + 24 + 10) / 3 = 19.33, rounded to 19.3.
    EXPECT_DOUBLE_EQ(rows[0].value("avg_cap").toDouble(), 19.3);
    // The two remaining buckets have one driver each, so the loop accepts them in either order.
    for (const QVariantMap& row : rows.mid(1)) {
        if (row.value("body") == sms::NO_BODY_TYPE) {
            EXPECT_EQ(row.value("drivers").toLongLong(), 1);
            EXPECT_EQ(row.value("no_mobile").toLongLong(), 1);
            EXPECT_TRUE(row.value("avg_cap").isNull());
        } else {
            EXPECT_EQ(row.value("body"), QStringLiteral("بغل‌دار"));
            EXPECT_EQ(row.value("avg_cap").toDouble(), 10.0);
        }
    }
}

// Active contacts only, by name, of the named groups (exact names) or all.
TEST_F(SmsRecipientLists, Contacts)
{
    contact(QStringLiteral("ب"), "0912-000-0001", "باربری");
    // Text that is no number gives a null mobile, and the missing group must come out as empty
    // text.
    contact(QStringLiteral("الف"), "بدون شماره", QVariant());
    contact(QStringLiteral("پ"), "09120000003", "همکار");
    contact(QStringLiteral("ت"), "09120000004", "باربری", 0);
    // The spaces make this a group of its own: group names are not trimmed, unlike destinations
    // and body types.
    contact(QStringLiteral("ث"), "09120000005", " باربری ");
    // The contact without a group adds no entry, and the name with the leading space sorts first.
    EXPECT_EQ(sms::contact_groups(*ctx), (QStringList{" باربری ", "باربری", "همکار"}));
    // A list holding only empty text means the same as an empty list: no group condition, so every
    // active contact is returned.
    for (const QStringList& groups : {QStringList(), QStringList{""}})
        EXPECT_EQ(names_of(sms::contacts(*ctx, groups)), (QStringList{"الف", "ب", "ث", "پ"}));
    // The contact whose group has spaces around it is left out, because groups match on the exact
    // stored name.
    const sms::Recipients rows = sms::contacts(*ctx, {QStringLiteral("باربری"), QStringLiteral("همکار")});
    EXPECT_EQ(names_of(rows), (QStringList{"ب", "پ"}));
    QStringList keys = sms::CONTACT_ROW_KEYS();
    // QVariantMap returns its keys in ascending order, so the expected list is sorted before the
    // two are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(rows[0].keys(), keys);
    EXPECT_EQ(rows[0].value("kind"), QStringLiteral("contact"));
    EXPECT_EQ(rows[0].value("mobile"), QStringLiteral("09120000001"));
    EXPECT_EQ(rows[0].value("group"), QStringLiteral("باربری"));
    // Without groups the first row by name is الف, the contact with an unusable number and no
    // group.
    const sms::Recipients all = sms::contacts(*ctx);
    EXPECT_TRUE(all[0].value("mobile").isNull());
    EXPECT_FALSE(all[0].value("valid").toBool());
    EXPECT_EQ(all[0].value("group"), QString());
}

// raws and mobiles run in parallel, one entry per returned row. The valid flag needs no column, as
// the loop derives it from the mobile.
struct TypedCase {
    const char* name;
    QVariant text;
    QStringList raws;    // the `raw` of each row, in order
    QStringList mobiles; // the `mobile` of each row ("" for null)
};

// Separators are commas, semicolons (Latin and Persian) and line breaks; the
// same number in any writing once, at its first place; invalid pieces listed
// once each, not valid.
TEST(SmsManualNumbers, Table)
{
    // Spaces do not separate numbers, because "0912 345 6789" is one number written with spaces.
    // Two numbers with just a space between them therefore form a single invalid piece. For
    // repeats, raw keeps the first writing only: four forms of 09123456789 give one row with "0912
    // 345 6789".
    const QList<TypedCase> cases{
        {"null", QVariant(), {}, {}},
        {"empty", "", {}, {}},
        {"separators only", " , ;\n ؛ ، \r\n ", {}, {}},
        {"one number in four writings",
         "0912 345 6789, 0912-345-6789\n۰۹۱۲۳۴۵۶۷۸۹;+98 912 345 6789",
         {"0912 345 6789"},
         {"09123456789"}},
        {"without the leading zero and with 0098", "9123456789؛00989351112222",
         {"9123456789", "00989351112222"},
         {"09123456789", "09351112222"}},
        {"invalid twice", "abc\n abc \n09121112222", {"abc", "09121112222"}, {"", "09121112222"}},
        {"two numbers on one line", "09121112222 09131112222", {"09121112222 09131112222"}, {""}},
        {"unicode line separator and CR", QString("09121112222") + QChar(0x2028) + "09131112222\r09141112222",
         {"09121112222", "09131112222", "09141112222"},
         {"09121112222", "09131112222", "09141112222"}},
        {"Persian comma", "09121112222،09131112222", {"09121112222", "09131112222"},
         {"09121112222", "09131112222"}},
    };
    for (const TypedCase& c : cases) {
        const sms::Recipients rows = sms::manual_numbers(c.text);
        QStringList raws, mobiles;
        for (const QVariantMap& row : rows) {
            raws << row.value("raw").toString();
            // A null mobile turns into empty text here, which is why the table writes "" for
            // invalid pieces.
            mobiles << row.value("mobile").toString();
            EXPECT_EQ(row.value("kind"), QStringLiteral("manual"));
            // Typed numbers come from no table, so there is no id to report.
            EXPECT_TRUE(row.value("id").isNull());
            EXPECT_EQ(row.value("valid").toBool(), !row.value("mobile").isNull());
        }
        EXPECT_EQ(raws, c.raws) << c.name;
        EXPECT_EQ(mobiles, c.mobiles) << c.name;
    }
}

// The first row of a number wins whatever its kind; rows without a mobile all stay.
TEST_F(SmsRecipientLists, DedupeAcrossSources)
{
    driver(QStringLiteral("راننده"), {{"mobile", "0912 000 0001"}});
    driver(QStringLiteral("بی‌شماره"));
    contact(QStringLiteral("مخاطب"), "+989120000001", "باربری");
    contact(QStringLiteral("مخاطب دوم"), "09120000002", "باربری");
    // Driver rows have their own type and are converted to maps so that all sources can share one
    // list. The order of appending decides who wins a shared number: drivers, then contacts, then
    // typed numbers.
    sms::Recipients all = app::core::db::to_maps(sms::filter_drivers(*ctx));
    all += sms::contacts(*ctx);
    all += sms::manual_numbers(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۲\nغلط\n09120000003"));
    // Adding the drivers again shows both rules: the one with a number is now a repeat and
    // disappears, the one without is kept a second time.
    all += app::core::db::to_maps(sms::filter_drivers(*ctx));
    const sms::Recipients rows = sms::dedupe(all);
    QStringList seen;
    // Name and raw are joined because drivers and contacts are recognised by name, typed entries
    // by what was typed.
    for (const QVariantMap& row : rows)
        seen << row.value("kind").toString() + ":" + row.value("name").toString() + row.value("raw").toString();
    // Nine rows go in and six come out. Dropped are the first contact, who shares the driver's
    // 09120000001, the typed 09120000002 already held by the second contact, and the repeated
    // driver.
    EXPECT_EQ(seen, (QStringList{"driver:بی‌شماره", "driver:راننده", "contact:مخاطب دوم", "manual:غلط",
                                 "manual:09120000003", "driver:بی‌شماره"}));
    // B has no mobile key and D has empty text; both count as having no number, so neither is
    // merged. C repeats A's number and goes.
    const sms::Recipients abcd{{{"mobile", "09120000001"}, {"name", "A"}},
                               {{"name", "B"}},
                               {{"mobile", "09120000001"}, {"name", "C"}},
                               {{"mobile", ""}, {"name", "D"}}};
    EXPECT_EQ(names_of(sms::dedupe(abcd)), (QStringList{"A", "B", "D"}));
}

// One mobile written in several stored forms is one target.
TEST_F(SmsRecipientLists, DedupeOnTheNormalForm)
{
    // The first four are writings of 09120000007 and collapse into A. E and F hold a number that
    // is not a mobile; being non-empty and equal, they still merge, unlike rows with no number.
    const sms::Recipients rows{{{"mobile", "09120000007"}, {"name", "A"}},
                               {{"mobile", "+98 912 000 0007"}, {"name", "B"}},
                               {{"mobile", "۰۹۱۲۰۰۰۰۰۰۷"}, {"name", "C"}},
                               {{"mobile", "9120000007"}, {"name", "D"}},
                               {{"mobile", "0211234567"}, {"name", "E"}},
                               {{"mobile", "0211234567"}, {"name", "F"}}};
    EXPECT_EQ(names_of(sms::dedupe(rows)), (QStringList{"A", "E"}));
}

}  // namespace
