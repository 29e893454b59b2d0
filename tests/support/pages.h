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
// It must still hold after one more turn of the loop: a timer that was due
// while the condition was first met (a load the page starts a moment after
// its first, which a busy machine delivers late) may undo it, and then the
// wait goes on rather than failing at once.
inline bool until(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done()) {
            QCoreApplication::processEvents();
            if (done())
                return true;
        }
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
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
