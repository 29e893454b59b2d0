// Delivered tonnage from factory files: reading tonnage texts and sheets,
// matching deliveries to bills by date and plate, and recording them only on
// open days through the checked roads.
#include "app/services/delivery/delivery.h"
#include "app/services/bills/fixture.h"
#include "app/services/sheet_files.h"

using namespace bills_testing;
namespace delivery = app::services::delivery;

namespace {

// One input for parse_tonnage and the kilograms it must give. nullopt means not readable as a
// tonnage; 0.0 is a reading.
struct KgCase {
    const char* name;
    QVariant value;
    std::optional<double> kg;
};
void PrintTo(const KgCase& c, std::ostream* os) { *os << c.name; }
class TonnageTextTest : public ::testing::TestWithParam<KgCase> {};

// Every typed or stored form of a tonnage reads to the same kilograms; a figure
// of 1000 or more before the point is kilograms with a fraction, never tons.
TEST_P(TonnageTextTest, Kilograms) { EXPECT_EQ(delivery::parse_tonnage(GetParam().value), GetParam().kg); }

// Blanks and commas go first, so "25 000" is 25000 kg, but "25,3" turns into 253 and then into 253
// tons. The border is sharp: "999" is 999000 and "1000" stays 1000. After a slash at most three
// kilogram digits are allowed, hence "25/0300" has no reading, and neither has "24920/5", whose
// left side is already kilograms. "2000.125" keeps its three decimals as a fraction of a kilogram.
// "0" is refused while "0/0" reads as 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TonnageTextTest,
    ::testing::Values(KgCase {"tons", QStringLiteral("25"), 25000.0}, KgCase {"slash", QStringLiteral("25/300"), 25300.0},
                      KgCase {"point", QStringLiteral("25.3"), 25300.0}, KgCase {"zero_padded", QStringLiteral("15/020"), 15020.0},
                      KgCase {"space_thousands", QStringLiteral("25 000"), 25000.0},
                      KgCase {"persian_digits", QStringLiteral("۲۵/۳۰۰"), 25300.0},
                      KgCase {"ton_word", QStringLiteral("25 تن"), 25000.0},
                      KgCase {"kg_word", QStringLiteral("25 300 kg"), 25300.0},
                      KgCase {"one_digit_kilos", QStringLiteral("25/3"), 25300.0},
                      KgCase {"two_digit_kilos", QStringLiteral("25/03"), 25030.0},
                      KgCase {"hyphen", QStringLiteral("25-300"), 25300.0},
                      KgCase {"backslash", QStringLiteral("25\\300"), 25300.0},
                      KgCase {"four_kilo_digits", QStringLiteral("25/0300"), std::nullopt},
                      KgCase {"below_thousand", QStringLiteral("999"), 999000.0},
                      KgCase {"thousand", QStringLiteral("1000"), 1000.0}, KgCase {"zero", QStringLiteral("0"), std::nullopt},
                      KgCase {"zero_slash_zero", QStringLiteral("0/0"), 0.0},
                      KgCase {"negative", QStringLiteral("-5"), std::nullopt},
                      KgCase {"letters", QStringLiteral("abc"), std::nullopt},
                      KgCase {"capital_ton", QStringLiteral("25 Ton"), std::nullopt},
                      KgCase {"comma_is_thousands", QStringLiteral("25,3"), 253000.0},
                      KgCase {"number_25", 25, 25000.0}, KgCase {"number_25_3", 25.3, 25300.0},
                      KgCase {"number_four_decimals", 25.3456, 25345.6},
                      KgCase {"kilogram_fraction_text", QStringLiteral("24920.5"), 24920.5},
                      KgCase {"kilogram_fraction_number", 24920.5, 24920.5},
                      KgCase {"kilogram_fraction_three_digits", QStringLiteral("2000.125"), 2000.125},
                      KgCase {"kilogram_slash_is_no_tonnage", QStringLiteral("24920/5"), std::nullopt}),
    [](const ::testing::TestParamInfo<KgCase>& info) { return std::string(info.param.name); });

// Arabic yeh and kaf in a factory's plate letter meet the Persian letter of
// the driver's file, as the drivers' own key does; the Iran code is left out.
TEST(DeliveryPlateKey, OneTruckOneKey)
{
    // The driver's plate is stored in separate fields, while a factory writes it as one text. Both
    // must end in the same key, digits of three, letter, digits of two, without blanks, or a
    // delivery would never find its bill.
    const QVariantMap driver {{"plate_three", "345"}, {"plate_letter", "ی"}, {"plate_two", "12"}, {"plate_iran", "67"}};
    EXPECT_EQ(delivery::_bill_plate_key(driver), QStringLiteral("345ی12"));
    EXPECT_EQ(delivery::_plate_key(QStringLiteral("345 ي 12")), delivery::_bill_plate_key(driver)); // text-as-typed
    EXPECT_EQ(delivery::_plate_key(QStringLiteral("345 ك 12")), QStringLiteral("345ک12")); // text-as-typed
    // The two-digit part comes first here, in Persian digits and with the Iran code; the key still
    // has the order of the plain text on the right.
    EXPECT_EQ(delivery::_plate_key(QStringLiteral("۱۲ ع ۳۴۵ ایران ۶۷")), delivery::_plate_key(QStringLiteral("345 ع 12")));
    // With a part of the plate absent there is no key at all, so that an incomplete plate cannot
    // meet another one by chance.
    EXPECT_EQ(delivery::_bill_plate_key({{"plate_three", "345"}, {"plate_letter", "ع"}}), std::nullopt);
}

// Shared ground for the tests on files, matching and recording. Its helpers store bills whose
// drivers' plates meet the keys that item() writes, so a test can set up both sides of a match
// with the same three digits.
class DeliveryTest : public CompanyTest {
protected:
    QString file(const QString& name) { return company.env.root() + QLatin1Char('/') + name; }
    // Adds a driver once per three-digit number and reuses it afterwards. Bills with the same
    // number therefore belong to one truck, which the cases of several bills sharing a tonnage
    // depend on.
    qint64 driver_with(const QString& three)
    {
        if (!drivers.contains(three))
            drivers.insert(three, add_driver(QStringLiteral("راننده ") + three, three, QStringLiteral("12")));
        return drivers.value(three);
    }
    // Stores a bill with a fixed freight. The weight and the delivered tonnage are QVariants
    // because an empty weight is treated differently from 0 in matching, and an invalid variant
    // leaves the bill without a delivered tonnage.
    qint64 bill(const QString& no, const QString& date, const QVariant& weight, bool ar = false,
                const QString& three = QStringLiteral("345"), const QVariant& delivered = {})
    {
        return add_bill({{"bill_no", no}, {"date", date}, {"driver_id", driver_with(three)}, {"weight", weight},
                         {"freight_amount", 50000000}, {"is_after_receipt", ar ? 1 : 0},
                         {"delivered_weight", delivered}});
    }
    // A delivery row in the form that matching takes, made without a file. An empty ref becomes a
    // null, and a null date can be passed to stand for a row whose date could not be read.
    static QVariantMap item(const QVariant& date, double kg, const QString& three = QStringLiteral("345"),
                            const QString& ref = {})
    {
        return {{"date", date}, {"plate_key", three + QStringLiteral("ع12")}, {"plate", three + QStringLiteral(" ع 12")},
                {"delivered", kg}, {"ref", ref.isEmpty() ? QVariant() : QVariant(ref)}, {"driver_name", QVariant()}};
    }
    // Reads the column straight from the database, so the tests see what was really stored and not
    // what a service call reports.
    QVariant weight_of(qint64 id) { return scalar("SELECT delivered_weight FROM bills WHERE id = :i", {{"i", id}}); }
    // Driver ids by three-digit number. GoogleTest builds a new fixture object for each test, so
    // the map starts empty together with the company's data.
    QMap<QString, qint64> drivers;
};

// ---- reading a factory file

// A report with a title above its header: the header row is found, plates in
// both orders give one key, a lone total row and a row without plate or tonnage
// drop out, an empty date takes the default and an unreadable one stays null.
TEST_F(DeliveryTest, ReadsAFactoryReport)
{
    // The title and the blank row put the header at index 2, counted from 0. Six rows follow it:
    // preview counts four of them, and read_items keeps three, so the preview's total is an upper
    // figure and not the number of items to expect.
    const QString path = file("factory.csv");
    sheet_files::write_csv(path, {{"گزارش تحویل مقداری"},
                                  {""},
                                  {"تاریخ حواله", "شماره پلاک", "تناژ تحویلی", "شماره توزیع", "حمل کننده", "مشتری"},
                                  {"1403/05/10", "۱۲ ع ۳۴۵ ایران ۶۷", "24/920", "77", "علی", "x"},
                                  {"", "345 ع 12", "24920.5", "", "", ""},
                                  {"1403/99/99", "345 ع 12", "25", "", "", ""},
                                  {"", "", "", "", "", "فقط مشتری"},
                                  {"جمع کل:", "", "", "", "", ""},
                                  {"1403/05/10", "بدون پلاک", "20", "", "", ""}});
    const QVariantMap p = delivery::preview(path);
    EXPECT_EQ(p.value("header_row").toInt(), 2);
    EXPECT_EQ(p.value("total").toInt(), 4);
    const QVariantList items = delivery::read_items(path, {}, QStringLiteral("1403/05/11"));
    ASSERT_EQ(items.size(), 3);
    // The key leaves the Iran code out, but the plate text shown to people keeps it and is
    // rewritten in one order, whatever order the file used. "24/920" becomes 24920 kg.
    const QVariantMap first = items[0].toMap();
    EXPECT_EQ(first.value("plate_key").toString(), QStringLiteral("345ع12"));
    EXPECT_EQ(first.value("plate").toString(), QStringLiteral("ایران 67 - 345 ع 12"));
    EXPECT_EQ(first.value("delivered").toDouble(), 24920.0);
    EXPECT_EQ(first.value("ref").toString(), QStringLiteral("77"));
    // This row had an empty date cell and takes the default passed to read_items.
    EXPECT_EQ(items[1].toMap().value("date").toString(), QStringLiteral("1403/05/11"));
    EXPECT_EQ(items[1].toMap().value("delivered").toDouble(), 24920.5);
    // 1403/99/99 is a date somebody wrote but nobody can read. Giving it the default would place
    // the load on a wrong day without a word, so it stays null and the row is kept for the user to
    // see as unmatched.
    EXPECT_TRUE(items[2].toMap().value("date").isNull());
}

// The plate column is named before the tonnage when a report lacks both; an xls
// file from another program reads the same way as a CSV file.
TEST_F(DeliveryTest, MissingColumnsAndLegacyWorkbooks)
{
    // The message lists the headers found, and a blank one is given by its position counted from
    // 1, here column 2, so the user can see which cell is empty.
    const QString csv = file("bad.csv");
    sheet_files::write_csv(csv, {{"نام", "", "شرح"}, {"a", "b", "c"}});
    EXPECT_EQ(refusal([&] { delivery::read_items(csv); }),
              QStringLiteral("ستون «پلاک» در فایل پیدا نشد. سرستون‌های فایل: نام، ستون 2، شرح"));
    // write_xls returns an error text, and an empty one means that the file was written; the
    // ASSERT stops the test before it reads a file that is not there.
    const QString xls = file("factory.xls");
    ASSERT_EQ(sheet_files::write_xls(xls, {QVariantList {"تاریخ", "پلاک", "وزن", "وزن"},
                                           QVariantList {"1403/05/10", "345 ع 12", 1, 25.3}}),
              QString());
    // The first of the two like-named columns holds 1 and would read as 1000 kg; 25300 shows that
    // the second was taken.
    const QVariantList items = delivery::read_items(xls);
    ASSERT_EQ(items.size(), 1);
    // Two columns headed alike: the one further right is the tonnage.
    EXPECT_EQ(items[0].toMap().value("delivered").toDouble(), 25300.0);
}

// ---- matching

struct BillSpec {
    // A bill as written in the table of cases. Most rows need just number, date and weight; the
    // defaults give an ordinary bill of the truck 345 without a delivered tonnage.
    const char* no;
    const char* date;
    QVariant weight;
    bool ar = false;
    const char* three = "345";
    QVariant delivered = {};
};
// A delivery as written in the table, on the same truck by default. The date is a QVariant so that
// one case can leave it null.
struct ItemSpec {
    QVariant date;
    double kg;
    const char* three = "345";
    const char* ref = "";
};
// Bills and deliveries with the outcome expected from match. The window is the number of days a
// bill may lie from the delivery, and only_ar turns the preference for after-receipt bills on, not
// a filter: with it on, ordinary bills are still taken when their day has no after-receipt bill.
struct MatchCase {
    const char* name;
    QList<BillSpec> bills;
    QList<ItemSpec> items;
    int window = 1;
    bool only_ar = true;
    const char* matched;  // "bill_no=kg" in entry order, joined by blanks
    int unmatched = 0;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// DeliveryTest already derives from testing::Test through its base, so the parameter is added with
// WithParamInterface; TestWithParam would bring in a second Test base.
class DeliveryMatchTest : public DeliveryTest, public ::testing::WithParamInterface<MatchCase> {};

// The nearest day wins (the earlier of two), after-receipt bills are preferred
// within that day only, and a day's bills share the tonnage by their weight.
TEST_P(DeliveryMatchTest, Pairs)
{
    const MatchCase& c = GetParam();
    // Bills are stored in the order of the table, which matters for earlier_day_wins: the later
    // day goes in first there, so winning cannot come from the order of insertion.
    for (const BillSpec& b : c.bills)
        bill(QString::fromUtf8(b.no), QString::fromUtf8(b.date), b.weight, b.ar, QString::fromUtf8(b.three), b.delivered);
    // A bill without a driver has no plate to compare. It is added to every case, on the day most
    // of them use, and would show up as an extra entry if matching took it.
    add_bill({{"bill_no", "no-driver"}, {"date", "1403/05/10"}, {"weight", 1000}});
    QVariantList items;
    for (const ItemSpec& i : c.items)
        items << item(i.date, i.kg, QString::fromUtf8(i.three), QString::fromUtf8(i.ref));
    const QVariantMap res = delivery::match(*ctx, items, c.window, c.only_ar);
    QStringList got;
    for (const QVariant& v : res.value("matched").toList())
        got << v.toMap().value("bill_no").toString() + QLatin1Char('=') + QString::number(v.toMap().value("new_delivered").toDouble());
    // Comparing one joined text checks the bills, their shares and their order together; an empty
    // text means that nothing was matched.
    EXPECT_EQ(got.join(QLatin1Char(' ')), QString::fromUtf8(c.matched));
    EXPECT_EQ(res.value("unmatched").toList().size(), c.unmatched);
    // All rows given are counted, the undated and unmatched ones too.
    EXPECT_EQ(res.value("rows").toInt(), c.items.size());
}

// Sharing by weight: 24000 over bills of 10000 and 30000 gives 6000 and 18000. A weight of 0 takes
// a share of 0, whereas empty weights on all bills split evenly, 12000 each. Shares are rounded to
// two places, so 100 over 10000 and 20000 gives 33.33 and 66.67. Distance in days is decided
// before the after-receipt preference, which is why the ordinary bill of the same day beats the
// after-receipt bill of the day before. Two rows of one truck and day are summed first: 8000 +
// 9000 is 17000.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryMatchTest,
    ::testing::Values(
        MatchCase {"same_day", {{"A", "1403/05/10", 25000}}, {{"1403/05/10", 24000}}, 1, true, "A=24000"},
        MatchCase {"day_after_bill", {{"A", "1403/05/09", 25000}}, {{"1403/05/10", 24000}}, 1, true, "A=24000"},
        MatchCase {"window_zero", {{"A", "1403/05/09", 25000}}, {{"1403/05/10", 24000}}, 0, true, "", 1},
        MatchCase {"earlier_day_wins", {{"B", "1403/05/11", 25000}, {"A", "1403/05/09", 25000}},
                   {{"1403/05/10", 24000}}, 1, true, "A=24000"},
        MatchCase {"after_receipt_preferred", {{"A", "1403/05/10", 10000}, {"R", "1403/05/10", 30000, true}},
                   {{"1403/05/10", 24000}}, 1, true, "R=24000"},
        MatchCase {"no_preference_shares", {{"A", "1403/05/10", 10000}, {"R", "1403/05/10", 30000, true}},
                   {{"1403/05/10", 24000}}, 1, false, "A=6000 R=18000"},
        MatchCase {"same_day_ordinary_beats_near_after_receipt",
                   {{"A", "1403/05/10", 10000}, {"R", "1403/05/09", 30000, true}}, {{"1403/05/10", 24000}}, 1, true,
                   "A=24000"},
        MatchCase {"zero_weight_share", {{"A", "1403/05/10", 0}, {"B", "1403/05/10", 20000}}, {{"1403/05/10", 24000}},
                   1, true, "A=0 B=24000"},
        MatchCase {"empty_weights_equal", {{"A", "1403/05/10", QVariant()}, {"B", "1403/05/10", QVariant()}},
                   {{"1403/05/10", 24000}}, 1, true, "A=12000 B=12000"},
        MatchCase {"single_without_weight", {{"A", "1403/05/10", QVariant()}}, {{"1403/05/10", 24000}}, 1, true,
                   "A=24000"},
        MatchCase {"rows_summed", {{"A", "1403/05/10", 25000}}, {{"1403/05/10", 8000, "345", "r1"}, {"1403/05/10", 9000}},
                   1, true, "A=17000"},
        MatchCase {"undated_group_unmatched", {{"A", "1403/05/10", 25000}}, {{QVariant(), 5000}, {"1403/05/10", 24000}},
                   1, true, "A=24000", 1},
        MatchCase {"other_plate_unmatched", {{"A", "1403/05/10", 25000}}, {{"1403/05/10", 24000, "999"}}, 1, true, "",
                   1},
        MatchCase {"rounded_share", {{"A", "1403/05/10", 10000}, {"B", "1403/05/10", 20000}}, {{"1403/05/10", 100}}, 1,
                   true, "A=33.33 B=66.67"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// No dated row at all is refused; a stored weight shows as the old one; one
// bill reached by two neighbouring days is marked as a conflict on both entries.
TEST_F(DeliveryTest, MatchEdges)
{
    const QString none = QStringLiteral("در فایل کارخانه تاریخ معتبری پیدا نشد.");
    EXPECT_EQ(refusal([&] { delivery::match(*ctx, {}); }), none);
    EXPECT_EQ(refusal([&] { delivery::match(*ctx, {item(QVariant(), 100)}); }), none);
    bill("A", "1403/05/10", 25000, false, "345", 21000);
    // Both deliveries lie one day from the only bill, on either side, so two groups reach it.
    // match reports both and marks them; it does not pick one.
    const QVariantMap res = delivery::match(*ctx, {item("1403/05/09", 100), item("1403/05/11", 200)});
    const QVariantList m = res.value("matched").toList();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(res.value("groups").toInt(), 2);
    for (const QVariant& v : m) {
        EXPECT_TRUE(v.toMap().value("conflict").toBool());
        // A bill that already has a tonnage is still matched, with the stored figure beside the
        // new one. Leaving it unwritten is the task of apply.
        EXPECT_EQ(v.toMap().value("old_delivered").toDouble(), 21000.0);
    }
    // The item has a valid date, so the refusal can come from the missing permission and not from
    // the check on dates.
    EXPECT_EQ(refusal([&] { delivery::match(*make_context("custom", QSet<QString>{}), {item("1403/05/10", 1)}); }),
              DENIED);
}

// Every entry carries its group (first row's plate and driver, summed tonnage,
// the refs in order) and its bill as read, each value in the type it had; an
// unmatched group carries the group alone.
TEST_F(DeliveryTest, MatchEntriesCarryTheGroupAndTheBill)
{
    // Two after-receipt bills on one day, so the group is shared between them; just the second has
    // a stored tonnage, which shows how an absent and a present old value appear.
    const qint64 a = bill("A", "1403/05/10", 25000, true);
    const qint64 b = bill("B", "1403/05/10", 15000, true, "345", 700);
    QVariantMap first = item("1403/05/10", 8000, "345", "r1");
    first.insert("driver_name", QStringLiteral("علی"));
    QVariantMap second = item("1403/05/10", 9000.5, "345", "r2");
    second.insert("plate", QStringLiteral("other text"));
    // The row of another truck stands between the rows of the first, so grouping cannot rely on
    // neighbouring rows. The group's sum is 8000 + 9000.5 + 0.25 = 17000.75, and the last row has
    // no ref and adds none to the list.
    const QVariantMap res = delivery::match(*ctx, {first, item("1403/05/12", 300, "999"), second, item("1403/05/10", 0.25)});
    // Turns an entry into lines of key, type and value. Comparing the full text catches a changed
    // type, such as an int where a qlonglong was, and also a key too many or too few. A null value
    // has no type name and shows as a bare colon. The list of refs is joined by hand because a
    // QVariant holding several strings has no plain text form.
    const auto typed = [](const QVariantMap& m) {
        QStringList out;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            out << it.key() + QLatin1Char('=') + QLatin1String(it.value().typeName()) + QLatin1Char(':') +
                       (it.value().typeId() == QMetaType::QStringList ? it.value().toStringList().join(QLatin1Char('|'))
                                                                         : it.value().toString());
        return out.join(QLatin1Char('\n')).toStdString();
    };
    // The part that both entries share. The plate text comes from the first row, so "other text"
    // from the second does not appear.
    const QStringList group {"date=QString:1403/05/10", "delivered=double:17000.75", "driver_name=QString:علی",
                             "plate=QString:345 ع 12", "plate_key=QString:345ع12", "refs=QStringList:r1|r2", "rows=int:3"};
    const auto entry = [&](qint64 id, const char* no, const char* weight, const char* freight_type, const char* old,
                           const char* share) {
        QStringList out = group;
        out << "ar_status=QString:pending" << "bill_date=QString:1403/05/10"
            << "bill_driver=QString:" + QStringLiteral("راننده 345") << "bill_id=qlonglong:" + QString::number(id)
            << "bill_no=QString:" + QString::fromUtf8(no) << "bill_weight=double:" + QString::fromUtf8(weight)
            << "conflict=bool:false" << "freight_amount=" + QString::fromUtf8(freight_type) + ":50000000"
            << "is_after_receipt=bool:true" << "new_delivered=double:" + QString::fromUtf8(share)
            << "old_delivered=" + QString::fromUtf8(old);
        // A QVariantMap runs through its keys in sorted order, so the expected lines are sorted
        // too before they are joined.
        out.sort();
        return out.join(QLatin1Char('\n')).toStdString();
    };
    const QVariantList matched = res.value("matched").toList();
    ASSERT_EQ(matched.size(), 2);
    // 25000 of 40000 is 0.625 of 17000.75, rounded to 10625.47; the other bill gets 0.375 of it,
    // 6375.28, and the two add up to the whole again.
    EXPECT_EQ(typed(matched[0].toMap()), entry(a, "A", "25000", "qlonglong", ":", "10625.47"));
    EXPECT_EQ(typed(matched[1].toMap()), entry(b, "B", "15000", "qlonglong", "double:700", "6375.28"));
    const QVariantList unmatched = res.value("unmatched").toList();
    ASSERT_EQ(unmatched.size(), 1);
    // No bill keys at all, not even null ones, so a reader of the result has to look in the
    // unmatched list for group data alone.
    EXPECT_EQ(typed(unmatched[0].toMap()),
              QStringList({"date=QString:1403/05/12", "delivered=double:300", "driver_name=:", "plate=QString:999 ع 12",
                           "plate_key=QString:999ع12", "refs=QStringList:", "rows=int:1"})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(res.value("groups").toInt(), 2);
    EXPECT_EQ(res.value("rows").toInt(), 4);
}

// ---- recording

// apply writes only fillable bills on open days: a skipped entry counts
// nowhere, a stored weight stays, two entries for one bill write neither, and
// bills of a finally registered day or a closed cash sheet are left and counted.
TEST_F(DeliveryTest, ApplyPassesOverWhatItMustNotWrite)
{
    // One bill per outcome, each on its own truck. The entries below are built by hand, so apply
    // is tested on what it checks itself and not on what match would have sorted out before.
    const qint64 fill = bill("F", "1403/05/10", 25000);
    const qint64 had = bill("H", "1403/05/10", 25000, false, "346", 1000);
    const qint64 twice = bill("T", "1403/05/10", 25000, false, "347");
    const qint64 final_day = bill("L", "1403/05/12", 25000, false, "348");
    const qint64 closed_day = bill("C", "1403/05/13", 25000, false, "349");
    const qint64 skipped = bill("S", "1403/05/10", 25000, false, "350");
    // Two separate tables can lock a day: a final status in bill_days and a closed sheet in
    // daily_sheets. Either one is enough.
    insert("bill_days", {{"date", "1403/05/12"}, {"status", "final"}});
    insert("daily_sheets", {{"date", "1403/05/13"}, {"status", "closed"}});
    // The keys of a match entry that this test fills in. There is no conflict flag among them, so
    // the two entries for one bill must be found by their bill_id.
    auto entry = [](qint64 id, double kg, const QVariant& old = {}, const QStringList& refs = {}) {
        return QVariantMap {{"bill_id", id}, {"new_delivered", kg}, {"old_delivered", old}, {"refs", refs}};
    };
    QVariantMap skip = entry(skipped, 5);
    skip.insert("skip", true);
    const QString long_ref = QString(70, QLatin1Char('7'));
    // The pair of entries for the bill T counts as one conflict, because the count is of bills and
    // not of entries.
    const QVariantList matched {entry(fill, 24000.5, 0, {"12", long_ref}), entry(had, 2, 1000), entry(twice, 3),
                                entry(twice, 4), entry(final_day, 5), entry(closed_day, 6), skip};
    // Notices and audit count are taken after the setup, so what is compared below comes from
    // apply alone.
    topics.clear();
    const qint64 audits = company.audit_count();
    const QVariantMap res = delivery::apply(*ctx, matched);
    EXPECT_EQ(res.value("updated").toInt(), 1);
    EXPECT_EQ(res.value("already_had").toInt(), 1);
    EXPECT_EQ(res.value("conflicts").toInt(), 1);
    EXPECT_EQ(res.value("locked").toInt(), 2);
    EXPECT_EQ(weight_of(fill).toDouble(), 24000.5);
    // The refs are joined with a Persian comma and a blank and cut to 60 characters: the first
    // four are "12، ", and 56 of the 70 sevens remain.
    EXPECT_EQ(scalar("SELECT delivery_ref FROM bills WHERE id = :i", {{"i", fill}}).toString(),
              (QStringLiteral("12، ") + long_ref).left(60));
    EXPECT_EQ(weight_of(had).toDouble(), 1000.0);
    // For the bill named twice neither 3 nor 4 is stored, since nothing tells which is right.
    for (qint64 id : {twice, final_day, closed_day, skipped})
        EXPECT_TRUE(weight_of(id).isNull()) << id;
    // Six entries were passed over and one bill was written, which leaves one audit record and one
    // notice for the listeners.
    EXPECT_EQ(company.audit_count(), audits + 1);
    EXPECT_EQ(topics, QStringList {"bills"});
    EXPECT_EQ(refusal([&] { delivery::apply(*make_context("viewer"), matched); }), DENIED);
}

// A file read, matched and recorded in one call; clear empties both columns
// of the given bills but leaves a finally registered day alone.
TEST_F(DeliveryTest, ImportFileAndClear)
{
    // Both bills have a row in the file, but the second lies on a finally registered day, so the
    // import shows one written and one locked.
    const qint64 a = bill("A", "1403/05/10", 25000);
    const qint64 b = bill("B", "1403/05/12", 25000, false, "346");
    insert("bill_days", {{"date", "1403/05/12"}, {"status", "final"}});
    const QString path = file("f.csv");
    // The headers are worded differently from those in the report test and have to be recognised
    // all the same. "24/5" is 24 tons and 500 kg.
    sheet_files::write_csv(path, {{"تاریخ", "پلاک", "تحویلی", "حواله"},
                                  {"1403/05/10", "345 ع 12", "24/5", "9"},
                                  {"1403/05/12", "346 ع 12", "24", ""}});
    const QVariantMap res = delivery::import_file(*ctx, path);
    EXPECT_EQ(res.value("updated").toInt(), 1);
    EXPECT_EQ(res.value("locked").toInt(), 1);
    EXPECT_EQ(weight_of(a).toDouble(), 24500.0);
    // The first bill is listed twice on purpose. The counts add up to the three ids given, two
    // cleared and one locked, so a repeated id is counted again and causes no error.
    const QVariantMap cleared = delivery::clear(*ctx, {a, b, a});
    EXPECT_EQ(cleared.value("cleared").toInt(), 2);
    EXPECT_EQ(cleared.value("locked").toInt(), 1);
    EXPECT_TRUE(weight_of(a).isNull());
    EXPECT_TRUE(scalar("SELECT delivery_ref FROM bills WHERE id = :i", {{"i", a}}).isNull());
    // With no bills given nothing changes, and listeners must not be told to reload.
    topics.clear();
    EXPECT_EQ(delivery::clear(*ctx, {}).value("cleared").toInt(), 0);
    EXPECT_TRUE(topics.isEmpty());
}

// The typed road refuses the whole call, naming the day, when one bill's day
// is locked, and writes nothing; otherwise one audited update per bill.
TEST_F(DeliveryTest, SetDeliveredWeights)
{
    // The open bill starts with 7000 so that a partial write would be seen: it stands before the
    // locked one in the list, and a loop that wrote as it went would leave 1 behind.
    const qint64 open = bill("A", "1403/05/10", 25000, false, "345", 7000);
    const qint64 other = bill("B", "1403/05/10", 25000, false, "346");
    const qint64 locked = bill("C", "1403/05/13", 25000, false, "347");
    insert("daily_sheets", {{"date", "1403/05/13"}, {"status", "closed"}});
    topics.clear();
    const qint64 audits = company.audit_count();
    const QString refused = refusal([&] { delivery::set_delivered_weights(*ctx, {{open, 1.0}, {locked, 2.0}}); });
    // The day is searched for inside the message, as the rest of its wording is not what this test
    // is about.
    EXPECT_TRUE(refused.contains(QStringLiteral("1403/05/13"))) << refused.toStdString();
    EXPECT_EQ(weight_of(open).toDouble(), 7000.0);
    EXPECT_TRUE(weight_of(locked).isNull());
    // A refused call leaves no trace either: no audit record and no notice.
    EXPECT_EQ(company.audit_count(), audits);
    EXPECT_TRUE(topics.isEmpty());

    // The closed sheet was tried above; a finally registered day has to refuse the call in the
    // same way.
    insert("bill_days", {{"date", "1403/05/14"}, {"status", "final"}});
    const qint64 final_bill = bill("D", "1403/05/14", 25000, false, "348");
    EXPECT_TRUE(refusal([&] { delivery::set_delivered_weights(*ctx, {{final_bill, 1.0}}); })
                    .contains(QStringLiteral("1403/05/14")));

    // nullopt empties the column, and a bill that has a tonnage may be changed here, unlike in
    // apply, which leaves a stored figure alone. The return value counts the bills, the emptied
    // one included.
    EXPECT_EQ(delivery::set_delivered_weights(*ctx, {{open, std::nullopt}, {other, 24920.5}}), 2);
    EXPECT_TRUE(weight_of(open).isNull());
    EXPECT_EQ(weight_of(other).toDouble(), 24920.5);
    EXPECT_EQ(audit_count("bill", "update"), 2);
    // Two bills have two audit records but one notice, so listeners reload once for the whole
    // call.
    EXPECT_EQ(topics, QStringList {"bills"});
    EXPECT_EQ(refusal([&] { delivery::set_delivered_weights(*make_context("viewer"), {{other, 1.0}}); }), DENIED);
}

}  // namespace
