// Placed blocks: over-allocated by a page so that the data can start where
// the caller asked, whatever alignment the memory came with.
#include "engine/placed_block.h"

#include <cstdlib>
#include <utility>

namespace korvalin {

// Both pointers move and the source is left empty, so its destructor frees nothing.
PlacedBlock::PlacedBlock(PlacedBlock&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), data_(std::exchange(other.data_, nullptr)) {}

PlacedBlock& PlacedBlock::operator=(PlacedBlock&& other) noexcept {
    // Self-assignment is skipped, or reset would free the memory then kept.
    if (this != &other) {
        reset();
        memory_ = std::exchange(other.memory_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

bool PlacedBlock::allocate(std::size_t size, std::size_t pageOffset,
                           PlacedBlockFunction function) {
    pageOffset %= kPageBytes;
    // Rounding up skips fewer than kPageBytes bytes, so size bytes still fit past the offset:
    // memory at 0x1010 with offset 0 puts data at 0x2000, 4080 bytes in.
    const std::size_t total = size + kPageBytes + pageOffset;
    void* memory = function != nullptr ? function(total) : std::malloc(total);
    if (memory == nullptr) {
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t page = (address + kPageBytes - 1) & ~std::uintptr_t{kPageBytes - 1};
    // Done only once the new memory is had, so a failed allocate keeps the old block.
    reset();
    memory_ = memory;
    data_ = reinterpret_cast<std::uint8_t*>(page + pageOffset);
    return true;
}

void PlacedBlock::reset() {
    std::free(memory_);
    memory_ = nullptr;
    data_ = nullptr;
}

}  // namespace korvalin
