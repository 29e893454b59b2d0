/*
 * Starts a program with its standard streams on pipes, exchanges data with it and makes sure it is
 * reaped. `Child::spawn` hands the parent's pipe ends and the process id to a `Child`, which owns
 * them until they are closed, taken or moved. The usual path is to write the input, close stdin so
 * the program sees its end, gather the output with `collect`, and then call `wait_until`, because
 * `collect` does not reap. Whatever is still running when the `Child` goes away is killed.
 * Failures to start are thrown as `SpawnError`; later ones come back as results.
 */
#include "app/core/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <thread>
#include <utility>

// Must be declared at global scope: inside the namespace it would name another variable.
extern char** environ;

namespace app::core::child_process {

namespace {

// Setting the variable to -1 makes a second call harmless; the old number may by then belong to
// another open file.
void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Owns both ends until one is swapped out for -1, so an exception halfway through `spawn` closes
// the pipes already made. O_CLOEXEC keeps the ends out of programs started by other threads
// meanwhile.
struct PipePair {
    int read = -1, write = -1;
    PipePair()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw SpawnError(std::string("cannot make a pipe: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~PipePair()
    {
        close_fd(read);
        close_fd(write);
    }
};

// The result points into `texts`, which must stay alive and unchanged while it is used. The
// closing null pointer marks the end of the list for the exec call.
std::vector<char*> pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const std::string& t : texts)
        out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

Child Child::spawn(const SpawnSpec& spec)
{
    // A pipe for stdin is made just when the caller gave no descriptor of its own; a given one
    // remains the caller's to close.
    std::optional<PipePair> in;
    if (spec.stdin_fd < 0)
        in.emplace();
    PipePair out;
    std::optional<PipePair> err;
    if (spec.stderr_to == Stream::Pipe)
        err.emplace();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added. The copies onto 0, 1 and 2 must
    // come before the closing of everything from 3 up, which would otherwise close their sources.
    posix_spawn_file_actions_adddup2(&actions, in ? in->read : spec.stdin_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    if (err)
        posix_spawn_file_actions_adddup2(&actions, err->write, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of this process but the three streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    // Ignored signals and the signal mask survive an exec, so without this the program would start
    // with this process's settings. The two sets take effect through the flags set below.
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_texts{spec.program};
    argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp;
    // An `env` that is present but empty gives the child an empty environment; an absent one
    // passes on this process's own.
    if (spec.env)
        envp = pointers(*spec.env);
    pid_t pid = -1;
    // The path is used as given, without a search through PATH. The error number is the return
    // value, not errno.
    const int failed = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(),
                                     spec.env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        throw SpawnError("cannot start " + spec.program + ": " + std::strerror(failed));

    Child child;
    child.pid_ = pid;
    // Each swap leaves -1 in the pair, whose destructor then closes just the child's end. That
    // matters for `out` and `err`: reading would not reach the end while this process still held a
    // write end.
    if (in)
        std::swap(child.in_, in->write);
    std::swap(child.out_, out.read);
    if (err)
        std::swap(child.err_, err->read);
    return child;
}

// The assignment calls `release` first, so the members' initial values must mean that nothing is
// held.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        release();
        // The source is left without process or descriptors, so its destructor neither kills nor
        // closes anything.
        pid_ = std::exchange(other.pid_, -1);
        in_ = std::exchange(other.in_, -1);
        out_ = std::exchange(other.out_, -1);
        err_ = std::exchange(other.err_, -1);
        reaped_ = std::exchange(other.reaped_, false);
        status_ = other.status_;
    }
    return *this;
}

Child::~Child() { release(); }

// The pipes are closed first, then a child not yet reaped is killed and waited for, at most about
// five seconds. A reaped one gets no signal, since its id may have been given to another process.
void Child::release()
{
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    if (pid_ > 0 && !reaped_)
        kill_and_reap(std::chrono::seconds(5));
    pid_ = -1;
}

// Ownership passes to the caller, who must close the descriptor; `release` then finds -1.
int Child::take_stdout() { return std::exchange(out_, -1); }

namespace {

// SIGPIPE held back on this thread while writing to a child: a child that is
// gone makes the write fail with EPIPE, whatever the process does with the
// signal; a signal the write raised is taken off again.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending belongs to someone else and must not be consumed by the
        // destructor.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalHeld()
    {
        // The signal has to be taken off before the old mask returns, otherwise it would be
        // delivered at that moment. The zero timeout keeps this from blocking.
        if (broke && !was_pending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    bool broke = false;

private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

}  // namespace

// Blocks while the pipe is full and has no deadline. False means that stdin is closed or a write
// failed, possibly after part of the data went out; empty data gives true even with stdin closed.
bool Child::write_stdin(std::string_view data)
{
    PipeSignalHeld held;
    size_t done = 0;
    while (done < data.size()) {
        if (in_ < 0)
            return false;
        const ssize_t n = ::write(in_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            held.broke = n < 0 && errno == EPIPE;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Unlike `write_stdin`, this leaves SIGPIPE alone, so on a broken pipe the process's own handling
// of the signal applies.
bool write_fully(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void Child::close_stdin() { close_fd(in_); }
void Child::close_stdout() { close_fd(out_); }
void Child::close_stderr() { close_fd(err_); }

// Answers the raw waitpid status, to be read with WIFEXITED and its relatives, or nullopt when the
// child still runs at the deadline or there is none. A deadline already past still makes one
// check. The status is kept, so later calls give it again.
std::optional<int> Child::wait_until(Clock::time_point deadline)
{
    if (reaped_)
        return status_;
    if (pid_ <= 0)
        return std::nullopt;
    // Short sleeps between non-blocking waits: a wait that blocks could not be bounded.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            return status;
        }
        if (r < 0 && errno != EINTR) {
            // Reaped elsewhere or not our child: nothing left to wait for.
            reaped_ = true;
            status_ = -1;
            return status_;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        // Pauses double from 200 microseconds up to 10 milliseconds, so a quick exit is noticed
        // early and a long wait costs little; the last one is cut to the time left.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// True means the child has been reaped, now or earlier. False means there is no child or it
// outlasted `limit`, in which case it can be waited for again.
bool Child::kill_and_reap(std::chrono::milliseconds limit)
{
    if (reaped_ || pid_ <= 0)
        return reaped_;
    ::kill(pid_, SIGKILL);
    return wait_until(Clock::now() + limit).has_value();
}

// Reads both pipes in turn, so the child cannot stall on one while the other is being read. Ends
// when both are closed or with a reason in `failure`; either way both pipes are closed afterwards
// and the child is still to be reaped.
Collected collect(Child& child, Clock::time_point deadline, size_t max_out, size_t max_err)
{
    Collected got;
    char buffer[65536];
    while ((child.stdout_fd() >= 0 || child.stderr_fd() >= 0) && got.failure.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            got.failure = "timed out";
            break;
        }
        // poll skips a negative descriptor, so a stream that has ended or was not piped needs no
        // special case. The wait is cut to one second, after which the deadline is checked again.
        pollfd fds[2] = {{child.stdout_fd(), POLLIN, 0}, {child.stderr_fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            got.failure = "poll failed";
            break;
        }
        for (int i = 0; i < 2 && got.failure.empty(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                i == 0 ? child.close_stdout() : child.close_stderr();
                continue;
            }
            if (i == 0) {
                // Too much stdout is a failure and the piece that crosses the limit is left out:
                // with a limit of 100000 and 65536 bytes held, another 65536 ends the reading.
                // Stderr is just cut at its limit and read on, so the child does not block on it.
                if (got.out.size() + size_t(n) > max_out)
                    got.failure = "output beyond the limit";
                else
                    got.out.append(buffer, size_t(n));
            } else if (got.err.size() < max_err) {
                got.err.append(buffer, std::min(size_t(n), max_err - got.err.size()));
            }
        }
    }
    child.close_stdout();
    child.close_stderr();
    return got;
}

// Gives the next line without its line end, or nullopt at the end of input. `scanned_` marks what
// was already searched: after "ab", a read of "c\nd" is searched from index 2, gives "abc" and
// leaves "d".
std::optional<std::string> LineReader::next()
{
    for (;;) {
        const size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            scanned_ = 0;
            // This newline ends a line that was too long, so what precedes it is the tail of that
            // line and is dropped.
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        scanned_ = buffer_.size();
        if (buffer_.size() > max_line_) {
            // Too long a line: forget what was read and skip to its end.
            buffer_.clear();
            scanned_ = 0;
            skipping_ = true;
        }
        // Tested after the search, so complete lines still in the buffer come out first. A last
        // line without a newline is given once; the tail of a skipped line is not.
        if (ended_) {
            if (buffer_.empty() || skipping_)
                return std::nullopt;
            std::string line = std::move(buffer_);
            buffer_.clear();
            scanned_ = 0;
            return line;
        }
        char chunk[8192];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended_ = true;
        else
            buffer_.append(chunk, size_t(n));
    }
}

// Sets the soft and the hard limit of the calling process together; without privilege, a lowered
// hard limit cannot be raised again.
void set_limit(decltype(RLIMIT_AS) resource, rlim_t value)
{
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

}  // namespace app::core::child_process
