// The fixed-string matcher: compiles pattern texts into the current keyword
// set and finds, for the line scanner, the next line of a block that holds
// an occurrence under the Ignore Case and Word options.
#include "engine/fixed_string_matcher.h"

#include <cstring>
#include <memory>

#include "engine/line_scanner.h"
#include "engine/matcher_table.h"

namespace korvalin {

namespace {

struct FixedStringMatcher {
    int ignoreCase = 0;
    int wholeWord = 0;
    std::uint8_t foldTable[256] = {};
    std::unique_ptr<KeywordSet, KeywordSetDeleter> keywordSet;
    const MatcherEntry* current = nullptr;
};

FixedStringMatcher matcher;

constexpr MatcherEntry kNoMatcher = {nullptr, nullptr, nullptr, nullptr, nullptr};

struct WordBytes {
    bool table[256] = {};
    constexpr WordBytes() {
        for (int b = '0'; b <= '9'; ++b)
            table[b] = true;
        for (int b = 'A'; b <= 'Z'; ++b)
            table[b] = true;
        for (int b = 'a'; b <= 'z'; ++b)
            table[b] = true;
        table[0x5F] = true;  // '_'
    }
};
constexpr WordBytes kWordBytes;

// Whether a match of `length` bytes at m stands as a whole word inside the
// block [start, end). When the byte after it is a word byte, a shorter match
// inside its first length - 1 bytes (always searched from m) gets its turn.
bool standsAsWord(const std::uint8_t* start, const std::uint8_t* end, const std::uint8_t* m,
                  std::int32_t length) {
    const std::uint8_t* q = m;
    for (;;) {
        if (q == nullptr || length == 0) {
            return false;
        }
        if (q > start && kWordBytes.table[q[-1]]) {
            return false;
        }
        if (q + length < end && kWordBytes.table[q[length]]) {
            KeywordMatch inner;
            q = searchKeywordSet(matcher.keywordSet.get(), m, static_cast<std::size_t>(length - 1),
                                 &inner);
            length = q != nullptr ? inner.matchLength : 0;
            continue;
        }
        return true;
    }
}

// Start of the first accepted match at or after `from` in [start, end), or
// null; with a non-null `stop`, matches starting at or after it are not
// looked at.
const std::uint8_t* findAcceptedMatch(const std::uint8_t* start, const std::uint8_t* end,
                                      const std::uint8_t* from, const std::uint8_t* stop) {
    for (;;) {
        KeywordMatch found;
        const std::uint8_t* m = searchKeywordSet(matcher.keywordSet.get(), from,
                                                 static_cast<std::size_t>(end - from), &found);
        if (m == nullptr || (stop != nullptr && m >= stop)) {
            return nullptr;
        }
        if (matcher.wholeWord == 0 || standsAsWord(start, end, m, found.matchLength)) {
            return m;
        }
        if (m >= end) {
            return nullptr;
        }
        from = m + 1;
    }
}

}  // namespace

const MatcherEntry matcherTable[] = {
    {"fixed", compileKeywords, findMatchingLine, findMatchInPiece, matchReach},
    kNoMatcher,
};

int lookupMatcher(const char* name) {
    for (const MatcherEntry* entry = matcherTable; entry->name != nullptr; ++entry) {
        if (std::strcmp(entry->name, name) == 0) {
            matcher.current = entry;
            return 1;
        }
    }
    return 0;
}

const MatcherEntry& currentMatcher() {
    return matcher.current != nullptr ? *matcher.current : kNoMatcher;
}

const KeywordSet* currentKeywordSet() {
    return matcher.keywordSet.get();
}

bool isWordByte(std::uint8_t byte) {
    return kWordBytes.table[byte];
}

void resetKeywordSet() {
    if (matcher.ignoreCase == 1) {
        for (int b = 0; b < 256; ++b) {
            matcher.foldTable[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
    }
    matcher.keywordSet.reset();
    matcher.keywordSet.reset(
        createKeywordSet(matcher.ignoreCase == 1 ? matcher.foldTable : nullptr));
    if (matcher.keywordSet == nullptr) {
        fatalError(kMemoryExhausted, 0);
    }
}

void compileKeywords(const std::uint8_t* pattern, std::size_t length) {
    resetKeywordSet();
    KeywordSet* set = matcher.keywordSet.get();
    std::size_t begin = 0;
    const void* separator;
    do {
        separator = std::memchr(pattern + begin, '\n', length - begin);
        const std::size_t end =
            separator != nullptr ? static_cast<const std::uint8_t*>(separator) - pattern : length;
        if (const char* message =
                addKeyword(set, pattern + begin, static_cast<std::int32_t>(end - begin))) {
            fatalError(message, 0);
        }
        begin = end + 1;
    } while (separator != nullptr && begin < length);
    if (const char* message = prepareKeywordSet(set)) {
        fatalError(message, 0);
    }
}

const std::uint8_t* findMatchingLine(const std::uint8_t* start, std::size_t size,
                                     const std::uint8_t** lineEnd) {
    const std::uint8_t* const end = start + size;
    const std::uint8_t* m = findAcceptedMatch(start, end, start, nullptr);
    if (m == nullptr) {
        return nullptr;
    }
    const void* newline = std::memchr(m, '\n', static_cast<std::size_t>(end - m));
    *lineEnd = newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
    const void* before = memrchr(start, '\n', static_cast<std::size_t>(m - start));
    return before != nullptr ? static_cast<const std::uint8_t*>(before) + 1 : start;
}

int findMatchInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                     const std::uint8_t* stop) {
    if (from >= stop) {
        return 0;
    }
    return findAcceptedMatch(start, start + size, from, stop) != nullptr ? 1 : 0;
}

std::size_t matchReach() {
    const KeywordSet* set = matcher.keywordSet.get();
    const std::int32_t longest = set != nullptr && set->longestLength > 0 ? set->longestLength : 0;
    return static_cast<std::size_t>(longest) + 1;
}

void setSearchPattern(int ignoreCase, int wholeWord, const char* pattern) {
    matcher.ignoreCase = ignoreCase;
    matcher.wholeWord = wholeWord;
    lookupMatcher("fixed");
    currentMatcher().compileOp(reinterpret_cast<const std::uint8_t*>(pattern),
                               std::strlen(pattern));
}

void releaseKeywordSet() {
    matcher.keywordSet.reset();
}

}  // namespace korvalin
