// The kernel choice for plain UTF-16 runs, and the portable kernel.
#include "engine/utf16_run.h"

#include "engine/utf16_run_scalar.h"

namespace korvalin {

#if defined(__x86_64__)
// In utf16_run_x86.cpp.
const std::uint8_t* convertUtf16Sse2(bool little, const std::uint8_t* p, const std::uint8_t* end,
                                     std::uint8_t** to);
const std::uint8_t* convertUtf16Ssse3(bool little, const std::uint8_t* p, const std::uint8_t* end,
                                      std::uint8_t** to);
#endif

namespace {

Utf16Kernel detectBestKernel() {
#if defined(__x86_64__)
    // SSE2 is part of every x86-64 processor, so it is the kernel when SSSE3 is absent.
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? Utf16Kernel::Ssse3 : Utf16Kernel::Sse2;
#else
    return Utf16Kernel::Portable;
#endif
}

}  // namespace

Utf16Kernel bestUtf16Kernel() {
    // A function-local static: detection runs once, at the first call, and every later call from
    // any thread returns the same value.
    static const Utf16Kernel best = detectBestKernel();
    return best;
}

const std::uint8_t* convertPlainUtf16(Utf16Kernel kernel, bool little, const std::uint8_t* p,
                                      const std::uint8_t* end, std::uint8_t** to) {
    switch (kernel) {
#if defined(__x86_64__)
        case Utf16Kernel::Ssse3:
            return convertUtf16Ssse3(little, p, end, to);
        case Utf16Kernel::Sse2:
            return convertUtf16Sse2(little, p, end, to);
#endif
        // Portable, and any kernel on a build without the vector kernels, takes the unit-at-a-time
        // loop, with the byte order fixed as a template argument for each branch.
        default:
            break;
    }
    return little ? utf16_run::convertUnits<true>(p, end, to)
                  : utf16_run::convertUnits<false>(p, end, to);
}

}  // namespace korvalin
