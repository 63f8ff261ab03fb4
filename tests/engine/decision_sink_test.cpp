// The decision of several patterns in one read: which patterns a file
// holds, as far as any-of or all-of needs it, against the plain model
// searching each pattern on its own, with and without the survey, with
// reads cut short and lines longer than the buffer; and where the
// searcher's reads land in memory.
#include "engine/decision_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/match_sink.h"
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
// separators: the decision notes exactly what the model finds of each
// pattern on its own (any-of: the first pattern a text holds; all-of:
// every pattern it holds), for both options, with and without the survey,
// whole and cut reads, and lines longer than a small buffer. Sets of
// `fewest` to `most` patterns, each `shortest` to `shortest` + 3 bytes.
// Bytes from 0x80 up (the pieces of "é" and "É") stand among the letters:
// under Ignore Case they are compared exactly, as the byte rules say.
const char kPatternBytes[] = "abAB_\xC3\xA9\x89";
const char kTextBytes[] = "abcAB_\xC3\xA9\x89";

std::string randomText(std::mt19937& rng, bool longLines) {
    std::string text;
    const int lines = static_cast<int>(rng() % 30);
    for (int l = 0; l < lines; ++l) {
        const int words = longLines && rng() % 4 == 0 ? 4000 : static_cast<int>(rng() % 5);
        for (int w = 0; w < words; ++w) {
            text += randomWord(rng, kTextBytes, 5) + " -"[rng() % 2];
        }
        text += '\n';
    }
    if (rng() % 2 == 0) {
        text += randomWord(rng, "abAB", 4);  // a last line without LF
    }
    return text;
}

void decideRandomTexts(int rounds, int fewest, int most, int shortest) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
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
        // Lines longer than the buffer, and the patterns' own matchers
        // without the survey, with the smaller sets (each of thousands of
        // patterns would search every block on its own).
        const bool few = most <= 6;
        const bool longLines = few && rng() % 4 == 0;
        const std::string text = randomText(rng, longLines);
        const SurveyGoal goal =
            rng() % 2 == 0 ? SurveyGoal::FirstPattern : SurveyGoal::EveryPattern;
        const std::size_t chunk = rng() % 3 == 0 ? 1 + rng() % 7 : 0;

        PatternSurvey survey;
        ASSERT_EQ(survey.compile(ignoreCase, wholeWord, patterns), nullptr);
        std::vector<std::unique_ptr<FixedStringMatcher>> owned;
        std::vector<const FixedStringMatcher*> matchers;
        std::vector<bool> expected;
        for (const std::string& pattern : patterns) {
            owned.push_back(std::make_unique<FixedStringMatcher>());
            owned.back()->setByteRules(true);
            ASSERT_EQ(owned.back()->setSearchPattern(ignoreCase, wholeWord, pattern.c_str()),
                      nullptr);
            matchers.push_back(owned.back().get());
            expected.push_back(
                model::countMatchingLines(pattern, text, ignoreCase != 0, wholeWord != 0) > 0);
        }
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                            " text [" + text.substr(0, 300) + "] patterns";
        for (std::size_t i = 0; i < patterns.size() && i < 20; ++i) {
            where += " [" + patterns[i] + "]";
        }
        for (const PatternSurvey* used : {static_cast<const PatternSurvey*>(&survey),
                                          static_cast<const PatternSurvey*>(nullptr)}) {
            if (used == nullptr && !few) {
                continue;
            }
            LineSearcher searcher;
            if (longLines) {
                searcher.setFrontLimit(kFirstFrontSize);
            }
            DecisionSink sink(matchers, used);
            sink.begin(goal);
            useSource(text, chunk);
            SearchSinks sinks;
            sinks.deciding = &sink;
            const ScanResult result = searcher.search(source, sinks);
            EXPECT_TRUE(result.settled) << where;
            // Any-of: what it saw after the first pattern the text holds
            // does not count.
            bool before = false;  // a pattern before this one holds
            for (std::size_t i = 0; i < patterns.size(); ++i) {
                if (goal == SurveyGoal::EveryPattern || !before) {
                    EXPECT_EQ(sink.state().seen(i), expected[i])
                        << where << " pattern " << i << (used != nullptr ? " surveyed" : "");
                }
                before = before || expected[i];
            }
            EXPECT_EQ(sink.qualifies(),
                      goal == SurveyGoal::EveryPattern
                          ? std::find(expected.begin(), expected.end(), false) == expected.end()
                          : before)
                << where;
        }
    }
}

TEST(DecisionSink, NotesWhatEachPatternAloneWouldFind) {
    decideRandomTexts(400, 2, 6, 1);
}

// Sets too large for the candidate filter, searched by block shifts where
// no pattern is shorter than two bytes.
TEST(DecisionSink, ManyPatternsNoteWhatEachAloneWouldFind) {
    decideRandomTexts(60, 9, 2000, 1);
    decideRandomTexts(60, 9, 2000, 3);
}

// The read ends once nothing more can change the answer: any-of at its
// first pattern, all-of once each pattern is seen; a pattern seen is
// searched no further, and once one is left its own matcher goes on alone
// (in a long line's pieces too).
TEST(DecisionSink, StopsOnceDecided) {
    FixedStringMatcher first;
    FixedStringMatcher second;
    ASSERT_EQ(first.setSearchPattern(0, 0, "first"), nullptr);
    ASSERT_EQ(second.setSearchPattern(0, 0, "second"), nullptr);
    const std::vector<const FixedStringMatcher*> matchers{&first, &second};
    PatternSurvey survey;
    ASSERT_EQ(survey.compile(0, 0, {"first", "second"}), nullptr);
    const std::string filler(200000, 'x');
    struct Case {
        const char* what;
        std::string text;
        SurveyGoal goal;
        std::size_t frontLimit;
        bool seenFirst, seenSecond;
        std::size_t readUpTo;  // at most this far
    };
    const Case cases[] = {
        {"any-of, first at once", "first\n" + filler + "\nsecond\n", SurveyGoal::FirstPattern,
         kDefaultFrontLimit, true, false, 10000},
        {"any-of, second first", "second\n" + filler + "\nfirst\n" + filler,
         SurveyGoal::FirstPattern, kDefaultFrontLimit, true, true, 250000},
        {"all-of", "second first\n" + filler, SurveyGoal::EveryPattern, kDefaultFrontLimit, true,
         true, 10000},
        {"all-of in a long line", filler + "first" + filler + "second" + filler + "\n" + filler,
         SurveyGoal::EveryPattern, kFirstFrontSize, true, true, 450000},
        {"any-of without it", filler + "\nsecond", SurveyGoal::FirstPattern, kDefaultFrontLimit,
         false, true, 300000},
    };
    for (const Case& c : cases) {
        for (const PatternSurvey* used : {static_cast<const PatternSurvey*>(&survey),
                                          static_cast<const PatternSurvey*>(nullptr)}) {
            LineSearcher searcher;
            searcher.setFrontLimit(c.frontLimit);
            DecisionSink sink(matchers, used);
            sink.begin(c.goal);
            useSource(c.text, 4096);
            SearchSinks sinks;
            sinks.deciding = &sink;
            EXPECT_TRUE(searcher.search(source, sinks).settled) << c.what;
            EXPECT_EQ(sink.state().seen(0), c.seenFirst) << c.what;
            EXPECT_EQ(sink.state().seen(1), c.seenSecond) << c.what;
            EXPECT_LE(source.position, c.readUpTo) << c.what << ": read on after the decision";
        }
    }
}

// Once few strings are left and the ones seen already keep stopping the
// survey, the strings' own matchers search on from the line it stopped
// in: what they find there and after is what the survey would have found.
TEST(DecisionSink, GivesWayWhenSeenStringsKeepStoppingTheSurvey) {
    const std::vector<std::string> patterns{"a", "b", "c"};
    std::vector<std::unique_ptr<FixedStringMatcher>> owned;
    std::vector<const FixedStringMatcher*> matchers;
    for (const std::string& pattern : patterns) {
        owned.push_back(std::make_unique<FixedStringMatcher>());
        owned.back()->setByteRules(true);
        ASSERT_EQ(owned.back()->setSearchPattern(0, 1, pattern.c_str()), nullptr);
        matchers.push_back(owned.back().get());
    }
    PatternSurvey survey;
    ASSERT_EQ(survey.compile(0, 1, patterns), nullptr);
    std::string many;
    for (int i = 0; i < 500; ++i) {
        many += "a ";
    }
    const struct {
        const char* what;
        std::string text;
        bool b, c;
    } cases[] = {
        {"both on the line it stopped in", many + "c b\n", true, true},
        {"on later lines", many + "\n" + many + "\nxb c\n" + many + "b\nc", true, true},
        {"one missing", many + "ab c\n" + many, false, true},
    };
    for (const auto& c : cases) {
        DecisionSink sink(matchers, &survey);
        sink.begin(SurveyGoal::EveryPattern);
        useSource(c.text, 0);
        LineSearcher searcher;
        SearchSinks sinks;
        sinks.deciding = &sink;
        EXPECT_TRUE(searcher.search(source, sinks).settled) << c.what;
        EXPECT_TRUE(sink.state().seen(0)) << c.what;
        EXPECT_EQ(sink.state().seen(1), c.b) << c.what;
        EXPECT_EQ(sink.state().seen(2), c.c) << c.what;
    }
}

// Every read lands on a page boundary, in the first buffer and in one grown
// for a long line, unless a benchmark places it elsewhere.
TEST(LineSearcherPlacement, ReadsLandOnPageBoundaries) {
    FixedStringMatcher matcher;
    ASSERT_EQ(matcher.setSearchPattern(0, 0, "needle"), nullptr);
    for (const std::size_t placement : {std::size_t{0}, std::size_t{16}, std::size_t{64}}) {
        LineSearcher scanner;
        scanner.setReadPlacement(placement);
        useSource("a\n" + std::string(100000, 'x') + " needle\nneedle\n", 0);
        EXPECT_EQ(scanFile(scanner, source, matcher).lines, 2);
        EXPECT_GT(scanner.frontSize(), kFirstFrontSize) << "the buffer did not grow";
        ASSERT_GE(source.destinations.size(), 3u);
        for (const std::uintptr_t destination : source.destinations) {
            EXPECT_EQ(destination % kPageBytes, placement);
        }
    }
}

}  // namespace
}  // namespace korvalin
