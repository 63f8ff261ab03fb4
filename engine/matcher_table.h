// The fixed-string matcher's internals: the table of named matchers, the
// compile and execute operations of "fixed", and the module state they
// share. Declared for the line scanner and the tests; ordinary callers use
// fixed_string_matcher.h. Module-level state, one thread, not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/keyword_set.h"

namespace korvalin {

using CompileOperation = void (*)(const std::uint8_t* pattern, std::size_t length);
// Start of the first line of the block that holds a match, or null; on a
// match *lineEnd is just past that line's LF, or the block's end.
using ExecuteOperation = const std::uint8_t* (*)(const std::uint8_t* start, std::size_t size,
                                                 const std::uint8_t** lineEnd);
// For a piece of one over-long line: 1 when a match that the execute
// operation would accept starts at a position in [from, stop), else 0. The
// piece starts at the line's start or one byte before `from`; it holds every
// byte that a decision at a position below `stop` reads.
using PieceOperation = int (*)(const std::uint8_t* start, std::size_t size,
                               const std::uint8_t* from, const std::uint8_t* stop);
// How many bytes from a match's start a decision reads at most (the longest
// keyword plus the byte after it).
using ReachOperation = std::size_t (*)();

struct MatcherEntry {
    const char* name;  // null in the end row
    CompileOperation compileOp;
    ExecuteOperation executeOp;
    PieceOperation pieceOp;
    ReachOperation reachOp;
};

// "fixed", then the end row.
extern const MatcherEntry matcherTable[];

// Makes the named matcher current; 1 when found, else 0 (nothing changes).
int lookupMatcher(const char* name);

// The operations of the current matcher (null before the first lookup).
const MatcherEntry& currentMatcher();

void compileKeywords(const std::uint8_t* pattern, std::size_t length);
const std::uint8_t* findMatchingLine(const std::uint8_t* start, std::size_t size,
                                     const std::uint8_t** lineEnd);
int findMatchInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                     const std::uint8_t* stop);
std::size_t matchReach();

// Replaces the current keyword set with a fresh empty one (fatal when memory
// runs out).
void resetKeywordSet();

// The current keyword set (null before the first compile or after release).
const KeywordSet* currentKeywordSet();

// ASCII letters, digits and the underscore.
bool isWordByte(std::uint8_t byte);

}  // namespace korvalin
