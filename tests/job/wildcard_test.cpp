/*
 * Checks the fast matchWildcard from job/file_collection.h in three ways: against a table of masks
 * and expected answers, which the recursive reference must also give, against masks with many
 * stars on a long name, and against the reference on random short masks and names. The reference
 * is used only where its inputs stay short.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "job/file_collection.h"
#include "tests/job/wildcard_reference.h"

namespace korvalin {
namespace {

// matchWildcard gives 1 for a match and 0 for none.
struct WildcardCase {
    const char* mask;
    const char* name;
    int expected;
};

TEST(MatchWildcard, AnswersTheTable) {
    const WildcardCase cases[] = {
        // Stars.
        {"*", "", 1},
        {"*", "anything.at.all", 1},
        {"**", "", 1},
        {"*.htm", "a.htm", 1},
        {"*.htm", "a.html", 0},
        {"*.htm", ".htm", 1},
        {"a*b", "ab", 1},
        {"a*b", "axxb", 1},
        {"a*b", "abx", 0},
        {"a*b*c", "abxbyc", 1},
        {"*b", "", 0},
        {"a*", "a", 1},
        {"*a*", "bab", 1},
        {"*ab", "aab", 1},
        // Exact bytes, no escapes, no case folding.
        {"", "", 1},
        {"", "a", 0},
        {"abc", "abc", 1},
        {"abc", "abcd", 0},
        {"abc", "ab", 0},
        {"a.htm", "A.htm", 0},
        {"a\\b", "a\\b", 1},
        {"\\*", "x", 0},
        // Question marks.
        {"?", "x", 1},
        {"?", "", 0},
        {"?", "xy", 0},
        {"a?c", "abc", 1},
        {"??", "\xc3\xa9", 1},
        // Bracket expressions.
        {"[a-d]x", "bx", 1},
        {"[a-d]x", "ex", 0},
        {"[^a-d]x", "ex", 1},
        {"[^a-d]x", "bx", 0},
        {"[]x]y", "]y", 1},
        {"[]x]y", "xy", 1},
        {"[]x]y", "zy", 0},
        {"[^]x]y", "]y", 0},
        {"[^]x]y", "zy", 1},
        {"[a-]y", "-y", 1},
        {"[a-]y", "ay", 1},
        {"[-a]y", "-y", 1},
        {"[a-c-e]", "-", 1},
        {"[a-c-e]", "d", 0},
        {"[0-9]x", "0x", 1},
        {"[0-9]x", "7x", 1},
        {"[0-9]x", "ax", 0},
        {"[d-a]", "b", 0},
        {"[ab", "a", 0},
        {"[ab", "", 0},
        {"*[ab", "xa", 0},
        {"[", "[", 0},
        {"[^", "a", 0},
        {"ab[^z]", "ab", 0},
        {"[[]", "[", 1},
        {"[*]", "*", 1},
        {"[*]", "a", 0},
        {"[?]", "a", 0},
        // Ranges compare signed bytes: 0x80..0xff lie below every ASCII byte.
        {"[\x80-z]", "\xe9", 1},
        {"[\x80-z]", "a", 1},
        {"[a-\xff]", "\xe9", 0},
        {"[a-\xff]", "b", 0},
        {"[\xe0-\xef]", "\xe9", 1},
        {"[\xe9]", "\xe9", 1},
    };
    // Each case is checked with the fast matcher and with the reference, so the table also holds
    // the reference to the rules.
    for (const auto& c : cases) {
        EXPECT_EQ(matchWildcard(c.name, c.mask), c.expected)
            << "mask \"" << c.mask << "\" name \"" << c.name << "\"";
        EXPECT_EQ(reference::matchWildcard(c.name, c.mask), c.expected)
            << "reference, mask \"" << c.mask << "\" name \"" << c.name << "\"";
    }
}

// Many stars against a long name must not explore every placement.
TEST(MatchWildcard, ManyStarsAgainstALongNameAnswerAtOnce) {
    // Thirty "*a" pairs: a backtracking matcher would try every way of placing them among 255
    // bytes.
    std::string stars;
    for (int i = 0; i < 30; ++i) {
        stars += "*a";
    }
    const std::string name(255, 'a');
    // The name has no 'b', so the mask cannot match.
    EXPECT_EQ(matchWildcard(name.c_str(), (stars + "b").c_str()), 0);
    EXPECT_EQ(matchWildcard(name.c_str(), (stars + "*").c_str()), 1);
    // With a 'b' at the end, the stars take the a's between them.
    EXPECT_EQ(matchWildcard((name + "b").c_str(), (stars + "b").c_str()), 1);
    // The final [^a] needs a byte other than 'a', and the name has none.
    EXPECT_EQ(matchWildcard(name.c_str(), (stars + "?[^a]").c_str()), 0);
}

// The fast matcher gives the same answer as the plain recursive one.
TEST(MatchWildcard, AgreesWithTheRecursiveReference) {
    // A seed from the environment variable replays a failing run; the trace prints the seed either
    // way.
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("KORVALIN_TEST_SEED")) {
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set KORVALIN_TEST_SEED to repeat)");
    std::mt19937 random(seed);
    static const char maskBytes[] = "ab*?[]^-\x80\xff";
    // Names may hold '*' as a literal byte; sizeof - 1 keeps the NUL terminator out of both
    // alphabets.
    static const char nameBytes[] = "ab]^-\x80\xff*";
    auto pick = [&](const char* alphabet, size_t size, int maxLength) {
        // Length runs from 0 to maxLength, so empty masks and names come up too.
        std::string text(std::uniform_int_distribution<int>(0, maxLength)(random), ' ');
        for (char& c : text) {
            c = alphabet[std::uniform_int_distribution<size_t>(0, size - 1)(random)];
        }
        return text;
    };
    int failures = 0;
    // The loop stops after ten mismatches so that one fault does not flood the output.
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const std::string mask = pick(maskBytes, sizeof maskBytes - 1, 8);
        const std::string name = pick(nameBytes, sizeof nameBytes - 1, 8);
        const int expected = reference::matchWildcard(name.c_str(), mask.c_str());
        const int actual = matchWildcard(name.c_str(), mask.c_str());
        if (actual != expected) {
            ++failures;
            ADD_FAILURE() << "mask \"" << mask << "\" name \"" << name << "\": " << actual
                          << " instead of " << expected;
        }
    }
}

}  // namespace
}  // namespace korvalin
