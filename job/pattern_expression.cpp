// Splitting a pattern expression into patterns, and checking them as
// regular expressions.
//
// "&" and "|" separate the pieces; a backslash right before either makes it
// an ordinary character of the piece (the backslash itself is dropped).
// Every other backslash is an ordinary character, so expressions stored
// before escapes existed keep their meaning.
#include <string>

#include "engine/regex_matcher.h"
#include "job/ascii.h"
#include "job/search_job.h"

namespace korvalin {
namespace {

bool isOperator(char c) {
    return c == '&' || c == '|';
}

std::string trimmed(const std::string& piece) {
    size_t first = 0;
    size_t last = piece.size();
    while (first < last && isAsciiSpace(piece[first])) {
        ++first;
    }
    while (last > first && isAsciiSpace(piece[last - 1])) {
        --last;
    }
    return piece.substr(first, last - first);
}

}  // namespace

PatternMode splitPatternExpression(const std::string& expression, TextList& patterns, bool regex) {
    int modeBits = 0;
    const size_t length = expression.size();
    size_t position = 0;
    for (;;) {
        // Collect one piece up to the next unescaped operator or the end.
        std::string piece;
        while (position < length && !isOperator(expression[position])) {
            char c = expression[position];
            if (regex && c == '\\' && position + 1 < length) {
                piece.push_back(c);
                c = expression[position + 1];
                ++position;
            } else if (c == '\\' && position + 1 < length && isOperator(expression[position + 1])) {
                c = expression[position + 1];
                ++position;
            }
            piece.push_back(c);
            ++position;
        }
        const bool atEnd = position == length;
        if (!atEnd) {
            modeBits |= expression[position] == '&' ? kAllOf : kAnyOf;
        }
        // A piece of blanks only still yields a (then empty) pattern.
        if (!piece.empty()) {
            patterns.emplace(trimmed(piece));
        }
        if (atEnd || position + 1 == length) {
            return static_cast<PatternMode>(modeBits);
        }
        ++position;  // past the operator
    }
}

std::string regularExpressionProblem(const TextList& patterns, SearchFlags flags, bool byteRules) {
    RegexRules rules;
    rules.ignoreCase = wantsIgnoreCase(flags);
    rules.wholeWord = wantsWholeWord(flags);
    rules.byteRules = byteRules;
    for (int i = 0; i < patterns.count(); ++i) {
        RegexProblem problem;
        if (!checkRegularExpression(patterns[i].text, rules, &problem)) {
            return "the regular expression '" + patterns[i].text + "' is not valid at character " +
                   std::to_string(problem.position) + ": " + problem.message;
        }
    }
    return std::string();
}

}  // namespace korvalin
