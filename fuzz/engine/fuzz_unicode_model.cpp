// The Unicode model for the fuzz target, compiled without coverage
// feedback: the fuzzer should steer the engine, not the model.
#include "fuzz/engine/fuzz_unicode_model.h"

#include "tests/engine/unicode_model.h"

namespace korvalin::fuzzing {

int unicodeModelLines(const std::string& pattern, const std::string& text, bool ignoreCase,
                      bool wholeWord) {
    return umodel::countMatchingLines(pattern, text, ignoreCase, wholeWord);
}

}  // namespace korvalin::fuzzing
