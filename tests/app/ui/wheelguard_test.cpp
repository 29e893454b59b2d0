#include "app/ui/wheelguard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace wheelguard = app::ui::wheelguard;

namespace {

void wheel(QWidget* w, QPoint angle = QPoint(0, -120), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), angle, Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Counts and records the wheel events a viewport receives.
class WheelRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Wheel) {
            ++count;
            const auto* w = static_cast<QWheelEvent*>(e);
            angle = w->angleDelta();
            mods = w->modifiers();
        }
        return false;
    }
    int count = 0;
    QPoint angle;
    Qt::KeyboardModifiers mods;
};

// A tall page in a scroll area with the guarded kinds on it.
class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wheelguard::install(qApp);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        spin = new QSpinBox;
        spin->setValue(5);
        date = new QDateEdit(QDate(2024, 3, 20));
        layout->addWidget(combo);
        layout->addWidget(spin);
        layout->addWidget(date);
        page->setMinimumHeight(3000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        area.viewport()->installEventFilter(&recorder);
    }
    QScrollArea area;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    QDateEdit* date = nullptr;
    WheelRecorder recorder;
};

// Over a guarded box in a scroll area the page scrolls and the value stays, focus or not.
TEST_F(WheelGuardTest, PageScrollsValuesStay)
{
    combo->setFocus();
    wheel(combo);
    wheel(spin);
    wheel(date);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(date->date(), QDate(2024, 3, 20));
    EXPECT_EQ(recorder.count, 3);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

// The copy keeps horizontal deltas and modifiers.
TEST_F(WheelGuardTest, CopyKeepsDeltasAndModifiers)
{
    wheel(combo, QPoint(-120, 0), Qt::ShiftModifier);
    EXPECT_EQ(recorder.angle, QPoint(-120, 0));
    EXPECT_EQ(recorder.mods, Qt::ShiftModifier);
}

// An editable combo's line takes the wheel through its combo, and is guarded the same.
TEST_F(WheelGuardTest, EditableComboLine)
{
    combo->setEditable(true);
    wheel(combo->lineEdit());
    EXPECT_EQ(combo->currentIndex(), 0);
}

// Installing again keeps one filter: each wheel reaches the viewport once.
TEST_F(WheelGuardTest, InstallTwiceFiltersOnce)
{
    EXPECT_EQ(wheelguard::install(qApp), wheelguard::install(qApp));
    wheel(spin);
    EXPECT_EQ(recorder.count, 1);
}

// With no scroll area above, the wheel does nothing at all.
TEST(WheelGuard, NoHostSwallows)
{
    wheelguard::install(qApp);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    wheel(&combo);
    EXPECT_EQ(combo.currentIndex(), 0);
}

// A combo in a table cell scrolls the table.
TEST(WheelGuard, ComboInTableCell)
{
    wheelguard::install(qApp);
    QTableWidget table(100, 2);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    table.setCellWidget(0, 0, combo);
    table.resize(300, 200);
    table.show();
    wheel(combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
}

// Only guarded kinds that take focus by the wheel lose it.
TEST(WheelGuard, Tame)
{
    QWidget root;
    auto* wheel_focus = new QComboBox(&root);
    wheel_focus->setFocusPolicy(Qt::WheelFocus);
    auto* no_focus = new QComboBox(&root);
    no_focus->setFocusPolicy(Qt::NoFocus);
    auto* line = new QLineEdit(&root);
    line->setFocusPolicy(Qt::WheelFocus);
    wheelguard::tame_all(&root);
    EXPECT_EQ(wheel_focus->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(no_focus->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(line->focusPolicy(), Qt::WheelFocus);
}

}  // namespace
