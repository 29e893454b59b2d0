/*
 * Gives a child process a group of its own, so that one signal also reaches what the child
 * started; `own_group` must be called before the start, and the stopping functions use the child's
 * pid as the group number.
 */
#include "support/process_group.h"

#include <csignal>
#include <unistd.h>

namespace testing_support {

void own_group(QProcess& process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void stop_group(QProcess& process, int grace_ms)
{
    const qint64 leader = process.processId();
    // Negated, a pid of 0 would signal the caller's own group.
    if (process.state() == QProcess::NotRunning || leader <= 0)
        return;
    const pid_t group = pid_t(leader);
    // The group stays addressable while the leader is not reaped yet.
    ::kill(-group, SIGTERM);
    process.waitForFinished(grace_ms);
    ::kill(-group, SIGKILL);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void kill_group(QProcess& process)
{
    const qint64 leader = process.processId();
    if (process.state() == QProcess::NotRunning || leader <= 0)
        return;
    ::kill(-pid_t(leader), SIGKILL);
    process.waitForFinished(5000);
}

}  // namespace testing_support
