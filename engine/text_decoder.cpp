// The streaming decoder to UTF-8.
#include "engine/text_decoder.h"

#include "engine/unicode_text.h"

namespace korvalin {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// Writes the UTF-16 units from p on that need no rule (no CR, U+001A or
// surrogate) straight out as UTF-8; returns where it stopped.
template <bool Little>
const std::uint8_t* plainRun(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t** to) {
    std::uint8_t* out = *to;
    for (; end - p >= 2; p += 2) {
        const std::uint32_t v = Little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
        if (v < 0x800) {
            if (v == '\r' || v == 0x1A) {
                break;
            }
            // One or two bytes without a branch between them (text mixes
            // both all the time); the output always has room for two.
            const bool two = v >= 0x80;
            out[0] = static_cast<std::uint8_t>(two ? 0xC0 | (v >> 6) : v);
            out[1] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
            out += 1 + static_cast<int>(two);
        } else if (v < 0xD800 || v > 0xDFFF) {
            out[0] = static_cast<std::uint8_t>(0xE0 | (v >> 12));
            out[1] = static_cast<std::uint8_t>(0x80 | ((v >> 6) & 0x3F));
            out[2] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
            out += 3;
        } else {
            break;
        }
    }
    *to = out;
    return p;
}

}  // namespace

void TextDecoder::start(TextEncoding encoding, const std::uint16_t* upperHalf, bool lineRules) {
    *this = TextDecoder();
    encoding_ = encoding;
    upperHalf_ = upperHalf;
    lineRules_ = lineRules;
}

// One decoded character, through the line rules.
std::uint8_t* TextDecoder::put(std::uint32_t codePoint, std::uint8_t* out) {
    if (ended_) {
        return out;
    }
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
            const std::uint32_t c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (value - 0xDC00);
            highSurrogate_ = 0;
            return put(c, out);
        }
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
    } else {
        const bool little = encoding_ == TextEncoding::Utf16Le;
        const std::uint8_t* p = in;
        if (hasByte_ && p < end) {
            const std::uint8_t b = *p++;
            hasByte_ = false;
            out = unit(little ? byte_ | (b << 8) : (byte_ << 8) | b, out);
        }
        while (end - p >= 2 && !ended_) {
            if (highSurrogate_ == 0 && !heldCr_) {
                p = little ? plainRun<true>(p, end, &out) : plainRun<false>(p, end, &out);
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
        if (heldCr_ && !ended_) {
            heldCr_ = false;
            *out++ = '\r';
        }
    }
    return static_cast<std::size_t>(out - first);
}

}  // namespace korvalin
