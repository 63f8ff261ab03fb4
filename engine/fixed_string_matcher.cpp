// The fixed-string matcher: compiles a pattern text into the matcher's own
// keyword set and finds, for the line searcher's sinks, the next line of a
// block that holds an occurrence under the Ignore Case and Word options.
#include "engine/fixed_string_matcher.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/last_byte.h"
#include "engine/unicode_text.h"

namespace korvalin {

namespace {

// The all-null row: it ends matcherTable, where a null name stops lookupMatcher's walk, and
// currentMatcher returns it before any lookup has succeeded.
constexpr MatcherEntry kNoMatcher = {nullptr, nullptr, nullptr, nullptr, nullptr};

// Built at compile time: the ASCII digits, both ASCII letter ranges and the underscore are true,
// and every other byte, including all bytes from 0x80 up, stays false.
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

}  // namespace

const std::uint8_t* FixedStringMatcher::searchPattern(const std::uint8_t* text, std::size_t size,
                                                      KeywordMatch* match) const {
    // folded_ is set only by a Unicode Ignore Case compile, and that compile leaves keywordSet_
    // null, so at most one of the two is ever searched.
    if (folded_ != nullptr) {
        return folded_->search(text, size, match);
    }
    return searchKeywordSet(keywordSet_.get(), text, size, match);
}

// Under the Unicode rules a byte from 0x80 up is a word byte when it
// belongs to a letter, mark or digit; ASCII bytes are decided alike.
bool FixedStringMatcher::isWordAt(const std::uint8_t* start, const std::uint8_t* end,
                                  const std::uint8_t* at) const {
    // Under byte rules every byte goes through the ASCII table, so a byte from 0x80 up is then
    // never a word byte; only the Unicode path needs the block bounds, to read the whole sequence
    // around `at`.
    if (*at < 0x80 || byteRules_) {
        return kWordBytes.table[*at];
    }
    return isUnicodeWordByte(start, end, at);
}

// Whether a match of `length` bytes at m stands as a whole word inside the
// block [start, end). When the byte after it is a word byte, a shorter match
// inside its first length - 1 bytes (always searched from m) gets its turn;
// the match that stands goes to *word and *wordLength when they are given.
bool FixedStringMatcher::standsAsWord(const std::uint8_t* start, const std::uint8_t* end,
                                      const std::uint8_t* m, std::int32_t length,
                                      const std::uint8_t** word, std::int32_t* wordLength) const {
    const std::uint8_t* q = m;
    for (;;) {
        // An empty match, or no shorter match left to try, never stands as a word.
        if (q == nullptr || length == 0) {
            return false;
        }
        // A word byte before the match ends the whole test at once, without trying shorter
        // matches; the caller then moves on to m + 1.
        if (q > start && isWordAt(start, end, q - 1)) {
            return false;
        }
        // A match that reaches the block's end has nothing after it, so only its left side is
        // checked. Example: keywords "a" and "a.b" in "a.bc": "a.b" (3 bytes) is followed by 'c',
        // the first 2 bytes "a." give "a", and the '.' after it lets "a" stand with length 1.
        if (q + length < end && isWordAt(start, end, q + length)) {
            KeywordMatch inner;
            q = searchPattern(m, static_cast<std::size_t>(length - 1), &inner);
            // With no shorter match, length 0 makes the next pass return false.
            length = q != nullptr ? inner.matchLength : 0;
            continue;
        }
        if (word != nullptr) {
            *word = q;
            *wordLength = length;
        }
        return true;
    }
}

// Start of the first accepted match at or after `from` in [start, end), or
// null; with a non-null `stop`, matches starting at or after it are not
// looked at. With `length`, the accepted match's length goes there (in a
// whole-word search the accepted word may begin later than where the
// keyword was found).
const std::uint8_t* FixedStringMatcher::findAcceptedMatch(const std::uint8_t* start,
                                                          const std::uint8_t* end,
                                                          const std::uint8_t* from,
                                                          const std::uint8_t* stop,
                                                          std::size_t* length) const {
    for (;;) {
        KeywordMatch found;
        const std::uint8_t* m = searchPattern(from, static_cast<std::size_t>(end - from), &found);
        if (m == nullptr || (stop != nullptr && m >= stop)) {
            return nullptr;
        }
        // Any nonzero wholeWord_ turns Word on here; without it the leftmost match is taken as
        // found.
        if (wholeWord_ == 0) {
            if (length != nullptr) {
                *length = static_cast<std::size_t>(found.matchLength);
            }
            return m;
        }
        const std::uint8_t* word = m;
        std::int32_t wordLength = found.matchLength;
        if (standsAsWord(start, end, m, found.matchLength, &word, &wordLength)) {
            // With a length wanted, the caller gets the word that stood, which may begin after m;
            // without one it gets m, the keyword's position, which both line searches use.
            if (length != nullptr) {
                *length = static_cast<std::size_t>(wordLength);
                return word;
            }
            return m;
        }
        // An empty keyword matches at end itself; stepping to m + 1 would put `from` past end and
        // make end - from wrap.
        if (m >= end) {
            return nullptr;
        }
        // Retrying one byte later lets overlapping matches be seen: "ab" in "xab ab" fails at 1
        // ('x' before it) and is then found at 4.
        from = m + 1;
    }
}

// Each row binds one matcher's four operations; setSearchPattern picks a row by name and execute,
// searchPiece and reach call through it.
const MatcherEntry matcherTable[] = {
    {"fixed", &FixedStringMatcher::compileKeywords, &FixedStringMatcher::findMatchingLine,
     &FixedStringMatcher::findMatchInPiece, &FixedStringMatcher::matchReach},
    {"regex", &FixedStringMatcher::compileRegex, &FixedStringMatcher::findRegexLine,
     &FixedStringMatcher::findRegexInPiece, &FixedStringMatcher::regexReach},
    kNoMatcher,
};

FixedStringMatcher::FixedStringMatcher(ArenaChunkFunction chunkFunction)
    : chunkFunction_(chunkFunction) {}

FixedStringMatcher::~FixedStringMatcher() = default;

// A linear strcmp walk; on a miss current_ keeps its previous row.
int FixedStringMatcher::lookupMatcher(const char* name) {
    for (const MatcherEntry* entry = matcherTable; entry->name != nullptr; ++entry) {
        if (std::strcmp(entry->name, name) == 0) {
            current_ = entry;
            return 1;
        }
    }
    return 0;
}

const MatcherEntry& FixedStringMatcher::currentMatcher() const {
    return current_ != nullptr ? *current_ : kNoMatcher;
}

// Always the ASCII table, whatever the text rules.
bool isWordByte(std::uint8_t byte) {
    return kWordBytes.table[byte];
}

bool FixedStringMatcher::resetKeywordSet() {
    // Only the value 1 turns folding on; the table maps 'A'..'Z' to 'a'..'z' and every other byte
    // to itself, and it is never cleared.
    if (ignoreCase_ == 1) {
        for (int b = 0; b < 256; ++b) {
            foldTable_[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
    }
    // The old set goes first, so when creating the new one fails no set is left.
    keywordSet_.reset();
    keywordSet_.reset(createKeywordSet(ignoreCase_ == 1 ? foldTable_ : nullptr, chunkFunction_));
    return keywordSet_ != nullptr;
}

const char* FixedStringMatcher::compileKeywords(const std::uint8_t* pattern, std::size_t length) {
    // Clearing the other two forms first lets hasPattern report only what this compile leaves.
    folded_.reset();
    regexMatcher_.reset();
    // The Unicode path is taken only when Ignore Case is 1, the Unicode rules apply and the
    // pattern has a non-ASCII cased letter; otherwise the ASCII fold table is enough.
    if (ignoreCase_ == 1 && !byteRules_ && hasNonAsciiCasedLetter(pattern, length)) {
        keywordSet_.reset();
        std::unique_ptr<FoldedKeywords> folded(new (std::nothrow) FoldedKeywords);
        if (folded == nullptr) {
            return kMemoryExhausted;
        }
        const char* message = folded->build(pattern, length, chunkFunction_);
        // folded_ is installed only on success, so a failed build leaves no pattern at all.
        if (message == nullptr) {
            folded_ = std::move(folded);
        }
        return message;
    }
    if (!resetKeywordSet()) {
        return kMemoryExhausted;
    }
    KeywordSet* set = keywordSet_.get();
    const char* message = nullptr;
    std::size_t begin = 0;
    const void* separator;
    // Each LF ends a keyword: "ab\ncd" gives "ab" and "cd"; "ab\n" gives only "ab", since begin
    // then equals length; "\nx" gives an empty keyword and "x"; an empty pattern gives one empty
    // keyword.
    do {
        separator = std::memchr(pattern + begin, '\n', length - begin);
        const std::size_t end =
            separator != nullptr ? static_cast<const std::uint8_t*>(separator) - pattern : length;
        message = addKeyword(set, pattern + begin, static_cast<std::int32_t>(end - begin));
        begin = end + 1;
    } while (message == nullptr && separator != nullptr && begin < length);
    if (message == nullptr) {
        // Preparing comes only after every keyword is in.
        message = prepareKeywordSet(set);
    }
    if (message != nullptr) {
        keywordSet_.reset();  // half a pattern must never be searched
    }
    return message;
}

const std::uint8_t* FixedStringMatcher::findMatchingLine(const std::uint8_t* start,
                                                         std::size_t size,
                                                         const std::uint8_t** lineEnd) const {
    const std::uint8_t* const end = start + size;
    const std::uint8_t* m = findAcceptedMatch(start, end, start, nullptr);
    if (m == nullptr) {
        return nullptr;
    }
    // The line's end is searched from the keyword's position m.
    const void* newline = std::memchr(m, '\n', static_cast<std::size_t>(end - m));
    *lineEnd = newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
    // The last LF before m marks the line's start; with none, the block's start is the line's
    // start.
    const void* before = findLastByte(start, '\n', static_cast<std::size_t>(m - start));
    return before != nullptr ? static_cast<const std::uint8_t*>(before) + 1 : start;
}

int FixedStringMatcher::findMatchInPiece(const std::uint8_t* start, std::size_t size,
                                         const std::uint8_t* from, const std::uint8_t* stop) const {
    // An empty range returns 0 without a search.
    if (from >= stop) {
        return 0;
    }
    // `stop` makes matches starting at or after it count as none, and the test is on the keyword's
    // position, not the accepted word's.
    return findAcceptedMatch(start, start + size, from, stop) != nullptr ? 1 : 0;
}

const std::uint8_t* FixedStringMatcher::findHit(const std::uint8_t* start, const std::uint8_t* end,
                                                const std::uint8_t* from,
                                                std::size_t* length) const {
    // from == end is still searched, so an empty pattern can hit at the end.
    if (from > end) {
        return nullptr;
    }
    // A regular expression compile clears both keyword forms, so its matcher is checked first.
    if (regexMatcher_ != nullptr) {
        return regexMatcher_->findHit(start, end, from, length);
    }
    return findAcceptedMatch(start, end, from, nullptr, length);
}

const char* FixedStringMatcher::compileRegex(const std::uint8_t* pattern, std::size_t length) {
    // Everything from earlier compiles, and the last problem, is cleared first, so a refused
    // pattern leaves hasPattern false.
    keywordSet_.reset();
    folded_.reset();
    regexMatcher_.reset();
    regexProblem_ = RegexProblem();
    RegexRules rules;
    rules.ignoreCase = ignoreCase_ == 1;
    rules.wholeWord = wholeWord_ == 1;
    rules.byteRules = byteRules_;
    const char* failure = nullptr;
    regexMatcher_ =
        RegexMatcher::compile(std::string(reinterpret_cast<const char*>(pattern), length), rules,
                              chunkFunction_, &failure, &regexProblem_);
    if (regexMatcher_ != nullptr) {
        return nullptr;
    }
    // The generic text is used when the compile gives no failure text of its own.
    return failure != nullptr ? failure : kInvalidRegularExpression;
}

const std::uint8_t* FixedStringMatcher::findRegexLine(const std::uint8_t* start, std::size_t size,
                                                      const std::uint8_t** lineEnd) const {
    // These operations call regexMatcher_ directly and need a successful compileRegex before them.
    return regexMatcher_->findLine(start, size, lineEnd);
}

int FixedStringMatcher::findRegexInPiece(const std::uint8_t* start, std::size_t size,
                                         const std::uint8_t* from, const std::uint8_t* stop) const {
    return regexMatcher_->findInPiece(start, size, from, stop);
}

std::size_t FixedStringMatcher::regexReach() const {
    return regexMatcher_->reach();
}

std::size_t FixedStringMatcher::matchReach() const {
    const KeywordSet* set = keywordSet_.get();
    // A set whose longest length is not positive counts as 0.
    std::size_t longest =
        set != nullptr && set->longestLength > 0 ? static_cast<std::size_t>(set->longestLength) : 0;
    // A Unicode compile leaves the set null, so the folded keywords give the length then. Example:
    // "abc" and "de" reach 3 + 4 = 7 bytes under the Unicode rules, 3 + 1 = 4 under byte rules.
    if (folded_ != nullptr) {
        longest = folded_->longestMatch();
    }
    // The character after a match: one byte, or a whole UTF-8 sequence.
    return longest + (byteRules_ ? 1 : kWordContextBytes);
}

const char* FixedStringMatcher::setSearchPattern(int ignoreCase, int wholeWord,
                                                 const char* pattern) {
    // The options are stored before the compile, which reads them.
    ignoreCase_ = ignoreCase;
    wholeWord_ = wholeWord;
    // Both names are in matcherTable, so this lookup always finds a row.
    lookupMatcher(regex_ ? "regex" : "fixed");
    // The length comes from strlen, so a NUL ends the pattern while LFs only separate keywords.
    return (this->*currentMatcher().compileOp)(reinterpret_cast<const std::uint8_t*>(pattern),
                                               std::strlen(pattern));
}

// All three forms go, so hasPattern is false afterwards.
void FixedStringMatcher::releaseKeywordSet() {
    keywordSet_.reset();
    folded_.reset();
    regexMatcher_.reset();
}

}  // namespace korvalin
