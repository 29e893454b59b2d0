#pragma once
// A sharing-page tab over a fresh company, for a user of a given role or with
// exactly a set of permissions, shown right to left; buttons pressed from the
// keyboard as a user tabbing to them does.
#include "app/services/base/base.h"
#include "app/ui/jobs.h"
#include "support/company.h"
#include "support/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace cloud_testing {

using app::services::base::Context;
using testing_support::TestCompany;

class CloudTabTest : public ::testing::Test {
protected:
    // A context of the admin, or of a user holding exactly `perms`.
    Context& context(const std::optional<QSet<QString>>& perms = std::nullopt)
    {
        ctx = std::make_unique<Context>(
            company.db, perms ? TestCompany::session(QStringLiteral("custom"), 7, QStringLiteral("sara"), *perms)
                              : TestCompany::session(QStringLiteral("admin"), 7, QStringLiteral("sara")));
        return *ctx;
    }
    template <class Tab>
    Tab& show(std::unique_ptr<Tab>& tab)
    {
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1200, 900);
        tab->refresh();
        tab->show();
        QApplication::setActiveWindow(tab.get());
        QCoreApplication::processEvents();
        return *tab;
    }
    static void click(QAbstractButton* button)
    {
        button->setFocus();
        testing_support::press(button, Qt::Key_Space);
        QCoreApplication::processEvents();
    }
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
        testing_support::press(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    }
    QString stored(const QString& key) { return company.db.get_setting(key).toString(); }

    TestCompany company;
    std::unique_ptr<Context> ctx;
};

// Presses «توقف» on the progress dialog once `ready` holds while it is up, by
// Escape or by a mouse click on its button, and keeps the time of the press.
class StopPresser {
public:
    StopPresser(bool by_key, std::function<bool()> ready) : by_key_(by_key), ready_(std::move(ready))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(20);
    }
    bool pressed() const { return pressed_; }
    // Milliseconds from the press until now.
    qint64 since_press() const { return clock_.elapsed(); }

private:
    void look()
    {
        if (pressed_ || !ready_())
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = dynamic_cast<app::ui::jobs::StopDialog*>(w);
            if (!box || !box->isVisible())
                continue;
            pressed_ = true;
            clock_.start();
            if (by_key_) {
                testing_support::press(box, Qt::Key_Escape);
            } else {
                QPushButton* stop = nullptr;
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("توقف"))
                        stop = b;
                ASSERT_NE(stop, nullptr);
                QTest::mouseClick(stop, Qt::LeftButton);
            }
            return;
        }
    }
    bool by_key_;
    std::function<bool()> ready_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool pressed_ = false;
};

}  // namespace cloud_testing
