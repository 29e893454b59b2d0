// Work shared out over the pooled threads: every piece done once, and a
// failure thrown again to the caller.
#include "app/reports/render/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using app::reports::engine::for_each_parallel;

TEST(ForEachParallel, EveryPieceOnce)
{
    for (const auto& [count, helpers] : std::vector<std::pair<size_t, int>>{{0, -1}, {1, -1}, {2, -1}, {1000, -1}, {1000, 0}, {1000, 2}}) {
        std::vector<std::atomic<int>> calls(count);
        for_each_parallel(count, [&](size_t i) { ++calls[i]; }, helpers);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i].load(), 1) << "piece " << i << " of " << count << ", helpers " << helpers;
    }
}

TEST(ForEachParallel, FailureThrownAgainAndTheRestLeft)
{
    // The pieces after the failing one wait for its throw and then take a
    // moment each, so a thread that loses the processor between taking piece
    // 10 and throwing cannot let the others race through the whole count.
    std::atomic<int> calls{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(for_each_parallel(100000,
                                   [&](size_t i) {
                                       ++calls;
                                       if (i == 10) {
                                           thrown = true;
                                           throw std::runtime_error("piece 10");
                                       }
                                       if (i < 10)
                                           return;
                                       for (int waited = 0; !thrown && waited < 10000; ++waited)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   }),
                 std::runtime_error);
    EXPECT_LT(calls.load(), 100000);
}
