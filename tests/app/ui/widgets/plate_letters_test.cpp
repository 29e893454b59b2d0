// The plate's letter list: it drops under (or, at the screen's foot, over) the
// letter box, a dozen letters high, whole on the screen, never covering the
// letter box itself.
#include "app/ui/widgets/plate_edit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::widgets::PlateEdit;

namespace {

struct PlateLettersCase {
    const char* name;
    bool near_foot;  // the plate near the foot of the screen
};

class PlateLetters : public ::testing::TestWithParam<PlateLettersCase> {};

std::string plate_letters_name(const ::testing::TestParamInfo<PlateLettersCase>& info) { return info.param.name; }

}  // namespace

TEST_P(PlateLetters, ListStaysOnTheScreenOffThePlate)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* plate = new PlateEdit(&host);
    plate->move(20, 20);
    host.resize(320, 90);
    host.move(available.left() + 40, GetParam().near_foot ? available.bottom() - 160 : available.top() + 40);
    host.show();
    QCoreApplication::processEvents();

    QTest::mouseClick(plate->letter, Qt::LeftButton);
    QWidget* list = plate->letter->view()->window();
    ASSERT_TRUE(list->isVisible());
    const QRect shown = list->frameGeometry();
    EXPECT_TRUE(available.contains(shown));
    const QRect box(plate->letter->mapToGlobal(QPoint(0, 0)), plate->letter->size());
    // Qt lays the list on the box's edge row: the letter itself stays clear.
    EXPECT_FALSE(shown.intersects(box.adjusted(0, 1, 0, -1)));
    const int row = plate->letter->view()->sizeHintForRow(0);
    EXPECT_LE(shown.height(), 13 * row + 24);
    plate->letter->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Places, PlateLetters,
                         ::testing::Values(PlateLettersCase{"HighOnTheScreen", false},
                                           PlateLettersCase{"AtTheFootOfTheScreen", true}),
                         plate_letters_name);
