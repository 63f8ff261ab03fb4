// The arena: objects keep their bytes while others are made, alignment,
// and a chunk function that runs dry.
#include "engine/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

struct Made {
    const char* address;
    std::string bytes;
};

bool aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0;
}

// Random objects, some empty and some far larger than a chunk: every object
// still holds its bytes, has an address of its own and is aligned.
TEST(Arena, ObjectsKeepTheirBytesAndAddresses) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    Arena arena;
    std::vector<Made> live;
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = rng() % 8 == 0 ? rng() % 20000 : rng() % 60;
        std::string content(size, '\0');
        for (char& c : content) {
            c = static_cast<char>(rng());
        }
        auto* block = static_cast<char*>(arena.allocate(size));
        ASSERT_NE(block, nullptr);
        std::memcpy(block, content.data(), size);
        const char* address = block;
        ASSERT_TRUE(aligned(address)) << "seed " << seed;
        for (const Made& m : live) {
            ASSERT_NE(m.address, address) << "seed " << seed << ": two objects share an address";
        }
        live.push_back({address, content});
        for (const Made& m : live) {
            ASSERT_EQ(std::memcmp(m.address, m.bytes.data(), m.bytes.size()), 0)
                << "seed " << seed << " round " << round;
        }
    }
}

std::size_t chunksLeft = 0;
int chunksLive = 0;
void* countedChunk(std::size_t size) {
    if (chunksLeft == 0) {
        return nullptr;
    }
    --chunksLeft;
    ++chunksLive;
    return std::malloc(size);
}

TEST(Arena, MissingChunkIsAFailureResultAndLosesNothing) {
    chunksLeft = 1;
    Arena arena(countedChunk);
    auto* first = static_cast<char*>(arena.allocate(16));
    ASSERT_NE(first, nullptr);
    std::memcpy(first, "fifteen letters", 16);

    // No second chunk comes: what needs one fails, what fits in the first
    // one is still had.
    EXPECT_EQ(arena.allocate(100000), nullptr);
    auto* small = static_cast<char*>(arena.allocate(3000));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(arena.allocate(3000), nullptr);
    std::memset(small, 'g', 3000);

    // Once chunks come again, so do objects; the earlier ones are intact.
    chunksLeft = 1;
    auto* later = static_cast<char*>(arena.allocate(3000));
    ASSERT_NE(later, nullptr);
    std::memset(later, 'h', 3000);
    EXPECT_EQ(std::string(small, 3000), std::string(3000, 'g'));
    EXPECT_STREQ(first, "fifteen letters");
}

}  // namespace
}  // namespace korvalin
