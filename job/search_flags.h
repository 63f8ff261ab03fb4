// SearchFlags: the option bits stored with every history entry and handed
// to the search job. Plain values: nothing is owned and nothing can fail.
#pragma once

#include <cstdint>

namespace korvalin {

using SearchFlags = std::int32_t;

constexpr SearchFlags kFlagWordPair = 0x03;  // whole word when (flags & 0x03) == 0x02
constexpr SearchFlags kFlagWholeWord = 0x02;
constexpr SearchFlags kFlagIgnoreCase = 0x08;
constexpr SearchFlags kFlagRecurse = 0x20;
constexpr SearchFlags kFlagAddTitles = 0x40;
// The strings were searched as regular expressions (set only then, so the
// entries of fixed-string searches keep their values).
constexpr SearchFlags kFlagRegularExpressions = 0x100;

inline bool wantsWholeWord(SearchFlags flags) {
    return (flags & kFlagWordPair) == kFlagWholeWord;
}
inline bool wantsIgnoreCase(SearchFlags flags) {
    return (flags & kFlagIgnoreCase) != 0;
}

// The result of splitting a pattern expression.
enum PatternMode : int {
    kSinglePattern = 0,  // no operator
    kAllOf = 1,          // only "&"
    kAnyOf = 2,          // only "|"
    kMixedOperators = 3  // both operators: refused before a job starts
};

}  // namespace korvalin
