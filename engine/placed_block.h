// Placed blocks: heap blocks for read destinations. The kernel copies a
// file's bytes from its page cache into the reader's buffer, and on some
// processors that copy is several times slower when the destination lies a
// few bytes (1 to 63) past a page boundary, as malloc's header puts a large
// block. A placed block's data start at a chosen offset from a page
// boundary: 0, a whole page, unless a benchmark asks for another offset.
//
// The object owns its memory and frees it when reset, reassigned or
// destroyed. The memory comes from the given function (malloc when null),
// which may return null to say that none can be had: allocate then returns
// false and the block is left as it was. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

// The boundary read destinations are placed on (4 KiB pages).
constexpr std::size_t kPageBytes = 4096;

// Gives a block of at least `size` bytes, or null; freed with std::free.
using PlacedBlockFunction = void* (*)(std::size_t size);

class PlacedBlock {
public:
    PlacedBlock() = default;
    ~PlacedBlock() { reset(); }
    PlacedBlock(PlacedBlock&& other) noexcept;
    PlacedBlock& operator=(PlacedBlock&& other) noexcept;
    PlacedBlock(const PlacedBlock&) = delete;
    PlacedBlock& operator=(const PlacedBlock&) = delete;

    // Replaces the block with one of `size` usable bytes whose data start
    // `pageOffset` bytes (below kPageBytes) past a page boundary. False when
    // no memory can be had; the old block then stays.
    bool allocate(std::size_t size, std::size_t pageOffset = 0,
                  PlacedBlockFunction function = nullptr);

    void reset();
    std::uint8_t* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void* memory_ = nullptr;  // as the function gave it, for std::free
    std::uint8_t* data_ = nullptr;
};

}  // namespace korvalin
