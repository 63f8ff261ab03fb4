// The lines sink behind a decision, in one read: whatever the decision,
// the reads and the buffer's limit, a file that qualifies (within what the
// searcher holds back) shows the same lines, hits, cuts and passed bytes as
// the lines of the whole file read alone; and a line too long to show whole gives the same window
// however the searcher cut it into pieces.
#include "engine/lines_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/decision_sink.h"
#include "engine/line_searcher.h"
#include "tests/support/memory_reader.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// Everything a visitor is told, as text.
class RecordingVisitor final : public MatchingLineVisitor {
public:
    void matchingLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                      const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter) override {
        log += std::to_string(number) + (cutBefore ? "<" : "") + (cutAfter ? ">" : "") + ":";
        std::size_t at = 0;
        for (const LineHit& hit : hits) {
            log.append(reinterpret_cast<const char*>(data) + at, hit.begin - at);
            log +=
                "[" +
                std::string(reinterpret_cast<const char*>(data) + hit.begin, hit.end - hit.begin) +
                "]";
            at = hit.end;
        }
        log.append(reinterpret_cast<const char*>(data) + at, size - at);
        log += "\n";
    }
    bool followsText() const override { return true; }
    void passedBytes(const std::uint8_t* data, std::size_t size) override {
        passed.append(reinterpret_cast<const char*>(data), size);
    }

    std::string log;
    std::string passed;
};

struct Gathered {
    std::string log;
    std::string passed;
    std::int64_t matchingLines = 0;
    bool qualifies = true;
    bool settled = false;
    bool letGo = false;  // the lines were let go before the decision
};

// The text searched once: decided for `goal` when `decide`, with the lines
// following; else the lines alone.
Gathered gather(const std::string& text, const std::vector<const FixedStringMatcher*>& matchers,
                std::size_t wanted, bool decide, SurveyGoal goal, std::size_t frontLimit,
                std::vector<std::size_t> chunks) {
    RecordingVisitor visitor;
    LinesSink lines(matchers, wanted, visitor);
    DecisionSink decision(matchers, nullptr);
    decision.begin(goal);
    SearchSinks sinks;
    sinks.deciding = decide ? static_cast<LineSink*>(&decision) : &lines;
    sinks.following = decide ? &lines : nullptr;
    LineSearcher searcher;
    searcher.setFrontLimit(frontLimit);
    MemoryReader reader(text, std::move(chunks));
    const ScanResult result = searcher.search(reader, sinks);
    return Gathered{visitor.log,           visitor.passed,
                    lines.matchingLines(), !decide || decision.qualifies(),
                    result.settled,        result.followingLetGo};
}

std::string randomLine(std::mt19937& rng, std::size_t words) {
    static const char* const kWords[] = {"ab", "ba", "abc", "x", "yy", "zab", "c", "b a"};
    std::string line;
    for (std::size_t w = 0; w < words; ++w) {
        line += kWords[rng() % 8];
        line += " ,"[rng() % 2];
    }
    return line;
}

TEST(LinesSink, FollowingADecisionGivesTheLinesOfTheWholeFile) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    const char* const patterns[] = {"ab", "zab", "c", "yy", "b a", "q"};
    for (int round = 0; round < 60; ++round) {
        // Short lines, stretches of lines without a hit (so that a
        // decision comes in a later read), long lines (beyond what is shown
        // whole, and beyond a small buffer), and sometimes a late decision
        // beyond what the searcher holds back.
        std::string text;
        const int lines = 1 + static_cast<int>(rng() % 40);
        for (int l = 0; l < lines; ++l) {
            const std::uint32_t kind = rng() % 20;
            if (kind < 3 || (l == 0 && rng() % 2 == 0)) {
                for (std::uint32_t k = 0, n = 2000 + rng() % 20000; k < n; ++k) {
                    text += "w w\n";
                }
                continue;
            }
            text += kind == 3   ? randomLine(rng, 60000 + rng() % 40000)
                    : kind == 4 ? std::string(300000 + rng() % 200000, 'w')
                                : randomLine(rng, rng() % 8);
            text += '\n';
        }
        if (rng() % 3 == 0) {
            text += std::string(rng() % 2 == 0 ? 400000 : 100000, '.') + "\nq\n";
        }
        std::vector<std::unique_ptr<FixedStringMatcher>> owned;
        std::vector<const FixedStringMatcher*> matchers;
        const int ignoreCase = static_cast<int>(rng() % 2);
        const int wholeWord = static_cast<int>(rng() % 2);
        for (std::size_t p = 0, count = 1 + rng() % 3; p < count; ++p) {
            owned.push_back(std::make_unique<FixedStringMatcher>());
            ASSERT_EQ(owned.back()->setSearchPattern(ignoreCase, wholeWord, patterns[rng() % 6]),
                      nullptr);
            matchers.push_back(owned.back().get());
        }
        const std::size_t wanted = rng() % 3 == 0 ? 2 : 1000;
        const Gathered whole =
            gather(text, matchers, wanted, false, SurveyGoal::EveryPattern, kDefaultFrontLimit, {});
        for (const SurveyGoal goal : {SurveyGoal::FirstPattern, SurveyGoal::EveryPattern}) {
            const std::size_t frontLimit = rng() % 2 == 0 ? kFirstFrontSize : kDefaultFrontLimit;
            std::vector<std::size_t> chunks;
            if (rng() % 3 == 0) {
                chunks.push_back(1 + rng() % 5000);
            }
            const Gathered followed =
                gather(text, matchers, wanted, true, goal, frontLimit, chunks);
            const std::string where =
                "seed " + std::to_string(seed) + " round " + std::to_string(round) + " goal " +
                std::to_string(static_cast<int>(goal)) + " limit " + std::to_string(frontLimit);
            ASSERT_TRUE(followed.settled) << where;
            if (followed.letGo) {
                // Only past what the searcher holds back (or a line too long
                // to hold): the lines sink was shown nothing, and the file's
                // lines are read again when it qualifies.
                EXPECT_GT(text.size(), kHoldLimit) << where;
                EXPECT_EQ(followed.log + followed.passed, "") << where;
                EXPECT_EQ(followed.matchingLines, 0) << where;
                continue;
            }
            if (!followed.qualifies) {
                continue;
            }
            EXPECT_EQ(followed.matchingLines, whole.matchingLines) << where;
            EXPECT_EQ(followed.log, whole.log) << where;
            EXPECT_TRUE(followed.passed == whole.passed) << where;
        }
    }
}

// The lines and hits as each line searched alone gives them: every hit of
// every pattern from the line's start, merged, the line counted where any
// pattern has a hit. The sink searches each block of lines at once; Word,
// the cases of letters and a regular expression's anchors must see the
// same bytes around a hit at a line's ends (an LF, a CR, a letter of two
// bytes) as on the line alone.
std::string linesAlone(const std::string& text,
                       const std::vector<const FixedStringMatcher*>& matchers, std::size_t wanted,
                       std::int64_t* matching) {
    RecordingVisitor visitor;
    std::int64_t number = 0;
    std::size_t shown = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t lf = text.find('\n', begin);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        const auto* line = reinterpret_cast<const std::uint8_t*>(text.data()) + begin;
        const std::uint8_t* content = line + (end - begin);
        ++number;
        std::vector<LineHit> hits;
        bool matched = false;
        for (const FixedStringMatcher* matcher : matchers) {
            std::size_t found = 0;
            for (const std::uint8_t* at = line; found < kGatherHitLimit && at <= content;) {
                std::size_t length = 0;
                const std::uint8_t* hit = matcher->findHit(line, content, at, &length);
                if (hit == nullptr) {
                    break;
                }
                matched = true;
                if (length > 0) {
                    const auto offset = static_cast<std::size_t>(hit - line);
                    hits.push_back(LineHit{offset, offset + length});
                    ++found;
                }
                at = hit + std::max<std::size_t>(length, 1);
            }
        }
        std::sort(hits.begin(), hits.end(),
                  [](const LineHit& a, const LineHit& b) { return a.begin < b.begin; });
        std::vector<LineHit> merged;
        for (const LineHit& hit : hits) {
            if (!merged.empty() && hit.begin <= merged.back().end) {
                merged.back().end = std::max(merged.back().end, hit.end);
            } else {
                merged.push_back(hit);
            }
        }
        if (matched) {
            ++*matching;
            if (shown++ < wanted) {
                visitor.matchingLine(number, line, end - begin, merged, false, false);
            }
        }
        begin = end + 1;
    }
    return visitor.log;
}

TEST(LinesSink, HitsAreThoseOfEachLineSearchedAlone) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const char* const patterns[] = {"ab", "a",  "b a",    "\xC3\xA9", "ab\xC3\xA9",
                                    "A",  "\r", "ba\nab", ""};
    // Regular expressions: anchors that are the line's, empty matches,
    // classes that would take a line end if they could.
    const char* const expressions[] = {"^a",   "b$",   "a*",    "\\ba",       "(a|b)+",
                                       "\\Aa", "b\\z", "[^a]+", "\xC3\xA9?b", "$"};
    for (int round = 0; round < 400; ++round) {
        // Lines of a few bytes over an alphabet with a two-byte letter, CR
        // and LF, so that hits touch the lines' ends and each other.
        const std::string text = pick.string(
            "ab \n\r\xC3\xA9"
            "A",
            pick(120));
        std::vector<std::unique_ptr<FixedStringMatcher>> owned;
        std::vector<const FixedStringMatcher*> matchers;
        const int ignoreCase = static_cast<int>(pick(2));
        const int wholeWord = static_cast<int>(pick(2));
        const bool regex = round % 2 == 1;
        for (std::size_t p = 0, count = 1 + pick(3); p < count; ++p) {
            owned.push_back(std::make_unique<FixedStringMatcher>());
            owned.back()->setByteRules(pick(2) == 0);
            owned.back()->setRegularExpressions(regex);
            const char* pattern = regex ? expressions[pick(std::size(expressions))]
                                        : patterns[pick(std::size(patterns))];
            if (owned.back()->setSearchPattern(ignoreCase, wholeWord, pattern) != nullptr) {
                owned.pop_back();
                continue;
            }
            matchers.push_back(owned.back().get());
        }
        if (matchers.empty()) {
            continue;
        }
        const std::size_t wanted = pick(3) == 0 ? 2 : 1000;
        std::int64_t matching = 0;
        const std::string expected = linesAlone(text, matchers, wanted, &matching);
        const std::vector<std::size_t> chunks{pick(2) == 0 ? 0 : 1 + pick(7)};
        const Gathered got = gather(text, matchers, wanted, false, SurveyGoal::EveryPattern,
                                    kDefaultFrontLimit, chunks);
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + " text \"" + text + "\"";
        EXPECT_EQ(got.log, expected) << where;
        EXPECT_EQ(got.matchingLines, matching) << where;
    }
}

// A line longer than what is shown whole: the window around its first hit,
// with the hits in it, whether the line came whole or in small pieces read
// a few bytes at a time.
TEST(LinesSink, ALongLineShowsTheSameWindowHoweverItIsCut) {
    FixedStringMatcher matcher;
    ASSERT_EQ(matcher.setSearchPattern(0, 1, "ab"), nullptr);
    const std::vector<const FixedStringMatcher*> matchers{&matcher};
    const std::string filler(400000, 'x');
    const struct {
        const char* what;
        std::string text;
        std::string window;  // what the visitor is told
    } cases[] = {
        {"a hit at the start", "ab " + filler + "\n", "1>:[ab] " + std::string(2045, 'x')},
        {"a hit inside, hits after it", "head\n" + filler + " ab ab xab " + filler + " ab\n",
         "2<>:" + std::string(1023, 'x') + " [ab] [ab] xab " + std::string(2038, 'x')},
        {"a hit at the end", filler + " ab", "1<:" + std::string(1023, 'x') + " [ab]"},
    };
    for (const auto& c : cases) {
        for (const std::size_t limit : {kFirstFrontSize, kDefaultFrontLimit}) {
            for (const std::size_t chunk : {std::size_t{0}, std::size_t{777}}) {
                const Gathered got =
                    gather(c.text, matchers, 10, false, SurveyGoal::EveryPattern, limit, {chunk});
                EXPECT_EQ(got.log, c.window + "\n")
                    << c.what << " limit " << limit << " chunk " << chunk;
                EXPECT_EQ(got.matchingLines, 1) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace korvalin
