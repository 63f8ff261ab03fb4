// The arena's chunks: a linked stack of malloc'd blocks, the newest on top.
#include "engine/arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

Arena::Arena(ArenaChunkFunction chunkFunction) : chunkFunction_(chunkFunction) {}

Arena::~Arena() {
    freeAll();
}

bool Arena::reserve(std::size_t needed) {
    const std::size_t grown = static_cast<std::size_t>(nextFree_ - objectBase_);
    if (chunk_ != nullptr && static_cast<std::size_t>(chunkLimit_ - nextFree_) >= needed) {
        return true;
    }
    if (needed > SIZE_MAX / 2 - grown) {
        return false;
    }
    std::size_t size = sizeof(Chunk) + kAlignment + grown + needed;
    size += size / 8 + 100;  // room to grow on without a copy at every byte
    if (size < kDefaultChunkSize) {
        size = kDefaultChunkSize;
    }
    void* block = chunkFunction_ != nullptr ? chunkFunction_(size) : std::malloc(size);
    if (block == nullptr) {
        return false;
    }
    auto* fresh = static_cast<Chunk*>(block);
    fresh->previous = chunk_;
    fresh->limit = static_cast<char*>(block) + size;
    char* base = fresh->firstObject();
    if (grown > 0) {
        std::memcpy(base, objectBase_, grown);
    }
    // A chunk that held nothing but the growing object is of no further use.
    if (chunk_ != nullptr && objectBase_ == chunk_->firstObject()) {
        fresh->previous = chunk_->previous;
        std::free(chunk_);
    }
    chunk_ = fresh;
    objectBase_ = base;
    nextFree_ = base + grown;
    chunkLimit_ = fresh->limit;
    return true;
}

bool Arena::grow(const void* bytes, std::size_t size) {
    if (!reserve(size)) {
        return false;
    }
    if (size > 0) {
        std::memcpy(nextFree_, bytes, size);
        nextFree_ += size;
    }
    return true;
}

std::size_t Arena::growingSize() const {
    return static_cast<std::size_t>(nextFree_ - objectBase_);
}

void* Arena::finish() {
    // An empty object still takes one byte, so that every object has an
    // address of its own and freeing back to it frees only what follows.
    if (nextFree_ == objectBase_) {
        if (!reserve(1)) {
            return nullptr;
        }
        ++nextFree_;
    }
    char* const object = objectBase_;
    char* const end = alignUp(nextFree_);
    nextFree_ = end < chunkLimit_ ? end : chunkLimit_;
    objectBase_ = nextFree_;
    return object;
}

void* Arena::allocate(std::size_t size) {
    objectBase_ = nextFree_;  // an object being built is abandoned
    if (!reserve(size)) {
        return nullptr;
    }
    nextFree_ += size;
    return finish();
}

void Arena::freeTo(void* mark) {
    char* const target = static_cast<char*>(mark);
    while (chunk_ != nullptr) {
        char* const first = chunk_->firstObject();
        if (target != nullptr && target >= first && target < chunk_->limit) {
            objectBase_ = target;
            nextFree_ = target;
            chunkLimit_ = chunk_->limit;
            return;
        }
        Chunk* const previous = chunk_->previous;
        std::free(chunk_);
        chunk_ = previous;
    }
    objectBase_ = nullptr;
    nextFree_ = nullptr;
    chunkLimit_ = nullptr;
}

}  // namespace korvalin
