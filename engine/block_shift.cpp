// Building a keyword set's block-shift table and searching with it.
#include "engine/block_shift.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/keyword_set.h"

namespace korvalin {

namespace {

// Identity folding, for sets compared exactly.
struct Exact {
    std::uint8_t operator()(std::uint8_t b) const { return b; }
};

// Folding through the set's table.
struct Folded {
    const std::uint8_t* table;
    std::uint8_t operator()(std::uint8_t b) const { return table[b]; }
};

// The hash of the block of `bytes` bytes that ends at `last` (inclusive),
// its bytes folded by `fold`. Two bytes index the table exactly.
template <typename Fold>
inline std::uint32_t blockHash(const std::uint8_t* last, std::int32_t bytes, Fold fold) {
    if (bytes == 2) {
        return static_cast<std::uint32_t>(fold(last[-1])) << 8 | fold(last[0]);
    }
    return ((static_cast<std::uint32_t>(fold(last[-2])) << 10) ^
            (static_cast<std::uint32_t>(fold(last[-1])) << 5) ^ fold(last[0])) &
           (kBlockHashes - 1);
}

// The distinct keywords of a prepared set, each with the index of the
// first keyword that ended at its node; empty when memory ran out.
std::vector<BlockKeyword> distinctKeywords(KeywordSet* set) {
    std::vector<BlockKeyword> keywords;
    for (const TrieNode* node = set->rootNode; node != nullptr; node = node->levelNext) {
        if (node->acceptCode == 0) {
            continue;
        }
        auto* bytes = static_cast<std::uint8_t*>(allocateFromArena(set, node->depth));
        if (bytes == nullptr) {
            return {};
        }
        spellKeyword(node, bytes);
        keywords.push_back(
            BlockKeyword{bytes, node->depth, static_cast<std::int32_t>(node->acceptCode >> 1)});
    }
    return keywords;
}

// Lowers the shifts for every block of each keyword's window: a block that
// ends j bytes before the window's end lets the window move j bytes at most.
void fillShifts(BlockShiftTable& table, const std::vector<BlockKeyword>& keywords) {
    const std::int32_t w = table.window;
    const std::int32_t b = table.blockBytes;
    std::memset(table.shift, w - b + 1, sizeof table.shift);
    for (const BlockKeyword& k : keywords) {
        for (std::int32_t end = b - 1; end < w; ++end) {
            const std::uint32_t h = blockHash(k.bytes + end, b, Exact());
            const auto distance = static_cast<std::uint8_t>(w - 1 - end);
            if (distance < table.shift[h]) {
                table.shift[h] = distance;
            }
        }
    }
}

// Groups the keywords by the hash of their window's last block, longest
// first within a group and, among equal lengths, in the order of addition.
bool fillBuckets(KeywordSet* set, BlockShiftTable& table, std::vector<BlockKeyword>& keywords) {
    const std::int32_t w = table.window;
    const std::int32_t b = table.blockBytes;
    auto hashOf = [&](const BlockKeyword& k) { return blockHash(k.bytes + w - 1, b, Exact()); };
    std::stable_sort(keywords.begin(), keywords.end(),
                     [&](const BlockKeyword& x, const BlockKeyword& y) {
                         const std::uint32_t hx = hashOf(x);
                         const std::uint32_t hy = hashOf(y);
                         if (hx != hy) {
                             return hx < hy;
                         }
                         return x.length != y.length ? x.length > y.length : x.index < y.index;
                     });
    const auto bytes = static_cast<std::int32_t>(keywords.size() * sizeof(BlockKeyword));
    table.keywords = static_cast<BlockKeyword*>(allocateFromArena(set, bytes));
    if (table.keywords == nullptr) {
        return false;
    }
    std::copy(keywords.begin(), keywords.end(), table.keywords);
    std::size_t next = 0;
    for (std::size_t h = 0; h <= kBlockHashes; ++h) {
        while (next < keywords.size() && hashOf(keywords[next]) < h) {
            ++next;
        }
        table.bucketStart[h] = static_cast<std::uint32_t>(next);
    }
    return true;
}

template <typename Fold>
bool keywordAt(const BlockKeyword& k, const std::uint8_t* s, Fold fold) {
    for (std::int32_t i = 0; i < k.length; ++i) {
        if (fold(s[i]) != k.bytes[i]) {
            return false;
        }
    }
    return true;
}

// The keyword of `table` that starts at s, longest first, among those whose
// window ends in a block of hash h; null when none does.
template <typename Fold>
const BlockKeyword* verifyWindow(const BlockShiftTable& table, std::uint32_t h,
                                 const std::uint8_t* s, const std::uint8_t* end, Fold fold) {
    const BlockKeyword* k = table.keywords + table.bucketStart[h];
    const BlockKeyword* const last = table.keywords + table.bucketStart[h + 1];
    for (; k != last; ++k) {
        if (k->length <= end - s && keywordAt(*k, s, fold)) {
            return k;
        }
    }
    return nullptr;
}

// One window walking a stretch of the text: the starts whose windows end
// before `limit`, in a text that ends at `end` (a keyword starting in the
// stretch may reach past it). Each step either moves the window or, where
// the table cannot rule the window's start out, compares the keywords
// there.
template <std::int32_t b, typename Fold>
struct BlockWalk {
    const BlockShiftTable* table;
    Fold fold;
    const std::uint8_t* last;   // the window's last byte; every start before it is ruled out
    const std::uint8_t* limit;  // one past the last byte of the stretch's last window
    const std::uint8_t* end;

    bool done() const { return last >= limit; }

    // One step; the start of a keyword found there (its entry in *which),
    // else null.
    const std::uint8_t* step(const BlockKeyword** which) {
        const std::uint32_t h = blockHash(last, b, fold);
        const std::uint8_t distance = table->shift[h];
        if (distance != 0) {
            last += distance;
            return nullptr;
        }
        const std::uint8_t* const start = last - (table->window - 1);
        if (const BlockKeyword* k = verifyWindow(*table, h, start, end, fold)) {
            *which = k;
            return start;
        }
        ++last;
        return nullptr;
    }

    const std::uint8_t* run(const BlockKeyword** which) {
        while (!done()) {
            if (const std::uint8_t* found = step(which)) {
                return found;
            }
        }
        return nullptr;
    }
};

// The starts in the first kAloneBytes of a text are walked by one window:
// a caller that searches again after each match, in a text where matches
// come thick, finds most of them there. The starts after them are walked
// by kWalks windows at once when each has kStretchBytes or more to walk.
constexpr std::size_t kAloneBytes = 4096;
constexpr std::size_t kStretchBytes = 512;
constexpr int kWalks = 8;

template <std::int32_t b, typename Fold>
const std::uint8_t* searchBlocks(const BlockShiftTable& table, const std::uint8_t* text,
                                 std::size_t size, const BlockKeyword** which, Fold fold) {
    const std::int32_t w = table.window;
    if (size < static_cast<std::size_t>(w)) {
        return nullptr;
    }
    const std::uint8_t* const end = text + size;
    const std::size_t rest = size > kAloneBytes ? size - kAloneBytes : 0;
    if (rest < kWalks * kStretchBytes) {
        return BlockWalk<b, Fold>{&table, fold, text + w - 1, end, end}.run(which);
    }
    const std::uint8_t* const stretches = text + kAloneBytes;
    if (const std::uint8_t* found =
            BlockWalk<b, Fold>{&table, fold, text + w - 1, stretches + w - 1, end}.run(which)) {
        return found;
    }
    // Each step waits on its table load, and the next step on the move it
    // gives: one window leaves the processor idle most of the time. Windows
    // for the starts in each stretch of the text do not wait on each other,
    // so their steps overlap. A keyword found in a stretch comes before any
    // in the stretches after it.
    BlockWalk<b, Fold> walks[kWalks] = {};
    const std::size_t stretch = rest / kWalks;
    for (int i = 0; i < kWalks; ++i) {
        const std::uint8_t* const from = stretches + stretch * static_cast<std::size_t>(i);
        const std::uint8_t* const limit = i + 1 < kWalks ? from + stretch + w - 1 : end;
        walks[i] = BlockWalk<b, Fold>{&table, fold, from + w - 1, limit, end};
    }
    const std::uint8_t* found[kWalks] = {};
    const BlockKeyword* entries[kWalks] = {};
    for (bool together = true; together;) {
        for (int i = 0; i < kWalks; ++i) {
            if (walks[i].done() || (found[i] = walks[i].step(&entries[i])) != nullptr) {
                together = false;
            }
        }
    }
    // The walks before the first that ended go on alone, in order.
    for (int i = 0; i < kWalks; ++i) {
        if (found[i] == nullptr) {
            found[i] = walks[i].run(&entries[i]);
        }
        if (found[i] != nullptr) {
            *which = entries[i];
            return found[i];
        }
    }
    return nullptr;
}

}  // namespace

void buildBlockShiftTable(KeywordSet* set) {
    set->blocks = nullptr;
    if (set->keywordCount <= kBlockShiftKeywords || set->shortestLength < 2) {
        return;
    }
    auto* table = static_cast<BlockShiftTable*>(
        allocateFromArena(set, static_cast<std::int32_t>(sizeof(BlockShiftTable))));
    if (table == nullptr) {
        return;
    }
    table->window = std::min<std::int32_t>(set->shortestLength, 255);
    table->blockBytes = table->window >= 4 ? 3 : 2;
    table->fold = set->foldTable;
    try {
        std::vector<BlockKeyword> keywords = distinctKeywords(set);
        if (keywords.empty()) {
            return;
        }
        fillShifts(*table, keywords);
        if (!fillBuckets(set, *table, keywords)) {
            return;
        }
    } catch (const std::bad_alloc&) {
        return;  // the trie search serves the set
    }
    set->blocks = table;
}

const std::uint8_t* searchBlockShift(const BlockShiftTable& table, const std::uint8_t* text,
                                     std::size_t size, const BlockKeyword** which) {
    if (table.blockBytes == 2) {
        return table.fold != nullptr ? searchBlocks<2>(table, text, size, which, Folded{table.fold})
                                     : searchBlocks<2>(table, text, size, which, Exact());
    }
    return table.fold != nullptr ? searchBlocks<3>(table, text, size, which, Folded{table.fold})
                                 : searchBlocks<3>(table, text, size, which, Exact());
}

}  // namespace korvalin
