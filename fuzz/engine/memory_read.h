// The file a fuzz target's scanner reads: bytes in memory, delivered in
// reads of at most readSize bytes (0: as much as asked). readSize is one
// per target process; libFuzzer runs one input at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/reader.h"

namespace korvalin::fuzzing {

inline std::size_t readSize = 0;

// The text in memory, in reads of readSize bytes (0: as much as asked), or
// of the sizes a subclass's nextReadSize() gives. Borrows the text, which
// must outlive it.
class MemoryText : public Reader {
public:
    explicit MemoryText(const std::string& data) : data_(data) {}
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        std::size_t n = std::min(size, data_.size() - position_);
        const std::size_t limit = nextReadSize();
        if (limit != 0) {
            n = std::min(n, limit);
        }
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool rewind() override {
        position_ = 0;
        return true;
    }

protected:
    // The most the next read gives (0: as much as asked).
    virtual std::size_t nextReadSize() { return readSize; }

private:
    const std::string& data_;
    std::size_t position_ = 0;
};

// A fuzz input: one option byte, a pattern up to the first NUL byte and
// the text after it.
struct Input {
    std::uint8_t options = 0;
    std::string pattern;
    std::string text;
};

// Splits an input; false when it is too short or holds no NUL.
inline bool splitInput(const std::uint8_t* data, std::size_t size, Input* input) {
    if (size < 2) {
        return false;
    }
    input->options = data[0];
    const auto* body = reinterpret_cast<const char*>(data + 1);
    const auto* end = body + (size - 1);
    const auto* nul = static_cast<const char*>(std::memchr(body, 0, size - 1));
    if (nul == nullptr) {
        return false;
    }
    input->pattern.assign(body, nul);
    input->text.assign(nul + 1, end);
    return true;
}

}  // namespace korvalin::fuzzing
