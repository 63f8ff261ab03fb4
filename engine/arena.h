// Arena: a stack of objects carved from large chunks, released together or
// back to a mark. Objects are either allocated whole (allocate) or built a
// few bytes at a time (grow, then finish); an object being built may move to
// a fresh chunk while it grows, a finished one never moves.
//
// The arena owns its chunks and gives them back when destroyed. Chunks come
// from the chunk function given at construction (malloc when null), which may
// return null to say that no memory can be had: allocate and finish then
// return null and grow returns false, and the arena stays as it was before
// the failing call. Every object starts at an address aligned for any type.
// One thread per arena.
#pragma once

#include <cstddef>

namespace korvalin {

// Gives a block of at least `size` bytes, or null; the arena frees it with
// std::free.
using ArenaChunkFunction = void* (*)(std::size_t size);

class Arena {
public:
    explicit Arena(ArenaChunkFunction chunkFunction = nullptr);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` bytes for a new object, or null when no chunk can be had. Ends
    // an object being grown first (as finish would, its address is lost).
    void* allocate(std::size_t size);

    // Appends `size` bytes to the object being built; false when no chunk
    // can be had (the bytes grown so far stay).
    bool grow(const void* bytes, std::size_t size);

    // Bytes grown into the object being built so far.
    std::size_t growingSize() const;

    // Ends the object being built and returns its start (an empty object
    // still gets its own address), or null when no chunk can be had.
    void* finish();

    // Frees `mark` (an object of this arena) and every object made after
    // it; a null mark frees everything. The arena stays usable.
    void freeTo(void* mark);
    void freeAll() { freeTo(nullptr); }

private:
    struct Chunk;

    // Makes room for `needed` more bytes after the growing object, moving it
    // to a new chunk when the current one is too small.
    bool reserve(std::size_t needed);

    ArenaChunkFunction chunkFunction_;
    Chunk* chunk_ = nullptr;      // newest chunk; each links to the one before
    char* objectBase_ = nullptr;  // start of the object being built
    char* nextFree_ = nullptr;    // end of the bytes used in the newest chunk
    char* chunkLimit_ = nullptr;  // end of the newest chunk
};

}  // namespace korvalin
