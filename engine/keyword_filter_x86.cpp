// The candidate filter's vector kernels for x86-64: SSE2 (always present)
// and AVX2 (used only when the processor has it; the functions carry their
// own target attribute, so the rest of the program stays at the baseline).
#include "engine/keyword_filter.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace korvalin {

namespace sse2_kernel {

// Each wrapper below becomes an always-inlined SSE2 function, so the kernel included below
// compiles into plain SSE2 instructions. The macro is undefined after the include so that the AVX2
// namespace can define it again with its own target.
#define KORVALIN_KERNEL __attribute__((target("sse2"), always_inline)) inline

using Vector = __m128i;
// Both namespaces define the same names (Vector, kWidth, load, splat, equal, bitOr, bitAnd,
// positions), so the one included kernel file is compiled once for each width.
constexpr std::size_t kWidth = 16;

// Unaligned load: p needs no 16-byte alignment, and 16 bytes from p on are read.
KORVALIN_KERNEL Vector load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
KORVALIN_KERNEL Vector splat(std::uint8_t b) {
    return _mm_set1_epi8(static_cast<char>(b));
}
KORVALIN_KERNEL Vector equal(Vector a, Vector b) {
    return _mm_cmpeq_epi8(a, b);
}
KORVALIN_KERNEL Vector bitOr(Vector a, Vector b) {
    return _mm_or_si128(a, b);
}
KORVALIN_KERNEL Vector bitAnd(Vector a, Vector b) {
    return _mm_and_si128(a, b);
}
// Gathers the top bit of each of the 16 byte lanes into bits 0 to 15. After equal(), bit i is set
// exactly when lane i compared equal; bits 16 to 31 stay zero.
KORVALIN_KERNEL std::uint32_t positions(Vector a) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a));
}

#include "engine/keyword_filter_kernel.inc"

#undef KORVALIN_KERNEL

}  // namespace sse2_kernel

namespace avx2_kernel {

// Same role as the SSE2 macro, with the avx2 target.
#define KORVALIN_KERNEL __attribute__((target("avx2"), always_inline)) inline

using Vector = __m256i;
constexpr std::size_t kWidth = 32;

KORVALIN_KERNEL Vector load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
KORVALIN_KERNEL Vector splat(std::uint8_t b) {
    return _mm256_set1_epi8(static_cast<char>(b));
}
KORVALIN_KERNEL Vector equal(Vector a, Vector b) {
    return _mm256_cmpeq_epi8(a, b);
}
KORVALIN_KERNEL Vector bitOr(Vector a, Vector b) {
    return _mm256_or_si256(a, b);
}
KORVALIN_KERNEL Vector bitAnd(Vector a, Vector b) {
    return _mm256_and_si256(a, b);
}
// With 32 lanes the mask fills all 32 bits; the cast from int keeps that bit pattern.
KORVALIN_KERNEL std::uint32_t positions(Vector a) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
}

#include "engine/keyword_filter_kernel.inc"

#undef KORVALIN_KERNEL

}  // namespace avx2_kernel

// The caller needs the same target as the always_inline kernel functions, or the compiler refuses
// to inline them into it.
__attribute__((target("sse2"))) const std::uint8_t* searchFilterSse2(const KeywordFilter& filter,
                                                                     const std::uint8_t* text,
                                                                     std::size_t size,
                                                                     std::int32_t* which) {
    return sse2_kernel::search(filter, text, size, which);
}

// The attribute adds no run-time check, so this may only be called on a processor that has AVX2.
__attribute__((target("avx2"))) const std::uint8_t* searchFilterAvx2(const KeywordFilter& filter,
                                                                     const std::uint8_t* text,
                                                                     std::size_t size,
                                                                     std::int32_t* which) {
    return avx2_kernel::search(filter, text, size, which);
}

}  // namespace korvalin

#endif
