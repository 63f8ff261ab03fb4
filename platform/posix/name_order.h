// The order in which a POSIX listing gives a folder's entries: by name, as
// Windows lists a folder on NTFS, so that a walk, the page and --list give
// the same order on every machine and file system.
//
// Names compare as UTF-16 code units, each upper-cased first (the letters
// whose upper case has them as its lower case, as the file system's
// upper-case table holds them: "ı", "ſ", "µ" and "ς" stay themselves), the
// shorter name first when one begins the other; characters beyond the
// Basic Multilingual Plane are surrogate pairs and never change case.
// A byte that is not part of valid UTF-8 counts as the lone unit
// U+DC00 + byte. Names equal in that order (which POSIX allows: "README" and
// "readme") follow by their bytes.
//
// Pure functions over the caller's bytes; nothing can fail.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

// Appends the order key of the `length` bytes at `name` to `out`: keys
// compared byte by byte (the shorter first when one begins the other) give
// the order above, before the tie of equal keys is broken by the names.
void appendNameOrderKey(const char* name, std::size_t length, std::string& out);

// Negative, zero or positive as the key at `a` comes before, equals or
// comes after the key at `b` (also for names: byte by byte, shorter first).
int compareOrderBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength);

}  // namespace korvalin
