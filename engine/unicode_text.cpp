// UTF-8 decoding, case variants and word characters over the generated
// Unicode tables.
#include "engine/unicode_text.h"

#include <algorithm>

#include "engine/unicode_tables.h"

namespace korvalin {

namespace tables = unicode_tables;

namespace {

// What a lead byte from 0x80 up begins: the sequence's length (0: none)
// and the bounds of its second byte.
struct LeadShape {
    // A length of 0 marks a byte that begins no sequence (0x80 to 0xC1, 0xF5 to 0xFF); low and
    // high start as the continuation range and are narrowed only for the second byte.
    int length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
};

LeadShape leadShape(std::uint8_t lead) {
    LeadShape shape;
    if (lead >= 0xC2 && lead <= 0xDF) {
        shape.length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        shape.length = 3;
        if (lead == 0xE0) {
            shape.low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            shape.high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        shape.length = 4;
        if (lead == 0xF0) {
            // A second byte below 0x90 after F0 would encode a value below U+10000, an overlong
            // form.
            shape.low = 0x90;
        } else if (lead == 0xF4) {
            shape.high = 0x8F;  // nothing past U+10FFFF
        }
    }
    return shape;
}

}  // namespace

int decodeUtf8(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* codePoint) {
    const std::uint8_t lead = p[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    const LeadShape shape = leadShape(lead);
    const int length = shape.length;
    // The length is checked against the bytes left before p[1] is read, so a lead at end - 1 never
    // reads past end; only the second byte has the narrowed bounds, later ones need just the
    // 10xxxxxx form.
    if (length == 0 || end - p < length || p[1] < shape.low || p[1] > shape.high) {
        return 0;
    }
    // The lead's payload bits: 5, 4 or 3 of them.
    std::uint32_t value = lead & (0x7Fu >> length);
    // Worked example for E2 82 AC: the mask 0x7F >> 3 = 0x0F keeps 0x02 from the lead, then 0x02
    // << 6 | 0x02 and a further << 6 | 0x2C give 0x2000 | 0x80 | 0x2C = U+20AC.
    value = (value << 6) | (p[1] & 0x3F);
    for (int i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}

int invalidUtf8Length(const std::uint8_t* p, const std::uint8_t* end) {
    const LeadShape shape = leadShape(p[0]);
    std::uint8_t low = shape.low;
    std::uint8_t high = shape.high;
    int n = 1;
    // Counts the lead and each following byte within bounds, up to the sequence length, with the
    // lead's bounds for the second byte only: E0 A0 41 gives 2, ED A0 gives 1 (A0 is past 9F), and
    // a lead of length 0 gives 1.
    for (; n < shape.length && p + n < end && p[n] >= low && p[n] <= high; ++n) {
        low = 0x80;
        high = 0xBF;
    }
    return n;
}

// Example: U+00E9 is below 0x800, so 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F) give C3 A9.
int encodeUtf8(std::uint32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

int caseVariants(std::uint32_t codePoint, std::uint32_t* variants) {
    const tables::CaseClassEntry* const first = tables::kCaseClassEntries;
    const tables::CaseClassEntry* const last = first + tables::kCaseClassEntryCount;
    // Binary search over the entries sorted by code point; a code point not in the table shares
    // its folding with nothing else and is its own only variant.
    const tables::CaseClassEntry* entry = std::lower_bound(
        first, last, codePoint,
        [](const tables::CaseClassEntry& e, std::uint32_t c) { return e.codePoint < c; });
    if (entry == last || entry->codePoint != codePoint) {
        variants[0] = codePoint;
        return 1;
    }
    const std::uint16_t begin = tables::kCaseClassStarts[entry->classIndex];
    const std::uint16_t end = tables::kCaseClassStarts[entry->classIndex + 1];
    int count = 0;
    // Members are copied in their stored ascending order, and the count stops at kMaxCaseVariants
    // so the caller's array is never overrun.
    for (std::uint16_t i = begin; i < end && count < kMaxCaseVariants; ++i) {
        variants[count++] = tables::kCaseClassMembers[i];
    }
    return count;
}

bool isWordCodePoint(std::uint32_t codePoint) {
    // "_" is connector punctuation, outside the letter, mark and digit ranges, so it is tested on
    // its own.
    if (codePoint == '_') {
        return true;
    }
    const tables::CodePointRange* const first = tables::kWordRanges;
    const tables::CodePointRange* const last = first + tables::kWordRangeCount;
    // upper_bound finds the first range starting past codePoint; as the ranges are sorted and
    // disjoint, only the one before it can hold codePoint. With ranges [48, 57] and [65, 90], 60
    // lands before [65, 90], range[-1] is [48, 57], and 60 > 57 gives false.
    const tables::CodePointRange* range = std::upper_bound(
        first, last, codePoint,
        [](std::uint32_t c, const tables::CodePointRange& r) { return c < r.first; });
    return range != first && codePoint <= range[-1].last;
}

bool isUnicodeWordByte(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* at) {
    const std::uint8_t byte = *at;
    if (byte < 0x80) {
        return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= 'a' && byte <= 'z') || byte == '_';
    }
    // The sequence holding `at` starts at the nearest byte at or before it
    // that is no continuation byte, at most three bytes back.
    const std::uint8_t* lead = at;
    while ((*lead & 0xC0) == 0x80) {
        // Stepping stops at begin, before which no lead can be seen, and three bytes back, as no
        // sequence has more continuation bytes; either way the byte counts as outside a valid
        // sequence.
        if (lead == begin || at - lead == 3) {
            return false;
        }
        --lead;
    }
    std::uint32_t codePoint;
    const int length = decodeUtf8(lead, end, &codePoint);
    // The decoded sequence must reach `at`: a byte two past a C3 lead lies beyond its two-byte
    // sequence and is no word byte, and a failed decode (0) never passes.
    return length > at - lead && isWordCodePoint(codePoint);
}

bool hasNonAsciiCasedLetter(const std::uint8_t* pattern, std::size_t length) {
    const std::uint8_t* const end = pattern + length;
    std::uint32_t variants[kMaxCaseVariants];
    for (const std::uint8_t* p = pattern; p < end;) {
        std::uint32_t codePoint;
        const int n = decodeUtf8(p, end, &codePoint);
        // n > 1 leaves ASCII code points out; bytes that start no valid sequence (n == 0) are
        // stepped over one at a time.
        if (n > 1 && caseVariants(codePoint, variants) > 1) {
            return true;
        }
        p += n > 0 ? n : 1;
    }
    return false;
}

}  // namespace korvalin
