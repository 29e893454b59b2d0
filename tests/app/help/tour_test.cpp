// The guided tour over a real main window: card placement, keys and presses,
// `tour_done` written only when ticked, the veil's hole and ring, resizing,
// the automatic start and a user who may not open every page.
#include "app/ui/icons/icons.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/theme/theme.h"
#include "app/ui/tour.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace app::ui::tour;
using app::services::base::Context;
using app::ui::main_window::MainWindow;
using app::ui::main_window::Services;
using app::ui::main_window::ServicesOverride;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

namespace {

struct PlaceCase {
    const char* name;
    QSize window;
    QSize card;
    std::optional<QRect> lit;
    QPoint expected;
};

class PlaceCard : public ::testing::TestWithParam<PlaceCase> {};

class TourTest : public ::testing::Test {
protected:
    void SetUp() override { user_id = company.add_user(QStringLiteral("ali"), QStringLiteral("admin")); }
    void TearDown() override
    {
        window.reset();
        override_.reset();
    }
    MainWindow& open(const QString& role = QStringLiteral("admin"),
                     app::core::security::CustomPermissions custom = std::nullopt)
    {
        override_ = std::make_unique<ServicesOverride>(Services{});
        ctx = std::make_shared<Context>(company.db, TestCompany::session(role, user_id, QStringLiteral("ali"), custom));
        window = std::make_unique<MainWindow>(ctx);
        window->resize(1300, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        if (auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->page("dashboard")))
            testing_support::settle(*dashboard);
        return *window;
    }
    QString setting()
    {
        return company.db.scalar(QStringLiteral("SELECT value FROM settings WHERE key='tour_done'")).toString();
    }
    bool has_setting()
    {
        return company.db.scalar(QStringLiteral("SELECT count(*) FROM settings WHERE key='tour_done'")).toInt() > 0;
    }

    TestCompany company;
    DialogSeam seam;
    std::unique_ptr<ServicesOverride> override_;
    std::shared_ptr<Context> ctx;
    std::unique_ptr<MainWindow> window;
    qint64 user_id = 0;
};

}  // namespace

// Placement: centred without a target (even off a small window), left of the
// target, right of it when the left has no room, clamped to the edges.
TEST_P(PlaceCard, Cases)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(place_card(c.window, c.card, c.lit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tour, PlaceCard,
    ::testing::Values(
        PlaceCase{"Centred", {1200, 800}, {430, 200}, std::nullopt, {385, 300}},
        PlaceCase{"CentredOffSmallWindow", {401, 151}, {430, 200}, std::nullopt, {-15, -25}},
        PlaceCase{"LeftOfTarget", {1200, 800}, {430, 200}, QRect(600, 300, 100, 40), {152, 219}},
        PlaceCase{"RightWhenLeftTooNarrow", {1200, 800}, {430, 200}, QRect(463, 300, 100, 40), {580, 219}},
        PlaceCase{"JustEnoughRoomLeft", {1200, 800}, {430, 200}, QRect(464, 300, 100, 40), {16, 219}},
        PlaceCase{"NarrowWindow", {461, 800}, {430, 200}, QRect(300, 300, 100, 40), {16, 219}},
        PlaceCase{"TargetAtTop", {1200, 800}, {430, 200}, QRect(800, 0, 100, 20), {352, 16}},
        PlaceCase{"TargetAtBottom", {1200, 800}, {430, 200}, QRect(800, 770, 100, 30), {352, 584}},
        PlaceCase{"RightClampedToWindow", {1000, 800}, {430, 200}, QRect(100, 300, 800, 40), {554, 219}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// "بعدی" carries the same arrow as the set-up wizard's, "قبلی" the other one,
// as Right goes on and Left goes back.
TEST_F(TourTest, NextAndBackArrowsPointAsTheWizardsDo)
{
    MainWindow& w = open();
    QPointer<TourOverlay> t = start(&w);
    ASSERT_TRUE(t);
    const auto image = [](const QIcon& icon) { return icon.pixmap(18, 18).toImage(); };
    EXPECT_EQ(image(t->btn_next->icon()), image(app::ui::icons::icon(QStringLiteral("chevron_right"), QStringLiteral("#FFFFFF"), 18)));
    EXPECT_EQ(image(t->btn_prev->icon()), image(app::ui::icons::icon(QStringLiteral("chevron_left"), QStringLiteral("#334155"), 18)));
}

// Keys and buttons walk the ten steps: the counter, "قبلی" disabled on the
// first, Left does nothing there, Right and Return advance, the last reads
// "شروع کار" and ends the tour without writing `tour_done`.
TEST_F(TourTest, KeysWalkTheStepsAndTheEndWritesNothingUnticked)
{
    MainWindow& w = open();
    QPointer<TourOverlay> t = start(&w);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->steps.size(), 10);
    EXPECT_EQ(t->counter->text(), QStringLiteral("1 از 10"));
    EXPECT_FALSE(t->btn_prev->isEnabled());
    EXPECT_TRUE(t->tip->text().startsWith(QStringLiteral("💡 ")));
    QTest::keyClick(t, Qt::Key_Left);
    EXPECT_EQ(t->index, 0);
    QTest::keyClick(t, Qt::Key_Right);
    EXPECT_EQ(t->counter->text(), QStringLiteral("2 از 10"));
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(t->index, 2);
    EXPECT_EQ(w.current_key, QStringLiteral("bills"));
    QTest::keyClick(t, Qt::Key_Left);
    EXPECT_EQ(t->index, 1);
    QTest::mouseClick(t->btn_next, Qt::LeftButton);
    QTest::mouseClick(t->btn_next, Qt::LeftButton);
    EXPECT_EQ(t->index, 3);
    EXPECT_EQ(w.current_key, QStringLiteral("daily"));
    EXPECT_FALSE(t->tip->isHidden());
    QTest::keyClick(t, Qt::Key_Enter);  // step 5 has no tip
    EXPECT_TRUE(t->tip->isHidden());
    while (t->index < 9)
        QTest::keyClick(t, Qt::Key_Right);
    EXPECT_EQ(t->counter->text(), QStringLiteral("10 از 10"));
    EXPECT_EQ(t->btn_next->text(), QStringLiteral("شروع کار"));
    QTest::mouseClick(t->btn_next, Qt::LeftButton);
    EXPECT_TRUE(t->finished());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(t);
    EXPECT_FALSE(has_setting());
}

// `tour_done` is written only with the box ticked: Escape unticked writes
// nothing; ticked and closed on the first step writes "1".
TEST_F(TourTest, TourDoneOnlyWhenTicked)
{
    MainWindow& w = open();
    QPointer<TourOverlay> first = start(&w);
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(first->finished());
    EXPECT_FALSE(has_setting());
    QPointer<TourOverlay> second = start(&w);
    QTest::mouseClick(second->dont_show, Qt::LeftButton, {}, QPoint(5, second->dont_show->height() / 2));
    ASSERT_TRUE(second->dont_show->isChecked());
    QTest::mouseClick(second->btn_skip, Qt::LeftButton);
    EXPECT_EQ(setting(), QStringLiteral("1"));
}

// The automatic start reads only the exact text "1"; `start` ignores it and writes nothing.
TEST_F(TourTest, MaybeStartReadsOnlyExactOne)
{
    MainWindow& w = open();
    QPointer<TourOverlay> fresh = maybe_start(&w);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->counter->text(), QStringLiteral("1 از 10"));
    fresh->finish();
    for (const QString& value : {QStringLiteral("0"), QString(), QStringLiteral(" 1"), QStringLiteral("1 ")}) {
        company.db.set_setting(QStringLiteral("tour_done"), value);
        QPointer<TourOverlay> t = maybe_start(&w);
        EXPECT_TRUE(t) << value.toStdString();
        if (t)
            t->finish();
    }
    company.db.set_setting(QStringLiteral("tour_done"), QStringLiteral("1"));
    EXPECT_EQ(maybe_start(&w), nullptr);
    QPointer<TourOverlay> forced = start(&w);
    EXPECT_TRUE(forced);
    forced->finish();
    EXPECT_EQ(setting(), QStringLiteral("1"));
}

// The veil: dim outside, clear through the hole, the ring in the accent colour
// on the lit rectangle's edge; a press inside the hole advances, one on the
// veil elsewhere does not; a resize moves the veil and the card with the window.
TEST_F(TourTest, HoleRingPressesAndResize)
{
    MainWindow& w = open();
    QPointer<TourOverlay> t = start(&w);
    QTest::keyClick(t, Qt::Key_Right);
    QTest::keyClick(t, Qt::Key_Right);  // step 3: the bills button
    const auto lit = t->target_rect();
    ASSERT_TRUE(lit);
    QWidget* bills = w.nav_buttons.value(QStringLiteral("bills"));
    EXPECT_EQ(*lit, QRect(bills->mapTo(&w, QPoint(0, 0)), bills->size()).adjusted(-6, -6, 6, 6));
    EXPECT_FALSE(t->card->geometry().intersects(*lit));

    QImage image(t->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    t->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor veil = image.pixelColor(t->width() / 2, 4);
    EXPECT_NEAR(veil.alpha(), 168, 2);
    EXPECT_EQ(image.pixelColor(lit->center()).alpha(), 0);
    const QColor ring = image.pixelColor(lit->left(), lit->center().y());
    const QColor accent(app::ui::theme::C()[QStringLiteral("accent")]);
    EXPECT_NEAR(ring.red(), accent.red(), 40);
    EXPECT_NEAR(ring.green(), accent.green(), 40);
    EXPECT_NEAR(ring.blue(), accent.blue(), 40);

    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, 3));
    EXPECT_EQ(t->index, 2);
    QTest::mouseClick(t, Qt::LeftButton, {}, lit->center());
    EXPECT_EQ(t->index, 3);

    w.resize(1100, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(t->geometry(), w.rect());
    const auto moved = t->target_rect();
    ASSERT_TRUE(moved);
    EXPECT_EQ(t->card->pos(), place_card(t->size(), t->card->size(), moved));
    t->finish();
}

// One step of its own: "قبلی" disabled, "شروع کار", Return ends; two tips show
// the first only; a target giving null lights nothing and centres the card.
TEST_F(TourTest, OwnStepsAndEmptyTargets)
{
    MainWindow& w = open();
    QPointer<TourOverlay> t = new TourOverlay(
        &w, {Step{QStringLiteral("تنها"), QStringLiteral("<b>متن</b>"), [] { return static_cast<QWidget*>(nullptr); },
                  {}, {QStringLiteral("اول"), QStringLiteral("دوم")}}});
    EXPECT_FALSE(t->btn_prev->isEnabled());
    EXPECT_EQ(t->btn_next->text(), QStringLiteral("شروع کار"));
    EXPECT_EQ(t->tip->text(), QStringLiteral("💡 اول"));
    EXPECT_FALSE(t->target_rect());
    EXPECT_EQ(t->card->pos(), place_card(t->size(), t->card->size(), std::nullopt));
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_TRUE(t->finished());
    QPointer<TourOverlay> defaults = new TourOverlay(&w, {});
    EXPECT_EQ(defaults->steps.size(), 10);
    defaults->finish();
}

// A user who may not open the reports: step 7 lights nothing, the window
// refuses the page with its own message, and the counter still counts ten.
TEST_F(TourTest, ViewerWithoutReports)
{
    MainWindow& w = open(QStringLiteral("operator"),
                         app::core::security::PermissionSet{QStringLiteral("dashboard.view"), QStringLiteral("bills.view")});
    ASSERT_FALSE(w.nav_buttons.contains(QStringLiteral("reports")));
    QPointer<TourOverlay> t = start(&w);
    while (t->index < 6)
        QTest::keyClick(t, Qt::Key_Right);
    EXPECT_EQ(t->counter->text(), QStringLiteral("7 از 10"));
    EXPECT_FALSE(t->target_rect());
    bool refused = false;
    for (const auto& box : seam.boxes())
        refused = refused || box.text == QStringLiteral("شما به این بخش دسترسی ندارید.");
    EXPECT_TRUE(refused);
    EXPECT_TRUE(t->isVisible());
    t->finish();
}
