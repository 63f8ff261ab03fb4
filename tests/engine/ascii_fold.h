// The ASCII case-fold table the matcher builds for Ignore Case (A-Z to
// a-z, every other byte to itself), for tests and fuzz targets that build
// keyword sets directly. The table lives for the whole run.
#pragma once

#include <array>
#include <cstdint>

namespace korvalin {

inline const std::uint8_t* asciiFoldTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
        return t;
    }();
    return table.data();
}

}  // namespace korvalin
