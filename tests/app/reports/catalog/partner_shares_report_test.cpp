// The partners' shares report: each active partner's share of the period's
// profit (or of a branch's commission), the rounding remainder, the warning
// when the shares do not make 100, and the season label of a period.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

namespace {

class PartnerShares : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        db.set_setting(QStringLiteral("revenue_source"), QStringLiteral("bills"));
        db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("off"));
    }
    // A bill of month 1403/05 whose company share is all the commission.
    void commission(qint64 amount, const QVariant& branch = {}, const QString& day = QStringLiteral("1403/05/10"))
    {
        add_bill({{"date", day}, {"commission_amount", amount}, {"company_share", amount}, {"branch_id", branch}});
    }
    void partner(const QString& name, double share, bool active = true)
    {
        insert("partners", {{"full_name", name}, {"share_percent", share}, {"is_active", active ? 1 : 0}});
    }
    void operating_expense(qint64 amount)
    {
        const qint64 cat = insert("expense_categories", {{"name", "اداری"}});
        insert("expenses", {{"category_id", cat}, {"amount", amount}, {"date", "1403/05/12"}});
    }
};

struct ShareCase {
    const char* name;
    QList<std::pair<const char*, double>> partners;
    qint64 net;
    QList<QStringList> rows;  // name, percent, amount
    QStringList totals;
    QString warning;  // empty: no note
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }
class ShareCases : public PartnerShares, public ::testing::WithParamInterface<ShareCase> {};

// Each share is the distributable amount times its own percent, halves to
// even; when the percents make 100 the remainder goes to the first partner,
// otherwise the rest stays undivided and the warning says so. An inactive
// partner is left out.
TEST_P(ShareCases, Rows)
{
    const ShareCase& c = GetParam();
    if (c.net > 0)
        commission(c.net);
    else
        operating_expense(-c.net);
    for (const auto& [name, share] : c.partners)
        partner(QString::fromUtf8(name), share);
    partner(QStringLiteral("بازنشسته"), 40, false);

    const engine::Report r = catalog::partner_shares(*ctx, 1403, 5, 1403, 5);
    EXPECT_EQ(r.title, "گزارش سهم شرکا / سهامداران");
    EXPECT_EQ(r.subtitle, jalali::year_month_label(1403, 5));
    EXPECT_EQ(kpi(r, "سود خالص دوره").value.toLongLong(), c.net);
    EXPECT_EQ(kpi(r, "سود خالص دوره").color, c.net < 0 ? engine::BAD : engine::GOOD);
    EXPECT_EQ(kpi(r, "مبلغ قابل تقسیم").value.toLongLong(), std::max<qint64>(c.net, 0));
    EXPECT_EQ(notes(r), c.warning.isEmpty() ? QStringList() : QStringList {c.warning});
    const engine::Table t = blocks<engine::Table>(r).value(0);
    ASSERT_EQ(t.body.size(), c.rows.size());
    for (int i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(row_texts(t, i), c.rows[i]) << i;
    EXPECT_EQ(foot_texts(t), c.totals);
    ASSERT_EQ(sheet_names(r), QStringList {"سهم شرکا"});
    EXPECT_EQ(sheet(r, "سهم شرکا")->rows.size(), c.rows.size() + 1);
    EXPECT_TRUE(sheet(r, "سهم شرکا")->has_totals);
    EXPECT_EQ(kinds(r), c.warning.isEmpty() ? QStringList({"kpis", "section", "table", "para"})
                                            : QStringList({"kpis", "note", "section", "table", "para"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareCases,
    ::testing::Values(
        ShareCase {"HalfAndHalfOf1001",
                   {{"مینا", 50}, {"بهرام", 50}},
                   1001,
                   {{"بهرام", "50٪", "501"}, {"مینا", "50٪", "500"}},
                   {"جمع", "100٪", "1,001"},
                   {}},
        ShareCase {"SixtyAndTwentyWarned",
                   {{"الف", 60}, {"ب", 20}},
                   1001,
                   {{"الف", "60٪", "601"}, {"ب", "20٪", "200"}},
                   {"جمع", "80٪", "801"},
                   "جمع درصد سهام شرکای فعال 80٪ است (باید ۱۰۰٪ باشد)."},
        ShareCase {"ThirdsInGeneralNotation",
                   {{"الف", 33.333333}, {"ب", 33.333333}, {"ج", 33.333334}},
                   1000,
                   {{"ج", "33.3333٪", "334"}, {"الف", "33.3333٪", "333"}, {"ب", "33.3333٪", "333"}},
                   {"جمع", "100٪", "1,000"},
                   {}},
        ShareCase {"LossShares0",
                   {{"الف", 100}, {"ب", 0}},
                   -5000,
                   {{"الف", "100٪", "0"}, {"ب", "0٪", "0"}},
                   {"جمع", "100٪", "0"},
                   {}}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// No active partner: the warning with a total of 0, then the invitation to
// register partners; no table and no sheet.
TEST_F(PartnerShares, NoPartner)
{
    commission(1000);
    partner("قدیمی", 100, false);
    const engine::Report r = catalog::partner_shares(*ctx, 1403, 5, 1403, 5);
    EXPECT_EQ(kinds(r), (QStringList {"kpis", "note", "section", "para"}));
    EXPECT_EQ(notes(r), QStringList {"جمع درصد سهام شرکای فعال 0٪ است (باید ۱۰۰٪ باشد)."});
    EXPECT_EQ(blocks<engine::Section>(r)[0].title, "سهم شرکا");
    EXPECT_TRUE(blocks<engine::Para>(r)[0].text.startsWith("هنوز شریکی ثبت نشده است."));
    EXPECT_TRUE(r.sheets.isEmpty());
}

struct BranchCase {
    const char* name;
    bool existing;
    qint64 bills;
    QString expected_name;
};
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }
class BranchBasis : public PartnerShares, public ::testing::WithParamInterface<BranchCase> {};

// With a branch the basis is that branch's company commission: the paragraph
// names the branch (empty when it is gone) and the count of its bills, the
// key figures change, and the subtitle carries the filter caption. Bills of
// other branches and of other months stay out.
TEST_P(BranchBasis, Paragraph)
{
    const BranchCase& c = GetParam();
    const qint64 branch = c.existing ? insert("branches", {{"name", "شعبه تبریز"}}) : 999;
    const qint64 other = insert("branches", {{"name", "مرکزی"}});
    for (qint64 i = 0; i < c.bills; ++i)
        commission(300 + i, branch);
    commission(5000, other);
    commission(7000, branch, "1403/06/01");
    partner("الف", 50);
    partner("ب", 50);

    const QVariantMap filters {{"branch_id", branch}};
    const engine::Report r = catalog::partner_shares(*ctx, 1403, 5, 1403, 5, filters);
    EXPECT_EQ(r.subtitle, jalali::year_month_label(1403, 5) + catalog::filters_caption(filters));
    EXPECT_TRUE(r.subtitle.contains(" | فیلتر: "));
    const engine::Para basis = blocks<engine::Para>(r)[0];
    EXPECT_EQ(basis.text, "مبنای تقسیم در این گزارش «کمیسیون شرکت بارنامه‌های شعبه " + c.expected_name + "» است ("
                              + QString::number(c.bills)
                              + " بارنامه)؛ هزینه‌ها و حقوق به شعبه تخصیص داده نمی‌شوند، پس سود خالص شعبه قابل محاسبه"
                                " نیست.");
    EXPECT_EQ(basis.color, engine::MUTED);
    EXPECT_DOUBLE_EQ(basis.size, 9.5);
    const qint64 revenue = c.bills == 0 ? 0 : 300 + 301;
    EXPECT_EQ(kpi(r, "کمیسیون شرکت شعبه").value.toLongLong(), revenue);
    EXPECT_EQ(kpi(r, "مبلغ قابل تقسیم").value.toLongLong(), revenue);
    EXPECT_EQ(kpi(r, "جمع درصد سهام").value.toString(), "100٪");
    EXPECT_EQ(kpi(r, "تعداد شرکا").value.toLongLong(), 2);
    EXPECT_EQ(kpi(r, "درآمد شرکت").title, "<none>");
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[0]).value(2), engine::money(revenue));
}

INSTANTIATE_TEST_SUITE_P(Cases, BranchBasis,
                         ::testing::Values(BranchCase {"TwoBills", true, 2, "شعبه تبریز"},
                                           BranchCase {"NoBills", true, 0, "شعبه تبریز"},
                                           BranchCase {"GoneBranch", false, 2, ""}),
                         [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

struct LabelCase {
    int y1, m1, y2, m2;
    const char* season;  // null: the month range
};
class PeriodLabel : public ::testing::TestWithParam<LabelCase> {};

// Exactly one season of one year is named by its season; anything else is
// the month range, a single month included.
TEST_P(PeriodLabel, Text)
{
    const LabelCase& c = GetParam();
    const QString expected = c.season ? QString::fromUtf8(c.season)
                                      : jalali::year_month_label(c.y1, c.m1) + " تا " + jalali::year_month_label(c.y2, c.m2);
    EXPECT_EQ(catalog::_period_label(c.y1, c.m1, c.y2, c.m2), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeriodLabel,
                         ::testing::Values(LabelCase {1405, 7, 1405, 9, "فصل پاییز 1405"},
                                           LabelCase {1403, 1, 1403, 3, "فصل بهار 1403"},
                                           LabelCase {1403, 4, 1403, 6, "فصل تابستان 1403"},
                                           LabelCase {1404, 10, 1404, 12, "فصل زمستان 1404"},
                                           LabelCase {1403, 1, 1404, 3, nullptr}, LabelCase {1403, 2, 1403, 4, nullptr},
                                           LabelCase {1403, 1, 1403, 6, nullptr}, LabelCase {1403, 7, 1403, 7, nullptr},
                                           LabelCase {1403, 10, 1404, 12, nullptr}));

// A user without reports.view is refused before anything is read.
TEST_F(PartnerShares, NeedsReportsView)
{
    EXPECT_EQ(refusal([&] { catalog::partner_shares(*with_permissions({"partners.view"}), 1403, 5, 1403, 5); }), DENIED);
    EXPECT_NO_THROW(catalog::partner_shares(*with_permissions({"reports.view"}), 1403, 5, 1403, 5));
}

}  // namespace
