#pragma once
// Reads the SMS panel inbox every few minutes on one background thread, through
// the same read the replies tab uses. It never touches the user interface,
// never lets an error out (errors are logged) and stops when the window closes.

#include "app/services/base/base.h"

#include <functional>

namespace app::services::inbox_poll {

using base::Context;

// The shortest interval between two reads, in minutes.
inline constexpr int MIN_MINUTES = 2;
inline const QString LOGGER_NAME = QStringLiteral("app.services.inbox_poll");

// 0 (reading by hand only) or the interval in minutes, at least MIN_MINUTES.
int minutes(Context& ctx);
// Whether a cycle should read the inbox now; never raises.
bool enabled(Context& ctx);

// Starts the poller unless one is running; returns at once. A thread that was
// told to stop and is still finishing is waited for first, then a new one
// starts. `topics_ready` is called on the poller thread after a read that
// raised notifications; it should queue `Context::flush_notifications` onto the
// main thread.
void start_background(Context& ctx, std::function<void()> topics_ready = {});
// Sets the stop signal (a read in flight is aborted through the transfer's
// abort test) and returns at once.
void stop_background();
// True while a poller thread exists, is alive and was not told to stop.
bool busy();
// True while a poller thread is still running, stopped or not.
bool alive();
// Waits up to `ms` for the poller thread to end; true when none is running.
bool wait(int ms);

// Test seams: the first wait and the slice of the pauses, in milliseconds.
void set_timing(int first_wait_ms, int slice_ms);
void reset_timing();

}  // namespace app::services::inbox_poll
