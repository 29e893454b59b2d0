#pragma once
// Child processes (the xls reader program, the SMS sender in the program's
// own executable): started from an argument list without a shell, with pipes that no
// other child inherits and nothing else open, read without trusting what they
// write, and killed and reaped within a bounded time. Qt-free.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app::core::child_process {

using Clock = std::chrono::steady_clock;

// Starting the child failed; the text names the program and the reason.
struct SpawnError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Stream { Pipe, Null };

struct SpawnSpec {
    std::string program;            // path of the executable, run as it is
    std::vector<std::string> args;  // arguments after the program's own name
    // The environment; nullopt inherits this process's.
    std::optional<std::vector<std::string>> env;
    // Standard input from this descriptor when >= 0, else a pipe the caller writes.
    int stdin_fd = -1;
    Stream stderr_to = Stream::Pipe;
};

// One started child. Owns its pipe ends; a child not yet reaped when the
// object goes is killed and reaped.
class Child {
public:
    // Starts the child: signals at their defaults and none blocked, every
    // descriptor above 2 closed, standard output always piped.
    static Child spawn(const SpawnSpec& spec);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    int stdin_fd() const { return in_; }
    int stdout_fd() const { return out_; }
    int stderr_fd() const { return err_; }
    // Hands the read end over to a reader that closes it itself.
    int take_stdout();

    // Writes all of `data` to the child's input; false when the pipe failed
    // (the child gone). Never raises SIGPIPE's default action: the program
    // ignores that signal.
    bool write_stdin(std::string_view data);
    void close_stdin();
    void close_stdout();
    void close_stderr();

    // The child's wait status once it has ended by `deadline`; nullopt while it still runs.
    std::optional<int> wait_until(Clock::time_point deadline);
    // Kills the child at once (when it has not been reaped yet) and waits for
    // its end up to `limit`; true when it was reaped.
    bool kill_and_reap(std::chrono::milliseconds limit);
    bool reaped() const { return reaped_; }
    int status() const { return status_; }

private:
    Child() = default;
    void release();

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Everything a child wrote until both its outputs ended, each capped.
struct Collected {
    std::string out;
    std::string err;        // at most the first `max_err` bytes
    std::string failure;    // empty, or why reading stopped: timed out, output over the cap
};
Collected collect(Child& child, Clock::time_point deadline, size_t max_out, size_t max_err);

// The child's side: writes all of `data` to `fd` (its standard output), going
// on after interrupted writes; false when it cannot, with errno telling why
// (EPIPE: the parent closed its end).
bool write_fully(int fd, std::string_view data);

// Reads a descriptor line by line. Lines longer than the cap are dropped whole
// (the part already read and the rest up to the next line end), so a child
// cannot make the reader hold unbounded memory.
class LineReader {
public:
    LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}
    // The next line without its line end (a carriage return before it is
    // dropped too); nullopt at the end of the output or on a read error. A
    // last line without its line end is given as a line.
    std::optional<std::string> next();

private:
    int fd_;
    size_t max_line_;
    std::string buffer_;
    size_t scanned_ = 0;
    bool skipping_ = false;
    bool ended_ = false;
};

// Sets a resource limit of this process (soft and hard alike); failures are ignored.
void set_limit(decltype(RLIMIT_AS) resource, rlim_t value);

}  // namespace app::core::child_process
