#pragma once
// A helper process of a test in a process group of its own, so that stopping
// it ends every process it started as well (the PHP server's workers, a
// program's self-test child), not only the one the test started.

#include <QProcess>

namespace testing_support {

// Makes the next start of `process` lead a new process group.
void own_group(QProcess& process);
// Ends the group `process` leads: SIGTERM to the whole group, SIGKILL to what
// is left after `grace_ms`, and waits for the leader. Nothing when not running.
void stop_group(QProcess& process, int grace_ms = 2000);
// SIGKILL to the whole group at once (a crash of the leader and its children).
void kill_group(QProcess& process);

}  // namespace testing_support
