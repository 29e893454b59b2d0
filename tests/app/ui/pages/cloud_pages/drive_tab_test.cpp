// The cloud drive tab's password line follows what is typed: «بدون رمز» only
// while no password is stored and none is typed; a copy stopped too late is
// told as going on.
#include "tabs_fixture.h"

#include "app/ui/jobs.h"
#include "app/ui/pages/cloud_pages/drive_tab.h"
#include "app/ui/widgets/dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::DriveTab;
using app::ui::widgets::DialogSeam;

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

// A copy to the cloud folder stopped too late: the box says that it goes on by
// itself, never nothing; the copy then lands in the folder, also when the tab
// and the context it was given are gone before the copy begins (the page taken
// down meanwhile).
TEST_F(DriveTabTest, PushStoppedTooLateIsToldAsGoingOn)
{
    for (const bool tab_gone : {false, true}) {
        SCOPED_TRACE(tab_gone ? "tab and context gone" : "tab kept");
        auto tab = std::make_unique<DriveTab>(context());
        show(tab);
        QTemporaryDir cloud;
        retype(tab->folder, cloud.path());
        DialogSeam seam;
        {
            app::ui::jobs::DetachSeam late(1000, true);
            StopPresser stopper(true, [] { return true; });
            click(tab->btn_push);
            ASSERT_TRUE(stopper.pressed());
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_TRUE(seam.boxes()[0].text.startsWith(app::ui::jobs::DETACHED_TEXT))
                << seam.boxes()[0].text.toStdString();
            EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("فضای ابری"));
            if (tab_gone) {
                tab.reset();
                ctx.reset();
            }
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(30000));
        QStringList made;
        QDirIterator it(cloud.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            made << it.next();
        EXPECT_FALSE(made.isEmpty());
    }
}

}  // namespace
