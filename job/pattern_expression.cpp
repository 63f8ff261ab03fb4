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

// Where a regular expression's text stands while it is read: operators
// inside a group or a class belong to the expression.
class RegexNesting {
public:
    // Takes the character at `at`; true when an operator there splits.
    bool splitsAt(const std::string& text, std::size_t at) {
        const char c = text[at];
        if (inClass_) {
            if (c == ']' && at > classStart_) {
                inClass_ = false;
            } else if (c == '[' && at + 1 < text.size() && text[at + 1] == ':') {
                const std::size_t close = text.find(":]", at + 2);
                skipTo_ = close != std::string::npos ? close + 1 : at;
            }
            return false;
        }
        if (c == '[') {
            inClass_ = true;
            classStart_ = at + 1;
            if (classStart_ < text.size() && text[classStart_] == '^') {
                ++classStart_;  // a "]" right after "[" or "[^" is a member
            }
        } else if (c == '(') {
            ++depth_;
        } else if (c == ')' && depth_ > 0) {
            --depth_;
        }
        return depth_ == 0 && isOperator(c);
    }
    // Past a "[:name:]" inside a class: the position to go on after.
    std::size_t skipTo(std::size_t at) {
        const std::size_t to = skipTo_ > at ? skipTo_ : at;
        skipTo_ = 0;
        return to;
    }

private:
    int depth_ = 0;
    bool inClass_ = false;
    std::size_t classStart_ = 0;
    std::size_t skipTo_ = 0;
};

}  // namespace

PatternMode splitPatternExpression(const std::string& expression, TextList& patterns, bool regex) {
    int modeBits = 0;
    const size_t length = expression.size();
    size_t position = 0;
    RegexNesting nesting;
    for (;;) {
        // Collect one piece up to the next unescaped operator or the end.
        std::string piece;
        while (position < length) {
            char c = expression[position];
            if (regex) {
                if (c == '\\' && position + 1 < length) {
                    piece.append(expression, position, 2);
                    position += 2;
                    continue;
                }
                if (nesting.splitsAt(expression, position)) {
                    break;
                }
                const size_t to = nesting.skipTo(position);
                piece.append(expression, position, to - position + 1);
                position = to + 1;
                continue;
            }
            if (isOperator(c)) {
                break;
            }
            if (c == '\\' && position + 1 < length && isOperator(expression[position + 1])) {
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
