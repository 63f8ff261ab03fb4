// The single-byte code pages and charset labels of the HTML charset rule,
// generated at build time from the build machine's Python codecs and the
// webencodings labels (generate_text_tables.py). Constant data only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin::code_page_tables {

enum class CharsetKind : std::uint8_t { Utf8, Utf16Le, Utf16Be, SingleByte };

struct SingleByteCodePage {
    const char* name;
    std::uint16_t upper[128];  // code points of the bytes 0x80..0xFF (U+FFFD: none)
};

struct CharsetLabel {
    const char* label;  // lower case, sorted
    CharsetKind kind;
    std::uint8_t codePage;  // index into kCodePages for SingleByte
};

extern const SingleByteCodePage kCodePages[];
extern const std::size_t kCodePageCount;
extern const CharsetLabel kCharsetLabels[];
extern const std::size_t kCharsetLabelCount;

}  // namespace korvalin::code_page_tables
