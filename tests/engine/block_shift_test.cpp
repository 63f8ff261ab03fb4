// The block-shift search of large keyword sets: against the trie search
// (the Reference level) and the plain model on random sets of many
// keywords, with texts placed before an inaccessible page; and the sets it
// leaves to the trie.
#include "engine/block_shift.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/keyword_set.h"
#include "tests/engine/ascii_fold.h"
#include "tests/engine/engine_model.h"
#include "tests/engine/guarded_text.h"
#include "tests/engine/prepared_set.h"
#include "tests/engine/search_levels.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// Every occurrence a caller walking the text finds (each search starting
// one byte after the last match's start), as start, length and index.
std::string walk(SearchLevel level, const KeywordSet* set, const std::uint8_t* text,
                 std::size_t size) {
    LevelGuard guard(level);
    std::string found;
    for (std::size_t from = 0; from <= size;) {
        KeywordMatch match{-7, nullptr, -7};
        const std::uint8_t* m = searchKeywordSet(set, text + from, size - from, &match);
        if (m == nullptr) {
            EXPECT_EQ(match.keywordIndex, -7) << "a miss leaves the record alone";
            break;
        }
        EXPECT_EQ(match.matchStart, m);
        found += std::to_string(m - text) + "+" + std::to_string(match.matchLength) + "#" +
                 std::to_string(match.keywordIndex) + " ";
        from = static_cast<std::size_t>(m - text) + 1;
    }
    return found;
}

// The same walk through the plain model.
std::string modelWalk(const std::vector<std::string>& keywords, const std::string& text,
                      bool ignoreCase) {
    std::vector<std::string> folded;
    for (const std::string& k : keywords) {
        folded.push_back(model::folded(k, ignoreCase));
    }
    const std::string t = model::folded(text, ignoreCase);
    std::string found;
    for (std::size_t from = 0; from <= t.size();) {
        const model::Occurrence o = model::leftmostLongest(folded, t, from, t.size());
        if (!o.found) {
            break;
        }
        found += std::to_string(o.start) + "+" + std::to_string(o.length) + "#" +
                 std::to_string(o.index) + " ";
        from = o.start + 1;
    }
    return found;
}

// Random sets of 9 to 2000 keywords of 1 to 20 bytes over small alphabets
// (so that keywords begin, end and contain one another, and duplicates
// occur), exact and case-folded, and texts planted with some of them: every
// level walks the text as the trie does, and as the model does.
TEST(BlockShift, EveryLevelWalksTheTextAsTheTrieDoes) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const std::string alphabets[] = {"abAB", "abcdeABCDE\xE9", "etaoinshrdlu ETAOIN",
                                     "abcdefghijklmnopqrstuvwxyz"};
    const std::size_t counts[] = {9, 10, 33, 200, 1000, 2000};
    int tabled = 0;
    for (int round = 0; round < 150; ++round) {
        const std::string& alphabet = alphabets[pick(std::size(alphabets))];
        auto randomString = [&](std::size_t length) { return pick.string(alphabet, length); };
        const bool ignoreCase = pick(2) == 1;
        const std::size_t count = counts[pick(std::size(counts))];
        // Mostly a common shortest length, so that the window is wide.
        const std::size_t shortest = 1 + pick(pick(4) == 0 ? 3 : 8);
        std::vector<std::string> keywords;
        for (std::size_t k = 0; k < count; ++k) {
            if (pick(20) == 0 && !keywords.empty()) {
                keywords.push_back(keywords[pick(keywords.size())]);  // a duplicate
            } else if (pick(20) == 0 && !keywords.empty()) {
                const std::string& other = keywords[pick(keywords.size())];
                keywords.push_back(other.substr(0, std::max(shortest, other.size() / 2)));
            } else {
                keywords.push_back(randomString(shortest + pick(21 - shortest)));
            }
        }
        SetPtr set = makeSet(keywords, ignoreCase ? asciiFoldTable() : nullptr);
        tabled += set->blocks != nullptr;

        std::string text = randomString(pick(3000));
        for (int planted = static_cast<int>(pick(6)); planted > 0; --planted) {
            std::string k = keywords[pick(keywords.size())];
            if (ignoreCase) {
                for (char& c : k) {
                    if (c >= 'a' && c <= 'z' && pick(2) == 0) {
                        c = static_cast<char>(c - 0x20);
                    }
                }
            }
            const std::size_t at = pick(text.size() + 1);
            text.insert(at, k);
        }
        // A keyword cut off by the text's end, completed by the filler.
        const std::string& cut = keywords[pick(keywords.size())];
        const std::size_t keep = pick(cut.size());
        text += cut.substr(0, keep);
        const GuardedText placed(text, pick(65), cut.substr(keep) + cut);

        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + " keywords " + std::to_string(count) +
                                  " ignoreCase " + std::to_string(ignoreCase);
        const std::string want =
            walk(SearchLevel::Reference, set.get(), placed.data(), text.size());
        EXPECT_EQ(want, modelWalk(keywords, text, ignoreCase)) << where;
        for (const SearchLevel level : runnableLevels()) {
            EXPECT_EQ(walk(level, set.get(), placed.data(), text.size()), want)
                << where << " level " << searchLevelName(level);
        }
    }
    EXPECT_GT(tabled, 100);  // most sets went through the table
}

// Long texts, which the search walks in several stretches at once: a thousand
// keywords of 4 to 12 letters, exact and case-folded, planted sparsely or
// in runs anywhere (across the stretches' borders too, wherever the walk's
// next search starts); every level walks the text as the trie does.
TEST(BlockShift, LongTextsWalkAsTheTrieDoes) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    auto randomString = [&](std::size_t length) { return pick.string(letters, length); };
    for (int round = 0; round < 24; ++round) {
        const bool ignoreCase = round % 2 == 1;
        std::vector<std::string> keywords;
        for (int k = 0; k < 1000; ++k) {
            keywords.push_back(randomString(4 + pick(9)));
        }
        SetPtr set = makeSet(keywords, ignoreCase ? asciiFoldTable() : nullptr);
        ASSERT_NE(set->blocks, nullptr);
        std::string text = randomString(5000 + pick(60000));
        const int planted = static_cast<int>(pick(round % 3 == 0 ? 400 : 30));
        for (int p = 0; p < planted; ++p) {
            std::string k = keywords[pick(keywords.size())];
            if (ignoreCase) {
                k[0] = static_cast<char>(k[0] - 0x20);
            }
            text.insert(pick(text.size() + 1), k);
        }
        const std::string& cut = keywords[pick(keywords.size())];
        const GuardedText placed(text, pick(65), cut);
        const std::string want =
            walk(SearchLevel::Reference, set.get(), placed.data(), text.size());
        for (const SearchLevel level : runnableLevels()) {
            EXPECT_EQ(walk(level, set.get(), placed.data(), text.size()), want)
                << "seed " << seed << " round " << round << " level " << searchLevelName(level);
        }
    }
}

// One keyword in a long text that holds no other, at every place in turn:
// each level finds it where it starts, whichever stretch of the text the
// start falls in.
TEST(BlockShift, AKeywordIsFoundWhereverItStarts) {
    std::mt19937 rng(testSeed());
    auto letters = [&](char first, std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s += static_cast<char>(first + static_cast<char>(rng() % 13));
        }
        return s;
    };
    std::vector<std::string> keywords;
    for (int k = 0; k < 1000; ++k) {
        keywords.push_back(letters('a', 4 + rng() % 9));  // a to m
    }
    SetPtr set = makeSet(keywords, nullptr);
    ASSERT_NE(set->blocks, nullptr);
    const std::string filler = letters('n', 9000);  // n to z
    for (const SearchLevel level : runnableLevels()) {
        LevelGuard guard(level);
        for (std::size_t at = 0; at + 12 <= filler.size(); ++at) {
            const std::size_t k = at % keywords.size();
            const std::string text = filler.substr(0, at) + keywords[k] + filler.substr(at);
            KeywordMatch match{-1, nullptr, 0};
            const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
            ASSERT_EQ(searchKeywordSet(set.get(), data, text.size(), &match), data + at)
                << "at " << at << " level " << searchLevelName(level);
            ASSERT_EQ(match.matchLength, static_cast<std::int32_t>(keywords[k].size()));
        }
    }
}

// Which sets get a table: more keywords than the candidate filter takes,
// none shorter than two bytes; and the window and block it uses.
TEST(BlockShift, SetsItServes) {
    struct Case {
        const char* name;
        std::vector<std::string> keywords;
        bool tabled;
        std::int32_t window;
        std::int32_t block;
    };
    std::vector<std::string> nine, nineShort, nineWithOne, nineLong;
    for (int i = 0; i < 9; ++i) {
        nine.push_back("word" + std::to_string(i) + "x");
        nineShort.push_back("w" + std::to_string(i));
        nineWithOne.push_back(i == 4 ? "w" : "word" + std::to_string(i));
        nineLong.push_back(std::string(300, 'a') + std::to_string(i));
    }
    std::vector<std::string> eight(nine.begin(), nine.end() - 1);
    const Case cases[] = {
        {"eight keywords", eight, false, 0, 0},
        {"nine keywords", nine, true, 6, 3},
        {"shortest of two bytes", nineShort, true, 2, 2},
        {"a keyword of one byte", nineWithOne, false, 0, 0},
        {"window capped", nineLong, true, 255, 3},
    };
    for (const Case& c : cases) {
        SetPtr set = makeSet(c.keywords, nullptr);
        ASSERT_EQ(set->blocks != nullptr, c.tabled) << c.name;
        if (c.tabled) {
            EXPECT_EQ(set->blocks->window, c.window) << c.name;
            EXPECT_EQ(set->blocks->blockBytes, c.block) << c.name;
        }
    }
}

}  // namespace
}  // namespace korvalin
