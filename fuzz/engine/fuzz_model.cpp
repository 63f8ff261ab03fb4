// The model's answers for the engine fuzz target, compiled without coverage
// feedback: the fuzzer should steer the engine, not the model.
#include "fuzz/engine/fuzz_model.h"

#include "tests/engine/engine_model.h"

namespace korvalin::fuzzing {

ModelAnswer modelAnswer(const std::string& pattern, const std::string& text, bool ignoreCase,
                        bool wholeWord) {
    std::vector<std::string> keywords = model::splitPattern(pattern);
    for (std::string& k : keywords) {
        k = model::folded(k, ignoreCase);
    }
    const model::Occurrence o =
        model::leftmostLongest(keywords, model::folded(text, ignoreCase), 0, text.size());
    ModelAnswer answer;
    answer.found = o.found;
    answer.start = o.start;
    answer.length = o.length;
    answer.index = keywords.size() == 1 && !ignoreCase ? 0 : o.index;
    answer.lines = model::countMatchingLines(pattern, text, ignoreCase, wholeWord);
    return answer;
}

}  // namespace korvalin::fuzzing
