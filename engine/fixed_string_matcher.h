// Fixed-string matcher: a compiled search pattern. setSearchPattern compiles
// a pattern text into the matcher's own keyword set; the line searcher's
// sinks then ask the current matcher entry's operations for matching lines.
//
// The matcher owns its keyword set, the set's arena and the fold table the
// set reads. Compiling is the only change: once compiled, a matcher is only
// read, so several threads may search with it at once. A matcher is neither
// copied nor moved (its set points at its fold table).
//
// Text rules: by default Ignore Case folds a pattern's non-ASCII letters
// under Unicode simple case folding (patterns without them fold ASCII
// letters only and take the plain byte path), and Word counts letters,
// marks and digits of valid UTF-8 as word characters. setByteRules(true)
// keeps the byte rules instead: ASCII folding and ASCII word bytes only.
//
// setRegularExpressions(true) makes the patterns compiled after the call
// regular expressions (the "regex" entry, regex_matcher.h), searched under
// the same options and text rules.
//
// Failures: setSearchPattern returns the static text "memory exhausted"
// when the keyword set cannot be built, or "invalid regular expression"
// for a pattern RE2 refuses (regexProblem() then says why), null on
// success; the matcher then holds no pattern (hasPattern() is false) and
// must not be searched with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/folded_keywords.h"
#include "engine/keyword_set.h"
#include "engine/regex_matcher.h"

namespace korvalin {

class FixedStringMatcher;

using CompileOperation = const char* (FixedStringMatcher::*)(const std::uint8_t* pattern,
                                                             std::size_t length);
// Start of the first line of the block that holds a match, or null; on a
// match *lineEnd is just past that line's LF, or the block's end.
using ExecuteOperation =
    const std::uint8_t* (FixedStringMatcher::*)(const std::uint8_t* start, std::size_t size,
                                                const std::uint8_t** lineEnd) const;
// For a piece of one over-long line: 1 when a match that the execute
// operation would accept starts at a position in [from, stop), else 0. The
// piece starts at the line's start or one byte before `from`; it holds every
// byte that a decision at a position below `stop` reads.
using PieceOperation = int (FixedStringMatcher::*)(const std::uint8_t* start, std::size_t size,
                                                   const std::uint8_t* from,
                                                   const std::uint8_t* stop) const;
// How many bytes from a match's start a decision reads at most (the longest
// match plus the character after it).
using ReachOperation = std::size_t (FixedStringMatcher::*)() const;

struct MatcherEntry {
    const char* name;  // null in the end row
    CompileOperation compileOp;
    ExecuteOperation executeOp;
    PieceOperation pieceOp;
    ReachOperation reachOp;
};

// "fixed", "regex", then the end row.
extern const MatcherEntry matcherTable[];

class FixedStringMatcher {
public:
    // `chunkFunction` gives the keyword set's arena its memory (malloc when
    // null); a test seam for exhausted memory.
    explicit FixedStringMatcher(ArenaChunkFunction chunkFunction = nullptr);
    ~FixedStringMatcher();
    FixedStringMatcher(const FixedStringMatcher&) = delete;
    FixedStringMatcher& operator=(const FixedStringMatcher&) = delete;

    // Compiles `pattern` (NUL-terminated; each LF separates two keywords)
    // with the options as 0/1 ints, replacing the previous keyword set.
    // Null on success, else the failure text (see above).
    const char* setSearchPattern(int ignoreCase, int wholeWord, const char* pattern);

    // Makes the named matcher current; 1 when found, else 0 (nothing changes).
    int lookupMatcher(const char* name);

    // The current matcher entry (the end row before the first lookup).
    const MatcherEntry& currentMatcher() const;

    // Byte rules (true) or the Unicode text rules (false, the default) for
    // the patterns compiled after the call.
    void setByteRules(bool byteRules) { byteRules_ = byteRules; }
    bool byteRules() const { return byteRules_; }

    // Regular expressions (true) or fixed strings (false, the default) for
    // the patterns compiled after the call.
    void setRegularExpressions(bool regex) { regex_ = regex; }
    bool regularExpressions() const { return regex_; }

    // Why the last compile refused its pattern as a regular expression.
    const RegexProblem& regexProblem() const { return regexProblem_; }

    bool hasPattern() const {
        return keywordSet_ != nullptr || folded_ != nullptr || regexMatcher_ != nullptr;
    }

    // Whether the compiled pattern is searched under Unicode case folding.
    bool foldsUnicode() const { return folded_ != nullptr; }

    // The compiled keyword set (null before a compile, after a failed one,
    // after releaseKeywordSet, or when the pattern folds Unicode).
    const KeywordSet* keywordSet() const { return keywordSet_.get(); }

    // Destroys the keyword set, if any.
    void releaseKeywordSet();

    // The operations of "fixed".
    const char* compileKeywords(const std::uint8_t* pattern, std::size_t length);
    const std::uint8_t* findMatchingLine(const std::uint8_t* start, std::size_t size,
                                         const std::uint8_t** lineEnd) const;
    int findMatchInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                         const std::uint8_t* stop) const;
    std::size_t matchReach() const;

    // The operations of "regex".
    const char* compileRegex(const std::uint8_t* pattern, std::size_t length);
    const std::uint8_t* findRegexLine(const std::uint8_t* start, std::size_t size,
                                      const std::uint8_t** lineEnd) const;
    int findRegexInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                         const std::uint8_t* stop) const;
    std::size_t regexReach() const;

    // Calls of the current entry's operations.
    const std::uint8_t* execute(const std::uint8_t* start, std::size_t size,
                                const std::uint8_t** lineEnd) const {
        return (this->*currentMatcher().executeOp)(start, size, lineEnd);
    }
    int searchPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                    const std::uint8_t* stop) const {
        return (this->*currentMatcher().pieceOp)(start, size, from, stop);
    }
    std::size_t reach() const { return (this->*currentMatcher().reachOp)(); }

    // The first match at or after `from` in [start, end), a line or a block
    // of whole lines, that a line search would accept (Word looks at the
    // bytes around it inside its line), or null; its length goes to
    // *length (0 for an empty pattern). The same search as the line search,
    // hit by hit; a match never holds a line end.
    const std::uint8_t* findHit(const std::uint8_t* start, const std::uint8_t* end,
                                const std::uint8_t* from, std::size_t* length) const;

private:
    // Replaces the keyword set with a fresh empty one; false when memory
    // runs out (no set is left then).
    bool resetKeywordSet();
    const std::uint8_t* searchPattern(const std::uint8_t* text, std::size_t size,
                                      KeywordMatch* match) const;
    bool isWordAt(const std::uint8_t* start, const std::uint8_t* end, const std::uint8_t* at) const;
    bool standsAsWord(const std::uint8_t* start, const std::uint8_t* end, const std::uint8_t* m,
                      std::int32_t length, const std::uint8_t** word = nullptr,
                      std::int32_t* wordLength = nullptr) const;
    const std::uint8_t* findAcceptedMatch(const std::uint8_t* start, const std::uint8_t* end,
                                          const std::uint8_t* from, const std::uint8_t* stop,
                                          std::size_t* length = nullptr) const;

    ArenaChunkFunction chunkFunction_;
    int ignoreCase_ = 0;
    int wholeWord_ = 0;
    bool byteRules_ = false;
    std::uint8_t foldTable_[256] = {};
    std::unique_ptr<KeywordSet, KeywordSetDeleter> keywordSet_;
    std::unique_ptr<FoldedKeywords> folded_;  // instead of keywordSet_ for Unicode Ignore Case
    bool regex_ = false;
    std::unique_ptr<RegexMatcher> regexMatcher_;  // instead of both for a regular expression
    RegexProblem regexProblem_;
    const MatcherEntry* current_ = nullptr;
};

// ASCII letters, digits and the underscore.
bool isWordByte(std::uint8_t byte);

// How many bytes before a match a Word decision may read: the longest
// UTF-8 sequence that can end just before it.
constexpr std::size_t kWordContextBytes = 4;

}  // namespace korvalin
