#include "app/ui/widgets/multi_select.h"

#include <QTextDocument>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using app::ui::widgets::MultiSelect;

namespace {

QAction* entry(MultiSelect& ms, const QString& text)
{
    for (QAction* a : ms.menu()->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Nothing ticked: the placeholder shows, value is null, changed carries "".
TEST(MultiSelect, NothingTicked)
{
    MultiSelect ms({QStringLiteral("فله"), QStringLiteral("پالت")});
    EXPECT_EQ(ms.text(), QStringLiteral("— انتخاب کنید —"));
    QTextDocument tip;
    tip.setHtml(ms.toolTip());
    EXPECT_EQ(tip.toPlainText(), ms.text());
    EXPECT_TRUE(ms.values().isEmpty());
    EXPECT_TRUE(ms.value().isNull());
    QSignalSpy spy(&ms, &MultiSelect::changed);
    ms.setValue(QString());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString());
}

struct ValueCase {
    const char* name;
    QString set;
    QString value;
};

class MultiSelectValue : public ::testing::TestWithParam<ValueCase> {};

// setValue ticks exactly the named options; value lists them in menu order.
TEST_P(MultiSelectValue, MenuOrder)
{
    MultiSelect ms({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QSignalSpy spy(&ms, &MultiSelect::changed);
    ms.setValue(GetParam().set);
    EXPECT_EQ(ms.value(), GetParam().value);
    EXPECT_EQ(spy.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiSelectValue,
                         ::testing::Values(ValueCase{"BlanksAndEmptyParts", "a| b ||c", "a|b|c"},
                                           ValueCase{"Reordered", "c|a", "a|c"},
                                           ValueCase{"UnknownDropped", "x|a", "a"},
                                           ValueCase{"CaseSensitive", "A", QString()}),
                         [](const auto& info) { return std::string(info.param.name); });

// A click ticks one entry and announces once; the button lists the choice.
TEST(MultiSelect, ClickTicks)
{
    MultiSelect ms({QStringLiteral("فله"), QStringLiteral("پالت"), QStringLiteral("پاکت")});
    QSignalSpy spy(&ms, &MultiSelect::changed);
    entry(ms, QStringLiteral("پاکت"))->trigger();
    entry(ms, QStringLiteral("فله"))->trigger();
    EXPECT_EQ(ms.value(), QStringLiteral("فله|پاکت"));
    EXPECT_EQ(ms.text(), QStringLiteral("فله، پاکت"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("فله|پاکت"));
}

// A refill keeps the ticks still listed and announces once.
TEST(MultiSelect, RefillKeepsTicksByText)
{
    MultiSelect ms({QStringLiteral("a"), QStringLiteral("b")});
    ms.setValue(QStringLiteral("a|b"));
    QSignalSpy spy(&ms, &MultiSelect::changed);
    ms.set_options({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(ms.value(), QStringLiteral("b"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("b"));
    ms.set_options({});
    EXPECT_TRUE(ms.menu()->actions().isEmpty());
    EXPECT_EQ(ms.text(), ms.placeholder);
}

// "پاک کردن همه" unticks all with one announcement, also when nothing was ticked.
TEST(MultiSelect, ClearAll)
{
    MultiSelect ms({QStringLiteral("a"), QStringLiteral("b")});
    QAction* clear_all = entry(ms, QStringLiteral("پاک کردن همه"));
    ASSERT_NE(clear_all, nullptr);
    EXPECT_FALSE(clear_all->isCheckable());
    ms.setValue(QStringLiteral("a|b"));
    QSignalSpy spy(&ms, &MultiSelect::changed);
    clear_all->trigger();
    EXPECT_TRUE(ms.value().isNull());
    clear_all->trigger();
    EXPECT_EQ(spy.count(), 2);
}

// Option texts are taken as they are: a "|" inside one splits on the way back.
TEST(MultiSelect, OddOptionTexts)
{
    MultiSelect ms({QStringLiteral("a|b"), QStringLiteral(" c "), QStringLiteral("d"), QStringLiteral("d")});
    entry(ms, QStringLiteral("a|b"))->trigger();
    EXPECT_EQ(ms.value(), QStringLiteral("a|b"));
    ms.setValue(ms.value());
    EXPECT_TRUE(ms.value().isNull());
    ms.setValue(QStringLiteral(" c |d"));
    EXPECT_EQ(ms.value(), QStringLiteral("d|d"));
}

}  // namespace
