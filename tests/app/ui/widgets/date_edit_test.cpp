#include "app/ui/widgets/date_edit.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/ui/theme/theme.h"
#include "support/keys.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using app::core::clock::FixedClock;
using app::ui::widgets::DateEdit;
using app::ui::widgets::JalaliCalendar;
using testing_support::press;
using testing_support::type_text;

namespace {

// 1404/07/15, a Tuesday.
QDateTime fixed_now() { return QDateTime(app::core::jalali::to_gregorian(QStringLiteral("1404/07/15")), QTime(10, 0)); }

bool is_invalid(const DateEdit& d) { return d.edit->property("invalid").toBool(); }

struct TypedDate {
    const char* name;
    QString typed;
    bool allow_empty;
    QString shown;  // box afterwards
    bool invalid;
    QString emitted;  // null: nothing emitted
};

std::string typed_date_name(const ::testing::TestParamInfo<TypedDate>& info) { return info.param.name; }

class DateTyped : public ::testing::TestWithParam<TypedDate> {};

// Editing ends in the standard form, or in the invalid mark with the text kept.
TEST_P(DateTyped, Normalizes)
{
    const TypedDate& c = GetParam();
    DateEdit date(QString(), nullptr, c.allow_empty);
    QSignalSpy spy(&date, &DateEdit::changed);
    type_text(date.edit, c.typed);
    press(date.edit, Qt::Key_Return);
    EXPECT_EQ(date.text(), c.shown);
    EXPECT_EQ(is_invalid(date), c.invalid);
    if (c.emitted.isNull()) {
        EXPECT_EQ(spy.count(), 0);
    } else {
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), c.emitted);
        EXPECT_EQ(date.value(), c.emitted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTyped,
    ::testing::Values(
        TypedDate{"Standard", "1403/01/05", false, "1403/01/05", false, "1403/01/05"},
        TypedDate{"PersianShort", QStringLiteral("۱۴۰۳/۱/۵"), false, "1403/01/05", false, "1403/01/05"},
        TypedDate{"ArabicIndic", QStringLiteral("١٤٠٣/٠١/٠٥"), false, "1403/01/05", false, "1403/01/05"},  // text-as-typed
        TypedDate{"Dashes", "1403-1-5", false, "1403/01/05", false, "1403/01/05"},
        TypedDate{"MixedSeparators", "1403.1-5", false, "1403/01/05", false, "1403/01/05"},
        TypedDate{"Compact", "14050101", false, "1405/01/01", false, "1405/01/01"},
        TypedDate{"CompactPersian", QStringLiteral("۱۴۰۵۰۱۰۱"), false, "1405/01/01", false, "1405/01/01"},
        TypedDate{"LeapEsfand30", "1403/12/30", false, "1403/12/30", false, "1403/12/30"},
        TypedDate{"CommonYearEsfand30", "1402/12/30", false, "1402/12/30", true, QString()},
        TypedDate{"SixDigits", "140315", false, "140315", true, QString()},
        TypedDate{"Month13", "1403/13/01", false, "1403/13/01", true, QString()},
        TypedDate{"Day32", "1403/01/32", false, "1403/01/32", true, QString()},
        TypedDate{"TwoDigitYear", "03/01/05", false, "03/01/05", true, QString()},
        TypedDate{"Letters", "abc", false, "abc", true, QString()},
        TypedDate{"EmptyRequired", "", false, "", true, QString()},
        TypedDate{"EmptyAllowed", "", true, "", false, QString()}),
    typed_date_name);

// Blanks around a typed date count for nothing in value; text keeps them.
TEST(DateEdit, BlanksAroundATypedDate)
{
    DateEdit date{QString()};
    type_text(date.edit, QStringLiteral(" 1403/1/5 "));
    EXPECT_EQ(date.text(), QStringLiteral(" 1403/1/5 "));
    EXPECT_EQ(date.value(), QStringLiteral("1403/01/05"));
    press(date.edit, Qt::Key_Return);
    EXPECT_EQ(date.text(), QStringLiteral("1403/01/05"));
}

// Every confirmation of a valid date is announced, even the same date again.
TEST(DateEdit, ReturnTwiceAnnouncesTwice)
{
    DateEdit date(QStringLiteral("1403/02/10"));
    QSignalSpy spy(&date, &DateEdit::changed);
    press(date.edit, Qt::Key_Return);
    press(date.edit, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 2);
}

// The mark comes only when editing ends, and setValue clears it.
TEST(DateEdit, SetValueClearsTheMarkAndEmptiesOnNonDates)
{
    DateEdit date{QString()};
    EXPECT_FALSE(is_invalid(date));
    press(date.edit, Qt::Key_Return);
    EXPECT_TRUE(is_invalid(date));
    QSignalSpy spy(&date, &DateEdit::changed);
    date.setValue(QStringLiteral("۱۴۰۳/۷/۱۵"));
    EXPECT_EQ(date.text(), QStringLiteral("1403/07/15"));
    EXPECT_FALSE(is_invalid(date));
    ASSERT_EQ(spy.count(), 1);
    for (const QString& v : {QString(), QStringLiteral("today"), QStringLiteral("1402/12/30")}) {
        date.setValue(v);
        EXPECT_EQ(date.text(), QString());
        EXPECT_TRUE(date.value().isNull());
    }
    EXPECT_EQ(spy.count(), 1);
}

// "today" is understood by the constructor only.
TEST(DateEdit, ConstructorToday)
{
    FixedClock clock(fixed_now());
    EXPECT_EQ(DateEdit().text(), QStringLiteral("1404/07/15"));
    EXPECT_EQ(DateEdit(QStringLiteral("1403/1/5")).text(), QStringLiteral("1403/01/05"));
    DateEdit bad(QStringLiteral("nonsense"));
    EXPECT_EQ(bad.text(), QString());
    EXPECT_FALSE(is_invalid(bad));
}

// Read-only locks the text and the calendar button together.
TEST(DateEdit, ReadOnly)
{
    DateEdit date;
    date.setReadOnly(true);
    EXPECT_TRUE(date.edit->isReadOnly());
    EXPECT_FALSE(date.btn->isEnabled());
    date.setReadOnly(false);
    EXPECT_TRUE(date.btn->isEnabled());
}

// The popup opens at the date typed but not yet confirmed; a pick sets, announces and closes.
TEST(DateEdit, CalendarOpensAtTypedDateAndPicks)
{
    DateEdit date{QString()};
    date.show();
    type_text(date.edit, QStringLiteral("1403/1/5"));
    date.btn->click();
    ASSERT_NE(date.cal, nullptr);
    EXPECT_TRUE(date.cal->isVisible());
    EXPECT_EQ(date.cal->y, 1403);
    EXPECT_EQ(date.cal->m, 1);
    EXPECT_EQ(date.cal->selected, QStringLiteral("1403/01/05"));
    date.edit->setProperty("invalid", true);
    QSignalSpy spy(&date, &DateEdit::changed);
    // 1403/01/01 is a Wednesday: day 10 stands in cell 4 + 9.
    date.cal->cells[13]->click();
    EXPECT_EQ(date.text(), QStringLiteral("1403/01/10"));
    EXPECT_FALSE(is_invalid(date));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("1403/01/10"));
    EXPECT_FALSE(date.cal->isVisible());
    JalaliCalendar* first = date.cal;
    date.btn->click();
    EXPECT_EQ(date.cal, first);
}

// The popup hangs under the box, right edges lined up; near the bottom it opens above,
// and it is kept 4 px inside the left edge of the screen. The offscreen platform
// shifts windows by up to a 2 px frame, hence the tolerance.
TEST(DateEdit, PopupPlacement)
{
    const QRect geo = QGuiApplication::primaryScreen()->availableGeometry();
    DateEdit top{QString()};
    top.setGeometry(geo.left() + 600, geo.top() + 20, 160, 30);
    top.show();
    top.btn->click();
    const QPoint anchor = top.mapToGlobal(QPoint(0, 0));
    EXPECT_NEAR(top.cal->pos().y(), anchor.y() + top.height() + 2, 2);
    EXPECT_NEAR(top.cal->pos().x() + top.cal->sizeHint().width(), anchor.x() + top.width(), 2);
    top.cal->hide();

    DateEdit low{QString()};
    low.setGeometry(geo.left(), geo.bottom() - 40, 160, 30);
    low.show();
    low.btn->click();
    const QPoint low_anchor = low.mapToGlobal(QPoint(0, 0));
    EXPECT_NEAR(low.cal->pos().y(), low_anchor.y() - low.cal->sizeHint().height() - 2, 2);
    EXPECT_NEAR(low.cal->pos().x(), geo.left() + 4, 2);
    low.cal->hide();
}

struct MonthLayout {
    const char* name;
    int y, m;
    int first_cell;
    int days;
};

std::string layout_name(const ::testing::TestParamInfo<MonthLayout>& info) { return info.param.name; }

class CalendarMonth : public ::testing::TestWithParam<MonthLayout> {};

// Day 1 stands under its weekday (Saturday rightmost), and only the month's days are live.
TEST_P(CalendarMonth, Layout)
{
    const MonthLayout& c = GetParam();
    JalaliCalendar cal;
    cal.y = c.y;
    cal.m = c.m;
    cal._render();
    for (int i = 0; i < cal.cells.size(); ++i) {
        const int day = i - c.first_cell + 1;
        const bool live = day >= 1 && day <= c.days;
        EXPECT_EQ(cal.cells[i]->isEnabled(), live) << i;
        EXPECT_EQ(cal.cells[i]->text(), live ? QString::number(day) : QString()) << i;
        EXPECT_EQ(cal.cells[i]->property("date").isNull(), !live) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CalendarMonth,
                         ::testing::Values(MonthLayout{"StartsSaturday", 1403, 2, 0, 31},
                                           MonthLayout{"StartsWednesday", 1403, 1, 4, 31},
                                           MonthLayout{"StartsFridayLastInRowSix", 1402, 2, 6, 31},
                                           MonthLayout{"LeapEsfand", 1403, 12, 4, 30},
                                           MonthLayout{"CommonEsfand", 1402, 12, 3, 29}),
                         layout_name);

// The day cells' looks: selected over today, today over Friday.
TEST(JalaliCalendar, CellStates)
{
    FixedClock clock(fixed_now());
    const auto& C = app::ui::theme::C();
    JalaliCalendar cal;
    cal.open_at(&cal, QString());  // today's month, nothing selected
    EXPECT_EQ(cal.title->text(), QStringLiteral("مهر 1404"));
    EXPECT_TRUE(cal.selected.isNull());
    // 1404/07/01 is a Tuesday (cell 3): the 15th is cell 17, the 4th (a Friday) cell 6.
    EXPECT_TRUE(cal.cells[17]->styleSheet().contains(QStringLiteral("background:") + C[u"primary_soft"] +
                                                     QStringLiteral(";color:") + C[u"primary"]));
    EXPECT_TRUE(cal.cells[6]->styleSheet().contains(QStringLiteral("color:") + C[u"danger"]));
    cal.open_at(&cal, QStringLiteral("1404/07/15"));
    EXPECT_TRUE(cal.cells[17]->styleSheet().contains(QStringLiteral("background:") + C[u"primary"] +
                                                     QStringLiteral(";color:white")));
    EXPECT_FALSE(cal.cells[0]->isEnabled());
    cal.cells[0]->click();
    EXPECT_TRUE(cal.isVisible());
    cal.hide();
}

// Month and year steps cross the year boundary; the selection stays.
TEST(JalaliCalendar, Steps)
{
    JalaliCalendar cal;
    cal.open_at(&cal, QStringLiteral("1403/01/05"));
    cal.prev_btn->click();
    EXPECT_EQ(std::make_pair(cal.y, cal.m), std::make_pair(1402, 12));
    cal.next_btn->click();
    cal.year_prev->click();
    EXPECT_EQ(std::make_pair(cal.y, cal.m), std::make_pair(1402, 1));
    cal.year_next->click();
    EXPECT_EQ(cal.selected, QStringLiteral("1403/01/05"));
    EXPECT_TRUE(cal.cells[8]->styleSheet().contains(QStringLiteral("color:white")));
    cal.hide();
}

// The today button picks today from any month and closes the popup.
TEST(JalaliCalendar, TodayButton)
{
    FixedClock clock(fixed_now());
    JalaliCalendar cal;
    QSignalSpy spy(&cal, &JalaliCalendar::picked);
    cal.open_at(&cal, QStringLiteral("1390/01/01"));
    cal.today_btn->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("1404/07/15"));
    EXPECT_FALSE(cal.isVisible());
}

}  // namespace
