// The login's list of users reads right to left: "مدیر البرز (boss)" with the
// name first, at the right; a user name typed by hand stays left to right.
#include "app/ui/login/login.h"
#include "app/ui/widgets/dialogs.h"
#include "support/keys.h"
#include "support/login_company.h"
#include "support/temp_env.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Text against its ground, not a shade of a highlight's gradient.
bool far_from(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 150;
}

struct UserListFixture : testing::Test {
    testing_support::TempEnv env;
    app::ui::widgets::DialogSeam seam;
};

}  // namespace

TEST_F(UserListFixture, FullNamesReadRightToLeftAndTypedNamesLeftToRight)
{
    testing_support::make_company(QStringLiteral("البرز"));
    app::ui::login::LoginDialog dialog;
    dialog.show();
    QComboBox* users = dialog.username;
    ASSERT_EQ(users->currentText(), QStringLiteral("مدیر البرز (boss)"));
    EXPECT_EQ(users->lineEdit()->layoutDirection(), Qt::RightToLeft);

    users->lineEdit()->setFocus();
    QTest::keyClick(users->lineEdit(), Qt::Key_F4);
    ASSERT_TRUE(users->view()->isVisible());
    EXPECT_EQ(users->view()->layoutDirection(), Qt::RightToLeft);
    // The entry's ink stands at the right edge of the list, as in the rest of the dialog.
    const QRect entry = users->view()->visualRect(users->model()->index(0, 0));
    const QImage shot = users->view()->viewport()->grab().toImage();
    const QRect inner = entry.adjusted(4, 2, -4, -2);  // clear of a highlight's rounded corners
    QHash<QRgb, int> colours;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++colours[shot.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = colours.begin(); it != colours.end(); ++it)
        if (it.value() > colours.value(ground))
            ground = it.key();
    int left = inner.right();
    int right = inner.left();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (far_from(shot.pixel(x, y), ground)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right) << "no text drawn";
    EXPECT_GT(right, entry.right() - 30);
    EXPECT_GT(left, entry.left() + 30);
    QTest::keyClick(users->view(), Qt::Key_Escape);

    users->lineEdit()->setFocus();
    QTest::keyClick(users->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(users->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(users->lineEdit(), QStringLiteral("clerk.2"));
    EXPECT_EQ(users->lineEdit()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(dialog._username_text(), QStringLiteral("clerk.2"));
}
