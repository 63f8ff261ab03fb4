// TextDecoder: a streaming decoder from UTF-16 (either byte order) or a
// single-byte code page to UTF-8. Bytes go in piece by piece; a code unit,
// a surrogate pair or a CR LF pair split between two pieces is carried
// over. With the line rules on, a CR followed by an LF gives one LF and a
// U+001A character ends the text. An unpaired surrogate, and an odd byte
// left at the end of UTF-16, give U+FFFD; so does a byte a code page does
// not define.
//
// The decoder owns nothing beyond its own few fields; it never allocates
// and never fails. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/utf16_run.h"

namespace korvalin {

enum class TextEncoding { Utf16Le, Utf16Be, SingleByte };

class TextDecoder {
public:
    // Starts a new text. `upperHalf` (the code points of the bytes 0x80 to
    // 0xFF) must outlive the decoder; it is read for SingleByte only.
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
    std::uint8_t* put(std::uint32_t codePoint, std::uint8_t* out);
    std::uint8_t* unit(std::uint32_t value, std::uint8_t* out);

    TextEncoding encoding_ = TextEncoding::SingleByte;
    Utf16Kernel kernel_ = Utf16Kernel::Portable;
    const std::uint16_t* upperHalf_ = nullptr;
    bool lineRules_ = false;
    bool ended_ = false;
    bool heldCr_ = false;
    bool hasByte_ = false;  // the first byte of a UTF-16 unit
    std::uint8_t byte_ = 0;
    std::uint32_t highSurrogate_ = 0;  // 0, or a high surrogate waiting for its pair
};

}  // namespace korvalin
