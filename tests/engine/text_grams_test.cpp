// The folded trigrams an index takes of text and of patterns: every match
// the engine can report under any option must leave every trigram of the
// folded pattern in the folded text.
#include "engine/text_grams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

std::vector<Gram> textGrams(const std::string& text, std::size_t piece = 0) {
    TextGrams grams;
    grams.begin();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (piece == 0) {
        grams.feed(bytes, text.size());
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            grams.feed(bytes + at, std::min(piece, text.size() - at));
        }
    }
    return grams.finish();
}

// Whether every trigram of the pattern is among the text's.
bool mayHold(const std::string& text, const std::string& pattern) {
    const auto needed = patternGrams(pattern);
    if (!needed) {
        return true;
    }
    const std::vector<Gram> have = textGrams(text);
    return std::includes(have.begin(), have.end(), needed->begin(), needed->end());
}

TEST(TextGrams, CaseVariantsFoldToOneLetterWhateverTheOption) {
    struct Case {
        const char* text;
        const char* pattern;
    } const cases[] = {
        {"10 \xE2\x84\xAA of heat", "10 k of"},  // U+212A KELVIN SIGN in the text
        {"10 k of heat", "10 \xE2\x84\xAA of"},  // ... and in the pattern
        {"Ma\xC3\x9F und gro\xC5\xBF"
         "e",
         "GROSE"},  // U+017F LONG S
        {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\xCF\x82",
         "\xCF\x83\xCE\xBF\xCF\x86"},  // final sigma
        {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\xCF\x83", "\xCE\xAF\xCE\xB1\xCF\x82"},
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
         "\xD0\xBF\xD1\x80\xD0\xB8"},  // Cyrillic
        {"CamelCase", "camelcase"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(mayHold(c.text, c.pattern)) << c.text << " / " << c.pattern;
    }
    // A string that is not there is told apart.
    EXPECT_FALSE(mayHold("a haystack of words", "needle"));
    EXPECT_FALSE(mayHold("\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x83\xD0\xB8"));
}

TEST(TextGrams, PatternsThatRuleNothingOut) {
    EXPECT_FALSE(patternGrams("ab"));        // too short for a trigram
    EXPECT_FALSE(patternGrams("\xC3\xA9"));  // one letter, two bytes
    EXPECT_FALSE(patternGrams("abc\xC3"));   // not valid UTF-8
    EXPECT_FALSE(
        patternGrams("\xA9"
                     "abc"));  // begins inside a character
    EXPECT_FALSE(
        patternGrams("\xC0\xAF"
                     "abc"));                              // overlong form
    EXPECT_FALSE(patternGrams("one\ntwo"));                // two keywords
    EXPECT_FALSE(patternGrams(std::string("ab\0cd", 5)));  // the matcher stops at the NUL
    ASSERT_TRUE(patternGrams("abc"));
    EXPECT_EQ(patternGrams("abc")->size(), 1u);
    EXPECT_EQ(*patternGrams("ABC"), *patternGrams("abc"));
}

// A valid pattern matches the bytes of a text that is not valid UTF-8 only
// where this reading of the text begins a character; the bytes around
// stay as they are.
TEST(TextGrams, InvalidBytesAroundAMatch) {
    EXPECT_TRUE(
        mayHold("\xE2\x82\xE2\x82\xAC"
                "abc",
                "\xE2\x82\xAC"
                "ab"));
    EXPECT_TRUE(mayHold("\xF0\x9F\x98\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(mayHold("\xFF\xFEnot \xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
}

// Fed in pieces of any size, even splitting a sequence, a text gives the
// trigrams it gives whole.
TEST(TextGrams, PiecesGiveTheWholeTextsGrams) {
    const unsigned seed = testSeed();
    SCOPED_TRACE("KORVALIN_TEST_SEED=" + std::to_string(seed));
    SeededPick pick(seed);
    const std::vector<std::string> alphabet = {
        "a",        "Z",    "\xC3\xA9", "\xE2\x84\xAA", "\xF0\x9F\x98\x80",
        "\xC5\xBF", "\x80", "\xE2\x82", "\n",           "\xCF\x82"};
    for (int trial = 0; trial < 200; ++trial) {
        std::string text;
        const std::size_t length = pick(40);
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[pick(alphabet.size())];
        }
        const std::vector<Gram> whole = textGrams(text);
        for (std::size_t piece = 1; piece <= 5; ++piece) {
            ASSERT_EQ(textGrams(text, piece), whole) << "piece " << piece;
        }
        // Each substring that is valid UTF-8 as a pattern is found.
        const std::size_t from = text.empty() ? 0 : pick(text.size());
        const std::string part = text.substr(from, pick(12));
        ASSERT_TRUE(mayHold(text, part)) << "part at " << from;
    }
}

TEST(TextGrams, AnObjectServesTextAfterText) {
    TextGrams grams;
    grams.begin();
    grams.feed(reinterpret_cast<const std::uint8_t*>("needle"), 6);
    EXPECT_EQ(grams.bytesFed(), 6u);
    EXPECT_EQ(grams.finish().size(), 4u);
    grams.begin();
    grams.feed(reinterpret_cast<const std::uint8_t*>("hay"), 3);
    const std::vector<Gram> second = grams.finish();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], (Gram{'H'} << 16) | (Gram{'A'} << 8) | 'Y');
}

}  // namespace
}  // namespace korvalin
