// The candidate filter in front of the keyword-set loops: every search level
// against the byte loops on random keywords and texts placed at every
// alignment with an inaccessible page after them, the sets that keep the
// loops alone, and the level switch.
#include "engine/keyword_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/keyword_set.h"
#include "tests/engine/ascii_fold.h"
#include "tests/engine/guarded_text.h"
#include "tests/engine/prepared_set.h"
#include "tests/engine/search_levels.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

const std::uint8_t* const kFold = asciiFoldTable();

// What one search returned, with the record's contents.
struct Answer {
    const std::uint8_t* found;
    KeywordMatch match;
    bool operator==(const Answer& o) const {
        return found == o.found && match.keywordIndex == o.match.keywordIndex &&
               match.matchStart == o.match.matchStart && match.matchLength == o.match.matchLength;
    }
};

Answer searchAt(SearchLevel level, const KeywordSet* set, const std::uint8_t* text,
                std::size_t size) {
    LevelGuard guard(level);
    Answer a{nullptr, {-7, nullptr, -7}};  // a miss must leave this as it is
    a.found = searchKeywordSet(set, text, size, &a.match);
    return a;
}

std::string describe(const Answer& a, const std::uint8_t* text) {
    if (a.found == nullptr) {
        return "none (record " + std::to_string(a.match.keywordIndex) + ")";
    }
    return "start " + std::to_string(a.found - text) + " length " +
           std::to_string(a.match.matchLength) + " index " + std::to_string(a.match.keywordIndex);
}

std::string printable(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Random keyword sets (mostly one keyword, 1 to 300 bytes, bytes from 0x80
// up and letters in both cases, with and without the fold table) and
// random texts whose sizes cross every vector width, placed at every
// alignment, often holding an occurrence near either end or one cut off by
// the text's end (the filler after the end completes it). Every level must
// answer exactly as the byte loops do.
TEST(KeywordFilter, EveryLevelAnswersAsTheByteLoops) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    // A small alphabet makes the filter bytes pass often, so that the
    // verification runs at every position within a block.
    const std::string alphabets[] = {"aAbB\xE9\xC9 ", "xyzXYZ\x80\xFF\n", "the quick brown fox"};
    int filtered = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::string& alphabet = alphabets[pick(std::size(alphabets))];
        auto randomString = [&](std::size_t length) { return pick.string(alphabet, length); };
        const bool ignoreCase = pick(2) == 1;
        std::vector<std::string> keywords;
        const std::size_t count = pick(4) == 0 ? 2 + pick(9) : 1;  // up to 10: beyond the filter
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t length = pick(10) == 0 ? 1 + pick(300) : 1 + pick(6);
            keywords.push_back(pick(8) == 0 && !keywords.empty() ? keywords[0]
                                                                 : randomString(length));
        }
        SetPtr set = makeSet(keywords, ignoreCase ? kFold : nullptr);
        filtered += set->filter.count > 0;

        const std::size_t n = keywords[pick(keywords.size())].size();
        const std::size_t size = pick(5) == 0 ? pick(2000) : (n > 0 ? n - 1 : 0) + pick(140);
        std::string text = randomString(size);
        std::string planted = keywords[pick(keywords.size())];
        if (ignoreCase) {
            for (char& c : planted) {
                if (c >= 'a' && c <= 'z' && pick(2) == 0) {
                    c = static_cast<char>(c - 0x20);
                }
            }
        }
        std::string filler = randomString(64);
        switch (pick(4)) {
            case 0:  // cut off by the end: only the filler would complete it
                if (!planted.empty() && planted.size() <= text.size() + 1) {
                    const std::size_t cut = 1 + pick(planted.size());
                    const std::size_t keep = std::min(cut - 1, text.size());
                    text.replace(text.size() - keep, keep, planted.substr(0, keep));
                    filler = planted.substr(keep) + planted;
                }
                break;
            case 1:  // somewhere inside
                if (planted.size() <= text.size()) {
                    text.replace(pick(text.size() - planted.size() + 1), planted.size(), planted);
                }
                break;
            case 2:  // at the very end
                if (planted.size() <= text.size()) {
                    text.replace(text.size() - planted.size(), planted.size(), planted);
                }
                break;
            default:
                break;
        }
        const std::size_t alignment = pick(65);  // 64: ends right at the guard page
        const GuardedText placed(text, alignment, filler);

        const Answer want = searchAt(SearchLevel::Reference, set.get(), placed.data(), size);
        for (const SearchLevel level : runnableLevels()) {
            const Answer got = searchAt(level, set.get(), placed.data(), size);
            if (!(got == want)) {
                std::string list;
                for (const std::string& k : keywords) {
                    list += "[" + printable(k) + "] ";
                }
                FAIL() << "seed " << seed << " round " << round << " level "
                       << searchLevelName(level) << " ignoreCase " << ignoreCase << " alignment "
                       << alignment << " keywords " << list << "text [" << printable(text)
                       << "]: got " << describe(got, placed.data()) << ", want "
                       << describe(want, placed.data());
            }
        }
    }
    EXPECT_GT(filtered, 3000);  // most sets went through the filter
}

// Every text size up to well past four vector widths, with the text's last
// byte right before an inaccessible page: a load past the end faults. The
// texts repeat the keywords' own bytes so that the filter passes often.
TEST(KeywordFilter, NoLoadPassesTheTextEnd) {
    struct Case {
        std::vector<std::string> keywords;
        const std::uint8_t* fold;
        std::string pattern;  // repeated to make the text
    };
    const std::string longOne = "a rather long keyword of forty-one bytes!";
    const Case cases[] = {
        {{"ab"}, nullptr, "aab"},
        {{"q"}, kFold, "xQq"},
        {{"Qx\xE9"}, kFold, "qX\xE9q"},
        {{longOne}, nullptr, longOne + "x"},
        {{"raven", "nevermore", "x"}, nullptr, "ravenevermor"},
        {{"raven", "Nevermore", "\xE9\xE9"}, kFold, "RaveNeverMor\xE9"},
        {{"ab", longOne}, nullptr, longOne.substr(0, 40) + "a"},
    };
    for (const Case& c : cases) {
        SetPtr set = makeSet(c.keywords, c.fold);
        ASSERT_GT(set->filter.count, 0);
        std::string text;
        while (text.size() < 300) {
            text += c.pattern;
        }
        for (std::size_t size = 0; size <= 300; ++size) {
            const GuardedText placed(text.substr(0, size), GuardedText::kAtGuard, "");
            const Answer want = searchAt(SearchLevel::Reference, set.get(), placed.data(), size);
            for (const SearchLevel level : runnableLevels()) {
                ASSERT_TRUE(searchAt(level, set.get(), placed.data(), size) == want)
                    << searchLevelName(level) << " size " << size << " keyword "
                    << printable(c.keywords[0]);
            }
        }
    }
}

TEST(KeywordFilter, SetsThatKeepTheByteLoopsAlone) {
    std::uint8_t upperFold[256];
    for (int b = 0; b < 256; ++b) {
        upperFold[b] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    }
    struct Case {
        const char* what;
        std::vector<std::string> keywords;
        const std::uint8_t* fold;
        std::int32_t filterCount;
    };
    const Case cases[] = {
        {"empty keyword", {""}, nullptr, 0},
        {"empty keyword among others", {"ab", ""}, kFold, 0},
        {"another fold table", {"ab"}, upperFold, 0},
        {"nine keywords", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, nullptr, 0},
        {"duplicates are one keyword", {"dup", "dup"}, nullptr, 1},
        {"keywords equal once folded", {"Ab", "aB", "ab"}, kFold, 1},
        {"eight keywords", {"a", "b", "c", "d", "e", "f", "g", "hh"}, nullptr, 8},
    };
    const std::string text = "xx ab AB dup i hh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPtr set = makeSet(c.keywords, c.fold);
        EXPECT_EQ(set->filter.count, c.filterCount);
        const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
        const Answer want = searchAt(SearchLevel::Reference, set.get(), t, text.size());
        for (const SearchLevel level : runnableLevels()) {
            EXPECT_TRUE(searchAt(level, set.get(), t, text.size()) == want)
                << searchLevelName(level);
        }
    }
}

TEST(KeywordFilter, FilterBytesAreTheKeywordsRarest) {
    SetPtr set = makeSet({"the quiz"}, nullptr);
    ASSERT_EQ(set->filter.count, 1);
    const FilterKeyword& k = set->filter.keywords[0];
    EXPECT_EQ(std::min(k.byte1, k.byte2), 'q');
    EXPECT_EQ(std::max(k.byte1, k.byte2), 'z');
    // A folded letter is compared in both cases; other bytes exactly.
    SetPtr folded = makeSet({"Q\xE9"}, kFold);
    const FilterKeyword& f = folded->filter.keywords[0];
    EXPECT_EQ(f.byte1 == 'q' ? f.case1 : f.case2, 0x20);
    EXPECT_EQ(f.byte1 == 0xE9 ? f.case1 : f.case2, 0);
}

TEST(KeywordFilter, LevelSwitch) {
    const SearchLevel best = bestSearchLevel();
    {
        LevelGuard guard(SearchLevel::Reference);
        EXPECT_EQ(searchLevel(), SearchLevel::Reference);
    }
    if (best != SearchLevel::Avx2) {
        EXPECT_FALSE(setSearchLevel(SearchLevel::Avx2));
    }
    EXPECT_FALSE(setSearchLevel(static_cast<SearchLevel>(7)));
    struct Case {
        const char* name;
        SearchLevel want;
    };
    const Case cases[] = {
        {"reference", SearchLevel::Reference},
        {"portable", SearchLevel::Portable},
        {"avx2", best},  // never above what the processor has
        {"AVX2", best},
        {"", best},
        {nullptr, best},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(searchLevelFromName(c.name, best), c.want) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(searchLevelFromName("avx2", SearchLevel::Sse2), SearchLevel::Sse2);
    EXPECT_EQ(searchLevelFromName("sse2", SearchLevel::Avx2), SearchLevel::Sse2);
}

}  // namespace
}  // namespace korvalin
