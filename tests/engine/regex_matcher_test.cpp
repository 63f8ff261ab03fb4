// The regular-expression matcher through the same operations the sinks
// use: matching lines of a block, hits of a line, long lines in pieces,
// the literal found first, and expressions that would take a backtracking
// engine exponential time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_searcher.h"
#include "engine/match_sink.h"
#include "engine/regex_literal.h"
#include "tests/support/memory_reader.h"

namespace korvalin {
namespace {

struct Rules {
    bool ignoreCase = false;
    bool word = false;
    bool bytes = false;
};

constexpr Rules kPlain{};
constexpr Rules kCase{true, false, false};
constexpr Rules kWord{false, true, false};
constexpr Rules kCaseWord{true, true, false};
constexpr Rules kBytes{false, false, true};
constexpr Rules kBytesCase{true, false, true};
constexpr Rules kBytesWord{false, true, true};

void compile(FixedStringMatcher& matcher, const std::string& pattern, const Rules& rules) {
    matcher.setRegularExpressions(true);
    matcher.setByteRules(rules.bytes);
    ASSERT_EQ(
        matcher.setSearchPattern(rules.ignoreCase ? 1 : 0, rules.word ? 1 : 0, pattern.c_str()),
        nullptr)
        << pattern << ": " << matcher.regexProblem().message;
}

int countLines(const FixedStringMatcher& matcher, const std::string& text,
               std::size_t frontLimit = kDefaultFrontLimit) {
    LineSearcher searcher;
    searcher.setFrontLimit(frontLimit);
    MemoryReader reader(text);
    return scanFile(searcher, reader, matcher).lines;
}

// Every hit of a line as "start+length", the way the lines sink asks.
std::string hits(const FixedStringMatcher& matcher, const std::string& line) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(line.data());
    const std::uint8_t* end = start + line.size();
    std::string found;
    for (const std::uint8_t* at = start; at <= end;) {
        std::size_t length = 0;
        const std::uint8_t* hit = matcher.findHit(start, end, at, &length);
        if (hit == nullptr) {
            break;
        }
        if (length > 0) {
            found += (found.empty() ? "" : " ") + std::to_string(hit - start) + "+" +
                     std::to_string(length);
        }
        at = hit + (length > 0 ? length : 1);
    }
    return found;
}

struct LineCase {
    const char* pattern;
    Rules rules;
    const char* text;
    int lines;
};

TEST(RegexMatcher, CountsTheLinesThatHoldAMatch) {
    const LineCase cases[] = {
        {"colou?r", kPlain, "color\ncolour\ncolouur\n", 2},
        {"^b", kPlain, "ab\nba\nb\n", 2},       // ^ is each line's start
        {"a$", kPlain, "ab\nba\na", 2},         // $ each line's end
        {"^$", kPlain, "x\n\ny\n\n", 2},        // empty lines, none past the last
        {"a.b", kPlain, "a\nb\naxb\n", 1},      // . never takes the line end
        {"a[^x]b", kPlain, "a\nb\n", 0},        // nor a negated class
        {"a\\sb", kPlain, "a\nb\na b\n", 1},    // nor \s
        {"\\Aab", kPlain, "ab\ncab\nab\n", 2},  // \A: each line alone
        {"(?-m)^b", kPlain, "b\nab\nb\n", 2},   // so is ^ without m
        {"\\d+ apples", kPlain, "12 apples\nno apples\n", 1},
        {"Straße", kCase, "STRASSE\nstraße\nSTRAẞE\n", 2},  // simple folding only
        {"σοφία", kCase, "ΣΟΦΊΑ\nσοφια\n", 1},
        {"k", kCase, "\xE2\x84\xAA\n", 1},                    // Kelvin sign: RE2's rule
        {"ks", kCase, "\xE2\x84\xAA\xC5\xBF\nKS\nk s\n", 2},  // through the literal too
        {"need\\w*", kWord, "needle\nneedles!\nneedlé\nkneedle\n", 2},
        {"caf", kWord, "café\ncaf\xC3\xA9\ncaf.\n", 1},  // é is a word character
        {"[a-z]+ing", kCaseWord, "RUNNING\nrunnings\nbring it\n", 2},
        {"ab+", kWord, "abbb abx\n", 1},
        {"ab+", kWord, "abx abbbx\n", 0},  // every match touches a word character
        {"a+", kWord, "baaa aaab\n", 0},
        {"x|y", kWord, "axa yb y\n", 1},
        {"(a|ab)(c|bcd)", kWord, "abcd\n", 1},    // the longer way stands as a word
        {"caf", kBytesWord, "caf\xC3\xA9\n", 1},  // ASCII words only
        {"caf\xE9", kBytes, "caf\xE9\ncaf\xC3\xA9\n", 1},
        {"\xE9t\xE9", kBytes, "\xE9t\xE9\n\xC9T\xC9\n", 1},
        {"ete", kBytesCase, "ETE\n\xC9T\xC9\n", 1},
        {"a.c", kBytes,
         "a\xFF"
         "c\n",
         1},  // every byte is a character
        {"a.c", kPlain,
         "a\xFF"
         "c\n",
         0},  // no character is there in UTF-8
        {"", kPlain, "x\ny\n", 2},
        {"x*", kPlain, "a\n\n", 2},
        {"b?$", kPlain, "a\nab", 2},  // the last line's end, with no LF after it
    };
    for (const LineCase& c : cases) {
        FixedStringMatcher matcher;
        compile(matcher, c.pattern, c.rules);
        EXPECT_EQ(countLines(matcher, c.text), c.lines) << c.pattern << " in " << c.text;
        // Read a few bytes at a time, lines cross the reads.
        LineSearcher searcher;
        MemoryReader reader(c.text, {1, 2, 3});
        EXPECT_EQ(scanFile(searcher, reader, matcher).lines, c.lines) << c.pattern;
    }
}

TEST(RegexMatcher, HitsAreTheMatchesThatTheLineSearchAccepts) {
    const struct {
        const char* pattern;
        Rules rules;
        const char* line;
        const char* hits;
    } cases[] = {
        {"o+", kPlain, "foo boo", "1+2 5+2"},
        {"\\bo", kPlain, "oo o", "0+1 3+1"},
        {"ab?", kWord, "ab a abc a", "0+2 3+1 9+1"},
        {"a", kWord, "a,a", "0+1 2+1"},  // the comma between two words serves both
        {"é+", kCaseWord, "ÉÉ xé é", "0+4 9+2"},
        {"x*", kPlain, "ab", ""},  // empty matches mark nothing
        {"^a", kPlain, "aaa", "0+1"},
    };
    for (const auto& c : cases) {
        FixedStringMatcher matcher;
        compile(matcher, c.pattern, c.rules);
        EXPECT_EQ(hits(matcher, c.line), c.hits) << c.pattern << " in " << c.line;
    }
}

TEST(RegexMatcher, RefusedPatternsSayWhereAndWhy) {
    const struct {
        const char* pattern;
        std::size_t position;
        const char* message;
    } cases[] = {
        {"ab(cd", 3, "missing )"},
        {"ab[cd", 3, "missing ]"},
        {"a**", 2, "bad repetition operator"},
        {"é\\", 2, "trailing \\"},
        {"x{2,1}", 2, "invalid repetition size"},
        {"(?<=a)b", 1, "invalid perl operator"},
        {"\\pZz\\p{Nope}", 5, "invalid character class range"},
    };
    for (const auto& c : cases) {
        FixedStringMatcher matcher;
        matcher.setRegularExpressions(true);
        EXPECT_EQ(matcher.setSearchPattern(0, 0, c.pattern), kInvalidRegularExpression);
        EXPECT_FALSE(matcher.hasPattern());
        EXPECT_EQ(matcher.regexProblem().position, c.position) << c.pattern;
        EXPECT_NE(matcher.regexProblem().message.find(c.message), std::string::npos)
            << matcher.regexProblem().message;
    }
}

TEST(RegexMatcher, LinesTooLongToHoldAreSearchedInPieces) {
    const std::string run(100000, 'a');
    const std::string text = "first\n" + run + "x123y" + run + "\nlast\n";
    const struct {
        const char* pattern;
        Rules rules;
        int lines;
    } cases[] = {
        {"x\\d+y", kPlain, 1}, {"^x", kPlain, 0},     {"a$", kPlain, 1}, {"y$", kPlain, 0},
        {"^a", kPlain, 1},     {"\\bx", kPlain, 0},   {"ya", kPlain, 1}, {"x123y", kWord, 0},
        {"a+", kWord, 0},      {"^last$", kPlain, 1}, {"t$", kPlain, 2}, {"x?$", kPlain, 3},
    };
    for (const auto& c : cases) {
        FixedStringMatcher matcher;
        compile(matcher, c.pattern, c.rules);
        EXPECT_EQ(countLines(matcher, text, 16384), c.lines) << c.pattern;
        EXPECT_EQ(countLines(matcher, text), c.lines) << c.pattern << " whole";
    }
}

// A backtracking engine takes exponential time here; RE2 is linear, in
// lines held whole and in pieces, with and without a literal.
TEST(RegexMatcher, NestedRepetitionsOnALongLineEnd) {
    const std::string line(std::size_t{24} << 20, 'a');
    const struct {
        const char* pattern;
        int lines;  // in two such lines, one ending in "b", the other in "bc"
    } cases[] = {{"(a*)*b", 2}, {"(a*)*bc", 1}, {"(a|aa)+$x", 0}, {"(x+x+)+y", 0}};
    for (const auto& c : cases) {
        FixedStringMatcher matcher;
        compile(matcher, c.pattern, kPlain);
        EXPECT_EQ(countLines(matcher, line), 0) << c.pattern;
        EXPECT_EQ(countLines(matcher, line + "b\n" + line + "bc"), c.lines) << c.pattern;
    }
}

TEST(RegexLiteral, OnlyWhatEveryMatchHolds) {
    const struct {
        const char* pattern;
        const char* literal;
    } cases[] = {
        {"Knuth[a-z]*", "Knuth"},
        {"\\bfunc\\w+\\(", "func"},
        {"post(gres)?ql", "post"},
        {"colou?r", "colo"},
        {"ab+c", "ab"},
        {"x{2}yz", "yz"},
        {"a\\.b\\.c", "a.b.c"},
        {"über+all", "über"},
        {"[ab]cd(?:ef)gh", "cd"},
        {"a|bcd", ""},      // either side may match
        {"(?i)abc", ""},    // flags change what follows
        {"\\Qa.b\\E", ""},  // quoting is not followed
        {"ab\\x41cd", ""},  // nor letter escapes
        {"\\p{Greek}xyz", "xyz"},
        {"a{,2}bc", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requiredLiteral(c.pattern, false), c.literal) << c.pattern;
    }
    // Under the byte rules each byte is a character of its own.
    EXPECT_EQ(requiredLiteral("\xC3\xBC+x", true), "\xC3\xBC");
    EXPECT_EQ(requiredLiteral("ab\xC3\xBC?", true), "ab\xC3");
}

TEST(RegexLiteral, LinesWithoutTheLiteralNeverReachTheExpression) {
    FixedStringMatcher matcher;
    compile(matcher, "Knuth[a-z]*", kPlain);
    ASSERT_NE(matcher.currentMatcher().name, nullptr);
    EXPECT_EQ(std::string(matcher.currentMatcher().name), "regex");
    EXPECT_EQ(countLines(matcher, "Knuthian\nknuth\nDonald Knuth\n"), 2);
    // Under Ignore Case the literal stands for every variant RE2 folds to.
    FixedStringMatcher folded;
    compile(folded, "sk[a-z]*", kCase);
    EXPECT_EQ(countLines(folded, "SK\n\xC5\xBF\xE2\x84\xAAy\nsx\n"), 2);
}

}  // namespace
}  // namespace korvalin
