// Search levels for the engine tests: every level this processor can run,
// and a guard that puts the previous level back.
#pragma once

#include <vector>

#include "engine/search_level.h"

namespace korvalin {

inline std::vector<SearchLevel> runnableLevels() {
    std::vector<SearchLevel> levels;
    for (int l = 0; l <= static_cast<int>(bestSearchLevel()); ++l) {
        levels.push_back(static_cast<SearchLevel>(l));
    }
    return levels;
}

class LevelGuard {
public:
    explicit LevelGuard(SearchLevel level) : previous_(searchLevel()) { setSearchLevel(level); }
    ~LevelGuard() { setSearchLevel(previous_); }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    SearchLevel previous_;
};

}  // namespace korvalin
