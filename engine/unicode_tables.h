// The Unicode tables the engine reads, generated at build time from the
// packaged UnicodeData.txt and CaseFolding.txt (generate_text_tables.py).
// Constant data only: nothing allocates, nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin::unicode_tables {

// A code point that shares its simple case folding with at least one other.
struct CaseClassEntry {
    std::uint32_t codePoint;
    std::uint16_t classIndex;
};

struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Sorted by code point.
extern const CaseClassEntry kCaseClassEntries[];
extern const std::size_t kCaseClassEntryCount;
// The members of class i are kCaseClassMembers[kCaseClassStarts[i] ..
// kCaseClassStarts[i + 1]), ascending.
extern const std::uint32_t kCaseClassMembers[];
extern const std::uint16_t kCaseClassStarts[];
extern const std::size_t kCaseClassCount;
// Letters, marks and decimal digits, as sorted disjoint ranges.
extern const CodePointRange kWordRanges[];
extern const std::size_t kWordRangeCount;

}  // namespace korvalin::unicode_tables
