#pragma once
// The one place where the program reads the local wall clock. Tests fix the time
// with `FixedClock` so that time stamps and "today" are known in advance.

#include <QDateTime>

namespace app::core::clock {

// The current local date and time (or the fixed time while one is set).
QDateTime now();

// Makes `now` answer `moment` until `reset` is called. Meant for tests.
void set_fixed(const QDateTime& moment);
void reset();

// Fixes the clock for the lifetime of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment) { set_fixed(moment); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    ~FixedClock() { reset(); }
};

}  // namespace app::core::clock
