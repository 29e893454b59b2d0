#pragma once
// Waiting for a list page's load, which runs off the UI thread.

#include "app/ui/crud.h"
#include "app/ui/widgets/veiled.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testing_support {

// Turns the event loop until `done` holds (at most `ms`); true when it does.
inline bool until(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return done();
}

// Turns the event loop until the page's newest load is shown (at most `ms`);
// true when it was.
template <class Page>
bool settle(const Page& page, int ms = 10000)
{
    return until([&] { return !page.loading(); }, ms);
}

// Holds every veiled work `ms` before it starts while it lives, so that a test
// sees what a widget shows before its reads land; at its end the works are
// waited for and their results delivered.
struct VeiledDelay {
    explicit VeiledDelay(int ms) { app::ui::widgets::_set_veiled_delay(ms); }
    ~VeiledDelay()
    {
        app::ui::widgets::_set_veiled_delay(0);
        app::ui::widgets::wait_veiled(5000);
        QCoreApplication::processEvents();
    }
    VeiledDelay(const VeiledDelay&) = delete;
    VeiledDelay& operator=(const VeiledDelay&) = delete;
};

}  // namespace testing_support
