// The cloud drive tab's password line follows what is typed: «بدون رمز» only
// while no password is stored and none is typed.
#include "tabs_fixture.h"

#include "app/ui/pages/cloud_pages/drive_tab.h"

#include <QLabel>
#include <QLineEdit>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::DriveTab;

namespace {

class DriveTabTest : public CloudTabTest {};

TEST_F(DriveTabTest, NoPasswordLineFollowsATypedPassword)
{
    auto tab = std::make_unique<DriveTab>(context());
    show(tab);
    EXPECT_TRUE(tab->banner->text().contains(QStringLiteral("بدون رمز")));
    tab->password->setFocus();
    testing_support::type_text(tab->password, QStringLiteral("s3cret-Pass"));
    EXPECT_FALSE(tab->banner->text().contains(QStringLiteral("بدون رمز"))) << tab->banner->text().toStdString();
    EXPECT_TRUE(tab->banner->text().contains(QStringLiteral("ذخیره تنظیمات")));
    // Emptied again: the warning is back.
    retype(tab->password, QString());
    EXPECT_TRUE(tab->banner->text().contains(QStringLiteral("بدون رمز")));
}

}  // namespace
