// The last occurrence of a byte in a range, as GNU memrchr finds it; a plain
// loop where the C library has no memrchr. Pure; owns nothing.
#pragma once

#include <cstddef>
#include <cstring>

namespace korvalin {

// The address of the last `byte` among the `size` bytes at `data`, or
// nullptr when there is none.
inline const void* findLastByte(const void* data, int byte, std::size_t size) {
#ifdef __GLIBC__
    return memrchr(data, byte, size);
#else
    const unsigned char* const begin = static_cast<const unsigned char*>(data);
    for (const unsigned char* p = begin + size; p != begin;) {
        if (*--p == static_cast<unsigned char>(byte)) {
            return p;
        }
    }
    return nullptr;
#endif
}

}  // namespace korvalin
