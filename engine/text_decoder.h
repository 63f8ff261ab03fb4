// TextDecoder: a streaming decoder to UTF-8 from UTF-16 (either byte
// order), a single-byte code page, or one of the web's multi-byte
// encodings (Shift_JIS, EUC-JP, ISO-2022-JP, GBK/GB18030, Big5, EUC-KR),
// read as browsers read them. Bytes go in piece by piece; a code unit, a
// surrogate pair, a multi-byte sequence, an ISO-2022-JP escape or a CR LF
// pair split between two pieces is carried over. With the line rules on, a
// CR followed by an LF gives one LF and a U+001A character ends the text.
// An unpaired surrogate, an odd byte left at the end of UTF-16, a byte a
// code page does not define and each invalid or unfinished multi-byte
// sequence give U+FFFD (an ASCII byte that cut a sequence short is read
// again on its own).
//
// The decoder owns nothing beyond its own few fields; it never allocates
// and never fails. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/utf16_run.h"

namespace korvalin {

namespace code_page_tables {
struct MultiByteIndex;
}

enum class TextEncoding {
    Utf16Le,
    Utf16Be,
    SingleByte,
    ShiftJis,
    EucJp,
    Iso2022Jp,
    Gb18030,  // GBK too
    Big5,
    EucKr,
};

class TextDecoder {
public:
    // Starts a new text. `upperHalf` (the code points of the bytes 0x80 to
    // 0xFF) must outlive the decoder; it is read for SingleByte only (the
    // multi-byte encodings read the generated indexes of
    // code_page_tables.h).
    // `kernel` converts UTF-16's plain runs (tests pick one; all give the
    // same bytes) and must be one the processor can run.
    void start(TextEncoding encoding, const std::uint16_t* upperHalf, bool lineRules,
               Utf16Kernel kernel = bestUtf16Kernel());

    // Decodes the `size` bytes at `in` and writes UTF-8 to `out`, which must
    // hold maxOutput(size) bytes; returns the bytes written. `last` says no
    // more input follows: what is carried over is written out then.
    std::size_t decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, bool last);

    // A U+001A ended the text (line rules): further input gives nothing.
    bool ended() const { return ended_; }

    static constexpr std::size_t maxOutput(std::size_t size) { return 3 * size + 8; }

private:
    // Bytes a multi-byte step gives back to be read again, in order.
    struct Restored {
        std::uint8_t bytes[3];
        int count = 0;
    };

    std::uint8_t* put(std::uint32_t codePoint, std::uint8_t* out);
    std::uint8_t* unit(std::uint32_t value, std::uint8_t* out);
    // The multi-byte encodings (text_decoder_multi_byte.cpp).
    std::uint8_t* decodeMultiByte(const std::uint8_t* in, const std::uint8_t* end,
                                  std::uint8_t* out);
    std::uint8_t* feed(std::uint8_t byte, std::uint8_t* out);
    std::uint8_t* step(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* stepShiftJis(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* stepEucJp(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* stepIso2022Jp(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    // ISO-2022-JP by state: a byte read in the set an escape chose (ASCII,
    // JIS X 0201 Roman or katakana, or a JIS X 0208 lead byte), a JIS X
    // 0208 trail byte, and an escape's second and third bytes.
    std::uint8_t* isoCharacter(std::uint8_t byte, std::uint8_t* out);
    std::uint8_t* isoTrailByte(std::uint8_t byte, std::uint8_t* out);
    std::uint8_t* isoEscapeStart(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* isoEscape(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    // An escape that names no set: U+FFFD, and bytes are read again in the
    // state output was in.
    std::uint8_t* isoFailEscape(std::uint8_t* out);
    std::uint8_t* stepGb18030(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* stepBig5(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    std::uint8_t* stepEucKr(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    // Big5 and EUC-KR: a lead byte from 0x81 to 0xFE, then a trail byte
    // that names `column` of the lead's row in `index` (negative: a trail
    // that names none).
    std::uint8_t* stepLeadAndTrail(std::uint8_t byte, int column,
                                   const code_page_tables::MultiByteIndex& index, std::uint8_t* out,
                                   Restored& restored);
    // A two-byte sequence with no code point: U+FFFD, and an ASCII trail
    // byte is given back to be read on its own.
    std::uint8_t* failSequence(std::uint8_t byte, std::uint8_t* out, Restored& restored);
    // An index's value (0: none) put out; false when there is none.
    bool putIndexed(std::uint32_t value, std::uint8_t** out);
    // At the end of the input: an unfinished sequence gives U+FFFD.
    std::uint8_t* endMultiByte(std::uint8_t* out);

    TextEncoding encoding_ = TextEncoding::SingleByte;
    Utf16Kernel kernel_ = Utf16Kernel::Portable;
    const std::uint16_t* upperHalf_ = nullptr;
    bool lineRules_ = false;
    bool ended_ = false;
    bool heldCr_ = false;
    bool hasByte_ = false;  // the first byte of a UTF-16 unit
    std::uint8_t byte_ = 0;
    std::uint32_t highSurrogate_ = 0;  // 0, or a high surrogate waiting for its pair
    // A multi-byte sequence begun: its lead (GB18030: first) byte, the
    // second and third bytes of a four-byte GB18030 sequence, and whether
    // an EUC-JP sequence is a three-byte one.
    std::uint8_t lead_ = 0;
    std::uint8_t second_ = 0;
    std::uint8_t third_ = 0;
    bool jis0212_ = false;
    // ISO-2022-JP: the state the bytes are read in, the state output
    // returns to after a bad escape, and whether nothing was put out since
    // the last escape (a second escape then is an error).
    std::uint8_t isoState_ = 0;
    std::uint8_t isoOutputState_ = 0;
    bool isoEscaped_ = false;
};

}  // namespace korvalin
