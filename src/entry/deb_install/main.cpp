// velcurin-deb-install: the root side of installing a downloaded package of
// this program. The program runs it through pkexec with two arguments, the
// package file and the signed manifest kept beside it, both in a folder of the
// user's. It trusts nothing of its caller but the bytes of those two files:
// the manifest must verify with the maker's public key built in here, and the
// package is copied into a new folder of root's own, hashed as it is written,
// and handed to apt-get only when that digest is the one the signed manifest
// names. A file renamed over the user's copy before, during or after the copy
// (while the password is asked, say) is never what apt reads. Fixed paths, no
// shell, no environment handed on; the copy goes once apt-get has ended.
//
// Exit status: apt-get's own; 2 for a call of any other shape, 3 for a
// manifest that is not the maker's, 4 for a package that is not the file it
// names (or not a readable regular file, or too big), 5 when the system
// refused a step.
#include "app/core/signed_manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace sm = app::core::signed_manifest;

constexpr off_t PACKAGE_CAP = 400LL * 1024 * 1024;
constexpr size_t CHUNK = 262144;
constexpr size_t PATH_MAX_LENGTH = 4096;
constexpr const char* COPY_NAME = "package.deb";

enum Status { BAD_CALL = 2, BAD_MANIFEST = 3, BAD_PACKAGE = 4, SYSTEM = 5 };

#ifdef VELCURIN_DEB_INSTALL_TESTING
// The tests' twin of this program, never installed: it runs as its user and
// takes apt-get, the folder of its copies and the maker's key from them.
std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}
std::string apt_get() { return setting("VELCURIN_TEST_APT_GET", "/nonexistent/apt-get"); }
std::string work_base() { return setting("VELCURIN_TEST_WORK_DIR", "/nonexistent"); }
std::string maker_key_text() { return setting("VELCURIN_TEST_MAKER_KEY", ""); }
bool running_as_root() { return true; }
#else
std::string apt_get() { return "/usr/bin/apt-get"; }
// The system's folder for temporary files that may be large; what a power
// loss during apt leaves there goes with the system's own cleaning of it.
std::string work_base() { return "/var/tmp"; }
std::string maker_key_text() { return VELCURIN_MAKER_PUBLIC_KEY; }
bool running_as_root() { return ::geteuid() == 0; }
#endif

int fail(int status, const char* what)
{
    std::fprintf(stderr, "velcurin-deb-install: %s\n", what);
    return status;
}

// An absolute path of printable characters, of a sane length.
bool plain_absolute(const char* arg)
{
    const std::string_view path(arg);
    if (path.empty() || path.front() != '/' || path.size() >= PATH_MAX_LENGTH)
        return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

struct Fd {
    int fd = -1;
    explicit Fd(int value = -1) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// An existing regular file opened for reading: never through a final link,
// never blocking on a pipe, never becoming a terminal of ours.
int open_regular(const char* path, struct stat& st)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ssize_t read_some(int fd, char* buffer, size_t size)
{
    ssize_t got;
    do
        got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

// The whole manifest, at most its cap; nullopt when it cannot be read so.
std::optional<std::string> read_manifest(const char* path)
{
    struct stat st {};
    const Fd file(open_regular(path, st));
    if (file.fd < 0 || st.st_size > off_t(sm::CAP))
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read_some(file.fd, buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, size_t(got));
        if (bytes.size() > sm::CAP)
            return std::nullopt;
    }
}

// The lower-case SHA-256 the signed manifest names, or nullopt.
std::optional<std::string> signed_digest(const std::string& manifest)
{
    const std::optional<std::string> key = sm::decode_base64(maker_key_text());
    sm::Parsed parsed;
    if (!key || sm::verify(manifest, *key, parsed) != sm::Fault::None)
        return std::nullopt;
    const app::core::json_tree::Value* digest = sm::member(*parsed.payload, "sha256");
    if (!digest || !digest->is_string())
        return std::nullopt;
    std::string text;
    for (const char c : digest->text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
        text += char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    if (text.size() != 64)
        return std::nullopt;
    return text;
}

struct MdFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Copies `from` into a new file of `folder` and answers the hex SHA-256 of the
// bytes written; nullopt when a step fails or the package passes its cap.
std::optional<std::string> copy_and_hash(int from, int folder)
{
    const Fd to(::openat(folder, COPY_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    std::unique_ptr<EVP_MD_CTX, MdFree> md(EVP_MD_CTX_new());
    if (to.fd < 0 || !md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::unique_ptr<char[]> buffer(new char[CHUNK]);
    off_t total = 0;
    for (;;) {
        const ssize_t got = read_some(from, buffer.get(), CHUNK);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
        if (total > PACKAGE_CAP || !write_all(to.fd, buffer.get(), size_t(got))
            || EVP_DigestUpdate(md.get(), buffer.get(), size_t(got)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (::fsync(to.fd) != 0 || EVP_DigestFinal_ex(md.get(), digest, &length) != 1)
        return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

// apt-get on the copy, with a fixed path and nothing of our environment.
int run_apt(const std::string& package)
{
    const std::string program = apt_get();
    std::string words[] = {"apt-get", "install", "-y", package};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail(SYSTEM, "apt-get could not be started");
    if (pid == 0) {
        ::execve(program.c_str(), argv, envp);
        _exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return fail(SYSTEM, "apt-get was lost");
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The folder of the copy: made new by us, root's alone while it is written;
// removed with the copy when this program ends.
class WorkFolder {
public:
    bool make()
    {
        path_ = work_base() + "/velcurin-deb-XXXXXX";
        if (!::mkdtemp(path_.data())) {
            path_.clear();
            return false;
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd_ >= 0;
    }
    ~WorkFolder()
    {
        if (fd_ >= 0) {
            ::unlinkat(fd_, COPY_NAME, 0);
            ::close(fd_);
        }
        if (!path_.empty())
            ::rmdir(path_.c_str());
    }
    int fd() const { return fd_; }
    std::string copy() const { return path_ + "/" + COPY_NAME; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    ::umask(077);
    if (argc != 3 || !plain_absolute(argv[1]) || !plain_absolute(argv[2]))
        return fail(BAD_CALL, "usage: velcurin-deb-install /path/to/package.deb /path/to/manifest.json");
    if (!running_as_root())
        return fail(BAD_CALL, "must be run as root (through pkexec)");

    const std::optional<std::string> manifest = read_manifest(argv[2]);
    if (!manifest)
        return fail(BAD_MANIFEST, "the manifest cannot be read");
    const std::optional<std::string> expected = signed_digest(*manifest);
    if (!expected)
        return fail(BAD_MANIFEST, "the manifest is not signed by the maker");

    struct stat st {};
    const Fd package(open_regular(argv[1], st));
    if (package.fd < 0)
        return fail(BAD_PACKAGE, "the package is not a readable regular file");
    if (st.st_size > PACKAGE_CAP)
        return fail(BAD_PACKAGE, "the package is too big");
    WorkFolder folder;
    if (!folder.make())
        return fail(SYSTEM, "no folder for the copy");
    const std::optional<std::string> digest = copy_and_hash(package.fd, folder.fd());
    if (!digest)
        return fail(BAD_PACKAGE, "the package could not be copied");
    if (*digest != *expected)
        return fail(BAD_PACKAGE, "the package is not the file the signed manifest names; nothing installed");
    // Checked: apt's unprivileged fetcher may now read it (nobody may write it).
    if (::fchmodat(folder.fd(), COPY_NAME, 0644, 0) != 0 || ::fchmod(folder.fd(), 0755) != 0)
        return fail(SYSTEM, "the copy could not be opened to apt");
    return run_apt(folder.copy());
}
