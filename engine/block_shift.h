// Block-shift search for keyword sets too large for the candidate filter
// (keyword_filter.h): with many keywords nearly every byte ends some
// keyword, so the trie search's one-byte skips are nearly all 0. Here the
// text is looked at through a window as long as the shortest keyword; the
// last two or three bytes of the window (a block) select, through a hashed
// table, how far the window may move without passing a place where a
// keyword starts. Where it may not move, the keywords whose window ends in
// that block are compared in full, longest first, so the search returns what
// the trie search returns: the leftmost occurrence and, among the keywords
// that start there, the longest (the first added among equal ones).
//
// The table lives in the set's arena and belongs to the set; building it
// never fails the preparation (a set it cannot be built for, or that has
// too little memory, keeps blocks null and is served by the trie search).
// Searching allocates nothing and only reads the table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

struct KeywordSet;

// Sets with more keywords than this get a block-shift table.
constexpr std::int32_t kBlockShiftKeywords = 8;
// Hashed blocks: 2^16 entries.
constexpr std::size_t kBlockHashes = std::size_t{1} << 16;

struct BlockKeyword {
    const std::uint8_t* bytes;  // in reading order, folded when the set folds
    std::int32_t length;
    std::int32_t index;  // keyword index a match reports
};

struct BlockShiftTable {
    // Bytes of a keyword the window covers: the shortest length, at most 255.
    std::int32_t window;
    std::int32_t blockBytes;   // 2, or 3 for windows of at least 4 bytes
    const std::uint8_t* fold;  // the set's fold table, or null
    // For each block hash: how far the window may move when its last block
    // has that hash; 0 where some keyword's window ends in such a block.
    std::uint8_t shift[kBlockHashes];
    // The keywords whose window ends in a block of hash h are
    // keywords[bucketStart[h], bucketStart[h + 1]), longest first.
    std::uint32_t bucketStart[kBlockHashes + 1];
    BlockKeyword* keywords;
};

// Builds set->blocks after the set's trie preparation when the set has more
// than kBlockShiftKeywords keywords, none shorter than 2 bytes; else leaves
// it null.
void buildBlockShiftTable(KeywordSet* set);

// The leftmost (then longest) occurrence in text[0, size) of any keyword of
// the table, or null; *which is then the matched entry of table.keywords.
const std::uint8_t* searchBlockShift(const BlockShiftTable& table, const std::uint8_t* text,
                                     std::size_t size, const BlockKeyword** which);

}  // namespace korvalin
