// Decision sink: which of several patterns a text holds, as far as an
// any-of or all-of decision needs it, found in one pass over the text.
// Each pattern is searched only while it can still change the answer (see
// SurveyState); once one pattern is left, that pattern's own matcher
// searches the rest alone. While several are left, one survey of their
// keywords (pattern_survey.h) reads each block once where it applies (and
// until the keywords already seen keep stopping it while few are left),
// and each pattern's matcher searches the block where it does not.
//
// The sink serves one text at a time on one thread: begin() starts the
// next. It borrows the matchers (one per pattern, each holding a pattern)
// and the survey, which are only read. Nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_sink.h"
#include "engine/pattern_survey.h"

namespace korvalin {

class DecisionSink final : public LineSink {
public:
    // `survey` (may be null) must answer as the matchers do.
    DecisionSink(const std::vector<const FixedStringMatcher*>& matchers,
                 const PatternSurvey* survey);

    // Starts a text, decided for `goal`.
    void begin(SurveyGoal goal) { state_.begin(matchers_.size(), goal); }
    const SurveyState& state() const { return state_; }

    std::size_t reach() const override;
    std::size_t contextBefore() const override { return kWordContextBytes; }
    SinkReply lines(const std::uint8_t* begin, const std::uint8_t* end) override;
    SinkReply longLine(const LinePiece& piece) override;
    bool qualifies() const override { return state_.qualifies(); }

private:
    SinkReply reply() const { return state_.done() ? SinkReply::Done : SinkReply::More; }

    const std::vector<const FixedStringMatcher*>& matchers_;
    const PatternSurvey* const survey_;
    SurveyState state_;
};

}  // namespace korvalin
