// Reading a child's output line by line without trusting it, and killing a
// child within a bounded time.
#include "app/core/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace cp = app::core::child_process;

namespace {

std::vector<std::string> lines_of(const std::string& bytes, size_t max_line)
{
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::close(fds[1]);
    });
    cp::LineReader reader(fds[0], max_line);
    std::vector<std::string> out;
    while (auto line = reader.next())
        out.push_back(*line);
    writer.join();
    ::close(fds[0]);
    return out;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineReaderCases : public testing::TestWithParam<LineCase> {};

// Line ends, a last line without its end, and a line over the cap dropped whole
// (the reader never holds more than the cap, whatever the child writes).
TEST_P(LineReaderCases, Lines)
{
    EXPECT_EQ(lines_of(GetParam().bytes, 16), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineReaderCases,
    testing::Values(LineCase{"Empty", "", {}},
                    LineCase{"Plain", "a\nbb\n", {"a", "bb"}},
                    LineCase{"CarriageReturn", "a\r\nb\n", {"a", "b"}},
                    LineCase{"LastWithoutEnd", "a\nlast", {"a", "last"}},
                    LineCase{"EmptyLines", "\n\nx\n", {"", "", "x"}},
                    LineCase{"OverCap", "short\n" + std::string(100000, 'x') + "\nafter\n", {"short", "after"}},
                    LineCase{"OverCapAtEnd", "short\n" + std::string(100000, 'x'), {"short"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A child that ignores its end is killed and reaped well within the limit.
TEST(ChildProcess, KillAndReapIsBounded)
{
    cp::SpawnSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"60"};
    cp::Child child = cp::Child::spawn(spec);
    EXPECT_FALSE(child.wait_until(cp::Clock::now() + std::chrono::milliseconds(50)).has_value());
    const auto start = cp::Clock::now();
    EXPECT_TRUE(child.kill_and_reap(std::chrono::seconds(5)));
    EXPECT_LT(cp::Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(WIFSIGNALED(child.status()));
}

// Nothing of this process but the three streams reaches the child.
TEST(ChildProcess, OnlyThreeStreamsInherited)
{
    const int stray = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(stray, 3);
    cp::SpawnSpec spec;
    spec.program = "/bin/ls";
    spec.args = {"/proc/self/fd"};
    spec.stderr_to = cp::Stream::Null;
    cp::Child child = cp::Child::spawn(spec);
    child.close_stdin();
    const cp::Collected got = cp::collect(child, cp::Clock::now() + std::chrono::seconds(10), 4096, 4096);
    ::close(stray);
    // 0, 1, 2 and the descriptor ls opens to list the folder.
    EXPECT_EQ(got.out, "0\n1\n2\n3\n");
}

// A program that does not exist fails the start with its reason.
TEST(ChildProcess, MissingProgram)
{
    cp::SpawnSpec spec;
    spec.program = "/nonexistent/program";
    EXPECT_THROW(cp::Child::spawn(spec), cp::SpawnError);
}

}  // namespace
