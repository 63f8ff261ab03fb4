// MemoryReader: bytes in memory as a reader, for tests of everything that
// reads through the engine's reader interface. Delivers its data in reads of
// the given sizes (cycled; a size of 0 means "as much as asked"), and fails
// every read with EIO once `failAfter` bytes have come. Owns its copy of
// the data; rewind() starts over and cannot fail.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/reader.h"

namespace korvalin {

class MemoryReader : public Reader {
public:
    MemoryReader() = default;
    explicit MemoryReader(std::string bytes, std::vector<std::size_t> readSizes = {})
        : data(std::move(bytes)), chunks(std::move(readSizes)) {}

    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        requests.push_back(size);
        if (position >= failAfter) {
            errno = EIO;
            return -1;
        }
        std::size_t n = std::min(size, data.size() - position);
        if (!chunks.empty()) {
            const std::size_t chunk = chunks[chunkIndex++ % chunks.size()];
            if (chunk != 0) {
                n = std::min(n, chunk);
            }
        }
        n = std::min(n, failAfter - position);
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<std::ptrdiff_t>(n);
    }

    bool rewind() override {
        position = 0;
        chunkIndex = 0;
        return true;
    }

    std::string data;
    std::size_t position = 0;
    std::vector<std::size_t> chunks;
    std::size_t chunkIndex = 0;
    std::size_t failAfter = SIZE_MAX;  // bytes delivered before reads fail (EIO)
    std::vector<std::size_t> requests;
};

}  // namespace korvalin
