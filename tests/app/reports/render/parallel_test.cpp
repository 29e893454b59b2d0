// Work shared out over the pooled threads: every piece done once, and a
// failure thrown again to the caller.
#include "app/reports/render/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
    std::atomic<int> calls{0};
    EXPECT_THROW(for_each_parallel(100000,
                                   [&](size_t i) {
                                       ++calls;
                                       if (i == 10)
                                           throw std::runtime_error("piece 10");
                                   }),
                 std::runtime_error);
    EXPECT_LT(calls.load(), 100000);
}
