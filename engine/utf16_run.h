// The plain runs of UTF-16 text converted to UTF-8: the code units that
// need none of the decoder's rules (no CR, no U+001A, no surrogate), which
// is nearly all of any real text. The portable kernel converts a unit at a
// time; on x86-64 an SSE2 kernel converts blocks of ASCII units, and an
// SSSE3 kernel (used only where the processor has it) blocks of units below
// U+0800, ASCII and two-byte letters mixed, as Latin, Greek, Cyrillic,
// Hebrew and Arabic text is. Every kernel writes the same bytes.
//
// Pure functions over the caller's memory; nothing allocates or fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

enum class Utf16Kernel : int { Portable = 0, Sse2 = 1, Ssse3 = 2 };

// The best kernel this processor (and this build) can run.
Utf16Kernel bestUtf16Kernel();

// Converts the plain units from `p` on, up to `end` (little- or big-endian
// byte order), to UTF-8 at *to and moves *to past what it wrote. Stops at the
// first unit that needs a rule, or where fewer than two bytes are left, and
// returns where it stopped. *to must have room for 3 bytes per unit, plus
// one. A kernel the processor cannot run must not be passed.
const std::uint8_t* convertPlainUtf16(Utf16Kernel kernel, bool little, const std::uint8_t* p,
                                      const std::uint8_t* end, std::uint8_t** to);

}  // namespace korvalin
