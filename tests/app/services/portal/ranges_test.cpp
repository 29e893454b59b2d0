// The date ranges of the report site, on fixed days of the Jalali calendar.
#include "fixture.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"

#include <QDateTime>

using namespace portal_testing;
namespace jalali = app::core::jalali;
using app::core::clock::FixedClock;


class PortalRangesTest : public PortalTest {};

// months_ago(n) answers the first day of the month n months before the running one, whatever the
// day of the month is.
TEST_F(PortalRangesTest, MonthsAgo)
{
    {
        // The inner block ends this fixed day before the second one below is set.
        const FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(12, 0)));
        ASSERT_EQ(jalali::today(), "1403/05/11");
        // From month 5 of 1403, 3 back is month 2, 5 back is month 12 of 1402, and 25 back is
        // month 4 of 1401. 0 and -3 count as 1, so the running month is never the answer.
        const QList<std::pair<int, QString>> cases{{3, "1403/02/01"},  {12, "1402/05/01"}, {25, "1401/04/01"},
                                                   {0, "1403/04/01"},  {-3, "1403/04/01"}, {1, "1403/04/01"},
                                                   {4, "1403/01/01"},  {5, "1402/12/01"}};
        for (const auto& [n, date] : cases)
            EXPECT_EQ(portal::months_ago(n), date) << n;
        // Without an argument it goes 6 months back: month 5 of 1403 becomes month 11 of 1402.
        EXPECT_EQ(portal::months_ago(), "1402/11/01");
    }
    // A day in the first month, where even one step back has to change the year.
    const FixedClock day(QDateTime(QDate(2024, 3, 25), QTime(12, 0)));
    ASSERT_EQ(jalali::today().left(8), "1403/01/");
    EXPECT_EQ(portal::months_ago(1), "1402/12/01");
}

// Every key against the calendar's own arithmetic on a day near the turn of
// a year, so `week` reaches back into the previous year.
TEST_F(PortalRangesTest, ResolveEveryKey)
{
    const FixedClock day(QDateTime(QDate(2024, 3, 22), QTime(12, 0)));
    const QString today = jalali::today();
    ASSERT_EQ(today, "1403/01/03");
    struct Case {
        QString key;
        portal::Range range;
    };
    // `week` is seven days with today counted, hence -6. The m keys start on the first of a month:
    // m3 from 1403/01 starts at 1402/10/01 and so also takes in the running month's days. An
    // unknown key falls back to the range of m6.
    const QList<Case> cases{
        {"today", {today, today}},
        {"week", {jalali::add_days(today, -6), today}},
        {"month", {"1403/01/01", today}},
        {"m3", {"1402/10/01", today}},
        {"m6", {"1402/07/01", today}},
        {"m12", {"1402/01/01", today}},
        {"all", {}},
        {"unknown", {"1402/07/01", today}},
    };
    for (const Case& c : cases) {
        const portal::Range r = portal::resolve_range(*ctx, c.key);
        EXPECT_EQ(r, c.range) << c.key.toStdString() << " " << r.from.toStdString() << " " << r.to.toStdString();
    }
    // The table computes its expected week with add_days as well, so these two lines check it by
    // the month's literal name and by the distance in days.
    EXPECT_EQ(portal::resolve_range(*ctx, "week").from.left(8), "1402/12/");
    EXPECT_EQ(jalali::days_between(portal::resolve_range(*ctx, "week").from, today), 6);
    // Set while `day` is still alive; the later clock is the one in force, as the next line
    // checks. On the first of a month both ends of `month` are the same day.
    const FixedClock first(QDateTime(QDate(2024, 8, 22), QTime(12, 0)));
    ASSERT_EQ(jalali::today(), "1403/06/01");
    EXPECT_EQ(portal::resolve_range(*ctx, "month"), portal::Range({"1403/06/01", "1403/06/01"}));
}

TEST_F(PortalRangesTest, StoredKeyAndCustomEnds)
{
    const FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(12, 0)));
    EXPECT_EQ(portal::range_key(*ctx), "all");
    EXPECT_EQ(portal::resolve_range(*ctx), portal::Range());
    // QString compares null and empty as equal, so the comparison above cannot tell them apart; an
    // open end has to be null.
    EXPECT_TRUE(portal::resolve_range(*ctx).from.isNull());
    // An unknown stored key reads as "all", unlike an unknown key passed to resolve_range, which
    // gives the m6 range.
    db.set_setting(portal::RANGE_KEY, "bogus");
    EXPECT_EQ(portal::range_key(*ctx), "all");
    db.set_setting(portal::RANGE_KEY, "m3");
    EXPECT_EQ(portal::resolve_range(*ctx), portal::Range({"1403/02/01", "1403/05/11"}));

    struct Case {
        QString stored_from;
        QString stored_to;
        QString from;
        QString to;
        portal::Range range;
    };
    // Each end is settled on its own: a given end beats the stored one, and an empty one falls
    // back to it. In the fourth case the given 1402/01/01 replaces the stored start while the
    // stored end 1403/03/01 stays. Ends in reverse order come back as given, not swapped.
    const QList<Case> cases{
        {"", "", "", "", {}},
        {"1403/01/01", "", "", "", {"1403/01/01", QString()}},
        {"1403/01/01", "", "", "1403/02/01", {"1403/01/01", "1403/02/01"}},
        {"1403/01/01", "1403/03/01", "1402/01/01", "", {"1402/01/01", "1403/03/01"}},
        {"", "", "1403/09/01", "1403/01/01", {"1403/09/01", "1403/01/01"}},
    };
    for (const Case& c : cases) {
        // Both ends are written in each round, so nothing stored by the case before remains.
        db.set_setting("portal_from", c.stored_from);
        db.set_setting("portal_to", c.stored_to);
        const portal::Range r = portal::resolve_range(*ctx, "custom", c.from, c.to);
        EXPECT_EQ(r, c.range) << r.from.toStdString() << " " << r.to.toStdString();
        EXPECT_EQ(r.from.isNull(), c.range.from.isNull());
        EXPECT_EQ(r.to.isNull(), c.range.to.isNull());
    }
}

// The title of "custom" is made from the stored ends, with words in place of a missing one. An
// unknown key is its own title, and no key means the saved range.
TEST_F(PortalRangesTest, Titles)
{
    db.set_setting("portal_from", "");
    db.set_setting("portal_to", "");
    EXPECT_EQ(portal::range_title(*ctx, "custom"), QStringLiteral("از ابتدا تا انتها"));
    db.set_setting("portal_from", "1403/01/01");
    EXPECT_EQ(portal::range_title(*ctx, "custom"), QStringLiteral("از 1403/01/01 تا انتها"));
    EXPECT_EQ(portal::range_title(*ctx, "m3"), QStringLiteral("۳ ماه اخیر"));
    EXPECT_EQ(portal::range_title(*ctx, "zz"), "zz");
    EXPECT_EQ(portal::range_title(*ctx), QStringLiteral("کل سوابق"));
    EXPECT_EQ(portal::RANGES().size(), 8);
}

// The manager packages cover three months unless another choice is stored;
// "custom" has no ends of its own there.
TEST_F(PortalRangesTest, ManagerRange)
{
    const FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(12, 0)));
    // The empty, the unknown and the "custom" setting all read as m3; the other stored keys are
    // kept.
    const QList<std::pair<QString, QString>> cases{
        {"", "m3"}, {"custom", "m3"}, {"bogus", "m3"}, {"m12", "m12"}, {"all", "all"}, {"today", "today"}};
    for (const auto& [stored, key] : cases) {
        db.set_setting(portal::MANAGER_RANGE_KEY, stored);
        EXPECT_EQ(portal::manager_range_key(*ctx), key) << stored.toStdString();
    }
    db.set_setting(portal::MANAGER_RANGE_KEY, "");
    // Three months back from 1403/05/11 is 1403/02/01, the same range resolve_range gives for m3.
    EXPECT_EQ(portal::manager_range(*ctx), portal::Range({"1403/02/01", "1403/05/11"}));
}
