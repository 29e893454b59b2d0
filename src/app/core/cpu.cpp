/*
 * Asks the processor through the compiler's built-in check and puts the answer into a Persian
 * sentence, with a wording of its own for an unknown answer.
 */
#include "app/core/cpu.h"

namespace app::core::cpu {

std::optional<bool> has_avx()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return std::nullopt;
#endif
}

QString label()
{
    const std::optional<bool> avx = has_avx();
    // The optional must be tested before `*avx`, which is undefined on an empty one.
    if (!avx)
        return QStringLiteral("توانایی پردازنده تشخیص داده نشد.");
    if (*avx)
        return QStringLiteral("پردازنده این سیستم AVX دارد (نسخه معمولی اجرا می‌شود).");
    return QStringLiteral("پردازنده این سیستم AVX ندارد — فقط نسخه سازگار روی آن اجرا می‌شود.");
}

}  // namespace app::core::cpu
