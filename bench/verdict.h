#pragma once
// The one target each benchmark is held to, stated where the runner's table
// (scripts/bench_table.py, read from the programs' JSON output) finds it: the
// counters `figure`, `target` and `met` (1 when the figure is at most the
// target; every target here is an upper bound) and the label naming what both
// count: "ms", "s", "MB", or a ratio, "x <its reference>", with "x floor" for
// the work's own floor measured in the same run. A benchmark states exactly
// one; its other counters are figures only.
#include <benchmark/benchmark.h>

#include <string>

namespace bench_verdict {

inline void verdict(benchmark::State& state, double figure, double target, const std::string& unit)
{
    state.counters["figure"] = figure;
    state.counters["target"] = target;
    state.counters["met"] = figure <= target ? 1 : 0;
    state.SetLabel(unit);
}

// The figure of one of the benchmark's own counters (0 when it has none).
inline double counter(const benchmark::State& state, const char* name)
{
    const auto found = state.counters.find(name);
    return found == state.counters.end() ? 0 : found->second.value;
}

// A time target for the counter `ms` (milliseconds per call).
inline void within_ms(benchmark::State& state, double target_ms, const char* name = "ms")
{
    verdict(state, counter(state, name), target_ms, "ms");
}

// A ratio target for the counter `ratio`, the work over `reference`.
inline void within_ratio(benchmark::State& state, double target, const std::string& reference,
                         const char* name = "ratio")
{
    verdict(state, counter(state, name), target, "x " + reference);
}

}  // namespace bench_verdict
