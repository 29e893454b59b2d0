#pragma once
// An event filter over the whole application for as long as it lives: what a
// test watches every widget go through (moved, shown, hidden) derives from it
// and reads the events in its `eventFilter`.

#include <QApplication>
#include <QObject>

namespace testing_support {

class AppWatch : public QObject {
public:
    AppWatch() { qApp->installEventFilter(this); }
    AppWatch(const AppWatch&) = delete;
    AppWatch& operator=(const AppWatch&) = delete;
    ~AppWatch() override { qApp->removeEventFilter(this); }
};

}  // namespace testing_support
