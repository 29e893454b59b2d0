#pragma once
// Limits for fuzzing: low enough that one input never takes the fuzzer's
// memory or time budget, the same code paths as the program's own limits.
#include "app/services/bill_import/bill_import.h"

inline app::services::bill_import::ReadLimits fuzz_limits()
{
    app::services::bill_import::ReadLimits limits;
    limits.max_file_bytes = 4 * 1024 * 1024;
    limits.max_unpacked_bytes = 32 * 1024 * 1024;
    limits.max_rows = 100000;
    limits.max_cells = 200000;
    return limits;
}

// Every failure a reader may report is an exception; anything else (a crash,
// a sanitizer report, a hang) is a finding.
template <class F>
void run_reader(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}
