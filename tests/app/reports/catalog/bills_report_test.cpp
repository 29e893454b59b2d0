// The bills report: key figures, drivers by commission and bills oldest first,
// each printed list capped with the complete one in its sheet, and the filters.
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

const QString BILLS_FROM = QStringLiteral("1403/05/01");
const QString BILLS_TO = QStringLiteral("1403/05/31");
const QString CAP = QStringLiteral("برای چاپ تک‌صفحه‌ای، 1 %1 دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است.");

class BillsReport : public CompanyTest {};

// An empty period: zero figures, both sections and tables with zero totals,
// no note, header-only sheets.
TEST_F(BillsReport, EmptyPeriod)
{
    const engine::Report r = catalog::bills_report(*ctx, BILLS_FROM, BILLS_TO);
    EXPECT_EQ(r.title, "گزارش بارنامه‌ها و کمیسیون");
    EXPECT_EQ(r.subtitle, "از " + BILLS_FROM + " تا " + BILLS_TO);
    EXPECT_EQ(kinds(r), (QStringList {"kpis", "section", "table", "section", "table", "sign"}));
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].value.toString(), "0");
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[0]), (QStringList {"جمع", "", "0", "0", "0"}));
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[1]), (QStringList {"جمع", "", "", "", "0", "0", "0"}));
    EXPECT_EQ(sheet_names(r), (QStringList {"راننده", "ریز بارنامه‌ها"}));
    EXPECT_TRUE(sheet(r, "راننده")->rows.isEmpty());
}

struct CapCase {
    const char* name;
    int drivers;
    int bills;  // of the first driver, beyond one per driver
    int driver_rows, bill_rows;
    QStringList notes;
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }
class BillsCap : public BillsReport, public ::testing::WithParamInterface<CapCase> {};

// 12 drivers and 22 bills print whole; one more of each leaves one to the sheet.
TEST_P(BillsCap, Caps)
{
    const CapCase& c = GetParam();
    for (int i = 0; i < c.drivers; ++i) {
        const qint64 d = add_driver(QStringLiteral("ر%1").arg(i), QString::number(100 + i));
        for (int n = 0; n < 1 + (i == 0 ? c.bills : 0); ++n)
            add_bill({{"driver_id", d}, {"commission_amount", 1000 + i}, {"bill_no", QStringLiteral("%1-%2").arg(i).arg(n)},
                      {"date", QStringLiteral("1403/05/%1").arg(1 + n, 2, 10, QLatin1Char('0'))}});
    }
    const engine::Report r = catalog::bills_report(*ctx, BILLS_FROM, BILLS_TO);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    EXPECT_EQ(tables[0].body.size(), c.driver_rows);
    EXPECT_EQ(tables[1].body.size(), c.bill_rows);
    EXPECT_EQ(notes(r), c.notes);
    EXPECT_EQ(sheet(r, "راننده")->rows.size(), c.drivers);
    EXPECT_EQ(sheet(r, "ریز بارنامه‌ها")->rows.size(), c.drivers + c.bills);
    EXPECT_EQ(foot_texts(tables[0])[2], QString::number(c.drivers + c.bills));
    // Oldest first: the first printed bill is of day 1.
    EXPECT_EQ(row_texts(tables[1], 0)[0], "1403/05/01");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BillsCap,
    ::testing::Values(CapCase {"Twelve", 12, 10, 12, 22, {}},
                      CapCase {"Thirteen", 13, 9, 12, 22, {CAP.arg("راننده")}},
                      CapCase {"TwentyThreeBills", 1, 22, 1, 22, {CAP.arg("بارنامه")}}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// Drivers by commission, equal sums in the order of their newest bill; one
// driver under two plates fills two rows; bills without a number or
// destination show empty cells.
TEST_F(BillsReport, DriverGroups)
{
    const qint64 a = add_driver("الف", "111");
    const qint64 b = add_driver("ب", "222");
    add_bill({{"driver_id", a}, {"commission_amount", 500}, {"date", "1403/05/02"}});
    add_bill({{"driver_id", b}, {"commission_amount", 500}, {"date", "1403/05/03"}});
    add_bill({{"driver_id", QVariant()}, {"driver_name", "الف"}, {"commission_amount", 100}, {"date", "1403/05/01"},
              {"bill_no", QVariant()}, {"destination", ""}});
    const engine::Report r = catalog::bills_report(*ctx, BILLS_FROM, BILLS_TO);
    const engine::Table drivers = blocks<engine::Table>(r)[0];
    ASSERT_EQ(drivers.body.size(), 3);
    EXPECT_EQ(row_texts(drivers, 0).mid(0, 2), (QStringList {"ب", "ایران 45 - 222 ع 12"}));
    EXPECT_EQ(row_texts(drivers, 1)[0], "الف");
    EXPECT_EQ(row_texts(drivers, 2).mid(0, 2), (QStringList {"الف", ""}));
    const engine::Table listed = blocks<engine::Table>(r)[1];
    EXPECT_EQ(row_texts(listed, 0).mid(0, 4), (QStringList {"1403/05/01", "", "الف", ""}));
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[2].value.toLongLong(), 1100);
}

// Each filter narrows every block alike and is named in the subtitle.
TEST_F(BillsReport, Filters)
{
    add_bill({{"cargo_kind", "فله"}, {"freight_amount", 100}, {"is_after_receipt", 1}});
    add_bill({{"cargo_kind", QVariant()}, {"freight_amount", 200}});
    add_bill({{"cargo_kind", "پاکت"}, {"freight_amount", 300}});
    struct Case {
        QVariantMap filters;
        int bills;
        QString caption;
    };
    for (const Case& c : {Case {{{"cargo_kind", "unknown"}}, 1, " | فیلتر: نوع بار: نامشخص"},
                          Case {{{"amount_min", 150}, {"amount_max", 300}}, 2, " | فیلتر: مبلغ بیشتر از 150، مبلغ کمتر از 300"},
                          Case {{{"has_ar", false}}, 2, " | فیلتر: فاقد کرایه پس از رسید"},
                          Case {{{"cargo_kind", ""}, {"amount_min", 0}}, 3, ""}}) {
        const engine::Report r = catalog::bills_report(*ctx, BILLS_FROM, BILLS_TO, c.filters);
        EXPECT_EQ(sheet(r, "ریز بارنامه‌ها")->rows.size(), c.bills);
        EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].value.toString(), QString::number(c.bills));
        EXPECT_EQ(r.subtitle, "از " + BILLS_FROM + " تا " + BILLS_TO + c.caption);
    }
    EXPECT_EQ(refusal([&] { catalog::bills_report(*with_permissions({"reports.view"}), BILLS_FROM, BILLS_TO); }), DENIED);
}

}  // namespace
