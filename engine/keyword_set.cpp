// Keyword sets: creation, insertion into the trie of reversed keywords (AVL
// link trees), the common preparation with the single-keyword branch, the
// Boyer-Moore search for a single keyword, and destruction.
#include "engine/keyword_set.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korvalin {

// addKeyword and prepareKeywordSet return this array itself, so the text lives for the whole
// program.
const char kMemoryExhausted[] = "memory exhausted";

namespace {

// Takes the node from the set's arena and clears every link and shift field. Depth is the parent's
// plus one, so the root has depth 0 and a node's depth is the length of the reversed suffix it
// spells. Returns null when the arena has no memory.
TrieNode* newNode(KeywordSet* set, TrieNode* parent) {
    auto* node = static_cast<TrieNode*>(set->arena.allocate(sizeof(TrieNode)));
    if (node == nullptr) {
        return nullptr;
    }
    node->acceptCode = 0;
    node->linkTree = nullptr;
    node->parentNode = parent;
    node->levelNext = nullptr;
    node->failNode = nullptr;
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    node->advance = 0;
    node->advanceLimit = 0;
    return node;
}

// One step of the path from a node's link-tree slot down to where a key
// belongs: entry 0 is the slot itself (side: lower), later entries are the
// links passed with the side taken from each.
struct PathEntry {
    TrieLink* link;
    bool higher;
};

// An AVL tree of height 12 needs at least 376 links, but a node has at most 256 (one per byte
// value). A search for an absent byte therefore passes at most 11 links.
constexpr int kPathEntries = 12;  // the slot plus at most 11 links

// A null link in the entry stands for the node's own slot, so the subtree becomes the root of the
// link tree. This serves both to attach a new link and to put a rotated subtree where its old top
// was.
void hang(TrieNode* node, const PathEntry& entry, TrieLink* subtree) {
    if (entry.link == nullptr) {
        node->linkTree = subtree;
    } else if (entry.higher) {
        entry.link->higherLink = subtree;
    } else {
        entry.link->lowerLink = subtree;
    }
}

// The subtree of `link` on its higher side when `higher`, else its lower.
TrieLink*& side(TrieLink* link, bool higher) {
    return higher ? link->higherLink : link->lowerLink;
}

// Brings `x`, two levels heavier on its `heavy` side, back into balance: a
// single rotation when the new link went to the same side below that side's
// child (`sameSide`), else a double one. Returns the subtree's new top.
TrieLink* rotate(TrieLink* x, bool heavy, bool sameSide) {
    const std::int8_t sign = heavy ? 1 : -1;
    TrieLink* y = side(x, heavy);
    if (sameSide) {
        side(x, heavy) = side(y, !heavy);
        side(y, !heavy) = x;
        // After a single rotation both links are level, and the subtree is as tall as it was
        // before the insertion.
        x->balance = 0;
        y->balance = 0;
        return y;
    }
    TrieLink* z = side(y, !heavy);
    side(x, heavy) = side(z, !heavy);
    side(y, !heavy) = side(z, heavy);
    side(z, !heavy) = x;
    side(z, heavy) = y;
    // Example with heavy higher (sign 1): if z leaned higher, its taller higher subtree goes under
    // y, leaving y level, while x gets z's shorter lower subtree and leans lower (-1).
    x->balance = static_cast<std::int8_t>(z->balance == sign ? -sign : 0);
    y->balance = static_cast<std::int8_t>(z->balance == -sign ? sign : 0);
    z->balance = 0;
    return z;
}

// Restores the AVL balance after a new link was hung under path[last].
void rebalance(TrieNode* node, PathEntry* path, int last) {
    // Walks up from the link the new one hangs under. Each level link becomes one taller on the
    // side taken, and the growth goes on upward. The walk stops at the first link that already
    // leaned, or at the slot (d 0), where the whole tree grew and nothing needs fixing.
    int d = last;
    while (d >= 1 && path[d].link->balance == 0) {
        path[d].link->balance = path[d].higher ? 1 : -1;
        --d;
    }
    if (d == 0) {
        return;
    }
    TrieLink* x = path[d].link;
    x->balance = static_cast<std::int8_t>(x->balance + (path[d].higher ? 1 : -1));
    // The link leaned the other way and is now level, so no height changed above it.
    if (x->balance == 0) {
        return;
    }
    // d < last holds here: a link whose taken side was empty cannot already lean to that side, so
    // it cannot reach ±2 at d == last, and path[d + 1] exists. The rotated subtree replaces x in
    // path[d - 1].
    const bool heavy = x->balance == 2;
    hang(node, path[d - 1], rotate(x, heavy, path[d + 1].higher == heavy));
}

}  // namespace

KeywordSet* createKeywordSet(const std::uint8_t* foldTable, ArenaChunkFunction chunkFunction) {
    // malloc plus placement new lets destroyKeywordSet run the destructor and then free the
    // record. When the root node cannot be had, the arena is released through that same path.
    void* record = std::malloc(sizeof(KeywordSet));
    if (record == nullptr) {
        return nullptr;
    }
    auto* set = new (record) KeywordSet(chunkFunction);
    set->keywordCount = 0;
    set->rootNode = newNode(set, nullptr);
    if (set->rootNode == nullptr) {
        destroyKeywordSet(set);
        return nullptr;
    }
    set->shortestLength = INT32_MAX;
    set->longestLength = -1;
    set->soleKeyword = nullptr;
    set->rootChildTable = nullptr;
    set->repeatShift = 0;
    set->foldTable = foldTable;
    set->filter.count = 0;
    set->blocks = nullptr;
    return set;
}

const char* addKeyword(KeywordSet* set, const std::uint8_t* bytes, std::int32_t length) {
    TrieNode* node = set->rootNode;
    // Walks from the last byte to the first, folded when there is a table, so the trie spells
    // reversed keywords. A missing link is created together with its child before it is hung, and
    // a failure returns before hanging it.
    for (std::int32_t i = length - 1; i >= 0; --i) {
        const std::uint8_t b = set->foldTable != nullptr ? set->foldTable[bytes[i]] : bytes[i];
        PathEntry path[kPathEntries];
        int last = 0;
        path[0] = {nullptr, false};
        TrieLink* link = node->linkTree;
        while (link != nullptr && link->keyByte != b) {
            const bool higher = b > link->keyByte;
            path[++last] = {link, higher};
            link = higher ? link->higherLink : link->lowerLink;
        }
        if (link != nullptr) {
            node = link->childNode;
            continue;
        }
        auto* added = static_cast<TrieLink*>(set->arena.allocate(sizeof(TrieLink)));
        TrieNode* child = added != nullptr ? newNode(set, node) : nullptr;
        if (child == nullptr) {
            return kMemoryExhausted;
        }
        added->lowerLink = nullptr;
        added->higherLink = nullptr;
        added->childNode = child;
        added->keyByte = b;
        added->balance = 0;
        hang(node, path[last], added);
        rebalance(node, path, last);
        node = child;
    }
    // The code stays odd for every index, so 0 means not accepting and code >> 1 gives the index.
    // A duplicate keeps its first index, but keywordCount still grows, so indices follow the order
    // of the calls. Example: "cat" then "at" gives the node spelling "ta" the code 3.
    if (node->acceptCode == 0) {
        node->acceptCode = 2 * static_cast<std::uint32_t>(set->keywordCount) + 1;
    }
    ++set->keywordCount;
    if (node->depth < set->shortestLength) {
        set->shortestLength = node->depth;
    }
    if (node->depth > set->longestLength) {
        set->longestLength = node->depth;
    }
    return nullptr;
}

const char* prepareKeywordSet(KeywordSet* set) {
    std::uint8_t skips[256];
    // A text byte found in no keyword moves the window by the shortest length, capped to fit a
    // byte.
    const int initial = set->shortestLength < 256 ? set->shortestLength : 255;
    std::memset(skips, initial, sizeof skips);

    if (set->keywordCount == 1 && set->foldTable == nullptr) {
        const std::int32_t n = set->shortestLength;
        auto* keyword =
            static_cast<std::uint8_t*>(set->arena.allocate(static_cast<std::size_t>(n)));
        if (keyword == nullptr) {
            return kMemoryExhausted;
        }
        // Each node of a lone keyword's trie has exactly one link, spelling the keyword from its
        // end. For "abc", the byte 'c' is stored in keyword[2].
        const TrieNode* node = set->rootNode;
        for (std::int32_t j = 0; j < n; ++j) {
            keyword[n - 1 - j] = node->linkTree->keyByte;
            node = node->linkTree->childNode;
        }
        set->soleKeyword = keyword;
        // Later positions overwrite earlier ones, so a byte's skip is its distance from its last
        // occurrence to the end, and only the last byte gets 0. Example "abca": a 0, b 2, c 1, all
        // others 4.
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t distance = n - 1 - i;
            skips[keyword[i]] = static_cast<std::uint8_t>(distance < 256 ? distance : 255);
        }
        // Distance back from the last byte to its nearest earlier copy, or n when there is none.
        // Example: "abca" gives 3, "abab" gives 2.
        set->repeatShift = n;
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            if (keyword[i] == keyword[n - 1]) {
                set->repeatShift = n - 1 - i;
            }
        }
    } else {
        set->rootChildTable = static_cast<TrieNode**>(set->arena.allocate(256 * sizeof(TrieNode*)));
        if (set->rootChildTable == nullptr) {
            return kMemoryExhausted;
        }
        prepareKeywordTrie(set, skips);
    }

    if (set->foldTable != nullptr) {
        // The skip table is indexed by the raw text byte, so the search never folds: each raw byte
        // takes the skip of its folded form.
        for (int v = 0; v < 256; ++v) {
            set->skipTable[v] = skips[set->foldTable[v]];
        }
    } else {
        std::memcpy(set->skipTable, skips, sizeof skips);
    }
    // Both builders run after the trie and the skip table are ready. buildKeywordFilter never
    // fails, so preparation reports success from here on.
    buildKeywordFilter(set);
    buildBlockShiftTable(set);
    return nullptr;
}

void* allocateFromArena(KeywordSet* set, std::int32_t size) {
    return set->arena.allocate(static_cast<std::size_t>(size));
}

const std::uint8_t* searchKeywordSet(const KeywordSet* set, const std::uint8_t* text,
                                     std::size_t size, KeywordMatch* match) {
    const SearchLevel level = searchLevel();
    // The tries run in this order: filter, block-shift table, Boyer-Moore, trie. A text shorter
    // than the filter's shortest keyword cannot match, and searchWithFilter requires at least that
    // size. When that call returns false, the next way is tried.
    if (set->filter.count > 0 && level != SearchLevel::Reference) {
        if (size < static_cast<std::size_t>(set->filter.shortest)) {
            return nullptr;
        }
        const std::uint8_t* found;
        std::int32_t which;
        if (searchWithFilter(set->filter, text, size, level, &found, &which)) {
            if (found != nullptr && match != nullptr) {
                match->keywordIndex = set->filter.keywords[which].index;
                match->matchStart = found;
                match->matchLength = set->filter.keywords[which].length;
            }
            return found;
        }
    }
    if (set->blocks != nullptr && level != SearchLevel::Reference) {
        const BlockKeyword* which;
        const std::uint8_t* found = searchBlockShift(*set->blocks, text, size, &which);
        if (found != nullptr && match != nullptr) {
            match->keywordIndex = which->index;
            match->matchStart = found;
            match->matchLength = which->length;
        }
        return found;
    }
    if (set->keywordCount == 1 && set->foldTable == nullptr) {
        const std::uint8_t* found = searchSoleKeyword(set, text, size);
        if (found != nullptr && match != nullptr) {
            match->keywordIndex = 0;
            match->matchStart = found;
            match->matchLength = set->shortestLength;
        }
        return found;
    }
    return searchKeywordTrie(set, text, size, match);
}

const std::uint8_t* searchSoleKeyword(const KeywordSet* set, const std::uint8_t* text,
                                      std::size_t size) {
    const std::int32_t n = set->shortestLength;
    const std::uint8_t* const keyword = set->soleKeyword;
    const std::uint8_t* const skip = set->skipTable;
    const std::size_t length = static_cast<std::size_t>(n);
    // An empty sole keyword matches at the start of the text.
    if (n == 0) {
        return text;
    }
    if (length > size) {
        return nullptr;
    }
    if (n == 1) {
        return static_cast<const std::uint8_t*>(std::memchr(text, keyword[0], size));
    }
    const std::uint8_t* const end = text + size;
    const std::uint8_t guard = keyword[n - 2];
    const std::int32_t repeat = set->repeatShift;
    // e is one past the end of the current window [e - n, e).
    const std::uint8_t* e = text + n;

    // A candidate window ends at e and its last byte is the keyword's last
    // byte: compare the next-to-last byte first, then the rest.
    auto matchesAt = [&](const std::uint8_t* windowEnd) {
        if (windowEnd[-2] != guard) {
            return false;
        }
        for (std::int32_t i = 3; i <= n; ++i) {
            if (windowEnd[-i] != keyword[n - i]) {
                return false;
            }
        }
        return true;
    };

    // One pass makes at most ten moves, each at most n. Starting at e <= limit = end - 11n, they
    // keep e <= end - n, so e[-1] and the repeat move stay in the text. Since size > 12n, limit
    // lies beyond text + n.
    if (size > 12 * length) {
        // At most ten moves of at most n bytes each between two bound tests.
        const std::uint8_t* const limit = end - 11 * length;
        while (e <= limit) {
            std::uint8_t d;
            e += skip[e[-1]];
            d = skip[e[-1]];
            e += d;
            // A zero skip means the window's last byte equals the keyword's last byte, so the loop
            // leaves to verify.
            if (d != 0) {
                e += skip[e[-1]];
                e += skip[e[-1]];
                d = skip[e[-1]];
                e += d;
                if (d != 0) {
                    e += skip[e[-1]];
                    e += skip[e[-1]];
                    d = skip[e[-1]];
                    e += d;
                    if (d != 0) {
                        e += skip[e[-1]];
                        e += skip[e[-1]];
                        continue;
                    }
                }
            }
            if (matchesAt(e)) {
                return e - n;
            }
            // After a failed check, the window moves by the smallest shift that puts another copy
            // of the last byte under its end.
            e += repeat;
        }
    }

    std::ptrdiff_t d = skip[e[-1]];
    // Keeping d <= end - e keeps e within the text. This handles short texts and whatever the
    // unrolled loop left, and a zero skip still adds 0 and then verifies.
    while (d <= end - e) {
        e += d;
        d = skip[e[-1]];
        if (d != 0) {
            continue;
        }
        if (matchesAt(e)) {
            return e - n;
        }
        d = repeat;
    }
    return nullptr;
}

void destroyKeywordSet(KeywordSet* set) {
    if (set == nullptr) {
        return;
    }
    // The destructor releases the arena, with every node, link and keyword copy, before the record
    // goes back to free. A null set is accepted.
    set->~KeywordSet();
    std::free(set);
}

}  // namespace korvalin
