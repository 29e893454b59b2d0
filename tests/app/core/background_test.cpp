#include "app/core/background.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using app::core::background::Runs;

// A run that throws still ends and is counted out; the next run starts.
TEST(BackgroundRuns, AThrowingRunEndsAndIsCountedOut)
{
    static Runs runs("bg-test", QStringLiteral("background test"), app::core::log::get(QStringLiteral("test")));
    runs.start([](const std::atomic_bool&) { throw std::runtime_error("broken"); });
    runs.start([](const std::atomic_bool&) { throw 7; });
    ASSERT_TRUE(runs.wait(5000));
    EXPECT_EQ(runs.running(), 0);
    std::atomic_bool ran{false};
    runs.start([&ran](const std::atomic_bool&) { ran = true; });
    ASSERT_TRUE(runs.wait(5000));
    EXPECT_TRUE(ran.load());
}

// stop_all reaches every run in flight, and wait answers false while one runs.
TEST(BackgroundRuns, StopReachesEveryRun)
{
    static Runs runs("bg-test", QStringLiteral("background test"), app::core::log::get(QStringLiteral("test")));
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i)
        runs.start([&stopped](const std::atomic_bool& stop) {
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++stopped;
        });
    EXPECT_EQ(runs.running(), 3);
    EXPECT_FALSE(runs.wait(50));
    runs.stop_all();
    ASSERT_TRUE(runs.wait(5000));
    EXPECT_EQ(stopped.load(), 3);
}

}  // namespace
