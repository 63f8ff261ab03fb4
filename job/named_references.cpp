// Finding a named reference in the generated table.
#include "job/named_references.h"

#include <algorithm>
#include <cstring>

namespace korvalin {

namespace {

bool isNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The entry named exactly [name, name + length), or null.
const NamedReference* exactly(const unsigned char* name, std::size_t length) {
    const NamedReference* const end = kNamedReferences + kNamedReferenceCount;
    const auto less = [](const NamedReference& entry,
                         const std::pair<const char*, std::size_t>& key) {
        const std::size_t entryLength = std::strlen(entry.name);
        const int order = std::memcmp(entry.name, key.first, std::min(entryLength, key.second));
        return order < 0 || (order == 0 && entryLength < key.second);
    };
    const std::pair<const char*, std::size_t> key(reinterpret_cast<const char*>(name), length);
    const NamedReference* found = std::lower_bound(kNamedReferences, end, key, less);
    if (found != end && std::strlen(found->name) == length &&
        std::memcmp(found->name, name, length) == 0) {
        return found;
    }
    return nullptr;
}

}  // namespace

const NamedReference* findNamedReference(const unsigned char* data, std::size_t size,
                                         std::size_t* length) {
    std::size_t run = 0;
    const std::size_t limit = std::min(size, kLongestReferenceName);
    while (run < limit && isNameByte(data[run])) {
        ++run;
    }
    // A name with ";" is the whole run of letters and digits and its ";".
    if (run > 0 && run < size && data[run] == ';') {
        if (const NamedReference* found = exactly(data, run + 1)) {
            *length = run + 1;
            return found;
        }
    }
    // The names without ";" are short: the longest that the run begins with.
    for (std::size_t k = run; k > 0; --k) {
        if (const NamedReference* found = exactly(data, k)) {
            *length = k;
            return found;
        }
    }
    return nullptr;
}

}  // namespace korvalin
