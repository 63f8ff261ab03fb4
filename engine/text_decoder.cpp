// The streaming decoder to UTF-8.
#include "engine/text_decoder.h"

#include "engine/unicode_text.h"
#include "engine/utf16_run.h"

namespace korvalin {

namespace {

// Turns input bytes into UTF-8 along one of three paths picked by the encoding given to start(): a
// table lookup per byte for a single-byte code page, the multi-byte steppers, or UTF-16 taken
// either in plain runs or one unit at a time. Every decoded character goes through put(), so the
// held CR and the U+001A end work the same for all encodings. decode() carries an odd byte, a high
// surrogate and a held CR from one call to the next and writes them out when `last` is set.
constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

void TextDecoder::start(TextEncoding encoding, const std::uint16_t* upperHalf, bool lineRules,
                        Utf16Kernel kernel) {
    *this = TextDecoder();
    encoding_ = encoding;
    kernel_ = kernel;
    upperHalf_ = upperHalf;
    lineRules_ = lineRules;
}

// One decoded character, through the line rules.
std::uint8_t* TextDecoder::put(std::uint32_t codePoint, std::uint8_t* out) {
    if (ended_) {
        return out;
    }
    // A held CR is written only when the next character is not an LF, so a CR LF pair gives one
    // LF.
    if (heldCr_) {
        heldCr_ = false;
        if (codePoint != '\n') {
            *out++ = '\r';
        }
    }
    if (lineRules_) {
        if (codePoint == 0x1A) {
            ended_ = true;
            return out;
        }
        if (codePoint == '\r') {
            heldCr_ = true;
            return out;
        }
    }
    return out + encodeUtf8(codePoint, out);
}

// One UTF-16 code unit.
std::uint8_t* TextDecoder::unit(std::uint32_t value, std::uint8_t* out) {
    if (highSurrogate_ != 0) {
        if (value >= 0xDC00 && value <= 0xDFFF) {
            // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const std::uint32_t c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (value - 0xDC00);
            highSurrogate_ = 0;
            return put(c, out);
        }
        // A high surrogate with no low one after it gives U+FFFD, and the current unit is then
        // read on its own.
        highSurrogate_ = 0;
        out = put(kReplacement, out);
    }
    if (value >= 0xD800 && value <= 0xDBFF) {
        highSurrogate_ = value;
        return out;
    }
    return put(value >= 0xDC00 && value <= 0xDFFF ? kReplacement : value, out);
}

std::size_t TextDecoder::decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                bool last) {
    std::uint8_t* const first = out;
    const std::uint8_t* const end = in + size;
    if (encoding_ == TextEncoding::SingleByte) {
        for (const std::uint8_t* p = in; p < end && !ended_; ++p) {
            out = put(*p < 0x80 ? *p : upperHalf_[*p - 0x80], out);
        }
    } else if (encoding_ != TextEncoding::Utf16Le && encoding_ != TextEncoding::Utf16Be) {
        out = decodeMultiByte(in, end, out);
        if (last) {
            out = endMultiByte(out);
        }
    } else {
        const bool little = encoding_ == TextEncoding::Utf16Le;
        const std::uint8_t* p = in;
        // Finishes the unit whose first byte ended the previous piece.
        if (hasByte_ && p < end) {
            const std::uint8_t b = *p++;
            hasByte_ = false;
            out = unit(little ? byte_ | (b << 8) : (byte_ << 8) | b, out);
        }
        while (end - p >= 2 && !ended_) {
            // The plain-run converter is used only when no surrogate waits and no CR is held,
            // since those must be settled unit by unit first.
            if (highSurrogate_ == 0 && !heldCr_) {
                p = convertPlainUtf16(kernel_, little, p, end, &out);
                if (end - p < 2) {
                    break;
                }
            }
            out = unit(little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1], out);
            p += 2;
        }
        if (p < end && !ended_) {
            hasByte_ = true;
            byte_ = *p;
        }
    }
    if (last) {
        if (highSurrogate_ != 0) {
            highSurrogate_ = 0;
            out = put(kReplacement, out);
        }
        if (hasByte_) {
            hasByte_ = false;
            out = put(kReplacement, out);
        }
        // After a U+001A nothing more is written, not even the held CR.
        if (heldCr_ && !ended_) {
            heldCr_ = false;
            *out++ = '\r';
        }
    }
    return static_cast<std::size_t>(out - first);
}

}  // namespace korvalin
