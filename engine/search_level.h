// Which search code answers keyword-set searches: the plain byte loops
// (Boyer-Moore for a single keyword, Commentz-Walter over the trie for the
// rest), or a filter in front of them that finds candidates with memchr or
// with SSE2/AVX2 vector compares and verifies them byte by byte. Every level
// gives the same answers; only the speed differs.
//
// The level is process-wide. On first use it comes from the environment
// variable KORVALIN_ENGINE ("reference", "portable", "sse2" or "avx2"; a
// level the processor lacks falls back to the best it has), otherwise it is
// the best level this processor offers. Nothing here allocates or fails.
#pragma once

namespace korvalin {

enum class SearchLevel : int {
    Reference = 0,  // the byte loops alone
    Portable = 1,   // memchr on a filter byte where it applies
    Sse2 = 2,       // 16-byte vector filter
    Avx2 = 3,       // 32-byte vector filter
};

// The best level this processor (and this build) can run.
SearchLevel bestSearchLevel();

// The level searches use now.
SearchLevel searchLevel();

// Makes `level` the current one; false (and no change) when the processor
// or the build cannot run it. For tests and benchmarks.
bool setSearchLevel(SearchLevel level);

// "reference", "portable", "sse2" or "avx2".
const char* searchLevelName(SearchLevel level);

// The level a KORVALIN_ENGINE value asks for, given the best one the
// processor has: a named level above `best` gives `best`, and so does a
// null or unknown name.
SearchLevel searchLevelFromName(const char* name, SearchLevel best);

}  // namespace korvalin
