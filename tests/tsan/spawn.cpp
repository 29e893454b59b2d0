// Linked into the test programs of a ThreadSanitizer build only.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child runs
// in the parent's memory until it calls exec. The runtime of GCC 12 does not
// know that call, and from the first child on it loses the order that mutexes
// give: every connection handed from one thread to another through the
// database pool's mutex is then reported as a race on the statement cache, the
// bound values and the after-commit list, and the pool's own fields as a race
// under that mutex. Such a child is started here with fork(), which the
// runtime follows; the child runs the same function and Qt gets the same pid
// and pidfd, so QProcess behaves as before (exit codes, failures to start).

#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int shares_memory = CLONE_VM | CLONE_VFORK;
    if ((flags & shares_memory) == shares_memory && !(flags & CLONE_THREAD)) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid > 0 && (flags & CLONE_PIDFD) && parent_tid)
            *parent_tid = static_cast<pid_t>(syscall(SYS_pidfd_open, pid, 0));
        return pid;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
