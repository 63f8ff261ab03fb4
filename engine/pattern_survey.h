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

// When a survey of one text may stop reading: once the first pattern is
// seen (the first of several that a text holds decides it), or once every
// pattern is.
enum class SurveyGoal { FirstPattern, EveryPattern };

// What one text's survey has seen so far; owned by the thread surveying.
class SurveyState {
public:
    // Starts a text: nothing seen among `patterns` patterns.
    void begin(std::size_t patterns, SurveyGoal goal);
    bool seen(std::size_t pattern) const { return seen_[pattern] != 0; }
    void note(std::size_t pattern);
    bool goalMet() const;

private:
    std::vector<std::uint8_t> seen_;
    std::size_t seenCount_ = 0;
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

    // Notes in `state` every pattern that the block of whole lines
    // [begin, end) holds, until the state's goal is met; true once it is.
    bool surveyBlock(const std::uint8_t* begin, const std::uint8_t* end, SurveyState& state) const;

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
