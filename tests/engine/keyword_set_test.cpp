// Keyword sets against a brute-force model, the documented single cases,
// the AVL link trees and running out of arena memory.
#include "engine/keyword_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/ascii_fold.h"
#include "tests/engine/engine_model.h"
#include "tests/engine/search_levels.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

using SetPtr = std::unique_ptr<KeywordSet, KeywordSetDeleter>;

// The fold table handed to createKeywordSet when case is ignored; the documented cases expect \xC9
// and \xE9 to stay distinct under it, as under model::fold, which folds only A to Z.
const std::uint8_t* const kFold = asciiFoldTable();

const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Builds a set in the order the engine needs: create, add each keyword, then prepare. A null
// return from addKeyword or prepareKeywordSet means success, anything else is a message. EXPECT
// rather than ASSERT lets a failing step be reported while the test goes on with the set. The
// order of the keywords fixes the index each keyword reports.
SetPtr makeSet(const std::vector<std::string>& keywords, bool ignoreCase) {
    SetPtr set(createKeywordSet(ignoreCase ? kFold : nullptr));
    EXPECT_NE(set, nullptr);
    for (const std::string& k : keywords) {
        EXPECT_EQ(addKeyword(set.get(), bytes(k), static_cast<std::int32_t>(k.size())), nullptr);
    }
    EXPECT_EQ(prepareKeywordSet(set.get()), nullptr);
    return set;
}

// A miss equals any other miss: start, length and index are compared only when both sides found
// something.
struct Found {
    bool found;
    std::size_t start;
    int length;
    int index;
    bool operator==(const Found& o) const {
        return found == o.found &&
               (!found || (start == o.start && length == o.length && index == o.index));
    }
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    if (!f.found) {
        return os << "none";
    }
    return os << "start " << f.start << " length " << f.length << " index " << f.index;
}

// The record starts out with sentinel values. A miss must leave keywordIndex at -7 and matchStart
// null, so any write on a miss shows up. On a hit, matchStart must equal the returned pointer, and
// the start is turned into an offset from the text's first byte.
Found search(const KeywordSet* set, const std::string& text) {
    KeywordMatch match{-7, nullptr, -7};
    const std::uint8_t* p = searchKeywordSet(set, bytes(text), text.size(), &match);
    if (p == nullptr) {
        // A miss leaves the record alone.
        EXPECT_EQ(match.keywordIndex, -7);
        EXPECT_EQ(match.matchStart, nullptr);
        return {false, 0, 0, 0};
    }
    EXPECT_EQ(match.matchStart, p);
    return {true, static_cast<std::size_t>(p - bytes(text)), match.matchLength, match.keywordIndex};
}

// The model folds keywords and text the same way and scans positions 0 to text.size() inclusive.
// An empty keyword therefore matches even an empty text, at start 0.
Found expected(const std::vector<std::string>& keywords, const std::string& text, bool ignoreCase) {
    std::vector<std::string> k;
    for (const std::string& w : keywords) {
        k.push_back(model::folded(w, ignoreCase));
    }
    const model::Occurrence o =
        model::leftmostLongest(k, model::folded(text, ignoreCase), 0, text.size());
    if (!o.found) {
        return {false, 0, 0, 0};
    }
    // A single keyword without fold table always reports index 0; several
    // keywords report the first-added keyword with the matched bytes.
    return {true, o.start, static_cast<int>(o.length), o.index};
}

struct Case {
    std::vector<std::string> keywords;
    bool ignoreCase;
    std::string text;
    Found want;
};

// Worked cases: with "ab" and "abc" on "abcab" both start at 0, and the longer "abc" wins with
// length 3 and index 1. With "" and "xab" the empty keyword at 0 is leftmost, giving length 0.
// With k300 and "qqqr" on 299 q's then "r", k300 never fits, and "qqqr" starts at 299 - 3 = 296.
TEST(KeywordSet, DocumentedCases) {
    const std::string k300(300, 'q');
    const Case cases[] = {
        {{""}, false, "abc", {true, 0, 0, 0}},
        {{""}, false, "", {true, 0, 0, 0}},
        {{"abc"}, false, "ab", {false, 0, 0, 0}},
        {{"x"}, false, "abcx", {true, 3, 1, 0}},
        {{"ab"}, false, "zzab", {true, 2, 2, 0}},
        {{"aa"}, false, "aaa", {true, 0, 2, 0}},
        {{"end"}, false, "the end", {true, 4, 3, 0}},
        {{"the"}, false, "the end", {true, 0, 3, 0}},
        {{"bc", "abcd"}, false, "abcd", {true, 0, 4, 1}},
        {{"ab", "bcd"}, false, "abcd", {true, 0, 2, 0}},
        {{"b", "abc"}, false, "xabc", {true, 1, 3, 1}},
        {{"ab", "abc"}, false, "abcab", {true, 0, 3, 1}},
        {{"Foo"}, true, "fOO", {true, 0, 3, 0}},
        {{"Foo"}, true, "xxFOO", {true, 2, 3, 0}},
        {{"\xC9"}, true, "\xE9", {false, 0, 0, 0}},
        {{"\xE9"}, true, "\xC9", {false, 0, 0, 0}},
        {{"dup", "dup"}, false, "a dup", {true, 2, 3, 0}},
        {{"", "ab"}, false, "abc", {true, 0, 2, 1}},
        {{"", "ab"}, false, "xab", {true, 0, 0, 0}},
        {{"", "ab"}, false, "", {true, 0, 0, 0}},
        {{"abc", "bc"}, false, "ab", {false, 0, 0, 0}},
        {{k300}, false, std::string(50, 'x') + k300 + "yy", {true, 50, 300, 0}},
        {{k300}, false, k300.substr(0, 299) + "r", {false, 0, 0, 0}},
        {{k300, "qqqr"}, true, std::string(299, 'q') + "r", {true, 296, 4, 1}},
        {{}, false, "anything", {false, 0, 0, 0}},
    };
    // Each case is rebuilt at each runnable level; the guard holds the level only for this loop
    // body.
    for (const SearchLevel level : runnableLevels()) {
        LevelGuard guard(level);
        for (const Case& c : cases) {
            SetPtr set = makeSet(c.keywords, c.ignoreCase);
            EXPECT_EQ(search(set.get(), c.text), c.want)
                << "text '" << c.text << "' level " << searchLevelName(level);
        }
    }
}

// For "ab", a byte not in the keyword skips 2, "a" skips 1 and the last byte "b" skips 0: the skip
// is the distance from the end, capped by the shortest keyword. With a shortest keyword of 280
// bytes the cap is 255, so an absent "z" gets 255, not 280.
TEST(KeywordSet, SkipValuesStayWithinOneByteAndTheShortestKeyword) {
    for (const bool ignoreCase : {false, true}) {
        SetPtr set = makeSet({std::string(300, 'a') + "b", std::string(280, 'c')}, ignoreCase);
        for (int v = 0; v < 256; ++v) {
            EXPECT_LE(set->skipTable[v], 255);
        }
        EXPECT_EQ(set->skipTable[std::uint8_t{'z'}], 255);
        EXPECT_EQ(set->skipTable[std::uint8_t{'b'}], 0);
        SetPtr one = makeSet({"ab"}, false);
        EXPECT_EQ(one->skipTable[std::uint8_t{'z'}], 2);
        EXPECT_EQ(one->skipTable[std::uint8_t{'a'}], 1);
        EXPECT_EQ(one->skipTable[std::uint8_t{'b'}], 0);
    }
}

// Links run from the last byte backwards (c, then b, then a), so "bc" ends on the path of "abc".
// Both asserted accept codes fit 2 × index + 1: "bc" (index 1) gives 3, "abc" (index 0) gives 1.
TEST(KeywordSet, TailOfAnotherKeywordEndsOnItsPath) {
    SetPtr set = makeSet({"abc", "bc"}, false);
    const TrieLink* c = findLink(set->rootNode, 'c');
    ASSERT_NE(c, nullptr);
    const TrieLink* b = findLink(c->childNode, 'b');
    ASSERT_NE(b, nullptr);
    const TrieLink* a = findLink(b->childNode, 'a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b->childNode->acceptCode, 3u);  // "bc", index 1
    EXPECT_EQ(a->childNode->acceptCode, 1u);  // "abc", index 0
    EXPECT_EQ(set->keywordCount, 2);
}

// Height of a link tree, checking order and balance factors on the way.
int checkedHeight(const TrieLink* link, int low, int high) {
    // An empty subtree has height 0. low and high narrow at each step, so every key must also lie
    // within the bounds its ancestors set.
    if (link == nullptr) {
        return 0;
    }
    EXPECT_GE(link->keyByte, low);
    EXPECT_LE(link->keyByte, high);
    const int lower = checkedHeight(link->lowerLink, low, link->keyByte - 1);
    const int higher = checkedHeight(link->higherLink, link->keyByte + 1, high);
    // The stored balance factor must be the higher height minus the lower height, and an AVL tree
    // allows it to be no more than 1 in either direction.
    EXPECT_EQ(link->balance, higher - lower);
    EXPECT_LE(std::abs(higher - lower), 1);
    return 1 + std::max(lower, higher);
}

// Insertion is ascending, descending and scrambled. Since 97 is odd, (b * 97 + 13) % 256 visits
// each byte 0..255 exactly once.
TEST(KeywordSet, LinkTreesStayBalancedForAllByteValues) {
    std::vector<int> orders[3];
    for (int b = 0; b < 256; ++b) {
        orders[0].push_back(b);
        orders[1].push_back(255 - b);
        orders[2].push_back((b * 97 + 13) % 256);  // a scrambled order
    }
    for (const auto& order : orders) {
        SetPtr set(createKeywordSet(nullptr));
        for (int b : order) {
            const std::uint8_t byte = static_cast<std::uint8_t>(b);
            ASSERT_EQ(addKeyword(set.get(), &byte, 1), nullptr);
        }
        // An AVL tree of height 12 needs at least 376 nodes, so 256 links fit in a height of at
        // most 11.
        EXPECT_LE(checkedHeight(set->rootNode->linkTree, 0, 255), 11);
        for (int b = 0; b < 256; ++b) {
            const TrieLink* link = findLink(set->rootNode, static_cast<std::uint8_t>(b));
            ASSERT_NE(link, nullptr) << b;
            EXPECT_EQ(link->keyByte, b);
        }
        ASSERT_EQ(prepareKeywordSet(set.get()), nullptr);
        // The leftmost byte \x01 matches its one-byte keyword. Its index is the position of 1 in
        // the insertion order: 1 when ascending, 254 when descending.
        const std::string text = "\x01\x02";
        const int indexOfOne =
            static_cast<int>(std::find(order.begin(), order.end(), 1) - order.begin());
        EXPECT_EQ(search(set.get(), text), (Found{true, 0, 1, indexOfOne}));
    }
}

// Random keyword sets against the model: duplicates, the empty keyword,
// keywords that are tails or beginnings of each other, long keywords, bytes
// from 0x80 up, with and without the fold table, texts around 4n, 11n and
// 12n bytes; at every search level.
void matchModelOnRandomSets(SearchLevel level);

TEST(KeywordSet, MatchesModelOnRandomSets) {
    for (const SearchLevel level : runnableLevels()) {
        LevelGuard guard(level);
        matchModelOnRandomSets(level);
    }
}

// n is at least 1, so an empty shortest keyword does not turn every size into zero or make 4 * n -
// 1 wrap.
void matchModelOnRandomSets(SearchLevel level) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const std::string alphabet = "abAB \xE8\xC9\xE9_";
    auto randomString = [&](std::size_t length) { return pick.string(alphabet, length); };
    for (int round = 0; round < 20000; ++round) {
        const bool ignoreCase = pick(2) == 1;
        const bool longOnes = round % 50 == 0;
        std::vector<std::string> keywords;
        // Every third round uses a single keyword (1 + pick(1)); the other rounds use 1 to 5.
        const std::size_t count = 1 + pick(round % 3 == 0 ? 1 : 5);
        for (std::size_t k = 0; k < count; ++k) {
            // Kind 0 copies a keyword, kind 1 takes a tail and kind 2 a beginning. A cut of 0 or
            // of the full length may also yield the empty keyword or a full copy. Kind 3 adds the
            // empty keyword only in rounds divisible by 7.
            const std::size_t kind = pick(10);
            if (kind == 0 && !keywords.empty()) {
                keywords.push_back(keywords[pick(keywords.size())]);  // duplicate
            } else if (kind <= 2 && !keywords.empty()) {
                const std::string& other = keywords[pick(keywords.size())];
                const std::size_t cut = other.empty() ? 0 : pick(other.size() + 1);
                keywords.push_back(kind == 1 ? other.substr(cut) : other.substr(0, cut));
            } else if (kind == 3 && round % 7 == 0) {
                keywords.push_back("");
            } else {
                const std::size_t length =
                    longOnes ? 250 + pick(60) : 1 + pick(pick(4) == 0 ? 12 : 4);
                keywords.push_back(randomString(length));
            }
        }
        std::size_t shortest = SIZE_MAX;
        for (const std::string& k : keywords) {
            shortest = std::min(shortest, k.size());
        }
        const std::size_t n = std::max<std::size_t>(shortest, 1);
        const std::size_t sizes[] = {4 * n - 1, 4 * n,      4 * n + 1,         11 * n,
                                     12 * n,    12 * n + 1, 30 * n + pick(40), pick(8)};
        const std::size_t size = sizes[pick(std::size(sizes))];
        std::string text = randomString(size);
        // Plant a keyword (possibly in another case) now and then.
        if (pick(2) == 0 && !keywords.empty()) {
            std::string planted = keywords[pick(keywords.size())];
            if (planted.size() <= text.size()) {
                // Only lowercase ASCII letters are switched to upper case, since the fold table
                // changes no bytes from 0x80 up.
                if (ignoreCase) {
                    for (char& c : planted) {
                        if (c >= 'a' && c <= 'z' && pick(2) == 0)
                            c = static_cast<char>(c - 0x20);
                    }
                }
                text.replace(pick(text.size() - planted.size() + 1), planted.size(), planted);
            }
        }
        SetPtr set = makeSet(keywords, ignoreCase);
        const Found got = search(set.get(), text);
        const Found want = expected(keywords, text, ignoreCase);
        if (!(got == want)) {
            std::string list;
            for (const std::string& k : keywords)
                list += "[" + k + "] ";
            FAIL() << "seed " << seed << " level " << searchLevelName(level) << " round " << round
                   << " ignoreCase " << ignoreCase << " keywords " << list << " text [" << text
                   << "]: got " << got << ", want " << want;
        }
    }
}

// The single-keyword search gives the same answer whether or not its fast
// loop runs: a long text, the same text cut to 12n and 12n + 1 bytes, and a
// keyword placed within the last 11n bytes. (The byte loops alone.)
TEST(KeywordSet, SoleKeywordFastAndTailLoopsAgree) {
    // Keywords are built from "ab\xE8" and texts from "abc\xE8", so a "c" in the text never
    // matches a keyword byte. Sizes of 12n, 12n + 1 and 40n put the search on both sides of the
    // fast loop's threshold.
    LevelGuard guard(SearchLevel::Reference);
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 2 + rng() % 9;
        std::string keyword;
        for (std::size_t i = 0; i < n; ++i)
            keyword += "ab\xE8"[rng() % 3];
        SetPtr set = makeSet({keyword}, false);
        const std::size_t size = (round % 3 == 0) ? 12 * n : (round % 3 == 1) ? 12 * n + 1 : 40 * n;
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += "abc\xE8"[rng() % 4];
        const Found got = search(set.get(), text);
        const Found want = expected({keyword}, text, false);
        ASSERT_EQ(got, want) << "seed " << seed << " keyword [" << keyword << "] text [" << text
                             << "]";
    }
}

// The number of allocations countedChunk still grants; once it reaches 0, every request returns
// null without allocating.
std::size_t chunksLeft = 0;
void* countedChunk(std::size_t size) {
    if (chunksLeft == 0) {
        return nullptr;
    }
    --chunksLeft;
    return std::malloc(size);
}

// With no chunk left, createKeywordSet itself fails and returns null. With one chunk, the set and
// "ab" fit, but 5000 bytes do not. The failed keyword leaves no trace: the count stays 1 and the
// longest length stays 2. Granting more chunks then lets prepare succeed, and "ab" is found at
// offset 2.
TEST(KeywordSet, ArenaExhaustionComesBackAsMessage) {
    chunksLeft = 0;
    EXPECT_EQ(createKeywordSet(nullptr, countedChunk), nullptr);
    chunksLeft = 1;
    SetPtr set(createKeywordSet(nullptr, countedChunk));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(addKeyword(set.get(), bytes("ab"), 2), nullptr);
    // A keyword that needs more than the first chunk runs out part way.
    const std::string big(5000, 'z');
    EXPECT_STREQ(addKeyword(set.get(), bytes(big), static_cast<std::int32_t>(big.size())),
                 "memory exhausted");
    EXPECT_EQ(set->keywordCount, 1);
    EXPECT_EQ(set->longestLength, 2);
    chunksLeft = 1000;
    ASSERT_EQ(prepareKeywordSet(set.get()), nullptr);
    EXPECT_EQ(search(set.get(), "xxab"), (Found{true, 2, 2, 0}));
}

}  // namespace
}  // namespace korvalin
