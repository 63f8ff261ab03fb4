// The pattern survey read through the line scanner: which patterns a file
// holds, against the plain model searching each pattern on its own, with
// reads cut short; the long-line way out; and where the scanner's reads
// land in memory.
#include "engine/pattern_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/line_scanner.h"
#include "engine/reader.h"
#include "tests/engine/engine_model.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// The file every read comes from, in reads of at most `chunk` bytes, and
// where each read was asked to put its bytes.
struct SourceFile final : Reader {
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        destinations.push_back(reinterpret_cast<std::uintptr_t>(buffer));
        std::size_t n = std::min(size, data.size() - position);
        if (chunk != 0) {
            n = std::min(n, chunk);
        }
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool rewind() override {
        position = 0;
        return true;
    }

    std::string data;
    std::size_t position = 0;
    std::size_t chunk = 0;  // 0: as much as asked
    std::vector<std::uintptr_t> destinations;
};
SourceFile source;

void useSource(const std::string& data, std::size_t chunk) {
    source.data = data;
    source.position = 0;
    source.chunk = chunk;
    source.destinations.clear();
}

std::string randomWord(std::mt19937& rng, const char* letters, int maxLength) {
    std::string word;
    const int length = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxLength));
    for (int i = 0; i < length; ++i) {
        word += letters[rng() % std::strlen(letters)];
    }
    return word;
}

// Random patterns over a few letters (so that they begin, end, repeat and
// overlap one another) and texts over the same letters with word
// separators: the survey notes exactly the patterns the model finds on
// their own, for both goals, both options, whole and cut reads. Sets of
// `fewest` to `most` patterns, each `shortest` to `shortest` + 3 bytes.
// Bytes from 0x80 up (the pieces of "é" and "É") stand among the letters:
// under Ignore Case they are compared exactly, as the byte rules say.
const char kPatternBytes[] = "abAB_\xC3\xA9\x89";
const char kTextBytes[] = "abcAB_\xC3\xA9\x89";

void surveyRandomTexts(int rounds, int fewest, int most, int shortest) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    LineScanner scanner;
    for (int round = 0; round < rounds; ++round) {
        const int ignoreCase = static_cast<int>(rng() % 2);
        const int wholeWord = static_cast<int>(rng() % 2);
        std::vector<std::string> patterns;
        const int count =
            fewest + static_cast<int>(rng() % static_cast<unsigned>(most - fewest + 1));
        for (int p = 0; p < count; ++p) {
            patterns.push_back(rng() % 5 == 0 && p > 0
                                   ? patterns[rng() % p]
                                   : std::string(static_cast<std::size_t>(shortest - 1), 'a') +
                                         randomWord(rng, kPatternBytes, 4));
        }
        std::string text;
        const int lines = static_cast<int>(rng() % 30);
        for (int l = 0; l < lines; ++l) {
            const int words = static_cast<int>(rng() % 5);
            for (int w = 0; w < words; ++w) {
                text += randomWord(rng, kTextBytes, 5) + " -"[rng() % 2];
            }
            text += '\n';
        }
        if (rng() % 2 == 0) {
            text += randomWord(rng, "abAB", 4);  // a last line without LF
        }
        const SurveyGoal goal =
            rng() % 2 == 0 ? SurveyGoal::FirstPattern : SurveyGoal::EveryPattern;
        const std::size_t chunk = rng() % 3 == 0 ? 1 + rng() % 7 : 0;

        PatternSurvey survey;
        ASSERT_EQ(survey.compile(ignoreCase, wholeWord, patterns), nullptr);
        SurveyState state;
        state.begin(patterns.size(), goal);
        useSource(text, chunk);
        const ScanResult result = scanner.surveyFile(source, survey, state);

        std::vector<bool> expected;
        for (const std::string& pattern : patterns) {
            expected.push_back(model::countMatchingLines(pattern, text, ignoreCase != 0,
                                                         wholeWord != 0) > 0);
        }
        const bool goalMet = goal == SurveyGoal::FirstPattern
                                 ? expected[0]
                                 : std::all_of(expected.begin(), expected.end(),
                                               [](bool holds) { return holds; });
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                            " text [" + text + "] patterns";
        for (const std::string& pattern : patterns) {
            where += " [" + pattern + "]";
        }
        EXPECT_EQ(result.lines, goalMet ? 1 : 0) << where;
        EXPECT_FALSE(result.lineTooLong) << where;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            // A survey that met its goal may stop before it saw the rest;
            // what it did note must hold all the same.
            if (goalMet && !state.seen(i)) {
                continue;
            }
            EXPECT_EQ(state.seen(i), expected[i]) << where << " pattern " << i;
        }
    }
}

TEST(PatternSurvey, NotesWhatEachPatternAloneWouldFind) {
    surveyRandomTexts(400, 2, 6, 1);
}

// Sets too large for the candidate filter, searched by block shifts where
// no pattern is shorter than two bytes.
TEST(PatternSurvey, ManyPatternsNoteWhatEachAloneWouldFind) {
    surveyRandomTexts(60, 9, 2000, 1);
    surveyRandomTexts(60, 9, 2000, 3);
}

// A survey stops reading once its goal is met, and leaves a line too long
// for the buffer undecided instead of searching it in pieces.
TEST(PatternSurvey, StopsAtItsGoalAndGivesUpOnOverlongLines) {
    LineScanner scanner;
    PatternSurvey survey;
    ASSERT_EQ(survey.compile(0, 0, {"first", "second"}), nullptr);
    SurveyState state;

    useSource("first\n" + std::string(200000, 'x') + "\nsecond\n", 4096);
    state.begin(2, SurveyGoal::FirstPattern);
    EXPECT_EQ(scanner.surveyFile(source, survey, state).lines, 1);
    EXPECT_LT(source.position, 10000u) << "the read went on after the first pattern";

    source.position = 0;
    state.begin(2, SurveyGoal::EveryPattern);
    EXPECT_EQ(scanner.surveyFile(source, survey, state).lines, 1);
    EXPECT_TRUE(state.seen(0) && state.seen(1));

    scanner.releaseScanBuffer();
    scanner.setFrontLimit(8192);
    source.position = 0;
    state.begin(2, SurveyGoal::EveryPattern);
    const ScanResult cut = scanner.surveyFile(source, survey, state);
    EXPECT_TRUE(cut.lineTooLong);
    EXPECT_EQ(cut.lines, 0);
}

// Every read lands on a page boundary, in the first buffer and in one grown
// for a long line, unless a benchmark places it elsewhere.
TEST(LineScannerPlacement, ReadsLandOnPageBoundaries) {
    FixedStringMatcher matcher;
    ASSERT_EQ(matcher.setSearchPattern(0, 0, "needle"), nullptr);
    for (const std::size_t placement : {std::size_t{0}, std::size_t{16}, std::size_t{64}}) {
        LineScanner scanner;
            scanner.setReadPlacement(placement);
        useSource("a\n" + std::string(100000, 'x') + " needle\nneedle\n", 0);
        EXPECT_EQ(scanner.scanFile(source, matcher).lines, 2);
        EXPECT_GT(scanner.frontSize(), kFirstFrontSize) << "the buffer did not grow";
        ASSERT_GE(source.destinations.size(), 3u);
        for (const std::uintptr_t destination : source.destinations) {
            EXPECT_EQ(destination % kPageBytes, placement);
        }
    }
}

}  // namespace
}  // namespace korvalin
