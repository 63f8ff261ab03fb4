// Find keys: the generated tables looked up by binary search, ASCII at once.
#include "job/find_keys.h"

#include <algorithm>

#include "engine/unicode_text.h"

namespace korvalin {

// ASCII gets its key at once, A to Z lower-cased. Beyond it, a code point in an ignored range is
// passed over, one with a table entry becomes its base, and the result is keyed by the first of
// its case variants.
std::uint32_t findKey(std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 0x20 : codePoint;
    }
    const CodePointRange* const rangesEnd = kIgnoredRanges + kIgnoredRangeCount;
    // upper_bound finds the first range that begins above codePoint, so the code point is ignored
    // when it lies in the range just before that one, the last to begin at or below it.
    const CodePointRange* range =
        std::upper_bound(kIgnoredRanges, rangesEnd, codePoint,
                         [](std::uint32_t cp, const CodePointRange& r) { return cp < r.first; });
    if (range != kIgnoredRanges && codePoint <= range[-1].last) {
        return kPassedOverKey;
    }
    const BaseCodePoint* const basesEnd = kBaseCodePoints + kBaseCodePointCount;
    const BaseCodePoint* base =
        std::lower_bound(kBaseCodePoints, basesEnd, codePoint,
                         [](const BaseCodePoint& b, std::uint32_t cp) { return b.codePoint < cp; });
    if (base != basesEnd && base->codePoint == codePoint) {
        codePoint = base->base;
        if (codePoint < 0x80) {
            // An ASCII base is keyed as ASCII, so a base 'E' ends as 'e'.
            return findKey(codePoint);
        }
    }
    // The first of its case class stands for all of them.
    std::uint32_t variants[kMaxCaseVariants];
    caseVariants(codePoint, variants);
    return variants[0] < 0x80 ? findKey(variants[0]) : variants[0];
}

std::uint32_t findKeyAt(const char* text, std::size_t size, std::size_t at, std::size_t* length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    if (bytes[at] < 0x80) {
        *length = 1;
        return findKey(bytes[at]);
    }
    std::uint32_t codePoint = 0;
    const int n = decodeUtf8(bytes + at, bytes + size, &codePoint);
    // An invalid sequence stands alone as one byte, keyed 0x80000000 plus the byte, a key that no
    // code point and not kPassedOverKey can have.
    if (n == 0) {
        *length = 1;
        return 0x80000000u | bytes[at];  // above every code point
    }
    *length = static_cast<std::size_t>(n);
    return findKey(codePoint);
}

}  // namespace korvalin
