/*
 * Wraps Linux and POSIX calls for the environment, folders, files, locks, processes and
 * diagnostics, and reports failure through return values. Lookups build on one another:
 * xdg_data_home falls back on home_dir, and both accept only absolute paths from the environment.
 * Message boxes go from find_in_path to run_tool, which starts an external program. The process
 * environment is shared state: prefer_x11_under_wayland changes it and must run before the Qt
 * application object is created.
 */
#include "app/core/platform.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace app::core::platform {

std::optional<std::string> env(const char* name)
{
    // A variable set to nothing gives an empty string, not nullopt. The value is copied because a
    // later setenv may invalidate the pointer.
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_absolute_path(const char* name)
{
    auto value = env(name);
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return value;
}

std::string executable_path()
{
    std::string buffer(4096, '\0');
    // readlink adds no terminator, so the returned count is what sets the length.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string home_dir()
{
    if (auto home = env_absolute_path("HOME"))
        return *home;
    // Used when HOME is missing or not absolute. The entry lives in static storage that later
    // lookups may overwrite, so the path is copied out at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

std::string xdg_data_home()
{
    if (auto xdg = env_absolute_path("XDG_DATA_HOME"))
        return *xdg;
    const std::string home = home_dir();
    return home.empty() ? std::string() : home + "/.local/share";
}

bool make_dirs(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    // Parents are made first: with only "/a" present, "/a/b/c" creates "/a/b" and then itself. The
    // slash > 0 test ends the recursion below the root.
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash)))
        return false;
    // Another process may create the folder after the first stat, so EEXIST is no failure by
    // itself; the second stat checks that it is a directory.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

bool make_private_dir(const std::string& path)
{
    std::string folder = path;
    // Without this, "/a/b/" would be split into parent "/a/b" and an empty name, and make_dirs
    // would create the folder with ordinary permissions.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return false;
    struct stat st {};
    // An existing folder is accepted with whatever mode it has; only one created here gets 0700,
    // and its missing parents get ordinary modes.
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(folder.substr(0, slash)))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask only narrows a mode; the folder gets exactly 0700.
        ::chmod(folder.c_str(), 0700);
        return true;
    }
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_private_file(const std::string& path)
{
    // O_EXCL makes an existing name fail, a symbolic link included, and the mode applies from
    // creation, so the file is at no moment open to others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A strict umask could have removed the owner's own bits; fchmod restores exactly 0600. If
    // that fails, the new file is removed.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

bool write_file(const std::string& path, const std::string& content)
{
    // The old content is gone from this point, so a failure later leaves a partial file.
    // write_file_atomic keeps the old file instead.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts.
    return ::close(fd) == 0;
}

bool write_file_atomic(const std::string& path, const std::string& content)
{
    // The temporary file sits beside the target because rename cannot cross file systems. The
    // process id separates processes, not threads, so one path must not be written by two threads
    // at once.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // with incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after an
    // earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const std::string::size_type slash = path.rfind('/');
    // "/x" gives "/", and a bare name gives the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string private_temp_dir()
{
    std::string base = env_absolute_path("TMPDIR").value_or("/tmp");
    const std::string dir = base + "/velcurin-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else may have made the name first: accept only our own private folder.
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is refused too.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

namespace {

std::string find_in_path(const std::string& name)
{
    const auto path = env("PATH").value_or("/usr/bin:/bin");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(start, end - start);
        // Empty and relative PATH entries are skipped, so a tool is not picked up from the current
        // directory.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Exit status of the program, or -1 when it could not be started or did not
// exit; with `wait` false, 0 as soon as it has been started.
int run_tool(const std::vector<std::string>& args, bool wait = true)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must already be a full path, as find_in_path
    // returns. The argv pointers borrow from `args`.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (!wait)
        return 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

FileLock::Outcome FileLock::try_acquire(const std::string& path, std::unique_ptr<FileLock>& lock)
{
    // Any lock already held through this pointer is released first. flock treats a second open of
    // the same file as a rival even within one process, so keeping it would block the new attempt.
    lock.reset();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, so it is saved before the call.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    lock.reset(new FileLock(fd));
    return Outcome::Acquired;
}

// Closing alone would not free the lock while a forked child still held a copy of the descriptor,
// hence the explicit unlock. The lock file stays on disk.
FileLock::~FileLock()
{
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool process_alive(long pid)
{
    // kill treats 0 and negative numbers as process groups, so they are refused. Signal 0 only
    // probes, and EPERM means that the process exists under another user.
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Both names must be on one file system, and both exist for a moment between link and unlink.
bool rename_no_replace(const std::string& from, const std::string& to)
{
    // A hard link fails when the target exists, so nothing is ever replaced.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool native_message_box(const BoxWords& words, bool wait)
{
    const bool display = env("DISPLAY").value_or("").size() || env("WAYLAND_DISPLAY").value_or("").size();
    if (!display)
        return false;
    // Arguments go straight to the tool: no shell sees the text.
    if (auto zenity = find_in_path("zenity"); !zenity.empty())
        return run_tool({zenity, "--error", "--no-markup", "--title=" + words.title, "--text=" + words.text}, wait) >= 0;
    // Tried only when zenity is not found, not when it fails, and given the ASCII wording. Any
    // exit status from 0 up counts as shown, since closing a box can return nonzero.
    if (auto xmessage = find_in_path("xmessage"); !xmessage.empty())
        return run_tool({xmessage, "-center", "-buttons", "OK:0", "-default", "OK", "-title", words.ascii_title,
                         words.ascii_title + "\n\n" + words.ascii_text},
                        wait)
               >= 0;
    return false;
}

std::optional<std::string> try_load_library(const std::string& soname)
{
    // Success returns nullopt and failure the error text. Lazy binding leaves functions unresolved
    // until used, so this does not prove that each one exists.
    void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        return std::string(err ? err : "cannot be loaded");
    }
    ::dlclose(handle);
    return std::nullopt;
}

std::optional<long long> available_memory()
{
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return std::nullopt;
    std::optional<long long> found;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        long long kib = 0;
        // The space in the format matches any padding. A figure of 2048 kB gives 2097152 bytes;
        // without such a line the result stays nullopt.
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) {
            found = kib * 1024;
            break;
        }
    }
    std::fclose(file);
    return found;
}

SystemInfo system_info()
{
    SystemInfo info;
    utsname u {};
    if (::uname(&u) == 0) {
        info.platform = std::string(u.sysname) + "-" + u.release + " " + u.version;
        info.machine = u.machine;
        info.name = u.sysname;
        info.release = u.release;
    }
    return info;
}

std::string call_chain(int skip)
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // backtrace_symbols allocates the whole table as one block, so only the array is freed, not
    // its strings.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string out;
    for (int i = skip; i < count; ++i) {
        std::string line = symbols ? symbols.get()[i] : "?";
        // "binary(mangled+0x12) [0xaddr]": demangle the name part when we can.
        const auto open = line.find('(');
        // The search starts at the parenthesis so that a plus in the file name, as in libstdc++,
        // is not taken for the offset.
        const auto plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
            // Names that are not mangled C++, such as plain C functions, fail to demangle and
            // leave the line as it was.
            if (status == 0 && demangled)
                line = line.substr(0, open + 1) + demangled.get() + line.substr(plus);
        }
        out += "  at " + line + "\n";
    }
    return out;
}

std::string preferred_qpa_platform(const std::optional<std::string>& wayland_display,
                                   const std::optional<std::string>& display,
                                   const std::optional<std::string>& qpa_platform)
{
    const auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };
    // An explicit Qt platform choice wins, and "xcb" is chosen only when both display variables
    // are set. Empty values count as unset.
    if (set(qpa_platform) || !set(wayland_display) || !set(display))
        return {};
    return "xcb";
}

std::string prefer_x11_under_wayland()
{
    const std::string chosen = preferred_qpa_platform(env("WAYLAND_DISPLAY"), env("DISPLAY"), env("QT_QPA_PLATFORM"));
    // The overwrite flag is needed because the variable may exist with an empty value, which
    // counts as no choice above.
    if (!chosen.empty())
        ::setenv("QT_QPA_PLATFORM", chosen.c_str(), 1);
    return chosen;
}

}  // namespace app::core::platform
