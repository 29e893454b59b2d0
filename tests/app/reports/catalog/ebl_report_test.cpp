// The EBL reconciliation report: verdicts, tints and the internal checks from
// a fixed month summary (the EBL service's seam), and the real summary that
// the program connects at start.
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/services/ebl.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace ebl = app::services::ebl;

namespace {

const QString TINT = QStringLiteral("#FEF2F2");

class EblReport : public CompanyTest {
protected:
    void fixed_summary(qint64 missing_days = 0)
    {
        ebl::connect_period_sources(
            {[](Context&, int, int) {
                 return QVariantMap {{"date_from", "1403/05/01"}, {"date_to", "1403/05/31"}, {"bills_count", 1200},
                                     {"bills_freight", 500}, {"bills_commission", 105}, {"bills_company_share", 40},
                                     {"bills_terminal_share", 60}, {"commission_gross", 100}, {"cash_variance", 0},
                                     {"collected", 7000}, {"new_debts", 300}};
             },
             [missing_days](Context&, const QString&, const QString&) {
                 QStringList days;
                 for (qint64 i = 0; i < missing_days; ++i)
                     days << QStringLiteral("1403/05/%1").arg(i + 1, 2, 10, QLatin1Char('0'));
                 return days;
             },
             [](Context&, const QString&, const QString&) { return qint64(100); }});
    }
};

// Without EBL figures: the warning, dashes in the EBL, difference and verdict
// columns, no tint; the checks and the cash figures still show.
TEST_F(EblReport, MonthWithoutEblFigures)
{
    fixed_summary();
    const engine::Report r = catalog::ebl_reconciliation(*ctx, 1403, 5);
    EXPECT_EQ(r.title, "گزارش مغایرت EBL");
    EXPECT_EQ(r.subtitle, app::core::jalali::year_month_label(1403, 5));
    EXPECT_EQ(notes(r), QStringList {"ارقام سامانه EBL برای این ماه ثبت نشده است؛ فقط کنترل‌های داخلی نمایش داده می‌شود."});
    EXPECT_EQ(blocks<engine::Note>(r)[0].kind, "warn");
    const engine::Table compared = blocks<engine::Table>(r)[0];
    ASSERT_EQ(compared.body.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QStringList cells = row_texts(compared, i);
        EXPECT_EQ(cells[1], "—");
        EXPECT_EQ(cells[3], "—");
        EXPECT_EQ(cells[4], "—");
        EXPECT_TRUE(compared.row_colors.value(i).isEmpty());
    }
    EXPECT_EQ(row_texts(compared, 0)[2], "1,200");  // a count is grouped too
    EXPECT_EQ(blocks<engine::Table>(r)[1].body.size(), 3);
    EXPECT_EQ(blocks<engine::Kv>(r)[0].pairs[2].v, engine::money(7000));
    EXPECT_EQ(sheet_names(r), QStringList {"مغایرت"});
}

// With EBL figures: agreeing rows "✓ تطابق" untinted, a program figure 5 above
// the EBL one shows 5, "✗ مغایرت" and the tint.
TEST_F(EblReport, VerdictsAndTints)
{
    fixed_summary();
    ebl::save(*ctx, {{"year", 1403}, {"month", 5}, {"bills_count", 1200}, {"freight_total", 500},
                     {"commission_total", 100}, {"company_share", 40}, {"terminal_share", 60}});
    const engine::Report r = catalog::ebl_reconciliation(*ctx, 1403, 5);
    EXPECT_TRUE(notes(r).isEmpty());
    const engine::Table t = blocks<engine::Table>(r)[0];
    struct Expect {
        int row;
        QString diff, verdict;
        bool tinted;
    };
    for (const Expect& e : {Expect {0, "0", "✓ تطابق", false}, Expect {1, "0", "✓ تطابق", false},
                            Expect {2, "5", "✗ مغایرت", true}, Expect {5, "0", "✓ تطابق", false}}) {
        EXPECT_EQ(row_texts(t, e.row)[3], e.diff) << e.row;
        EXPECT_EQ(row_texts(t, e.row)[4], e.verdict) << e.row;
        EXPECT_EQ(t.row_colors.value(e.row), e.tinted ? TINT : QString()) << e.row;
    }
    const engine::Sheet* sheet = report_blocks::sheet(r, "مغایرت");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->headers.first(), "ردیف");
    EXPECT_EQ(sheet->rows.size(), 6);
}

struct CheckCase {
    const char* name;
    qint64 missing;
    QString value, status;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
class EblCountCheck : public EblReport, public ::testing::WithParamInterface<CheckCase> {};

// The count check prints its plain digits and asks for a look when it is not
// zero; the money check with a gap prints the amount and asks too.
TEST_P(EblCountCheck, Status)
{
    fixed_summary(GetParam().missing);
    const engine::Table checks = blocks<engine::Table>(catalog::ebl_reconciliation(*ctx, 1403, 5))[1];
    EXPECT_EQ(row_texts(checks, 2).mid(1), (QStringList {GetParam().value, GetParam().status}));
    EXPECT_EQ(row_texts(checks, 0).mid(1), (QStringList {engine::money(-5), "بررسی شود"}));
    EXPECT_EQ(row_texts(checks, 1).mid(1), (QStringList {"0", "✓"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, EblCountCheck,
                         ::testing::Values(CheckCase {"None", 0, "0", "✓"}, CheckCase {"Three", 3, "3", "بررسی شود"},
                                           CheckCase {"Many", 1200, "1200", "بررسی شود"}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The report asks for ebl.view, which no area of the permission grid carries:
// a viewer, or a user given every right of the grid, is refused, and full
// access passes (ebl.view with the month summary's reports.view would too).
// The program's own month summary is connected at start.
TEST_F(EblReport, PermissionAndConnectedSummary)
{
    app::services::neighbours::connect_all();
    add_bill({{"date", "1403/05/10"}, {"commission_amount", 1550000}});
    add_bill({{"date", "1403/05/20"}, {"commission_amount", 1550000}});
    ebl::save(*ctx, {{"year", 1403}, {"month", 5}, {"bills_count", 2}});
    const engine::Report r = catalog::ebl_reconciliation(*ctx, 1403, 5);
    const engine::Table t = blocks<engine::Table>(r)[0];
    EXPECT_EQ(row_texts(t, 0).mid(1), (QStringList {"2", "2", "0", "✓ تطابق"}));
    EXPECT_EQ(row_texts(t, 2)[2], engine::money(3100000));
    EXPECT_EQ(refusal([&] { catalog::ebl_reconciliation(*with_permissions({"bills.view", "bills.edit"}), 1403, 5); }),
              DENIED);
    EXPECT_EQ(refusal([&] { catalog::ebl_reconciliation(*make_context(QStringLiteral("viewer")), 1403, 5); }), DENIED);
    auto whole_grid = make_context(QString(), app::core::security::all_permissions());
    EXPECT_EQ(refusal([&] { catalog::ebl_reconciliation(*whole_grid, 1403, 5); }), DENIED);
    EXPECT_EQ(refusal([&] { catalog::ebl_reconciliation(*with_permissions({"ebl.view", "reports.view"}), 1403, 5); }),
              QString());
}

struct SheetsSideCase {
    const char* name;
    const char* revenue_source;
    qint64 sheet_commission;  // 0: the month has no sheet
    QString row, check, status;
};
void PrintTo(const SheetsSideCase& c, std::ostream* os) { *os << c.name; }
class EblSheetsSide : public EblReport, public ::testing::WithParamInterface<SheetsSideCase> {};

// The cash sheets' side is the sheets' own commission whichever source the
// month's revenue is taken from: bills of 3,100,000 against sheets of
// 3,000,000 (or none) are a gap on every road, never the bills against
// themselves.
TEST_P(EblSheetsSide, SheetsCommissionOnEveryRevenueRoad)
{
    const SheetsSideCase& c = GetParam();
    app::services::neighbours::connect_all();
    db.set_setting(QStringLiteral("revenue_source"), QString::fromLatin1(c.revenue_source));
    add_bill({{"date", "1403/05/10"}, {"commission_amount", 1550000}});
    add_bill({{"date", "1403/05/20"}, {"commission_amount", 1550000}});
    if (c.sheet_commission)
        insert(QStringLiteral("daily_sheets"), {{"date", "1403/05/10"}, {"commission_total", c.sheet_commission}});
    ebl::save(*ctx, {{"year", 1403}, {"month", 5}, {"commission_total", 3100000}});
    const engine::Report r = catalog::ebl_reconciliation(*ctx, 1403, 5);
    const engine::Table compared = blocks<engine::Table>(r)[0];
    EXPECT_EQ(row_texts(compared, 5)[2], c.row);
    EXPECT_EQ(row_texts(compared, 5)[4], "✗ مغایرت");
    EXPECT_EQ(row_texts(blocks<engine::Table>(r)[1], 0).mid(1), (QStringList {c.check, c.status}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EblSheetsSide,
    ::testing::Values(
        SheetsSideCase {"daily", "daily", 3000000, engine::money(3000000), engine::money(-100000), "بررسی شود"},
        SheetsSideCase {"bills", "bills", 3000000, engine::money(3000000), engine::money(-100000), "بررسی شود"},
        SheetsSideCase {"auto_with_sheets", "auto", 3000000, engine::money(3000000), engine::money(-100000), "بررسی شود"},
        SheetsSideCase {"auto_without_sheets", "auto", 0, "0", engine::money(-3100000), "بررسی شود"}),
    [](const ::testing::TestParamInfo<SheetsSideCase>& info) { return std::string(info.param.name); });

}  // namespace
