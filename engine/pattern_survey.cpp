// The pattern survey: every keyword found in a block, and with each the
// shorter keywords that match at the same place.
#include "engine/pattern_survey.h"

namespace korvalin {

void SurveyState::begin(std::size_t patterns, SurveyGoal goal) {
    seen_.assign(patterns, 0);
    limit_ = patterns;
    remaining_ = patterns;
    goal_ = goal;
}

void SurveyState::note(std::size_t pattern) {
    if (!needed(pattern)) {
        return;
    }
    seen_[pattern] = 1;
    if (goal_ == SurveyGoal::FirstPattern) {
        // Only the patterns before it can still change the answer.
        limit_ = pattern;
        remaining_ = pattern;
    } else {
        --remaining_;
    }
}

bool SurveyState::qualifies() const {
    if (goal_ == SurveyGoal::FirstPattern) {
        return limit_ < seen_.size();
    }
    return remaining_ == 0;
}

// The survey folds ASCII letters only and compares every other byte exactly,
// whatever the bytes of its patterns: its keywords are one plain keyword set,
// never a Unicode-folded search, which has no set to survey with.
PatternSurvey::PatternSurvey(ArenaChunkFunction chunkFunction) : keywords_(chunkFunction) {
    keywords_.setByteRules(true);
}

bool PatternSurvey::fits(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        if (pattern.empty() || pattern.find('\n') != std::string::npos) {
            return false;
        }
    }
    return true;
}

namespace {

std::uint8_t folded(char byte, bool ignoreCase) {
    const auto b = static_cast<std::uint8_t>(byte);
    return ignoreCase && b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

// Whether `shorter` matches wherever `longer` does (it begins it).
bool begins(const std::string& shorter, const std::string& longer, bool ignoreCase) {
    if (shorter.size() > longer.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        if (folded(shorter[i], ignoreCase) != folded(longer[i], ignoreCase)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* PatternSurvey::compile(int ignoreCase, int wholeWord,
                                   const std::vector<std::string>& patterns) {
    wholeWord_ = wholeWord;
    lengths_.clear();
    sharers_.assign(patterns.size(), {});
    std::string joined;
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        joined += (k > 0 ? "\n" : "") + patterns[k];
        lengths_.push_back(static_cast<std::int32_t>(patterns[k].size()));
        for (std::size_t j = 0; j < patterns.size(); ++j) {
            if (begins(patterns[j], patterns[k], ignoreCase != 0)) {
                sharers_[k].push_back(static_cast<std::uint32_t>(j));
            }
        }
    }
    return keywords_.setSearchPattern(ignoreCase, 0, joined.c_str());
}

const std::uint8_t* PatternSurvey::surveyBlock(const std::uint8_t* begin, const std::uint8_t* end,
                                               SurveyState& state, Stop stop) const {
    const KeywordSet* set = keywords_.keywordSet();
    // Every place where a keyword starts is looked at, not only the places
    // after a match's end: keywords of different patterns may overlap.
    std::size_t idle = 0;  // matches in a row that noted nothing
    for (const std::uint8_t* from = begin; from < end;) {
        KeywordMatch found;
        const std::uint8_t* m =
            searchKeywordSet(set, from, static_cast<std::size_t>(end - from), &found);
        if (m == nullptr) {
            break;
        }
        ++idle;
        for (const std::uint32_t pattern : sharers_[static_cast<std::size_t>(found.keywordIndex)]) {
            if (!state.needed(pattern)) {
                continue;
            }
            if (wholeWord_ != 0) {
                const std::uint8_t* after = m + lengths_[pattern];
                if ((m > begin && isWordByte(m[-1])) || (after < end && isWordByte(*after))) {
                    continue;
                }
            }
            state.note(pattern);
            idle = 0;
            if (state.remaining() <= stop.fewest) {
                return m;
            }
        }
        if (stop.idleMatches != 0 && idle >= stop.idleMatches &&
            state.remaining() <= stop.idleFrom) {
            return m;
        }
        from = m + 1;
    }
    return end;
}

}  // namespace korvalin
