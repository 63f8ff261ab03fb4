// The arena's chunks: a linked stack of malloc'd blocks, the newest on top.
#include "engine/arena.h"

#include <cstdint>
#include <cstdlib>

namespace korvalin {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
// Leaves room for the allocator's own header within a 4 KiB page.
constexpr std::size_t kDefaultChunkSize = 4096 - 32;

char* alignUp(char* address) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    return reinterpret_cast<char*>((value + kAlignment - 1) & ~(kAlignment - 1));
}

}  // namespace

struct Arena::Chunk {
    Chunk* previous;
    char* limit;
    // Object bytes follow, from the first aligned address after the header.
    char* firstObject() { return alignUp(reinterpret_cast<char*>(this + 1)); }
};

Arena::Arena(ArenaChunkFunction chunkFunction) : Arena(chunkFunction, kDefaultChunkSize) {}

Arena::Arena(ArenaChunkFunction chunkFunction, std::size_t firstChunkBytes)
    : chunkFunction_(chunkFunction), firstChunkBytes_(firstChunkBytes) {}

Arena::~Arena() {
    while (chunk_ != nullptr) {
        Chunk* const previous = chunk_->previous;
        std::free(chunk_);
        chunk_ = previous;
    }
}

bool Arena::reserve(std::size_t needed) {
    if (chunk_ != nullptr && static_cast<std::size_t>(chunkLimit_ - nextFree_) >= needed) {
        return true;
    }
    if (needed > SIZE_MAX / 2) {
        return false;
    }
    std::size_t size = sizeof(Chunk) + kAlignment + needed;
    size += size / 8 + 100;  // room for the small objects that follow a large one
    const std::size_t least = chunk_ == nullptr ? firstChunkBytes_ : kDefaultChunkSize;
    if (size < least) {
        size = least;
    }
    void* block = chunkFunction_ != nullptr ? chunkFunction_(size) : std::malloc(size);
    if (block == nullptr) {
        return false;
    }
    auto* fresh = static_cast<Chunk*>(block);
    fresh->previous = chunk_;
    fresh->limit = static_cast<char*>(block) + size;
    // A chunk that holds nothing yet is of no further use.
    if (chunk_ != nullptr && nextFree_ == chunk_->firstObject()) {
        fresh->previous = chunk_->previous;
        std::free(chunk_);
    }
    chunk_ = fresh;
    nextFree_ = fresh->firstObject();
    chunkLimit_ = fresh->limit;
    return true;
}

void* Arena::allocate(std::size_t size) {
    // An empty object still takes one byte, so that every object has an
    // address of its own.
    const std::size_t taken = size == 0 ? 1 : size;
    if (!reserve(taken)) {
        return nullptr;
    }
    char* const object = nextFree_;
    char* const end = alignUp(nextFree_ + taken);
    nextFree_ = end < chunkLimit_ ? end : chunkLimit_;
    return object;
}

}  // namespace korvalin
