#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/search_job.h"

namespace korvalin {
namespace {

struct SplitCase {
    std::string expression;
    std::vector<std::string> patterns;
    PatternMode mode;
};

std::vector<std::string> texts(const TextList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.count(); ++i) {
        result.push_back(list[i].text);
        EXPECT_EQ(list[i].size, 0) << "pattern " << i;
    }
    return result;
}

TEST(SplitPatternExpression, Table) {
    const SplitCase cases[] = {
        {"", {}, kSinglePattern},
        {"word", {"word"}, kSinglePattern},
        {"  two words \t", {"two words"}, kSinglePattern},
        {"a&&b", {"a", "b"}, kAllOf},
        {" a | b ", {"a", "b"}, kAnyOf},
        {"a& ", {"a", ""}, kAllOf},  // a blank piece still yields an (empty) pattern
        {"a&", {"a"}, kAllOf},       // a trailing operator adds no piece
        {"&", {}, kAllOf},
        {"|", {}, kAnyOf},
        {"||", {}, kAnyOf},
        {"&a", {"a"}, kAllOf},
        {"x|y&z", {"x", "y", "z"}, kMixedOperators},
        {"a|b|c|d", {"a", "b", "c", "d"}, kAnyOf},
        {"\r\n\v\fa\tb\f&c", {"a\tb", "c"}, kAllOf},
        // A backslash before an operator makes it part of the pattern.
        {"R\\&D", {"R&D"}, kSinglePattern},
        {"a\\|b|c", {"a|b", "c"}, kAnyOf},
        {"\\&", {"&"}, kSinglePattern},
        {"\\|&x", {"|", "x"}, kAllOf},
        {"a&b\\|", {"a", "b|"}, kAllOf},
        // Every other backslash is an ordinary character.
        {"C:\\temp\\x", {"C:\\temp\\x"}, kSinglePattern},
        {"a\\", {"a\\"}, kSinglePattern},
        {"\\\\&", {"\\&"}, kSinglePattern},  // the second backslash escapes "&"
        {"a\\ |b", {"a\\", "b"}, kAnyOf},    // a pattern ending in a backslash
    };
    for (const SplitCase& c : cases) {
        TextList patterns;
        PatternMode mode = splitPatternExpression(c.expression, patterns);
        EXPECT_EQ(mode, c.mode) << "expression \"" << c.expression << "\"";
        EXPECT_EQ(texts(patterns), c.patterns) << "expression \"" << c.expression << "\"";
    }
}

TEST(SplitPatternExpression, AppendsToExistingListAndKeepsLongPieces) {
    TextList patterns;
    patterns.emplace("before");
    const std::string longPiece(1000, 'x');
    EXPECT_EQ(splitPatternExpression(longPiece + "|" + longPiece + "y", patterns), kAnyOf);
    EXPECT_EQ(texts(patterns), (std::vector<std::string>{"before", longPiece, longPiece + "y"}));
}

}  // namespace
}  // namespace korvalin
