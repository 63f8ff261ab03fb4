// Line scanner internals: the one module-level scan buffer and its steps,
// plus the settings that tests and front ends may change. Declared for the
// tests; ordinary callers use line_scanner.h. One thread, not re-entrant.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace korvalin {

struct LineScanner {
    std::uint8_t* scanBuffer;  // capacity + 1 bytes, from malloc; owned
    std::size_t frontSize;     // area before the read position: 8192, doubling
    std::size_t capacity;      // always 5 * frontSize
    std::uint8_t* dataBegin;   // carried-over tail, then the bytes just read
    std::uint8_t* dataEnd;
    int descriptor;
    bool initialised;
};

constexpr std::size_t kFirstFrontSize = 8192;
// The front area grows no further than this (a 40 MiB buffer); a longer
// line is searched in overlapping pieces instead.
constexpr std::size_t kDefaultFrontLimit = std::size_t{8} << 20;

const LineScanner& lineScanner();

void beginFile(int descriptor);
ssize_t refill(std::size_t carry);
int scanLines(const std::uint8_t* begin, const std::uint8_t* end);

// Where the scanner's reads go; null restores the text-mode reader.
using ScanReadFunction = ssize_t (*)(int descriptor, void* buffer, std::size_t size);
void setScanReadFunction(ScanReadFunction function);

// Largest front area the buffer may grow to (rounded down to the doubling
// steps from 8192; a keyword longer than it may still need more).
void setScanFrontLimit(std::size_t bytes);

}  // namespace korvalin
