// The Unicode model's line count for one fuzz input (fuzz_unicode_model.cpp).
#pragma once

#include <string>

namespace korvalin::fuzzing {

int unicodeModelLines(const std::string& pattern, const std::string& text, bool ignoreCase,
                      bool wholeWord);

}  // namespace korvalin::fuzzing
