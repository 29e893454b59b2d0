// Panel calls of the SMS tabs: every way a call ends is either its own result
// or one error box titled by the caller and a null answer.
#include "app/services/base/base.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/widgets/dialogs.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using app::services::base::ServiceError;
using app::ui::widgets::DialogSeam;
namespace sms_pages = app::ui::pages::sms_pages;

namespace {

class SmsNetTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(app::ui::jobs::wait_all(5000)); }
    QWidget parent;
    DialogSeam seam;
};

// A map comes back as it is, with no box; a service refusal and any other
// failure each show one box under the caller's title and answer null.
TEST_F(SmsNetTest, ResultOrOneBox)
{
    const QVariantMap map{{QStringLiteral("ok"), true}, {QStringLiteral("ref"), QStringLiteral("77")}};
    EXPECT_EQ(sms_pages::_net(&parent, [map] { return QVariant(map); }), QVariant(map));
    EXPECT_TRUE(seam.boxes().isEmpty());

    struct Case {
        const char* name;
        std::function<QVariant()> fn;
        QString box;
    };
    const QList<Case> cases{
        {"service refusal", [] () -> QVariant { throw ServiceError(QStringLiteral("سامانه پیامک فعال نیست.")); },
         QStringLiteral("سامانه پیامک فعال نیست.")},
        {"other failure", [] () -> QVariant { throw std::runtime_error("socket gone"); },
         QStringLiteral("std::runtime_error: socket gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        EXPECT_TRUE(sms_pages::_net(&parent, c.fn, QStringLiteral("..."), QStringLiteral("آزمایش ارسال")).isNull());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش ارسال"));
        EXPECT_TRUE(seam.boxes()[0].text.contains(c.box)) << seam.boxes()[0].text.toStdString();
    }
}

// "انصراف" on a call that hangs: after the grace period the no-answer box, and
// null, while the call runs on by itself.
TEST_F(SmsNetTest, StoppedHangingCallIsGivenUp)
{
    auto release = std::make_shared<std::atomic_bool>(false);
    QString cancel_text;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    QTimer::singleShot(100, &body, [&cancel_text] {
        auto* dlg = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        auto* stop = dlg->findChild<QPushButton*>();
        cancel_text = stop->text();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    const QVariant answer = sms_pages::_net(&parent, [release] {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return QVariant(QVariantMap{{QStringLiteral("ok"), true}});
    });
    release->store(true);
    EXPECT_EQ(cancel_text, QStringLiteral("انصراف"));
    EXPECT_TRUE(answer.isNull());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, sms_pages::NET_NO_ANSWER);
    EXPECT_EQ(seam.boxes()[0].title, sms_pages::NET_TITLE);
}

}  // namespace
