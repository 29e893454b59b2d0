// Busy veil: life of the scope, steps, and writes held while it is up.
#include "app/ui/widgets/busy.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace w = app::ui::widgets;

namespace {

void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class BusyVeil : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 500);
        window.show();
    }
    void TearDown() override
    {
        flush_deletes();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    QWidget window;
};

// A widget deep inside a window veils the whole window, with the wait cursor;
// leaving removes the veil and restores the cursor.
TEST_F(BusyVeil, CoversTheWholeWindowForTheScope)
{
    auto* inner = new QWidget(new QWidget(&window));
    QPointer<w::Busy> veil;
    {
        auto scope = w::Busy::show_on(inner, QStringLiteral("در حال انتشار..."));
        veil = scope.veil();
        ASSERT_TRUE(veil);
        EXPECT_EQ(veil->parentWidget(), &window);
        EXPECT_EQ(veil->geometry(), window.rect());
        EXPECT_TRUE(veil->isVisible());
        EXPECT_EQ(veil->objectName(), QStringLiteral("BusyVeil"));
        EXPECT_EQ(veil->label->text(), QStringLiteral("در حال انتشار..."));
        EXPECT_TRUE(veil->bar->isHidden());
        EXPECT_TRUE(veil->detail->isHidden());
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(w::Busy::up_count(), 1);
        // The card stands in the middle of the veil.
        const QRect card = veil->card->geometry();
        EXPECT_EQ(card.x(), (700 - card.width()) / 2);
        EXPECT_EQ(card.y(), (500 - card.height()) / 2);
    }
    EXPECT_EQ(w::Busy::up_count(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isHidden());
    flush_deletes();
    EXPECT_TRUE(veil.isNull());
}

// With no widget and no active window: no veil, no cursor, steps ignored, work runs.
TEST(BusyVeilNoWindow, NothingShown)
{
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    auto scope = w::Busy::show_on(nullptr);
    EXPECT_EQ(scope.veil(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    scope.step(1, 2, QStringLiteral("x"));
    scope.set_text(QStringLiteral("y"));
    EXPECT_EQ(w::Busy::up_count(), 0);
}

// A failure inside the block reaches the caller unchanged; the veil goes and the cursor is restored.
TEST_F(BusyVeil, FailurePassesThrough)
{
    QPointer<w::Busy> veil;
    try {
        auto scope = w::Busy::show_on(&window);
        veil = scope.veil();
        throw std::runtime_error("host refused");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "host refused");
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isHidden());
}

// The bar appears with the first total, never passes it, and keeps its state
// through a step without a total; the detail is cut to 60 characters.
TEST_F(BusyVeil, Steps)
{
    auto scope = w::Busy::show_on(&window);
    w::Busy* veil = scope.veil();
    scope.step();
    EXPECT_TRUE(veil->bar->isHidden());
    scope.step(3, 10, QStringLiteral("فایل ۳"));
    EXPECT_FALSE(veil->bar->isHidden());
    EXPECT_EQ(veil->bar->maximum(), 10);
    EXPECT_EQ(veil->bar->value(), 3);
    EXPECT_EQ(veil->detail->text(), QStringLiteral("فایل ۳"));
    EXPECT_FALSE(veil->detail->isHidden());
    scope.step(12, 10);
    EXPECT_EQ(veil->bar->value(), 10);
    scope.step(5, 0);
    EXPECT_EQ(veil->bar->value(), 10);
    EXPECT_EQ(veil->bar->maximum(), 10);
    EXPECT_EQ(veil->detail->text(), QStringLiteral("فایل ۳"));
    scope.step(1, 2, QString(80, QLatin1Char('d')));
    EXPECT_EQ(veil->detail->text(), QString(60, QLatin1Char('d')));
    scope.set_text(QStringLiteral("مرحله دوم"));
    EXPECT_EQ(veil->label->text(), QStringLiteral("مرحله دوم"));
}

// Nested scopes give two veils, the inner on top; the cursor is pushed and restored twice.
TEST_F(BusyVeil, Nested)
{
    auto outer = w::Busy::show_on(&window);
    {
        auto inner = w::Busy::show_on(&window);
        const auto children = window.findChildren<w::Busy*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(children.size(), 2);
        EXPECT_EQ(children.last(), inner.veil());
        EXPECT_EQ(w::Busy::up_count(), 2);
    }
    ASSERT_TRUE(QApplication::overrideCursor());
    outer.leave();
    outer.leave();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The veil keeps the window's size from when the scope was entered.
TEST_F(BusyVeil, KeepsItsSize)
{
    auto scope = w::Busy::show_on(&window);
    window.resize(900, 600);
    scope.step();
    EXPECT_EQ(scope.veil()->size(), QSize(700, 500));
}

// A timer that fires during a step hands its write to after_veil: the write is
// held until the last veil is gone and never runs inside the veiled work.
TEST_F(BusyVeil, WritesHeldUntilTheVeilIsGone)
{
    QStringList order;
    QObject owner;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &owner,
                     [&] {
                         order << QStringLiteral("timer");
                         w::after_veil(&owner, [&] { order << QStringLiteral("write"); });
                     });
    {
        auto scope = w::Busy::show_on(&window);
        order << QStringLiteral("work starts");
        timer.start(0);
        QTest::qSleep(5);
        scope.step(1, 2);
        order << QStringLiteral("work ends");
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("work starts"), QStringLiteral("timer"), QStringLiteral("work ends")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(order.last(), QStringLiteral("write"));
    w::after_veil(&owner, [&] { order << QStringLiteral("now"); });
    EXPECT_EQ(order.last(), QStringLiteral("now"));
}

// A held write whose owner is gone is dropped.
TEST_F(BusyVeil, HeldWriteDroppedWithItsOwner)
{
    bool ran = false;
    {
        auto scope = w::Busy::show_on(&window);
        auto owner = std::make_unique<QObject>();
        w::after_veil(owner.get(), [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// The ring moves 30 degrees a tick and comes round after 12 ticks.
TEST(Spinner, Turns)
{
    w::_Spinner spinner;
    EXPECT_EQ(spinner.size(), QSize(38, 38));
    for (int i = 0; i < 13; ++i)
        spinner._tick();
    EXPECT_EQ(spinner.angle(), 30);
}

}  // namespace
