// The decision sink: the survey while it saves reads of the same block, the
// patterns' own matchers otherwise.
#include "engine/decision_sink.h"

#include <algorithm>

#include "engine/last_byte.h"

namespace korvalin {

namespace {

// The survey gives way to the patterns' own matchers once no more than this
// many are left and it has met this many matches in a row that noted none.
constexpr std::size_t kFewPatterns = 4;
constexpr std::size_t kIdleMatches = 2;

// Whether the matcher finds a line in the block of whole lines [begin, end).
bool holdsLine(const FixedStringMatcher& matcher, const std::uint8_t* begin,
               const std::uint8_t* end) {
    const std::uint8_t* lineEnd = nullptr;
    const std::uint8_t* line =
        matcher.execute(begin, static_cast<std::size_t>(end - begin), &lineEnd);
    // A line reported at the block's end is no line of the block.
    return line != nullptr && line != end;
}

}  // namespace

DecisionSink::DecisionSink(const std::vector<const FixedStringMatcher*>& matchers,
                           const PatternSurvey* survey)
    : matchers_(matchers), survey_(survey) {}

std::size_t DecisionSink::reach() const {
    std::size_t reach = 1;
    for (std::size_t k = 0; k < matchers_.size(); ++k) {
        if (state_.needed(k)) {
            reach = std::max(reach, matchers_[k]->reach());
        }
    }
    return reach;
}

SinkReply DecisionSink::lines(const std::uint8_t* begin, const std::uint8_t* end) {
    if (state_.remaining() > 1 && survey_ != nullptr) {
        // The survey until one pattern is left, or until a few are left
        // and the keywords seen already keep stopping it; their own
        // matchers then search on from the start of the line it stopped in.
        PatternSurvey::Stop stop;
        stop.fewest = 1;
        stop.idleMatches = kIdleMatches;
        stop.idleFrom = kFewPatterns;
        const std::uint8_t* stopped = survey_->surveyBlock(begin, end, state_, stop);
        if (stopped == end || state_.done()) {
            return reply();
        }
        const void* lf = findLastByte(begin, '\n', static_cast<std::size_t>(stopped - begin));
        begin = lf != nullptr ? static_cast<const std::uint8_t*>(lf) + 1 : begin;
    }
    // Patterns in their order: with any-of, one seen retires those after it.
    for (std::size_t k = 0; k < matchers_.size() && !state_.done(); ++k) {
        if (state_.needed(k) && holdsLine(*matchers_[k], begin, end)) {
            state_.note(k);
        }
    }
    return reply();
}

SinkReply DecisionSink::longLine(const LinePiece& piece) {
    if (piece.stop <= piece.from) {
        return reply();
    }
    const auto size = static_cast<std::size_t>(piece.end - piece.start);
    for (std::size_t k = 0; k < matchers_.size() && !state_.done(); ++k) {
        if (state_.needed(k) &&
            matchers_[k]->searchPiece(piece.start, size, piece.from, piece.stop) != 0) {
            state_.note(k);
        }
    }
    return reply();
}

}  // namespace korvalin
