// The process-wide search level: processor detection once, the
// KORVALIN_ENGINE environment variable once, and the test switch.
#include "engine/search_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace korvalin {

namespace {

SearchLevel detectBestLevel() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // The run-time check also covers the operating system's support for
    // the wide registers.
    if (__builtin_cpu_supports("avx2")) {
        return SearchLevel::Avx2;
    }
    return SearchLevel::Sse2;
#else
    return SearchLevel::Portable;
#endif
}

// -1 until the first use.
std::atomic<int> currentLevel{-1};

}  // namespace

SearchLevel bestSearchLevel() {
    static const SearchLevel best = detectBestLevel();
    return best;
}

SearchLevel searchLevel() {
    int level = currentLevel.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(
            searchLevelFromName(std::getenv("KORVALIN_ENGINE"), bestSearchLevel()));
        int unset = -1;
        // A level set by the test switch in the meantime wins.
        if (!currentLevel.compare_exchange_strong(unset, level, std::memory_order_relaxed)) {
            level = unset;
        }
    }
    return static_cast<SearchLevel>(level);
}

bool setSearchLevel(SearchLevel level) {
    if (static_cast<int>(level) < 0 ||
        static_cast<int>(level) > static_cast<int>(bestSearchLevel())) {
        return false;
    }
    currentLevel.store(static_cast<int>(level), std::memory_order_relaxed);
    return true;
}

const char* searchLevelName(SearchLevel level) {
    switch (level) {
        case SearchLevel::Reference:
            return "reference";
        case SearchLevel::Portable:
            return "portable";
        case SearchLevel::Sse2:
            return "sse2";
        case SearchLevel::Avx2:
            return "avx2";
    }
    return "unknown";
}

SearchLevel searchLevelFromName(const char* name, SearchLevel best) {
    if (name == nullptr) {
        return best;
    }
    for (const SearchLevel level :
         {SearchLevel::Reference, SearchLevel::Portable, SearchLevel::Sse2, SearchLevel::Avx2}) {
        if (std::strcmp(name, searchLevelName(level)) == 0) {
            return static_cast<int>(level) <= static_cast<int>(best) ? level : best;
        }
    }
    return best;
}

}  // namespace korvalin
