// Splits arbitrary bytes as a pattern expression and checks what every split
// must satisfy: the mode bits name exactly the operators that act as
// operators, every pattern is trimmed, and no pattern holds more characters
// than the expression gave it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "job/search_job.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string expression(reinterpret_cast<const char*>(data), size);
    korvalin::TextList patterns;
    const int mode = korvalin::splitPatternExpression(expression, patterns);

    int expectedMode = 0;
    size_t operators = 0;
    size_t escapes = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = expression[i];
        if (c == '\\' && i + 1 < size && (expression[i + 1] == '&' || expression[i + 1] == '|')) {
            ++escapes;
            ++i;
        } else if (c == '&') {
            expectedMode |= 1;
            ++operators;
        } else if (c == '|') {
            expectedMode |= 2;
            ++operators;
        }
    }
    check(mode == expectedMode);
    check(static_cast<size_t>(patterns.count()) <= operators + 1);

    size_t characters = 0;
    for (int i = 0; i < patterns.count(); ++i) {
        const std::string& text = patterns[i].text;
        check(patterns[i].size == 0);
        check(text.empty() || (!isBlank(text.front()) && !isBlank(text.back())));
        characters += text.size();
    }
    check(characters + operators + escapes <= size);
    return 0;
}
