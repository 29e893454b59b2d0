#pragma once
// The processor question: whether this machine's processor has AVX.

#include <QString>

#include <optional>

namespace app::core::cpu {

// The processor's own answer on x86-64; std::nullopt where it cannot be asked.
// A null answer never counts as a processor without AVX.
std::optional<bool> has_avx();
// One Persian sentence on this processor, after `has_avx`.
QString label();

}  // namespace app::core::cpu
