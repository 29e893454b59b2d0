#pragma once
// The one place where the program reads the local wall clock. Tests fix the time
// with `FixedClock` so that time stamps and "today" are known in advance, and a
// whole test run can be moved to another day with `run_from`.

#include <QDateTime>

#include <optional>

namespace app::core::clock {

// The current local date and time (or the fixed time while one is set).
QDateTime now();

// While no fixed time is set: the instant `now` would answer, in milliseconds
// since the epoch, read without working out the local time (which costs a
// look at the time zone); the held moment while a `OneMoment` lives on this
// thread. Empty while a fixed time is set and no moment is held.
std::optional<qint64> running_msecs();

// Makes `now` answer `moment` until `reset` is called. Meant for tests.
void set_fixed(const QDateTime& moment);
// Ends a fixed time: `now` runs again, from where `run_from` put it if it was called.
void reset();

// Makes the clock run on from `moment`, as a machine whose clock was set to it
// would: seconds still pass. It stays so for the rest of the process (a fixed
// time set later wins while it lasts). Meant for test runs on a chosen day.
void run_from(const QDateTime& moment);

// While it lives, `now` on this thread answers the moment read when it was
// made: the rows and audit entries of one batch of writes (a read of the
// panel's inbox) carry one time, read once instead of a few times a row.
// Other threads read the clock as before; a hold made inside another keeps
// the outer moment.
class OneMoment {
public:
    OneMoment();
    OneMoment(const OneMoment&) = delete;
    OneMoment& operator=(const OneMoment&) = delete;
    ~OneMoment();

private:
    bool outer_;
};

// Fixes the clock for the lifetime of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment) { set_fixed(moment); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    ~FixedClock() { reset(); }
};

}  // namespace app::core::clock
