// Regular-expression matcher: one pattern compiled with RE2, which runs in
// time linear in the text whatever the expression, searched line by line
// under the same rules as the fixed strings: a match never holds a line
// end, Ignore Case and Word apply, and the byte rules take every byte as
// one character.
//
// Ignore Case is RE2's: Unicode simple case folding for UTF-8 text (so an
// ASCII k also matches the Kelvin sign and an s the long s, which the
// fixed search keeps to their two ASCII cases), ASCII and Latin-1 letters
// under the byte rules. Word uses the fixed search's word characters
// (letters, marks, decimal digits and "_"; ASCII ones under the byte
// rules) around each match. A byte that is not valid UTF-8 is matched by
// nothing under the text rules (RE2 sees no character there), so Word does
// not take it as the edge of a word either.
//
// A literal that every match holds (regex_literal.h) is looked for first
// with the fixed-string matcher; only the lines holding it go to RE2.
//
// The matcher owns its RE2 programs and its literal's fixed-string
// matcher. Once compiled it is only read, and any number of threads may
// search with it at once. compile() reports a pattern RE2 refuses through
// RegexProblem and returns null then; memory that runs out gives the
// static text "memory exhausted" as the fixed search does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/arena.h"

namespace korvalin {

class FixedStringMatcher;

// The failure text of a pattern RE2 refuses.
extern const char kInvalidRegularExpression[];  // "invalid regular expression"

// Why a pattern was refused: RE2's message and where in the pattern (a
// 1-based character position) the fault lies.
struct RegexProblem {
    std::string message;
    std::size_t position = 0;
};

struct RegexRules {
    bool ignoreCase = false;
    bool wholeWord = false;
    bool byteRules = false;
};

// How many bytes from its start a match is looked for in a line too long
// to be held whole (in shorter lines every match is found, however long).
constexpr std::size_t kRegexReach = std::size_t{64} << 10;

class RegexMatcher {
public:
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // The compiled pattern, or null: *failure gets "memory exhausted" when
    // memory ran out, else *problem says why RE2 refused the pattern.
    static std::unique_ptr<RegexMatcher> compile(const std::string& pattern,
                                                 const RegexRules& rules,
                                                 ArenaChunkFunction chunkFunction,
                                                 const char** failure, RegexProblem* problem);

    // The line-search operations, as the fixed-string matcher's entry
    // describes them (fixed_string_matcher.h).
    const std::uint8_t* findLine(const std::uint8_t* start, std::size_t size,
                                 const std::uint8_t** lineEnd) const;
    int findInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                    const std::uint8_t* stop) const;
    const std::uint8_t* findHit(const std::uint8_t* start, const std::uint8_t* end,
                                const std::uint8_t* from, std::size_t* length) const;
    std::size_t reach() const;

    // The literal looked for first ("" when there is none), as the
    // fixed-string matcher is given it.
    const std::string& literal() const { return literal_; }

private:
    class Programs;
    RegexMatcher();

    static std::string searchableLiteral(const std::string& literal, const RegexRules& rules,
                                         std::string* rare);
    static const std::uint8_t* nextFixedLine(const FixedStringMatcher& matcher,
                                             const std::uint8_t* cursor, const std::uint8_t* end,
                                             const std::uint8_t** lineEnd);
    const char* compileLiteral(const std::string& pattern, ArenaChunkFunction chunkFunction);
    // The first accepted match in the line [start, end) that starts in
    // [from, stop), RE2 looking no further than `endpos`.
    bool matchIn(const std::uint8_t* start, const std::uint8_t* end, const std::uint8_t* from,
                 const std::uint8_t* stop, std::size_t endpos, const std::uint8_t** at,
                 std::size_t* length) const;
    bool lineMatches(const std::uint8_t* begin, const std::uint8_t* end) const;
    // The next matching line of a block of whole lines: by the block
    // program, line by line, or by the literal's lines.
    const std::uint8_t* nextByBlock(const std::uint8_t* start, const std::uint8_t* end,
                                    const std::uint8_t** lineEnd) const;
    const std::uint8_t* nextLineByLine(const std::uint8_t* start, const std::uint8_t* end,
                                       const std::uint8_t** lineEnd) const;
    const std::uint8_t* nextByLiteral(const std::uint8_t* start, const std::uint8_t* end,
                                      const std::uint8_t** lineEnd) const;

    RegexRules rules_;
    std::string literal_;
    std::unique_ptr<Programs> programs_;
    std::unique_ptr<FixedStringMatcher> literalMatcher_;
    std::unique_ptr<FixedStringMatcher> rareMatcher_;  // the Kelvin sign, the long s
};

// Checks `pattern` as compile() would; true when RE2 takes it, else fills
// `problem`.
bool checkRegularExpression(const std::string& pattern, const RegexRules& rules,
                            RegexProblem* problem);

}  // namespace korvalin
