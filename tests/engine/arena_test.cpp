// The arena: objects keep their bytes while others are made, grown objects
// move whole, freeing back to a mark, alignment, and a chunk function that
// runs dry.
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

// Random objects, whole or grown in pieces, some far larger than a chunk,
// with a free back to a random mark now and then: every live object still
// holds its bytes and every object is aligned.
TEST(Arena, ObjectsKeepTheirBytesThroughGrowthAndFrees) {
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
        const char* address;
        if (rng() % 2 == 0) {
            auto* block = static_cast<char*>(arena.allocate(size));
            ASSERT_NE(block, nullptr);
            std::memcpy(block, content.data(), size);
            address = block;
        } else {
            std::size_t at = 0;
            while (at < size) {
                const std::size_t piece = std::min<std::size_t>(size - at, 1 + rng() % 700);
                ASSERT_TRUE(arena.grow(content.data() + at, piece));
                at += piece;
                ASSERT_EQ(arena.growingSize(), at);
            }
            address = static_cast<const char*>(arena.finish());
            ASSERT_NE(address, nullptr);
        }
        ASSERT_TRUE(aligned(address)) << "seed " << seed;
        for (const Made& m : live) {
            ASSERT_NE(m.address, address) << "seed " << seed << ": two objects share an address";
        }
        live.push_back({address, content});
        if (rng() % 25 == 0) {
            const std::size_t keep = rng() % live.size();
            arena.freeTo(const_cast<char*>(live[keep].address));
            live.resize(keep);
        }
        for (const Made& m : live) {
            ASSERT_EQ(std::memcmp(m.address, m.bytes.data(), m.bytes.size()), 0)
                << "seed " << seed << " round " << round;
        }
    }
    arena.freeAll();
    void* again = arena.allocate(10);
    EXPECT_NE(again, nullptr);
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

    // The first chunk is used up, no second one comes.
    EXPECT_EQ(arena.allocate(100000), nullptr);
    const std::string piece(3000, 'g');
    ASSERT_TRUE(arena.grow(piece.data(), piece.size()));
    EXPECT_FALSE(arena.grow(piece.data(), piece.size()));
    EXPECT_EQ(arena.growingSize(), piece.size());

    // Once chunks come again, the grown bytes carry on where they stopped.
    chunksLeft = 1;
    ASSERT_TRUE(arena.grow(piece.data(), piece.size()));
    const auto* grown = static_cast<const char*>(arena.finish());
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, 2 * piece.size()), piece + piece);
    EXPECT_STREQ(first, "fifteen letters");
}

TEST(Arena, FreeToMarkKeepsWhatCameBefore) {
    Arena arena;
    auto* kept = static_cast<char*>(arena.allocate(8));
    std::memcpy(kept, "kept123", 8);
    void* mark = arena.finish();  // an empty object serves as a mark
    ASSERT_NE(mark, nullptr);
    for (int i = 0; i < 50; ++i) {
        ASSERT_NE(arena.allocate(1000), nullptr);  // spills over many chunks
    }
    arena.freeTo(mark);
    EXPECT_STREQ(kept, "kept123");
    // The space after the mark is handed out again.
    EXPECT_EQ(arena.allocate(4), mark);
}

}  // namespace
}  // namespace korvalin
