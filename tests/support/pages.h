#pragma once
// Waiting for a list page's load, which runs off the UI thread.

#include "app/ui/crud.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testing_support {

// Turns the event loop until the page's newest load is shown (at most `ms`);
// true when it was.
inline bool settle(const app::ui::crud::CrudPage& page, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (page.loading() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return !page.loading();
}

}  // namespace testing_support
