// The profit distribution minutes: figures, the partners' rows with their
// payment state, and the partners' own signature boxes.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

class ProfitReport : public CompanyTest {
protected:
    qint64 distribution(qint64 net, double reserve = 10.0)
    {
        return insert("profit_distributions",
                      {{"year_from", 1403}, {"month_from", 1}, {"year_to", 1403}, {"month_to", 3}, {"revenue", 9000},
                       {"expenses", 2000}, {"payroll", 1000}, {"net_profit", net}, {"reserve_percent", reserve},
                       {"distributable", 5400}});
    }
    void item(qint64 did, const QString& name, double share, qint64 amount, const QVariant& paid = {})
    {
        const qint64 p = insert("partners", {{"full_name", name}, {"share_percent", share}});
        insert("profit_distribution_items",
               {{"distribution_id", did}, {"partner_id", p}, {"share_percent", share}, {"amount", amount}, {"paid_date", paid}});
    }
};

// Six partners: all six rows, the first five by share sign; shares in the
// general format; an unpaid item says so; the totals row sums every item.
TEST_F(ProfitReport, SixPartners)
{
    exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('report_sign_mode', 'off')");
    const qint64 did = distribution(6000, 12.5);
    item(did, "الف", 33.3333, 1800, "1403/04/10");
    item(did, "ب", 25.0, 1350);
    item(did, "ج", 15, 810);
    item(did, "د", 10, 540);
    item(did, "ه", 9, 486);
    item(did, "و", 7.6667, 414);
    const engine::Report r = catalog::profit_distribution(*ctx, did);
    EXPECT_EQ(r.title, "صورتجلسه تقسیم سود");
    EXPECT_EQ(r.subtitle, app::core::jalali::year_month_label(1403, 1) + " تا " + app::core::jalali::year_month_label(1403, 3));
    const QList<engine::Kpi> kpis = blocks<engine::Kpis>(r)[0].items;
    EXPECT_EQ(kpis[1].value.toLongLong(), 3000);
    EXPECT_EQ(kpis[1].color, catalog::CHART_COST);
    EXPECT_EQ(kpis[2].color, engine::GOOD);
    EXPECT_EQ(kpis[3].note, "اندوخته 12.5٪");
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 6);
    EXPECT_EQ(row_texts(t, 0), (QStringList {"الف", "33.3333٪", engine::money(1800), "1403/04/10"}));
    EXPECT_EQ(row_texts(t, 1), (QStringList {"ب", "25٪", engine::money(1350), "پرداخت نشده"}));
    EXPECT_EQ(foot_texts(t), (QStringList {"جمع", "", engine::money(5400), ""}));
    // The partners' boxes stay when the company's signatures are off.
    const QList<engine::Sign> signs = blocks<engine::Sign>(r);
    ASSERT_EQ(signs.size(), 1);
    EXPECT_EQ(signs[0].titles, (QStringList {"الف", "ب", "ج", "د", "ه"}));
    EXPECT_EQ(blocks<engine::Para>(r)[0].text, "مبلغ قابل تقسیم: " + app::core::money::to_words(5400) + " ریال");
    ASSERT_TRUE(sheet(r, "تقسیم سود"));
    EXPECT_TRUE(sheet(r, "تقسیم سود")->has_totals);
}

struct NetCase {
    const char* name;
    qint64 net;
    QString colour;
};
void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }
class ProfitNet : public ProfitReport, public ::testing::WithParamInterface<NetCase> {};

// The net profit is coloured by its sign; a distribution without items prints
// an empty table with a zero total and no signature boxes.
TEST_P(ProfitNet, ColourAndEmptyItems)
{
    const engine::Report r = catalog::profit_distribution(*ctx, distribution(GetParam().net, 10.0));
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[2].color, GetParam().colour);
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[3].note, "اندوخته 10٪");
    EXPECT_TRUE(blocks<engine::Table>(r)[0].body.isEmpty());
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[0])[2], "0");
    EXPECT_TRUE(blocks<engine::Sign>(r).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfitNet,
                         ::testing::Values(NetCase {"Zero", 0, engine::INK}, NetCase {"Negative", -5, engine::BAD},
                                           NetCase {"Positive", 5, engine::GOOD}),
                         [](const ::testing::TestParamInfo<NetCase>& info) { return std::string(info.param.name); });

// An unknown distribution and a user without partners.view are refused.
TEST_F(ProfitReport, Refusals)
{
    EXPECT_EQ(refusal([&] { catalog::profit_distribution(*ctx, 999); }), "تقسیم سود یافت نشد.");
    const qint64 did = distribution(10);
    EXPECT_EQ(refusal([&] { catalog::profit_distribution(*with_permissions({"reports.view"}), did); }), DENIED);
    EXPECT_NO_THROW(catalog::profit_distribution(*with_permissions({"partners.view"}), did));
}

}  // namespace
