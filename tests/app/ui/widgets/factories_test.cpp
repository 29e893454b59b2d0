// Buttons, labels, break opportunities, help links and rules.
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/holders.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace w = app::ui::widgets;

namespace {

// One row of the table below: `kind` is fed to both the button factory and the colour lookup, and
// `name` becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct KindCase {
    const char* name;
    QString kind;
    QString color;
};

class ButtonKinds : public ::testing::TestWithParam<KindCase> {};

// The kind becomes the object name and picks the icon colour.
TEST_P(ButtonKinds, NameAndIconColour)
{
    QPushButton* b = w::button(QStringLiteral("افزودن"), QStringLiteral("plus"), GetParam().kind);
    EXPECT_EQ(b->objectName(), GetParam().kind);
    EXPECT_FALSE(b->icon().isNull());
    // A QIcon does not report the colour it was drawn in, so the colour is checked through the
    // lookup function, and the line above proves only that an icon was set.
    EXPECT_EQ(w::_button_icon_color(GetParam().kind), GetParam().color);
    delete b;
}

// The values are built before any test body runs, so theme::C() has to work without set-up from a
// test. An unlisted kind such as "Fancy" gets the same colour as the empty kind.
INSTANTIATE_TEST_SUITE_P(
    Kit, ButtonKinds,
    ::testing::Values(KindCase{"plain", QString(), QStringLiteral("#334155")},
                      KindCase{"primary", QStringLiteral("Primary"), QStringLiteral("#FFFFFF")},
                      KindCase{"success", QStringLiteral("Success"), QStringLiteral("#FFFFFF")},
                      KindCase{"danger", QStringLiteral("Danger"), app::ui::theme::C()[QStringLiteral("danger")]},
                      KindCase{"ghost", QStringLiteral("Ghost"), app::ui::theme::C()[QStringLiteral("primary")]},
                      KindCase{"unknown", QStringLiteral("Fancy"), QStringLiteral("#334155")}),
    [](const auto& info) { return std::string(info.param.name); });

// A caption-only button has no name, icon or tooltip, but the pointing hand;
// the click action runs on every click.
TEST(Button, CaptionOnlyAndClick)
{
    std::unique_ptr<QPushButton> plain(w::button(QStringLiteral("ذخیره")));
    EXPECT_TRUE(plain->objectName().isEmpty());
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_TRUE(plain->toolTip().isEmpty());
    EXPECT_EQ(plain->cursor().shape(), Qt::PointingHandCursor);
    // Declared before the button, because the click action holds a reference to it and must not
    // outlive it.
    int clicks = 0;
    // The icon name is empty while the kind is "Danger": a kind alone brings no icon.
    std::unique_ptr<QPushButton> b(w::button(QStringLiteral("x"), {}, QStringLiteral("Danger"), [&] { ++clicks; },
                                             QStringLiteral("راهنما")));
    b->click();
    b->click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->toolTip(), QStringLiteral("راهنما"));
    EXPECT_TRUE(b->icon().isNull());
}

// label sets the name only when given and always sets word wrap.
TEST(Label, NameAndWrap)
{
    std::unique_ptr<QLabel> a(w::label(QStringLiteral("متن")));
    EXPECT_TRUE(a->objectName().isEmpty());
    // Wrapping stays off unless the third argument asks for it.
    EXPECT_FALSE(a->wordWrap());
    std::unique_ptr<QLabel> b(w::label(QStringLiteral("متن"), QStringLiteral("Muted"), true));
    EXPECT_EQ(b->objectName(), QStringLiteral("Muted"));
    EXPECT_TRUE(b->wordWrap());
}

struct WrapCase {
    const char* name;
    QString text;
    int every;
    QString expected;  // "|" stands for one ZERO WIDTH SPACE
};

class Wrappable : public ::testing::TestWithParam<WrapCase> {};

// A break follows every separator and every `every` characters without a space.
TEST_P(Wrappable, Breaks)
{
    QString expected = GetParam().expected;
    // A visible mark keeps the table readable. It is swapped for the real character before
    // comparing, so "|" cannot appear as ordinary text in an expected value.
    expected.replace(QLatin1Char('|'), w::_ZWSP);
    EXPECT_EQ(w::wrappable(GetParam().text, GetParam().every), expected);
}

// In "ab cdef" with 4 the space restarts the count, so the break comes after "cdef" and not after
// "c". In "abc-defg" the hyphen is both a separator and the fourth character but gives one break,
// then "defg" fills a new run. A run that is filled exactly at the end of the text still gets its
// break; the six letters left over after 24 of 30 do not.
INSTANTIATE_TEST_SUITE_P(
    Kit, Wrappable,
    ::testing::Values(WrapCase{"empty", QString(), 24, QString()},
                      WrapCase{"slash", QStringLiteral("abc/def"), 24, QStringLiteral("abc/|def")},
                      WrapCase{"run_of_four", QStringLiteral("abcdefgh"), 4, QStringLiteral("abcd|efgh|")},
                      WrapCase{"space_resets", QStringLiteral("ab cdef"), 4, QStringLiteral("ab cdef|")},
                      WrapCase{"hyphen", QStringLiteral("abc-defg"), 4, QStringLiteral("abc-|defg|")},
                      WrapCase{"ends_with_separator", QStringLiteral("a.b="), 24, QStringLiteral("a.|b=|")},
                      WrapCase{"thirty_letters", QString(30, QLatin1Char('x')), 24,
                               QString(24, QLatin1Char('x')) + QLatin1Char('|') + QString(6, QLatin1Char('x'))},
                      WrapCase{"zwnj_is_a_character", QStringLiteral("می\u200Cرود"), 3,
                               QStringLiteral("می\u200C|رود|")},
                      WrapCase{"percent_encoding", QStringLiteral("a%20b"), 24, QStringLiteral("a%|20b")}),
    [](const auto& info) { return std::string(info.param.name); });

// Both a widget and a HelpOpener, so a link created deeper in its widget tree can reach it; it
// records each topic asked for.
class MainWindowStub : public QWidget, public w::HelpOpener {
public:
    QWidget* open_help(const QString& topic) override
    {
        topics << topic;
        return nullptr;
    }
    QStringList topics;
};

// Carries a Context but is no HelpOpener, which leads the link to the fallback.
class PageStub : public QWidget, public w::ContextHolder {
public:
    explicit PageStub(app::services::base::Context* c) : w::ContextHolder(c) {}
};

// Inside the main window the link opens the help there, not the help centre.
TEST(HelpLink, OpensThroughTheMainWindow)
{
    // The registered opener captures this counter by value, so the count stays valid for as long
    // as the closure is stored.
    auto centre_calls = std::make_shared<int>(0);
    w::set_help_center_opener([centre_calls](QWidget*, app::services::base::Context*, const QString&) { ++*centre_calls; });
    // The opener is shared by the whole process, so it is cleared on every exit from the test. The
    // guard needs a name: an unnamed one would run at once and clear the opener before the click.
    const auto unset = qScopeGuard([] { w::set_help_center_opener({}); });
    MainWindowStub window;
    auto* page = new QWidget(&window);
    auto* tab = new QWidget(page);
    // Declared after the window and so destroyed first; a link still parented there would
    // otherwise be deleted twice.
    std::unique_ptr<QPushButton> link(w::help_link(tab, QStringLiteral("sms")));
    EXPECT_EQ(link->objectName(), QStringLiteral("HelpLink"));
    EXPECT_TRUE(link->isFlat());
    EXPECT_EQ(link->text(), QStringLiteral("راهنمای این بخش"));
    EXPECT_EQ(link->toolTip(), QStringLiteral("باز کردن راهنمای کامل این بخش (کلید F1)"));
    link->click();
    // Comparing the whole list also proves that one click asks for help exactly once.
    EXPECT_EQ(window.topics, QStringList{QStringLiteral("sms")});
    EXPECT_EQ(*centre_calls, 0);
}

// Without a main window the help centre opens with the parent and its Context.
TEST(HelpLink, FallsBackToTheHelpCentre)
{
    auto heard = std::make_shared<QList<std::tuple<QWidget*, app::services::base::Context*, QString>>>();
    w::set_help_center_opener([heard](QWidget* p, app::services::base::Context* c, const QString& t) {
        heard->append({p, c, t});
    });
    const auto unset = qScopeGuard([] { w::set_help_center_opener({}); });
    const auto& calls = *heard;
    // An arbitrary non-null address that is only passed along and compared; reading through it
    // would be invalid.
    auto* fake_ctx = reinterpret_cast<app::services::base::Context*>(0x1000);
    PageStub page(fake_ctx);
    std::unique_ptr<QPushButton> link(w::help_link(&page, QStringLiteral("host")));
    link->click();
    // With no parent there is nothing to search, so the opener receives null for both the widget
    // and the Context.
    std::unique_ptr<QPushButton> orphan(w::help_link(nullptr, QStringLiteral("cloud")));
    orphan->click();
    // Stops here on a wrong count, since indexing the list below would be out of range.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], std::make_tuple(static_cast<QWidget*>(&page), fake_ctx, QStringLiteral("host")));
    EXPECT_EQ(calls[1], std::make_tuple(static_cast<QWidget*>(nullptr),
                                        static_cast<app::services::base::Context*>(nullptr), QStringLiteral("cloud")));
}

// The rule is an unnamed 1 px line in the border colour.
TEST(Hline, BorderColouredRule)
{
    std::unique_ptr<QFrame> rule(w::hline());
    const QString border = app::ui::theme::C()[QStringLiteral("border")];
    EXPECT_TRUE(rule->objectName().isEmpty());
    EXPECT_EQ(rule->frameShape(), QFrame::HLine);
    // One arg() call fills both %1 places, so the text and background colours are the same.
    EXPECT_EQ(rule->styleSheet(), QStringLiteral("color:%1; background:%1; max-height:1px; border:none;").arg(border));
}

}  // namespace
