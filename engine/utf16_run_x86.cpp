// The vector kernels for plain UTF-16 runs on x86-64: SSE2 (always present)
// and SSSE3 (used only when the processor has it; the functions carry their
// own target attribute, so the rest of the program stays at the baseline).
// A block with a unit the kernel cannot take whole (a CR, a U+001A, a
// surrogate, or a unit beyond what the kernel's vector form covers) goes
// through the unit-at-a-time conversion, which stops where a rule is due.
#include "engine/utf16_run.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "engine/utf16_run_scalar.h"

namespace korvalin {

namespace {

// For each pattern of eight units, bit i set where unit i is ASCII: the
// byte shuffle that keeps the first byte of each unit's two-byte form, and
// the second only for a two-byte letter, with how many bytes that makes.
struct PackTable {
    alignas(16) std::uint8_t shuffle[256][16];
    std::uint8_t length[256];
};

constexpr PackTable makePackTable() {
    PackTable table{};
    for (int ascii = 0; ascii < 256; ++ascii) {
        int n = 0;
        for (int unit = 0; unit < 8; ++unit) {
            table.shuffle[ascii][n++] = static_cast<std::uint8_t>(2 * unit);
            if ((ascii & (1 << unit)) == 0) {
                table.shuffle[ascii][n++] = static_cast<std::uint8_t>(2 * unit + 1);
            }
        }
        table.length[ascii] = static_cast<std::uint8_t>(n);
        for (; n < 16; ++n) {
            table.shuffle[ascii][n] = 0x80;  // a zero byte, written past the end
        }
    }
    return table;
}

constexpr PackTable kPackTable = makePackTable();

// Eight units of three bytes each (U+0800 and up, no surrogate): the
// shuffles that interleave their first two bytes (held as the two bytes of
// each unit's lane in one register) and their third (the low byte of each
// lane in another) into the 24 bytes out, the first sixteen and the rest.
struct SpreadTable {
    alignas(16) std::uint8_t firstTwo[2][16];
    alignas(16) std::uint8_t third[2][16];
};

constexpr SpreadTable makeSpreadTable() {
    SpreadTable table{};
    for (int half = 0; half < 2; ++half) {
        for (int j = 0; j < 16; ++j) {
            const int at = 16 * half + j;
            const int unit = at / 3;
            const int byte = at % 3;
            const bool used = at < 24;
            table.firstTwo[half][j] =
                static_cast<std::uint8_t>(used && byte < 2 ? 2 * unit + byte : 0x80);
            table.third[half][j] = static_cast<std::uint8_t>(used && byte == 2 ? 2 * unit : 0x80);
        }
    }
    return table;
}

constexpr SpreadTable kSpreadTable = makeSpreadTable();

#define KORVALIN_SSE2 __attribute__((target("sse2"), always_inline)) inline
#define KORVALIN_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

// Eight units from p in the processor's order.
template <bool Little>
KORVALIN_SSE2 __m128i loadUnits(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return Little ? v : _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// All ones in each unit that is CR or U+001A.
KORVALIN_SSE2 __m128i ruleUnits(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x0D)),
                        _mm_cmpeq_epi16(v, _mm_set1_epi16(0x1A)));
}

// All ones in each unit below `limit` (a power of two) that needs no rule.
KORVALIN_SSE2 __m128i plainBelow(__m128i v, std::int16_t limit) {
    const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<std::int16_t>(-limit)));
    return _mm_andnot_si128(ruleUnits(v), _mm_cmpeq_epi16(high, _mm_setzero_si128()));
}

// Converts blocks of sixteen ASCII units while they last; returns where it
// stopped (a block with another unit, or fewer than 32 bytes left).
template <bool Little>
KORVALIN_SSE2 const std::uint8_t* asciiBlocks(const std::uint8_t* p, const std::uint8_t* end,
                                              std::uint8_t** to) {
    std::uint8_t* out = *to;
    for (; end - p >= 32; p += 32, out += 16) {
        const __m128i a = loadUnits<Little>(p);
        const __m128i b = loadUnits<Little>(p + 16);
        const __m128i plain = _mm_and_si128(plainBelow(a, 0x80), plainBelow(b, 0x80));
        if (_mm_movemask_epi8(plain) != 0xFFFF) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    }
    *to = out;
    return p;
}

// Sixteen ASCII units a block.
template <bool Little>
__attribute__((target("sse2"))) const std::uint8_t* sse2Run(const std::uint8_t* p,
                                                            const std::uint8_t* end,
                                                            std::uint8_t** to) {
    std::uint8_t* out = *to;
    for (;;) {
        p = asciiBlocks<Little>(p, end, &out);
        const std::uint8_t* const blockEnd = end - p >= 32 ? p + 32 : end;
        p = utf16_run::convertUnits<Little>(p, blockEnd, &out);
        if (p != blockEnd || blockEnd == end) {
            break;
        }
    }
    *to = out;
    return p;
}

// True when each of the eight units takes three bytes (U+0800 and up, no
// surrogate).
KORVALIN_SSE2 bool allThreeBytes(__m128i v) {
    const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<std::int16_t>(0xF800)));
    const __m128i notThree =
        _mm_or_si128(_mm_cmpeq_epi16(high, _mm_setzero_si128()),
                     _mm_cmpeq_epi16(high, _mm_set1_epi16(static_cast<std::int16_t>(0xD800))));
    return _mm_movemask_epi8(notThree) == 0;
}

// Writes the 24 bytes of eight three-byte units: 1110xxxx and 10xxxxxx in
// one lane, the last 10xxxxxx in another, interleaved. The second store
// writes eight bytes only, so it stays within the room of three bytes a
// unit.
KORVALIN_SSSE3 void spreadThreeBytes(__m128i v, std::uint8_t* out) {
    const __m128i lead = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(static_cast<std::int16_t>(0x80E0))),
        _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0x3F)), 8));
    const __m128i last = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i firstTwo =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadTable.firstTwo[h]));
        const __m128i third =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadTable.third[h]));
        half[h] = _mm_or_si128(_mm_shuffle_epi8(lead, firstTwo), _mm_shuffle_epi8(last, third));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), half[0]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), half[1]);
}

// Eight units below U+0800 a block: each becomes its one- or two-byte form
// in its own 16-bit lane, and a shuffle packs the lanes' bytes together.
// Eight units of three bytes each (as CJK text mostly is) are spread out
// with fixed shuffles.
template <bool Little>
__attribute__((target("ssse3"))) const std::uint8_t* ssse3Run(const std::uint8_t* p,
                                                              const std::uint8_t* end,
                                                              std::uint8_t** to) {
    std::uint8_t* out = *to;
    while (end - p >= 16) {
        const __m128i v = loadUnits<Little>(p);
        if (_mm_movemask_epi8(plainBelow(v, 0x800)) != 0xFFFF) {
            if (allThreeBytes(v)) {
                spreadThreeBytes(v, out);
                out += 24;
                p += 16;
                continue;
            }
            const std::uint8_t* const blockEnd = p + 16;
            p = utf16_run::convertUnits<Little>(p, blockEnd, &out);
            if (p != blockEnd) {
                *to = out;
                return p;
            }
            continue;
        }
        const __m128i ascii = _mm_cmplt_epi16(v, _mm_set1_epi16(0x80));
        // 110xxxxx in the low byte, 10xxxxxx in the high one.
        const __m128i two = _mm_or_si128(
            _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(static_cast<std::int16_t>(0x80C0))),
            _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x3F)), 8));
        const __m128i forms = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
        const int pattern = _mm_movemask_epi8(_mm_packs_epi16(ascii, ascii)) & 0xFF;
        const __m128i shuffle =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.shuffle[pattern]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(forms, shuffle));
        out += kPackTable.length[pattern];
        p += 16;
        if (pattern == 0xFF) {
            // ASCII text goes on sixteen units a step while it lasts.
            p = asciiBlocks<Little>(p, end, &out);
        }
    }
    p = utf16_run::convertUnits<Little>(p, end, &out);
    *to = out;
    return p;
}

#undef KORVALIN_SSE2
#undef KORVALIN_SSSE3

}  // namespace

__attribute__((target("sse2"))) const std::uint8_t* convertUtf16Sse2(bool little,
                                                                     const std::uint8_t* p,
                                                                     const std::uint8_t* end,
                                                                     std::uint8_t** to) {
    return little ? sse2Run<true>(p, end, to) : sse2Run<false>(p, end, to);
}

__attribute__((target("ssse3"))) const std::uint8_t* convertUtf16Ssse3(bool little,
                                                                       const std::uint8_t* p,
                                                                       const std::uint8_t* end,
                                                                       std::uint8_t** to) {
    return little ? ssse3Run<true>(p, end, to) : ssse3Run<false>(p, end, to);
}

}  // namespace korvalin

#endif
