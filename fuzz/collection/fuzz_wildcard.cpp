// Holds the wildcard matcher to the plain recursive model on fuzzer input.
// The input is "mask NUL name"; both are kept short because the model is
// exponential in the number of stars.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "job/file_collection.h"
#include "tests/job/wildcard_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* split = static_cast<const char*>(std::memchr(bytes, '\0', size));
    if (split == nullptr) {
        return 0;
    }
    const std::string mask(bytes, split);
    const std::string name(split + 1, bytes + size);
    if (mask.size() > 16 || name.size() > 24 || name.find('\0') != std::string::npos) {
        return 0;
    }
    const int expected = korvalin::reference::matchWildcard(name.c_str(), mask.c_str());
    const int actual = korvalin::matchWildcard(name.c_str(), mask.c_str());
    if (actual != expected) {
        std::fprintf(stderr, "mask \"%s\" name \"%s\": %d instead of %d\n", mask.c_str(),
                     name.c_str(), actual, expected);
        std::abort();
    }
    return 0;
}
