#pragma once
// The small layer over what the operating system gives: executable path, home
// and per-user folders, a private temporary folder, native dialogs, library
// loading. Qt-free, so the process entry can use it before Qt is up.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app::core::platform {

// Value of an environment variable; nullopt when absent.
std::optional<std::string> env(const char* name);
// Value of an environment variable when it holds an absolute path; nullopt otherwise
// (absent, empty and relative values all count as unset).
std::optional<std::string> env_absolute_path(const char* name);

std::string executable_path();  // empty when it cannot be determined
std::string home_dir();         // $HOME, else the password database; empty when none
// The user's data home: $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string xdg_data_home();

// A folder private to this user under $TMPDIR (absolute) or /tmp, created with
// mode 0700 and checked to be a real folder owned by us with no access for others.
// Empty when no such folder can be had.
std::string private_temp_dir();

// Creates a folder with its parents; true when it exists afterwards as a folder.
bool make_dirs(const std::string& path);
// Creates a folder for this user alone (mode 0700, whatever the umask) with its
// missing parents (those as usual); a folder that exists already is left as it
// is. True when it exists afterwards as a folder.
bool make_private_dir(const std::string& path);
// Creates a new empty file for this user alone: exclusively, never through a
// link, mode 0600 whatever the umask. False when it exists already or cannot be made.
bool create_private_file(const std::string& path);
// Writes a whole file (replacing it); false on any failure.
bool write_file(const std::string& path, const std::string& content);
// Writes a whole file through a temporary file in the same folder, synced and
// renamed over the old one: a crash leaves the old content or the new, never a
// half-written or empty file. False on any failure (the old file stays).
bool write_file_atomic(const std::string& path, const std::string& content);

// An exclusive advisory lock (flock) on a lock file, held while the object
// lives; the kernel releases it when the process ends in any way, a crash included.
class FileLock {
public:
    enum class Outcome { Acquired, HeldElsewhere, Unavailable };
    // Opens (creating when missing) and locks `path` without waiting.
    static Outcome try_acquire(const std::string& path, std::unique_ptr<FileLock>& lock);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// True while a process with this id exists.
bool process_alive(long pid);
// Renames `from` to `to` only when `to` does not exist yet; false otherwise.
bool rename_no_replace(const std::string& from, const std::string& to);

// The words of a plain dialog: as a tool that draws Persian shows them (zenity),
// and in plain ASCII for one that draws neither Persian nor UTF-8 (xmessage,
// which reads its text as Latin-1 and lays it out left to right).
struct BoxWords {
    std::string title;
    std::string text;
    std::string ascii_title;
    std::string ascii_text;
};

// Shows a plain dialog with a Qt-free tool when a display is present and one is
// installed; false when none was shown. With `wait` false the tool is only
// started: the box stays up on its own, also after this process has ended,
// until its button is pressed.
bool native_message_box(const BoxWords& words, bool wait = true);

// Tries to load a shared library by its bare name through the system's search.
// Answers the loader's error text on failure, nullopt on success.
std::optional<std::string> try_load_library(const std::string& soname);

// Memory the system could give this process now without swapping, in bytes
// (MemAvailable of /proc/meminfo); nullopt when it cannot be read.
std::optional<long long> available_memory();

struct SystemInfo {
    std::string platform;  // one line: system, release, version
    std::string machine;
    std::string name;     // the system's name as uname gives it ("Linux")
    std::string release;  // its release ("6.1.0-18-amd64")
};
SystemInfo system_info();

// The calls above the current frame, one per line, as far as glibc's backtrace gives them.
std::string call_chain(int skip = 1);

// The Qt platform to ask for before the application starts: "xcb" when a
// Wayland session also offers X11 (XWayland) and QT_QPA_PLATFORM is not set,
// since only X11 lets a window keep itself on top and place itself; empty
// otherwise (Qt's own choice). Reads the environment given, else the process's.
std::string preferred_qpa_platform(const std::optional<std::string>& wayland_display,
                                   const std::optional<std::string>& display,
                                   const std::optional<std::string>& qpa_platform);
// Sets QT_QPA_PLATFORM from `preferred_qpa_platform` of this process's
// environment; answers the platform set (empty: none).
std::string prefer_x11_under_wayland();

}  // namespace app::core::platform
