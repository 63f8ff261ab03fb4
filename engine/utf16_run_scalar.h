// The unit-at-a-time conversion of plain UTF-16 units (utf16_run.h): the
// portable kernel, and the vector kernels' way past a block they cannot
// take whole. Inline, so that each kernel gets its own copy.
#pragma once

#include <cstdint>

namespace korvalin::utf16_run {

// Reads the unit at p in the given byte order.
template <bool Little>
inline std::uint32_t unitAt(const std::uint8_t* p) {
    return Little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}

// Converts units from p until one needs a rule or fewer than two bytes are
// left before end; returns where it stopped.
template <bool Little>
inline const std::uint8_t* convertUnits(const std::uint8_t* p, const std::uint8_t* end,
                                        std::uint8_t** to) {
    std::uint8_t* out = *to;
    for (; end - p >= 2; p += 2) {
        const std::uint32_t v = unitAt<Little>(p);
        if (v < 0x800) {
            if (v == '\r' || v == 0x1A) {
                break;
            }
            // One or two bytes without a branch between them (text mixes
            // both all the time); the output always has room for two.
            const bool two = v >= 0x80;
            out[0] = static_cast<std::uint8_t>(two ? 0xC0 | (v >> 6) : v);
            out[1] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
            out += 1 + static_cast<int>(two);
        } else if (v < 0xD800 || v > 0xDFFF) {
            out[0] = static_cast<std::uint8_t>(0xE0 | (v >> 12));
            out[1] = static_cast<std::uint8_t>(0x80 | ((v >> 6) & 0x3F));
            out[2] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
            out += 3;
        } else {
            break;
        }
    }
    *to = out;
    return p;
}

}  // namespace korvalin::utf16_run
