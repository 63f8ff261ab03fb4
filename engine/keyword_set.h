// Keyword sets: the compiled form of a list of fixed byte strings, searched
// for the leftmost (then longest) occurrence of any of them.
//
// A set is created with createKeywordSet, filled with addKeyword, prepared
// once with prepareKeywordSet, searched any number of times and destroyed
// with destroyKeywordSet. The set record comes from malloc; every node, link
// and the keyword copy come from the set's arena and are released together.
// The caller owns the fold table (it must outlive the set, unchanged), the
// keyword bytes handed to addKeyword, the searched text and the match record.
//
// Failures: createKeywordSet returns null when memory runs out; addKeyword
// and prepareKeywordSet return the static text "memory exhausted", null on
// success. Searching allocates nothing and cannot fail. One thread per set;
// a prepared set is only read by searches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/arena.h"
#include "engine/block_shift.h"
#include "engine/keyword_filter.h"

namespace korvalin {

struct TrieNode;

// One outgoing link of a trie node; the links of a node form an AVL tree
// ordered by key byte (unsigned).
struct TrieLink {
    TrieLink* lowerLink;
    TrieLink* higherLink;
    TrieNode* childNode;
    std::uint8_t keyByte;  // folded when the set has a fold table
    std::int8_t balance;   // height(higher) - height(lower)
};

// A node of the trie of reversed keywords: a node of depth d spells the last
// d bytes of at least one keyword.
struct TrieNode {
    std::uint32_t acceptCode;  // 0, or 2 * index + 1 of the first keyword ending here
    TrieLink* linkTree;
    TrieNode* parentNode;
    TrieNode* levelNext;  // breadth-first order, linked by prepare
    TrieNode* failNode;   // deepest node whose string begins this one's
    std::int32_t depth;
    std::int32_t advance;       // window shift after a backward walk stopped here
    std::int32_t advanceLimit;  // upper bound for advance (prepare only)
};

// The first chunk of a set's arena: room for the trie of one keyword of
// a few dozen bytes, the common set (a search of many patterns holds one
// such set for each of them).
constexpr std::size_t kKeywordSetFirstChunk = 2048 - 32;

struct KeywordSet {
    explicit KeywordSet(ArenaChunkFunction chunkFunction)
        : arena(chunkFunction, kKeywordSetFirstChunk) {}
    Arena arena;
    std::int32_t keywordCount;
    TrieNode* rootNode;
    std::int32_t shortestLength;  // INT32_MAX while empty
    std::int32_t longestLength;   // -1 while empty
    std::uint8_t skipTable[256];  // by raw text byte; at most min(shortestLength, 255)
    // 256 entries in the arena, for sets searched through the trie; null
    // for a single keyword compared exactly, which never reads it.
    TrieNode** rootChildTable;
    std::uint8_t* soleKeyword;  // single keyword in reading order, or null
    std::int32_t repeatShift;
    const std::uint8_t* foldTable;  // not owned; null for exact matching
    KeywordFilter filter;           // candidate filter in front of the loops
    BlockShiftTable* blocks;        // for many keywords, in the arena; or null
};

struct KeywordMatch {
    std::int32_t keywordIndex;
    const std::uint8_t* matchStart;
    std::int32_t matchLength;
};

extern const char kMemoryExhausted[];  // "memory exhausted"

// `chunkFunction` gives the set's arena its chunks (malloc when null; a
// test seam for exhausted memory).
KeywordSet* createKeywordSet(const std::uint8_t* foldTable,
                             ArenaChunkFunction chunkFunction = nullptr);
const char* addKeyword(KeywordSet* set, const std::uint8_t* bytes, std::int32_t length);
const char* prepareKeywordSet(KeywordSet* set);

// Leftmost occurrence of any keyword in text[0, size); among occurrences that
// begin there, the longest (sets searched through the trie). Fills `match`
// (when given) only when it returns a non-null address. Above the
// Reference search level (search_level.h) a set with a filter is searched
// through it first, and a set with a block-shift table through that
// instead of the trie; the answers are the same.
const std::uint8_t* searchKeywordSet(const KeywordSet* set, const std::uint8_t* text,
                                     std::size_t size, KeywordMatch* match);

void destroyKeywordSet(KeywordSet* set);

// Internal steps, declared for the other engine files and the tests.
const std::uint8_t* searchSoleKeyword(const KeywordSet* set, const std::uint8_t* text,
                                      std::size_t size);
const std::uint8_t* searchKeywordTrie(const KeywordSet* set, const std::uint8_t* text,
                                      std::size_t size, KeywordMatch* match);
// General preparation: level order, failure nodes, advances, root child
// table; lowers entries of the working skip table `skips`.
void prepareKeywordTrie(KeywordSet* set, std::uint8_t* skips);
// The bytes of the keyword that ends at `node` (an accepting node of a
// prepared set), from its first to its last, into bytes[0, node->depth).
void spellKeyword(const TrieNode* node, std::uint8_t* bytes);
// `size` bytes from the set's arena, or null when no memory can be had.
void* allocateFromArena(KeywordSet* set, std::int32_t size);

inline TrieLink* findLink(const TrieNode* node, std::uint8_t byte) {
    TrieLink* link = node->linkTree;
    while (link != nullptr && link->keyByte != byte) {
        link = byte < link->keyByte ? link->lowerLink : link->higherLink;
    }
    return link;
}

// Deleter for owning a set in a std::unique_ptr.
struct KeywordSetDeleter {
    void operator()(KeywordSet* set) const { destroyKeywordSet(set); }
};

}  // namespace korvalin
