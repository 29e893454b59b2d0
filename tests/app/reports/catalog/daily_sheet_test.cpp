// The daily sheet report built from real days: its blocks, key figures,
// reconciliation rows and tables for the cases that change what it prints.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/daily/fixture.h"
#include "app/reports/report_blocks.h"

using namespace daily_testing;
namespace engine = app::reports::engine;
using report_blocks::blocks;
namespace catalog = app::reports::catalog;

namespace {

QString kv(const engine::Report& r, const QString& key)
{
    for (const engine::KvPair& p : blocks<engine::Kv>(r).value(0).pairs)
        if (p.k == key)
            return p.v;
    return QStringLiteral("<none>");
}

// Declared ahead because SheetCase names the fixture in its arrange signature, while the fixture's
// base WithParamInterface takes SheetCase.
class DailySheetReport;

// Rows of the parameter table fill these fields by position, so a new or moved field means
// changing each row. variance is checked against the fourth key figure and the table's foot,
// difference against the workbook's own "مغایرت" row.
struct SheetCase {
    const char* name;
    std::function<void(DailySheetReport&)> arrange;  // fills DAY
    QString status;             // "وضعیت صندوق"
    QString source;             // "منبع کمیسیون"
    QString preparer;
    qint64 variance;
    qint64 difference;          // "مغایرت"
    QString variance_colour;
    QString variance_note;
    int summary_rows;           // the reconciliation's body rows
    int debt_rows;
    int receipt_rows;
    bool has_note;
};

// The using lines make the inherited helpers public here: the arrange lambdas are not members and
// reach them only through the fixture reference.
class DailySheetReport : public DailyTest, public ::testing::WithParamInterface<SheetCase> {
public:
    using DailyTest::bill;
    using DailyTest::exec;
    using DailyTest::driver;
    using DailyTest::ledger_debt;
    using DailyTest::manual;
    using DailyTest::pay;
    using DailyTest::row;
    using DailyTest::save;
    std::unique_ptr<Context>& context() { return ctx; }
};

// Each row of the table: what the sheet prints for a kind of day.
TEST_P(DailySheetReport, Prints)
{
    const SheetCase& c = GetParam();
    // Has to run before the report is built, since a day that was never saved is refused.
    c.arrange(*this);
    const engine::Report r = catalog::daily_sheet(*ctx, DAY);
    EXPECT_EQ(r.title, QStringLiteral("صندوق روزانه"));
    EXPECT_EQ(r.subtitle, app::core::jalali::long_date(DAY));
    EXPECT_EQ(kv(r, "تاریخ"), app::core::jalali::weekday_name(DAY) + " " + DAY);
    EXPECT_EQ(kv(r, "وضعیت صندوق"), c.status);
    EXPECT_EQ(kv(r, "منبع کمیسیون"), c.source);
    EXPECT_EQ(kv(r, "تنظیم‌کننده"), c.preparer);
    const QList<engine::Kpi> kpis = blocks<engine::Kpis>(r).value(0).items;
    ASSERT_EQ(kpis.size(), 4);
    EXPECT_EQ(kpis[3].value.toLongLong(), c.variance);
    EXPECT_EQ(kpis[3].color, c.variance_colour);
    EXPECT_EQ(kpis[3].note, c.variance_note);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    // Stops the test here on a wrong count, because the lines below index tables 0 to 2.
    ASSERT_EQ(tables.size(), 3);
    EXPECT_EQ(tables[0].body.size(), c.summary_rows);
    EXPECT_EQ(tables[1].body.size(), c.debt_rows);
    EXPECT_EQ(tables[2].body.size(), c.receipt_rows);
    EXPECT_EQ(tables[0].foot->last().text, engine::money(c.variance));
    EXPECT_EQ(blocks<engine::Section>(r).size(), 3);
    EXPECT_EQ(blocks<engine::Note>(r).size(), c.has_note ? 1 : 0);
    EXPECT_EQ(r.sheets.size(), 3);

    // The reconciliation reads as a running calculation: the rows above
    // "مغایرت" add up to it, in the workbook and on paper alike.
    const engine::Sheet& book = r.sheets[0];
    ASSERT_EQ(book.name, QStringLiteral("صندوق"));
    qint64 running = 0;
    int at = 0;  // each row: its number, "شرح", "مبلغ"
    // Sums the amounts until the "مغایرت" row, which is itself left out. If no row carries that
    // label, the loop runs off the end and the assertion after it stops the test before the row is
    // read.
    for (; at < book.rows.size() && book.rows[at][1].toString() != QStringLiteral("مغایرت"); ++at)
        running += book.rows[at][2].toLongLong();
    ASSERT_LT(at, book.rows.size());
    EXPECT_EQ(running, book.rows[at][2].toLongLong());
    EXPECT_EQ(running, c.difference);
    // Paper and workbook rows are paired by index, so both must keep the same order; the printed
    // text must be the formatted form of the raw workbook amount.
    for (int i = 0; i < tables[0].body.size(); ++i)
        EXPECT_EQ(tables[0].body[i][2].text, engine::money(book.rows[i][2])) << "row " << i;
}

const QString GOOD = engine::GOOD;
const QString BAD = engine::BAD;

INSTANTIATE_TEST_SUITE_P(
    Cases, DailySheetReport,
    ::testing::Values(
        SheetCase {"EmptyDay", [](DailySheetReport& s) { s.save(DailySheetReport::manual(0)); },
                   "باز", "ورود دستی", "—", 0, 0, GOOD, "صندوق تراز است", 9, 0, 0, false},
        SheetCase {"Missing150k",
                   [](DailySheetReport& s) {
                       // A commission of 150000 with no money entered against it leaves +150000,
                       // the debtor side. The notes text is what makes has_note true.
                       s.save(DailySheetReport::manual(150000, {{"preparer", "مریم"}, {"notes", "شب"}}));
                   },
                   "باز", "ورود دستی", "مریم", 150000, 150000, BAD, "بدهکار (از قلم افتاده)", 9, 0, 0, true},
        SheetCase {"Over150kWithSwap",
                   [](DailySheetReport& s) {
                       // The card's 150000 has no commission behind it, giving -150000; the 20000
                       // of cash is offset by the 20000 swap. This is the one case with a tenth
                       // reconciliation row.
                       s.save(DailySheetReport::manual(0, {{"card_total", 150000}, {"card_swap_prev", 20000},
                                                           {"cash_total", 20000}}));
                   },
                   "باز", "ورود دستی", "—", -150000, -150000, BAD, "بستانکار (دریافت ثبت‌نشده)", 10, 0, 0, false},
        SheetCase {"ClosedFromBillsWithRowsAndAnUnknownMethod",
                   [](DailySheetReport& s) {
                       // The day balances: 400000 commission - 150000 new debt + 50000 received on
                       // the older debt - 300000 cash = 0.
                       s.bill(400000);
                       const qint64 older = s.ledger_debt(50000);
                       s.save({{"commission_source", "bills"}, {"cash_total", 300000}},
                              {DailySheetReport::row(s.driver, 150000)});
                       // Paid after the save, yet still expected among the receipts and in the
                       // balance.
                       s.pay(older, 50000);
                       s.exec("UPDATE debt_payments SET method = 'barter'");
                       app::services::daily::set_status(*s.context(), DAY, true);
                   },
                   "بسته‌شده", "بارنامه‌ها", "—", 0, 0, GOOD, "صندوق تراز است", 9, 1, 1, false}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// A bill added after saving still changes the printed commission from bills;
// an unknown method prints an empty cell; an unsaved day and a user without
// the right get their refusals.
TEST_F(DailyTest, SheetReadsLiveFiguresAndRefuses)
{
    // Must come before the save, while DAY has no sheet yet.
    EXPECT_EQ(refusal([&] { catalog::daily_sheet(*ctx, DAY); }), QStringLiteral("صندوق این روز هنوز ذخیره نشده است."));
    save({{"commission_source", "bills"}});
    bill(70000);
    const qint64 older = ledger_debt(5000);
    pay(older, 5000);
    // Written straight into the table to get a method the report has no label for; without a WHERE
    // it changes every payment, here just one.
    exec("UPDATE debt_payments SET method = 'barter'");
    const engine::Report r = catalog::daily_sheet(*ctx, DAY);
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].value.toLongLong(), 70000);
    const engine::Table receipts = blocks<engine::Table>(r)[2];
    ASSERT_EQ(receipts.body.size(), 1);
    // QString treats null and empty as equal, so either passes.
    EXPECT_EQ(receipts.body[0][3].text, QString());  // the number column comes first
    // The unlabelled payment still counts towards the total.
    EXPECT_EQ(receipts.foot->last().text, engine::money(5000));
    // DAY is saved by now, so the refusal can't come from a missing sheet.
    EXPECT_EQ(refusal([&] { catalog::daily_sheet(*with_permissions({"bills.view"}), DAY); }), DENIED);
}

}  // namespace
