// Arena: objects carved from large chunks and released together when the
// arena goes. An object never moves.
//
// The arena owns its chunks and gives them back when destroyed. Chunks come
// from the chunk function given at construction (malloc when null), which may
// return null to say that no memory can be had: allocate then returns null
// and the arena stays as it was before the call. Every object starts at an
// address aligned for any type. One thread per arena.
#pragma once

#include <cstddef>

namespace korvalin {

// Gives a block of at least `size` bytes, or null; the arena frees it with
// std::free.
using ArenaChunkFunction = void* (*)(std::size_t size);

class Arena {
public:
    explicit Arena(ArenaChunkFunction chunkFunction = nullptr);
    // `firstChunkBytes`: the least size of the first chunk, for owners whose
    // arena usually stays small (the later chunks keep the default size).
    Arena(ArenaChunkFunction chunkFunction, std::size_t firstChunkBytes);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` bytes for a new object (an empty one still gets an address of
    // its own), or null when no chunk can be had.
    void* allocate(std::size_t size);

private:
    struct Chunk;

    // Makes room for `needed` bytes in the newest chunk, starting a new one
    // when it is too small; false when no chunk can be had.
    bool reserve(std::size_t needed);

    ArenaChunkFunction chunkFunction_;
    std::size_t firstChunkBytes_;
    Chunk* chunk_ = nullptr;      // newest chunk; each links to the one before
    char* nextFree_ = nullptr;    // end of the bytes used in the newest chunk
    char* chunkLimit_ = nullptr;  // end of the newest chunk
};

}  // namespace korvalin
