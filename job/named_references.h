// HTML's named character references: the table generated at build time
// (job/generate_named_references.py) and the look-up the page code uses.
// Read-only static data; nothing here allocates or fails.
#pragma once

#include <cstddef>

namespace korvalin {

struct NamedReference {
    const char* name;  // as written after "&", with its ";" where it has one
    const char* text;  // the characters it stands for, UTF-8
};

// Sorted by name, bytewise.
extern const NamedReference kNamedReferences[];
extern const std::size_t kNamedReferenceCount;
extern const std::size_t kLongestReferenceName;  // with its ";"

// The reference that text after an "&" begins with, as a page reads it:
// letters and digits up to a ";" name a reference with that ";"; failing
// that, the longest of the older names a page may end without ";" that
// the text begins with. Null when none; *length is the bytes it takes.
const NamedReference* findNamedReference(const unsigned char* data, std::size_t size,
                                         std::size_t* length);

}  // namespace korvalin
