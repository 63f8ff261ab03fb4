// The code pages, multi-byte indexes and charset labels of the HTML charset
// rule, generated at build time from the build machine's Python codecs and
// the webencodings labels (generate_text_tables.py). Constant data only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin::code_page_tables {

// How a charset is read: each kind past Utf16Be has a decoder of its own
// (text_decoder.h); Unsupported is one no decoder here reads.
enum class CharsetKind : std::uint8_t {
    Utf8,
    Utf16Le,
    Utf16Be,
    SingleByte,
    ShiftJis,
    EucJp,
    Iso2022Jp,
    Gb18030,
    Big5,
    EucKr,
    Unsupported,
};

struct SingleByteCodePage {
    const char* name;
    std::uint16_t upper[128];  // code points of the bytes 0x80..0xFF (U+FFFD: none)
};

struct CharsetLabel {
    const char* label;  // lower case, sorted
    const char* name;   // the encoding's own name, lower case
    CharsetKind kind;
    std::uint8_t codePage;  // index into kCodePages for SingleByte
};

// One row of a multi-byte index: the code points of its columns from
// `first` on, `count` of them, at `offset` in the index's values.
struct IndexRow {
    std::uint16_t offset;
    std::uint8_t first;
    std::uint8_t count;
};

// A pointer's code point, the pointer cut in rows of the index's own width
// (the decoder knows it). A value of 0 is no code point; a value from
// 0xD800 to 0xDFFF stands for kExtraCodePoints[value - 0xD800].
struct MultiByteIndex {
    const IndexRow* rows;
    std::uint16_t rowCount;
    const std::uint16_t* values;
};

// A code point beyond the BMP, or a pair (second is 0 for none).
struct ExtraCodePoints {
    std::uint32_t first;
    std::uint32_t second;
};

// The start of a run of four-byte GB18030 pointers whose code points
// follow one another from `codePoint` (0: the run has none).
struct RangeStart {
    std::uint32_t pointer;
    std::uint32_t codePoint;
};

extern const SingleByteCodePage kCodePages[];
extern const std::size_t kCodePageCount;
extern const CharsetLabel kCharsetLabels[];
extern const std::size_t kCharsetLabelCount;

extern const MultiByteIndex kJis0208;  // rows of 188: Shift_JIS, EUC-JP, ISO-2022-JP
extern const MultiByteIndex kJis0212;  // rows of 94: EUC-JP's three-byte sequences
extern const MultiByteIndex kGb18030;  // rows of 190: two-byte GBK and GB18030
extern const MultiByteIndex kBig5;     // rows of 157
extern const MultiByteIndex kEucKr;    // rows of 190
extern const ExtraCodePoints kExtraCodePoints[];
extern const RangeStart kGb18030Ranges[];  // sorted by pointer
extern const std::size_t kGb18030RangeCount;

}  // namespace korvalin::code_page_tables
