// Cards, collapsible sections and KPI cards.
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace w = app::ui::widgets;

namespace {

// A card without a title has no title row: the first item is at the top, 16 px in.
TEST(Card, WithoutTitle)
{
    w::Card card;
    EXPECT_EQ(card.objectName(), QStringLiteral("Card"));
    EXPECT_EQ(card.header, nullptr);
    EXPECT_EQ(card.lay->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(card.lay->spacing(), 10);
    auto* first = new QLabel(QStringLiteral("x"));
    EXPECT_EQ(card.add(first), first);
    EXPECT_EQ(card.lay->itemAt(0)->widget(), first);
}

// Title and hint: the hint wraps under the title; a hint alone shows nothing.
TEST(Card, TitleAndHint)
{
    w::Card both(QStringLiteral("عنوان"), QStringLiteral("راهنما"));
    ASSERT_NE(both.header, nullptr);
    auto* title = both.findChild<QLabel*>(QStringLiteral("CardTitle"));
    auto* hint = both.findChild<QLabel*>(QStringLiteral("CardHint"));
    ASSERT_TRUE(title && hint);
    EXPECT_FALSE(title->wordWrap());
    EXPECT_TRUE(hint->wordWrap());
    w::Card title_only(QStringLiteral("عنوان"));
    EXPECT_EQ(title_only.findChild<QLabel*>(QStringLiteral("CardHint")), nullptr);
    w::Card hint_only({}, QStringLiteral("راهنما"));
    EXPECT_EQ(hint_only.header, nullptr);
    EXPECT_TRUE(hint_only.findChildren<QLabel*>().isEmpty());
}

// add hands back a layout too, nested in the card; margins 0 sit flush.
TEST(Card, AddLayoutAndZeroMargins)
{
    w::Card card({}, {}, nullptr, 0);
    auto* row = new QHBoxLayout;
    EXPECT_EQ(card.add(row), row);
    EXPECT_EQ(card.lay->itemAt(0)->layout(), row);
    EXPECT_EQ(card.lay->contentsMargins(), QMargins());
}

// A section starts collapsed, "▸ " and its title, with its body hidden.
TEST(CollapsibleSection, StartsCollapsed)
{
    w::CollapsibleSection section(QStringLiteral("محاسبات"));
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▸ محاسبات"));
    EXPECT_FALSE(section.toggle->isChecked());
    EXPECT_TRUE(section.body->isHidden());
    EXPECT_EQ(section.toggle->objectName(), QStringLiteral("Ghost"));
    EXPECT_EQ(section.body->objectName(), QStringLiteral("Transparent"));
    w::CollapsibleSection open(QStringLiteral("محاسبات"), {}, nullptr, true);
    EXPECT_EQ(open.toggle->text(), QStringLiteral("▾ محاسبات"));
    EXPECT_TRUE(open.toggle->isChecked());
    EXPECT_FALSE(open.body->isHidden());
}

// One click flips the state once and emits exactly one `toggled` with the new state.
TEST(CollapsibleSection, ClickTogglesOnce)
{
    w::CollapsibleSection section(QStringLiteral("فیلتر"), QStringLiteral("راهنما"));
    auto* content = section.add(new QLabel(QStringLiteral("x")));
    QSignalSpy spy(section.toggle, &QPushButton::toggled);
    section.toggle->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_TRUE(section.is_expanded());
    EXPECT_FALSE(section.body->isHidden());
    EXPECT_EQ(content->parentWidget(), section.body);
    section.toggle->click();
    EXPECT_EQ(spy.size(), 2);
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▸ فیلتر"));
}

// set_expanded with the current state emits nothing; with a new one, once.
TEST(CollapsibleSection, SetExpandedEmitsOnlyOnChange)
{
    w::CollapsibleSection section(QStringLiteral("خلاصه"));
    QSignalSpy spy(section.toggle, &QPushButton::toggled);
    section.set_expanded(false);
    EXPECT_EQ(spy.size(), 0);
    section.set_expanded(true);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(section.toggle->text(), QStringLiteral("▾ خلاصه"));
    auto* hint = section.findChild<QLabel*>(QStringLiteral("CardHint"));
    EXPECT_EQ(hint, nullptr);
}

struct KpiSizeCase {
    const char* name;
    bool compact;
    bool slim;
    int min_height;
    QMargins margins;
    int spacing;
    int tile;
};

class KpiSizes : public ::testing::TestWithParam<KpiSizeCase> {};

// The three sizes; slim wins over compact.
TEST_P(KpiSizes, Numbers)
{
    const auto& c = GetParam();
    w::KpiCard card(QStringLiteral("بارنامه"), QStringLiteral("file"), QStringLiteral("#1D4ED8"), nullptr,
                    QStringLiteral("ریال"), c.compact, c.slim);
    EXPECT_EQ(card.minimumHeight(), c.min_height);
    EXPECT_EQ(card.layout()->contentsMargins(), c.margins);
    EXPECT_EQ(card.layout()->spacing(), c.spacing);
    QLabel* tile = nullptr;
    for (auto* l : card.findChildren<QLabel*>())
        if (l->objectName().isEmpty())
            tile = l;
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), QSize(c.tile, c.tile));
    EXPECT_EQ(tile->styleSheet(), QStringLiteral("background: rgba(29,78,216,0.12); border-radius: 12px;"));
    EXPECT_EQ(card.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(card.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

INSTANTIATE_TEST_SUITE_P(Kit, KpiSizes,
                         ::testing::Values(KpiSizeCase{"normal", false, false, 112, {16, 14, 16, 14}, 12, 46},
                                           KpiSizeCase{"compact", true, false, 76, {12, 8, 12, 8}, 10, 34},
                                           KpiSizeCase{"slim", false, true, 56, {10, 6, 10, 6}, 10, 28},
                                           KpiSizeCase{"slim_and_compact", true, true, 56, {10, 6, 10, 6}, 10, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// A label's text without the isolates of its left-to-right runs.
QString shown(const QLabel* l) { return app::ui::widgets::strip_isolates(l->text()); }

// Before the first set: "—" and an empty line; numbers are grouped amounts, texts stay as they are.
TEST(KpiCard, ShowsFigures)
{
    w::KpiCard card(QStringLiteral("کرایه"), QStringLiteral("money"), QStringLiteral("#059669"));
    EXPECT_EQ(shown(card.value), QStringLiteral("—"));
    EXPECT_TRUE(card.sub->text().isEmpty());
    EXPECT_EQ(card.title->objectName(), QStringLiteral("KpiTitle"));
    card.set(0);
    EXPECT_EQ(shown(card.value), QStringLiteral("0"));
    EXPECT_EQ(shown(card.sub), QStringLiteral("ریال"));
    card.set(qint64(1234567));
    EXPECT_EQ(shown(card.value), QStringLiteral("1,234,567"));
    card.set(-2500);
    EXPECT_EQ(shown(card.value), QStringLiteral("-2,500"));
    card.set(2.5);
    EXPECT_EQ(shown(card.value), QStringLiteral("2"));
    card.set(QStringLiteral("12345"));
    EXPECT_EQ(shown(card.value), QStringLiteral("12345"));
}

// A note or colour given to one set does not carry over to the next.
TEST(KpiCard, NotesAndColoursDoNotCarryOver)
{
    w::KpiCard card(QStringLiteral("پیامک"), QStringLiteral("sms"), QStringLiteral("#059669"), nullptr,
                    QStringLiteral("پیامک"));
    card.set(5, QStringLiteral("۳ ناموفق"), QStringLiteral("#DC2626"), QStringLiteral("#059669"));
    EXPECT_EQ(shown(card.sub), QStringLiteral("۳ ناموفق"));
    EXPECT_EQ(card.sub->styleSheet(), QStringLiteral("color:#DC2626;font-weight:600;"));
    EXPECT_EQ(card.value->styleSheet(), QStringLiteral("color:#059669;"));
    card.set(6);
    EXPECT_EQ(shown(card.sub), QStringLiteral("پیامک"));
    EXPECT_TRUE(card.sub->styleSheet().isEmpty());
    EXPECT_TRUE(card.value->styleSheet().isEmpty());
}

}  // namespace
