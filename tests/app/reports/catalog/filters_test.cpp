// The shared report filters (normalising, caption, SQL conditions on bills)
// and the table and sheet helpers the report builders print long lists with.
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

#include <gtest/gtest.h>

using namespace bills_testing;
namespace engine = app::reports::engine;
using report_blocks::blocks;
namespace catalog = app::reports::catalog;

namespace {

// All four keys are set even when a part is blank, so a kept plate is compared whole: an
// Iran-code-only plate still carries its three empty parts.
QVariantMap plate(const QString& two, const QString& letter, const QString& three, const QString& iran)
{
    return {{"plate_two", two}, {"plate_letter", letter}, {"plate_three", three}, {"plate_iran", iran}};
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique
// within the suite and made of letters, digits and underscores. The caption is the full expected
// text, separator included.
struct NormaliseCase {
    const char* name;
    QVariantMap given;
    QVariantMap expected;
    QString caption;
};

class Normalise : public ::testing::TestWithParam<NormaliseCase> {};

// Each row: what survives normalising, and the caption of it.
TEST_P(Normalise, KeepsOnlyAcceptedValues)
{
    const NormaliseCase& c = GetParam();
    const QVariantMap f = catalog::report_filters(c.given);
    // The maps are compared whole, so a rejected key that stays behind with an empty value fails
    // here just as a wrong value does.
    EXPECT_EQ(f, c.expected);
    // Normalising is idempotent and the caption reads raw and normalised maps alike.
    EXPECT_EQ(catalog::report_filters(f), f);
    // The raw map goes in first, because a caption that skipped normalising would show blanks,
    // zero bounds and unknown kinds that the report does not filter by.
    EXPECT_EQ(catalog::filters_caption(c.given), c.caption);
    EXPECT_EQ(catalog::filters_caption(f), c.caption);
}

// Leads a caption that has at least one part. With nothing to name the caption is an empty string,
// without this separator, which is why some rows expect "" although a filter survives.
const QString F = QStringLiteral(" | فیلتر: ");

// Zero means no bound, but a negative amount is a bound: -5000 stays. Fractions are cut, not
// rounded, so 12345.9 gives 12345. The after-receipt choice has to be a real boolean: the integer
// 1 is dropped. An unknown status is dropped, while an unknown category passes through and is
// captioned by its key. QVariantMap sorts by key (age, category, destination, driver_id, status),
// so the order driver, destination, age, category, status in the debtor row has to come from the
// caption code itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    ::testing::Values(
        NormaliseCase {"Empty", {}, {}, ""},
        NormaliseCase {"AllBlank",
                       {{"cargo_kind", QVariant()}, {"amount_min", 0}, {"amount_max", 0.0}, {"has_ar", QVariant()},
                        {"branch_id", QVariant()}, {"destination", "   "}, {"date_from", ""}, {"as_of", "1403/01/01"}},
                       {},
                       ""},
        NormaliseCase {"UnknownKindsAndStatusesDropped",
                       {{"cargo_kind", "جعبه"}, {"age", "1-2"}, {"status", "partial"}, {"has_ar", 1}},
                       {},
                       ""},
        NormaliseCase {"NegativeAmountAppliedAndFractionCut",
                       {{"amount_min", -5000}, {"amount_max", 12345.9}},
                       {{"amount_min", -5000LL}, {"amount_max", 12345LL}},
                       F + "مبلغ بیشتر از -5,000، مبلغ کمتر از 12,345"},
        NormaliseCase {"AmountTextSpellingANumber", {{"amount_min", " 2500 "}}, {{"amount_min", 2500LL}},
                       F + "مبلغ بیشتر از 2,500"},
        NormaliseCase {"BranchIdTextWithName",
                       {{"branch_id", "12"}, {"branch_name", "شعبه شرق"}},
                       {{"branch_id", 12LL}, {"branch_name", "شعبه شرق"}},
                       F + "شعبه: شعبه شرق"},
        NormaliseCase {"BranchWithoutName", {{"branch_id", 3}}, {{"branch_id", 3LL}}, F + "شعبه: 3"},
        NormaliseCase {"BadBranchIdDroppedNameKeptUncaptioned",
                       {{"branch_id", "abc"}, {"branch_name", "مرکزی"}},
                       {{"branch_name", "مرکزی"}},
                       ""},
        NormaliseCase {"PlateWithLetterOnlyDropped", {{"plate", plate("", "ع", " ", "")}}, {}, ""},
        NormaliseCase {"PlateWithIranCodeOnlyKept",
                       {{"plate", plate("", "", "", "45")}},
                       {{"plate", plate("", "", "", "45")}},
                       F + "پلاک: —"},
        NormaliseCase {"FullPlate",
                       {{"plate", plate("12", "ع", "513", "45")}},
                       {{"plate", plate("12", "ع", "513", "45")}},
                       F + "پلاک: ایران 45 - 513 ع 12"},
        NormaliseCase {"CargoUnknownAndAfterReceiptNo",
                       {{"cargo_kind", "unknown"}, {"has_ar", false}},
                       {{"cargo_kind", "unknown"}, {"has_ar", false}},
                       F + "نوع بار: نامشخص، فاقد کرایه پس از رسید"},
        NormaliseCase {"CargoAndAfterReceiptYes",
                       {{"cargo_kind", "فله"}, {"has_ar", true}},
                       {{"cargo_kind", "فله"}, {"has_ar", true}},
                       F + "نوع بار: فله، دارای کرایه پس از رسید"},
        NormaliseCase {"OnlyDateTo", {{"date_to", " 1403/05/10 "}}, {{"date_to", "1403/05/10"}},
                       F + "از ابتدا تا 1403/05/10"},
        NormaliseCase {"OnlyDateFrom", {{"date_from", "1403/05/01"}}, {{"date_from", "1403/05/01"}},
                       F + "از 1403/05/01 تا امروز"},
        NormaliseCase {"DebtorFiltersInCaptionOrder",
                       {{"status", "overdue"}, {"category", "shortage"}, {"age", "90+"}, {"destination", " تهران "},
                        {"driver_id", "7"}},
                       {{"status", "overdue"}, {"category", "shortage"}, {"age", "90+"}, {"destination", "تهران"},
                        {"driver_id", 7LL}},
                       F + "راننده: 7، مقصد: تهران، قدمت بدهی: بیش از ۹۰ روز، نوع بدهی: کسری صندوق، وضعیت: معوق"},
        NormaliseCase {"UnknownCategoryShownAsKey", {{"category", "other"}}, {{"category", "other"}},
                       F + "نوع بدهی: other"},
        NormaliseCase {"UnsettledNeverCaptioned", {{"status", "unsettled"}}, {{"status", "unsettled"}}, ""},
        NormaliseCase {"SettledCaptioned", {{"status", "settled"}}, {{"status", "settled"}},
                       F + "وضعیت: تسویه‌شده"},
        NormaliseCase {"StatusTitles", {{"status", "open"}}, {{"status", "open"}}, F + "وضعیت: بدهکار"}),
    [](const ::testing::TestParamInfo<NormaliseCase>& info) { return std::string(info.param.name); });

// An amount that is no whole number reaches the caller as the conversion error.
TEST(ReportFilters, AmountTextThatIsNoNumberFails)
{
    // Blank text counts as no bound and is dropped, but text that holds something other than a
    // number throws, so a mistyped limit cannot silently widen the report.
    EXPECT_THROW(catalog::report_filters({{"amount_max", "12x"}}), std::invalid_argument);
    // Text is stricter than a number here: the number 12345.9 is cut to 12345, while the text
    // "1.5" is refused. The temporary map only supplies something modifiable for the parameter
    // argument to bind to, and it lives until the call has ended.
    EXPECT_THROW(catalog::_bill_where(*std::make_unique<QVariantMap>(), {{"amount_min", "1.5"}}), std::invalid_argument);
}

// One filter map as seen by one kind of caller. with_amount is read only when aliased is true,
// since the unaliased call always names its amount column. params lists just what the call adds;
// the test puts in the caller's own parameter itself.
struct WhereCase {
    const char* name;
    QVariantMap filters;
    bool aliased;
    bool with_amount;
    QStringList conditions;
    QVariantMap params;
};

class BillWhere : public ::testing::TestWithParam<WhereCase> {};

// Each row: the conditions and parameters for one filter map and one caller.
TEST_P(BillWhere, Conditions)
{
    const WhereCase& c = GetParam();
    // Stands for a parameter the caller bound before asking for conditions. The call must add to
    // the map and leave this entry as it was.
    QVariantMap p {{"mine", 1}};
    // Three kinds of caller: a query with the bills aliased and an amount column, the same without
    // an amount column, and a query on the bare table.
    const QStringList where = c.aliased ? (c.with_amount ? catalog::_bill_where(p, c.filters, "b", "b.freight_amount")
                                                         : catalog::_bill_where(p, c.filters, "b", ""))
                                        : catalog::_bill_where(p, c.filters, "", "freight_amount");
    // QStringList equality is ordered, so this fixes the sequence of conditions (cargo, lower
    // bound, upper bound, after-receipt, branch) as well as their text.
    EXPECT_EQ(where, c.conditions);
    QVariantMap expected = c.params;
    expected.insert("mine", 1);
    EXPECT_EQ(p, expected);
}

// Values taken from the filters are bound, apart from the after-receipt choice, which is written
// as a literal 0 or 1: five filters in the aliased row give five conditions but four parameters.
// Unknown cargo needs no parameter either, and its COALESCE matches both NULL and the empty
// string. The branch given as the text "9" is bound as the number 9, so normalising applies to a
// raw map here too.
INSTANTIATE_TEST_SUITE_P(
    Cases, BillWhere,
    ::testing::Values(
        WhereCase {"NothingLeavesParamsAlone", {{"status", "all"}, {"amount_min", 0}}, true, true, {}, {}},
        WhereCase {"UnknownCargoNoParameter", {{"cargo_kind", "unknown"}}, true, true,
                   {"COALESCE(b.cargo_kind, '') = ''"}, {}},
        WhereCase {"AllAliased",
                   {{"cargo_kind", "پاکت"}, {"amount_min", 10}, {"amount_max", 20}, {"has_ar", false}, {"branch_id", 4}},
                   true,
                   true,
                   {"b.cargo_kind = :rf_ck", "b.freight_amount >= :rf_amin", "b.freight_amount <= :rf_amax",
                    "b.is_after_receipt = 0", "b.branch_id = :rf_br"},
                   {{"rf_ck", "پاکت"}, {"rf_amin", 10LL}, {"rf_amax", 20LL}, {"rf_br", 4LL}}},
        WhereCase {"EmptyAmountColumnIgnoresBounds", {{"amount_min", 10}, {"amount_max", 20}}, true, false, {}, {}},
        // The after-receipt choice holds on unaliased queries as well.
        WhereCase {"UnaliasedAllUnprefixed",
                   {{"cargo_kind", "unknown"}, {"amount_max", 20}, {"has_ar", true}, {"branch_id", "9"}},
                   false,
                   true,
                   {"COALESCE(cargo_kind, '') = ''", "freight_amount <= :rf_amax", "is_after_receipt = 1",
                    "branch_id = :rf_br"},
                   {{"rf_amax", 20LL}, {"rf_br", 9LL}}}),
    [](const ::testing::TestParamInfo<WhereCase>& info) { return std::string(info.param.name); });

// String comparison alone would not show a misspelt column or an unbound parameter, so this
// fixture has the database run the conditions.
class BillWhereQuery : public CompanyTest {
protected:
    // Returns the matching ids in ascending order, so expected lists have to name the bills in the
    // order they were added.
    QList<qint64> ids(const QVariantMap& filters, bool aliased)
    {
        QVariantMap p;
        const QStringList where = aliased ? catalog::_bill_where(p, filters, "b", "b.freight_amount")
                                          : catalog::_bill_where(p, filters, "", "freight_amount");
        // The placeholder takes either a whole WHERE clause or nothing. The keyword cannot stand
        // in the template, because without filters it would be left with no condition after it,
        // which is a syntax error.
        const QString sql = aliased ? QStringLiteral("SELECT b.id FROM bills b %1 ORDER BY b.id")
                                    : QStringLiteral("SELECT id FROM bills %1 ORDER BY id");
        QList<qint64> out;
        // The conditions come back as separate strings and the caller joins them with AND. Each
        // row has a single column, so its first value is the id.
        for (const QVariantMap& r :
             db.fetchall(sql.arg(where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(" AND ")), p))
            out.append(r.first().toLongLong());
        return out;
    }
};

// The conditions run on a real company file, aliased and not, and select the right bills.
TEST_F(BillWhereQuery, SelectsOnRealBills)
{
    const qint64 packed = add_bill({{"cargo_kind", "پاکت"}, {"freight_amount", 1000}, {"is_after_receipt", 1}});
    const qint64 bulk = add_bill({{"cargo_kind", "فله"}, {"freight_amount", 2000}, {"branch_id", 5}});
    const qint64 none = add_bill({{"freight_amount", 2000}, {"is_after_receipt", 1}});
    // Cargo kind is stored here as an empty string, whereas the bill before it is added without
    // one. The unknown filter has to find both.
    const qint64 blank = add_bill({{"cargo_kind", ""}, {"freight_amount", 3000}, {"branch_id", 5}});
    for (bool aliased : {true, false}) {
        // Names the pass, aliased or not, in a failure message, since the same expectations run
        // twice.
        SCOPED_TRACE(aliased);
        EXPECT_EQ(ids({}, aliased), (QList<qint64> {packed, bulk, none, blank}));
        EXPECT_EQ(ids({{"cargo_kind", "unknown"}}, aliased), (QList<qint64> {none, blank}));
        EXPECT_EQ(ids({{"has_ar", true}}, aliased), (QList<qint64> {packed, none}));
        // Neither of these two bills sets the after-receipt flag, so the fixture's default has to
        // be stored as 0 for them to match. Both filters must hold at once.
        EXPECT_EQ(ids({{"has_ar", false}, {"branch_id", 5}}, aliased), (QList<qint64> {bulk, blank}));
        // Equal bounds keep exactly that amount.
        EXPECT_EQ(ids({{"amount_min", 2000}, {"amount_max", 2000}}, aliased), (QList<qint64> {bulk, none}));
    }
}

// One day of the cash book with fixed figures, where 170 is 1000 − 400 − 300 − 100 − 50 + 20. The
// variance is passed in separately and is not worked out from the others, so a test can choose its
// sign freely.
QVariantMap day(const QString& date, qint64 variance, const QVariant& preparer = QVariant(),
                qint64 discount = 0, qint64 extra = 0)
{
    return {{"date", date},         {"weekday", "شنبه"},      {"commission_total", 1000},
            {"card_total", 400},    {"cash_effective", 300},  {"card_to_card", 100},
            {"new_debts_total", 50}, {"prev_debts_received", 20}, {"difference", 170},
            {"discount", discount}, {"extra_received", extra}, {"variance", variance},
            {"preparer", preparer}};
}

// Every row differs from the others, so a list cut at the wrong end or reordered shows up in the
// comparison.
QList<QVariantList> rows(int n)
{
    QList<QVariantList> out;
    for (int i = 0; i < n; ++i)
        out.append({i, QStringLiteral("r%1").arg(i)});
    return out;
}

// A list of the limit prints whole without a note; one more prints the limit and counts one left out.
TEST(ReportTables, CapAtTheLimitAndOneOver)
{
    // Empty, exactly the limit of 5, one over and several over. The last two leave out 1 and 4
    // rows, the counts the note has to give.
    for (const int n : {0, 5, 6, 9}) {
        SCOPED_TRACE(n);
        engine::Report r(nullptr, "t");
        const QList<QVariantList> printed = catalog::_cap(r, rows(n), 5, QStringLiteral("بارنامه"));
        EXPECT_EQ(printed, rows(std::min(n, 5)));
        const QList<engine::Note> notes = blocks<engine::Note>(r);
        // Asserted rather than expected, because the first note is read below.
        ASSERT_EQ(notes.size(), n > 5 ? 1 : 0);
        // Capping trims the list and adds the note, nothing more. The full list that the note
        // promises in the Excel output has to be added by the caller.
        EXPECT_TRUE(r.sheets.isEmpty());
        if (n > 5) {
            EXPECT_EQ(notes[0].kind, "info");
            EXPECT_EQ(notes[0].text, QStringLiteral("برای چاپ تک‌صفحه‌ای، %1 بارنامه دیگر در این صفحه نیامده است؛ "
                                                    "فهرست کامل در خروجی اکسل همین گزارش موجود است.")
                                         .arg(n - 5));
        }
    }
}

// The Excel-only sheet: name cut to 31 characters, raw cells, no printed block.
TEST(ReportTables, ExcelSheetTakesNoRoomOnThePage)
{
    engine::Report r(nullptr, "t");
    // Longer than the 31 characters Excel allows in a sheet name, so the cut has to take effect.
    const QString name = QString(40, QChar(u'ب'));
    catalog::_excel_sheet(r, name, {"a", "b"}, {{1.5, QVariant()}, {"x", 7}});
    // A sheet without rows is still added. The last argument holds zero-based indexes of the money
    // columns; the call above leaves it out and gets none.
    catalog::_excel_sheet(r, "دوم", {"a"}, {}, {0});
    // Printed blocks are kept in items and workbook sheets in sheets, so an empty items means the
    // page is untouched.
    EXPECT_TRUE(r.items.empty());
    ASSERT_EQ(r.sheets.size(), 2);
    EXPECT_EQ(r.sheets[0].name, name.left(31));
    // Numbers stay numbers and the null cell stays null; nothing is turned into display text.
    EXPECT_EQ(r.sheets[0].rows, (QList<QVariantList> {{1.5, QVariant()}, {"x", 7}}));
    EXPECT_TRUE(r.sheets[0].money_cols.isEmpty());
    EXPECT_EQ(r.sheets[1].money_cols, QSet<int> {0});
}

// The daily table: shaded days, the discount-minus-extra column, empty
// preparer, the totals, and the Excel-only twin with the same sheet.
TEST(ReportTables, DailyTableAndItsSheet)
{
    // The three days cover a zero, a negative and a positive variance, and a preparer that is
    // named, a null variant and a null string. Discount minus extra comes to 0, −5000 and 300.
    const QList<QVariantMap> days {day("1403/05/01", 0, "مریم"), day("1403/05/02", -10, QVariant(), 0, 5000),
                                   day("1403/05/03", 25, QString(), 300, 0)};
    engine::Report r(nullptr, "t");
    // The order of these two calls matters below: the table call adds a printed table and sheet 0,
    // the Excel call adds sheet 1 and no table.
    catalog::_daily_table(r, days);
    catalog::_daily_sheet_excel(r, days);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 1);
    const engine::Table& t = tables[0];
    // The first header is skipped. Counting it as column 0, discount minus extra is column 10, the
    // variance column 11 and the preparer column 12, the indexes used in the checks that follow.
    EXPECT_EQ(t.headers.mid(1), (QStringList {"تاریخ", "روز", "کمیسیون", "کارتخوان", "نقد خالص", "کارت‌به‌کارت",
                                               "بدهی امروز", "دریافت بدهی قبلی", "مغایرت", "تخفیف−اضافه", "مانده",
                                               "تنظیم‌کننده"}));
    // A day is shaded when its variance is not zero, whether cash is short or over, so −10 and 25
    // get the same colour.
    EXPECT_EQ(t.row_colors, (QStringList {"", "#FEF2F2", "#FEF2F2"}));
    EXPECT_EQ(t.font_size, 6.6);
    EXPECT_EQ(t.body[0][12].text, "مریم");
    EXPECT_EQ(t.body[1][12].text, "");
    EXPECT_EQ(t.body[1][10].text, engine::money(-5000));
    EXPECT_EQ(t.body[2][10].text, engine::money(300));
    EXPECT_EQ(t.foot->at(1).text, "جمع");
    EXPECT_EQ(t.foot->at(3).text, engine::money(3000));
    // The total of the combined column: 0 + (0 − 5000) + (300 − 0) = −4700. The variance total
    // after it is 0 − 10 + 25 = 15, so opposite signs offset each other.
    EXPECT_EQ(t.foot->at(10).text, engine::money(-4700));
    EXPECT_EQ(t.foot->at(11).text, engine::money(15));
    ASSERT_EQ(r.sheets.size(), 2);
    EXPECT_EQ(r.sheets[0].name, "دفتر روزانه");
    // Three days and the total row. Unlike the printed table, which keeps its totals in a separate
    // foot, the sheet holds them as its last row.
    EXPECT_EQ(r.sheets[0].rows.size(), 4);
    // The sheet carries the plain number where the printed cell carries formatted text, so it can
    // still be calculated with in the workbook.
    EXPECT_EQ(r.sheets[0].rows[1][10], QVariant(-5000LL));
    EXPECT_EQ(r.sheets[0].rows.last()[1], "جمع");
    EXPECT_TRUE(r.sheets[0].has_totals);
    EXPECT_EQ(r.sheets[1].name, r.sheets[0].name);
    EXPECT_EQ(r.sheets[1].headers, r.sheets[0].headers);
    EXPECT_EQ(r.sheets[1].rows, r.sheets[0].rows);
    EXPECT_EQ(r.sheets[1].money_cols, r.sheets[0].money_cols);
}

// An empty month still prints the table with a zero total row; its sheets hold that row alone.
TEST(ReportTables, DailyTableOfNoDays)
{
    engine::Report r(nullptr, "t");
    catalog::_daily_table(r, {}, "روزها");
    catalog::_daily_sheet_excel(r, {}, "روزها");
    // value(0) gives a default table instead of reading out of range if none was printed.
    const engine::Table t = blocks<engine::Table>(r).value(0);
    EXPECT_TRUE(t.body.isEmpty());
    // The foot may be absent, so it is asserted before it is dereferenced.
    ASSERT_TRUE(t.foot);
    EXPECT_EQ(t.foot->at(3).text, engine::money(0));
    ASSERT_EQ(r.sheets.size(), 2);
    for (const engine::Sheet& s : r.sheets) {
        ASSERT_EQ(s.rows.size(), 1);
        EXPECT_EQ(s.rows[0][1], "جمع");
    }
}

// The sign of a figure picks its colour.
TEST(ReportColours, SignedFigure)
{
    EXPECT_EQ(catalog::_color(5), engine::GOOD);
    // A fraction is used on purpose: cut to a whole number first, −0.5 would become 0 and take the
    // neutral colour of the next check.
    EXPECT_EQ(catalog::_color(-0.5), engine::BAD);
    EXPECT_EQ(catalog::_color(0), engine::INK);
}

}  // namespace
