// The plain model's answers for one fuzz input (see fuzz_model.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace korvalin::fuzzing {

struct ModelAnswer {
    bool found = false;  // some keyword occurs
    std::size_t start = 0;
    std::size_t length = 0;
    int index = 0;  // keyword index the engine must report
    int lines = 0;  // lines holding a match under the options
};

ModelAnswer modelAnswer(const std::string& pattern, const std::string& text, bool ignoreCase,
                        bool wholeWord);

}  // namespace korvalin::fuzzing
