// Pattern survey: which of several patterns the lines of a text hold, found
// in one pass over it, with one keyword set of every pattern's keyword. The
// search job asks it for several patterns at once (any of them, or all of
// them), so that a file is read once rather than once per pattern.
//
// Each pattern must be one keyword: not empty and without an LF (fits()
// says so); then a file holds a pattern exactly when the survey notes it,
// under Ignore Case and Word as the pattern's own matcher would decide
// under the byte rules (ASCII folding, ASCII word bytes): the caller uses a
// survey only where those rules give the same answers as its matchers.
//
// The survey owns its keyword set (and the set's arena) and what it knows
// of the keywords; once compiled it is only read, so several threads may
// survey with it at once, each with a SurveyState of its own. Failures:
// compile returns the static text "memory exhausted", null on success; the
// survey must not be used then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"

namespace korvalin {

// What a decision of one text needs: the first pattern (in their order)
// that the text holds, as an any-of search asks, or every pattern, as an
// all-of search asks.
enum class SurveyGoal { FirstPattern, EveryPattern };

// What one text's decision has seen so far; owned by the thread deciding.
// A pattern is retired once nothing it could still show changes the answer:
// all-of retires each pattern once seen; any-of retires a pattern seen and
// every pattern after it (only the first one the text holds counts).
class SurveyState {
public:
    // Starts a text: nothing seen among `patterns` patterns.
    void begin(std::size_t patterns, SurveyGoal goal);
    bool seen(std::size_t pattern) const { return seen_[pattern] != 0; }
    // Whether the pattern is still looked for.
    bool needed(std::size_t pattern) const { return pattern < limit_ && seen_[pattern] == 0; }
    void note(std::size_t pattern);
    // How many patterns are still looked for; the decision is made at 0.
    std::size_t remaining() const { return remaining_; }
    bool done() const { return remaining_ == 0; }
    // Whether the text qualifies on what was seen: one pattern (any-of),
    // every pattern (all-of).
    bool qualifies() const;

private:
    std::vector<std::uint8_t> seen_;
    std::size_t limit_ = 0;      // patterns from here on are retired (any-of)
    std::size_t remaining_ = 0;  // patterns needed
    SurveyGoal goal_ = SurveyGoal::EveryPattern;
};

class PatternSurvey {
public:
    // `chunkFunction` as for FixedStringMatcher (malloc when null).
    explicit PatternSurvey(ArenaChunkFunction chunkFunction = nullptr);
    PatternSurvey(const PatternSurvey&) = delete;
    PatternSurvey& operator=(const PatternSurvey&) = delete;

    // Whether every pattern is a single non-empty keyword (no LF).
    static bool fits(const std::vector<std::string>& patterns);

    // Compiles `patterns` (which must fit) with the options as 0/1 ints.
    const char* compile(int ignoreCase, int wholeWord, const std::vector<std::string>& patterns);

    std::size_t patternCount() const { return lengths_.size(); }

    // When a survey may stop before the end of its block: once no more
    // than `fewest` patterns are needed, or once `idleMatches` matches in
    // a row have noted nothing while no more than `idleFrom` are needed
    // (the keywords seen already then stop it more often than the rest
    // would be searched one by one); 0: never.
    struct Stop {
        std::size_t fewest = 0;
        std::size_t idleMatches = 0;
        std::size_t idleFrom = 0;
    };

    // Notes in `state` every pattern still needed that the block of whole
    // lines [begin, end) holds, until none is or `stop` says. Returns where
    // it stopped: `end`, or the place of the match it stopped at (every
    // place before it was looked at).
    const std::uint8_t* surveyBlock(const std::uint8_t* begin, const std::uint8_t* end,
                                    SurveyState& state, Stop stop) const;

private:
    FixedStringMatcher keywords_;  // every pattern's keyword, in pattern order
    int wholeWord_ = 0;
    std::vector<std::int32_t> lengths_;
    // For each keyword, the keywords (itself among them) that begin with
    // the same bytes as far as they go: everything that matches where it
    // does. A keyword set reports only the longest keyword at a place.
    std::vector<std::vector<std::uint32_t>> sharers_;
};

}  // namespace korvalin
