// Keyword sets for the engine tests: made from a list of keywords, prepared,
// and owned by a std::unique_ptr. A failure to add or prepare fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/keyword_set.h"

namespace korvalin {

using SetPtr = std::unique_ptr<KeywordSet, KeywordSetDeleter>;

inline SetPtr makeSet(const std::vector<std::string>& keywords, const std::uint8_t* fold) {
    SetPtr set(createKeywordSet(fold));
    for (const std::string& k : keywords) {
        EXPECT_EQ(addKeyword(set.get(), reinterpret_cast<const std::uint8_t*>(k.data()),
                             static_cast<std::int32_t>(k.size())),
                  nullptr);
    }
    EXPECT_EQ(prepareKeywordSet(set.get()), nullptr);
    return set;
}

}  // namespace korvalin
