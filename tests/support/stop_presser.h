#pragma once
// «توقف» pressed on the job runner's progress window, as a user does.
#include "app/ui/jobs.h"
#include "support/keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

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

}  // namespace testing_support
