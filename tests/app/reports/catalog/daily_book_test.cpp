// The month's daily cash book: key figures, the day table, the reconciled
// month, the warning of days without a sheet and the refusal.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/daily/fixture.h"
#include "app/reports/report_blocks.h"

using namespace daily_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

namespace {

// Two days whose variances cancel: both shaded, the month's variance 0 yet
// unreconciled; the warning lists the other working days, never a Friday or
// a saved day.
TEST_F(DailyTest, BookOfAMonthWithCancellingDays)
{
    save(manual(0, {{"preparer", "مریم"}}), {}, "1403/05/01");
    save(manual(150000), {}, "1403/05/02");
    save(manual(0, {{"card_total", 150000}}), {}, "1403/05/03");
    const engine::Report r = catalog::daily_book(*ctx, 1403, 5);
    EXPECT_EQ(r.title, "دفتر روزانه صندوق");
    EXPECT_EQ(r.subtitle, jalali::year_month_label(1403, 5));
    EXPECT_TRUE(r.landscape);
    EXPECT_EQ(kinds(r).mid(0, 3), (QStringList {"kpis", "table", "note"}));
    EXPECT_EQ(kpi(r, "جمع کمیسیون").value.toLongLong(), 150000);
    EXPECT_EQ(kpi(r, "مغایرت ماه").value.toLongLong(), 0);
    EXPECT_EQ(kpi(r, "مغایرت ماه").color, engine::BAD);
    const engine::Table t = blocks<engine::Table>(r).value(0);
    ASSERT_EQ(t.body.size(), 3);
    EXPECT_EQ(t.row_colors, (QStringList {"", "#FEF2F2", "#FEF2F2"}));
    EXPECT_EQ(row_texts(t, 0).first(), "1403/05/01");
    EXPECT_EQ(row_texts(t, 0).last(), "مریم");
    ASSERT_EQ(r.sheets.size(), 1);
    EXPECT_EQ(r.sheets[0].name, "دفتر روزانه");
    EXPECT_EQ(r.sheets[0].rows.size(), 4);
    const QList<engine::Note> notes = blocks<engine::Note>(r);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].kind, "warn");
    const QString listed = notes[0].text.mid(QStringLiteral("روزهای بدون صندوق (به‌جز جمعه): ").size());
    EXPECT_TRUE(notes[0].text.startsWith("روزهای بدون صندوق (به‌جز جمعه): "));
    const QStringList days = listed.split("، ");
    EXPECT_FALSE(days.contains("1403/05/01"));
    EXPECT_TRUE(days.contains("1403/05/04"));
    for (const QString& d : days)
        EXPECT_NE(jalali::weekday_name(d), "جمعه") << d.toStdString();
    // 31 days less 3 saved less the Fridays among the others.
    int fridays = 0;
    for (int day = 4; day <= 31; ++day)
        fridays += jalali::weekday_name(QStringLiteral("1403/05/%1").arg(day, 2, 10, QLatin1Char('0'))) == "جمعه";
    EXPECT_EQ(days.size(), 28 - fridays);
}

// A fully saved, reconciled month: GOOD, no shading, no warning; a month
// after today warns of nothing; an empty month prints a zero total row.
TEST_F(DailyTest, BookOfReconciledAndFutureMonths)
{
    for (int day = 1; day <= 31; ++day) {
        const QString date = QStringLiteral("1403/05/%1").arg(day, 2, 10, QLatin1Char('0'));
        if (jalali::weekday_name(date) != "جمعه")
            save(manual(1000, {{"cash_total", 1000}}), {}, date);
    }
    const engine::Report r = catalog::daily_book(*ctx, 1403, 5);
    EXPECT_EQ(kpi(r, "مغایرت ماه").color, engine::GOOD);
    EXPECT_TRUE(blocks<engine::Note>(r).isEmpty());
    for (const QString& colour : blocks<engine::Table>(r)[0].row_colors)
        EXPECT_TRUE(colour.isEmpty());
    const engine::Report later = catalog::daily_book(*ctx, jalali::current_year_month().year + 1, 1);
    EXPECT_TRUE(blocks<engine::Note>(later).isEmpty());
    EXPECT_TRUE(blocks<engine::Table>(later)[0].body.isEmpty());
    EXPECT_EQ(foot_texts(blocks<engine::Table>(later)[0])[2], engine::money(0));
    EXPECT_EQ(kpi(later, "مغایرت ماه").color, engine::GOOD);
    EXPECT_EQ(refusal([&] { catalog::daily_book(*with_permissions({"debts.view"}), 1403, 5); }), DENIED);
}

}  // namespace
