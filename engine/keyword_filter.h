// The candidate filter in front of a prepared keyword set's byte loops.
//
// For a set of one to kFilterKeywords distinct keywords, none of them empty,
// compared exactly or through the ASCII case-fold table, preparation picks
// two bytes of every keyword that are rare in typical text and HTML (three
// for sets of several keywords, whose filters add up). The search compares
// the text with them at their distances (16 or 32 positions at a time, or
// memchr on one of them) and verifies each candidate in full,
// so it returns what the byte loops return: the leftmost occurrence and,
// among the keywords that start there, the longest.
//
// The filter lives inside the KeywordSet record; keyword copies come from
// the set's arena. A filter that cannot be built (other fold table, empty
// or too many keywords, no arena memory) has count 0 and the set is served
// by the byte loops alone; building never fails the preparation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/search_level.h"

namespace korvalin {

struct KeywordSet;

constexpr int kFilterKeywords = 8;

struct FilterKeyword {
    const std::uint8_t* bytes;  // in reading order, folded when the set folds
    std::int32_t length;        // at least 1
    std::int32_t index;         // keyword index a match reports
    std::int32_t offset1;       // positions of the filter bytes
    std::int32_t offset2;
    std::int32_t offset3;  // a third one, for sets of several keywords
    std::uint8_t byte1;    // the keyword's bytes at those positions
    std::uint8_t byte2;
    std::uint8_t byte3;
    // 0x20 where the filter byte is a letter of a folding set: a text byte
    // matches when (text | 0x20) == byte, which holds for exactly the two
    // cases of that letter. 0 otherwise (exact compare).
    std::uint8_t case1;
    std::uint8_t case2;
    std::uint8_t case3;
};

struct KeywordFilter {
    std::int32_t count;                       // keywords in `keywords`; 0 means no filter
    bool folded;                              // texts are compared through the ASCII case fold
    std::int32_t shortest;                    // shortest keyword length
    std::int32_t widestOffset;                // largest filter-byte offset of any keyword
    FilterKeyword keywords[kFilterKeywords];  // longest first
};

// Builds set->filter after the set's own preparation (count 0 when the set
// does not qualify). Uses the set's arena; never fails.
void buildKeywordFilter(KeywordSet* set);

// Searches with the filter at `level` (not Reference). Returns false when
// this level has no code for the filter (the caller then runs the byte
// loops). Otherwise *found is the leftmost match or null and, for a match,
// *which the entry of `keywords` that matched. `size` must be at least
// filter.shortest.
bool searchWithFilter(const KeywordFilter& filter, const std::uint8_t* text, std::size_t size,
                      SearchLevel level, const std::uint8_t** found, std::int32_t* which);

// ---- shared by the vector kernels ----

// Whether the bytes at s hold keyword k (s + k.length must lie within the
// text).
inline bool keywordAt(const KeywordFilter& filter, const FilterKeyword& k, const std::uint8_t* s) {
    if (!filter.folded) {
        return std::memcmp(s, k.bytes, static_cast<std::size_t>(k.length)) == 0;
    }
    for (std::int32_t i = 0; i < k.length; ++i) {
        const std::uint8_t b = s[i];
        if (static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b) != k.bytes[i]) {
            return false;
        }
    }
    return true;
}

// The longest keyword that starts at text + s, or -1.
inline std::int32_t longestAt(const KeywordFilter& filter, const std::uint8_t* text,
                              std::size_t size, std::size_t s) {
    for (std::int32_t j = 0; j < filter.count; ++j) {
        const FilterKeyword& k = filter.keywords[j];
        if (static_cast<std::size_t>(k.length) > size - s) {
            continue;
        }
        const std::uint8_t* at = text + s;
        if (static_cast<std::uint8_t>(at[k.offset1] | k.case1) == k.byte1 &&
            static_cast<std::uint8_t>(at[k.offset2] | k.case2) == k.byte2 &&
            static_cast<std::uint8_t>(at[k.offset3] | k.case3) == k.byte3 &&
            keywordAt(filter, k, at)) {
            return j;
        }
    }
    return -1;
}

// Checks every start from `from` on, one at a time.
const std::uint8_t* searchFilterTail(const KeywordFilter& filter, const std::uint8_t* text,
                                     std::size_t size, std::size_t from, std::int32_t* which);

#if defined(__x86_64__)
const std::uint8_t* searchFilterSse2(const KeywordFilter& filter, const std::uint8_t* text,
                                     std::size_t size, std::int32_t* which);
const std::uint8_t* searchFilterAvx2(const KeywordFilter& filter, const std::uint8_t* text,
                                     std::size_t size, std::int32_t* which);
#endif

}  // namespace korvalin
