/*
 * Decodes, checks and encodes UTF-8 strictly; the string overload of decodeUtf8 forwards to the
 * pointer one, isUtf8 steps through a string by the lengths decodeUtf8 returns, and appendUtf8
 * writes a code point's bytes.
 */
#include "platform/utf8.h"

namespace korvalin {

std::size_t decodeUtf8(const std::string& text, std::size_t i, char32_t& code) {
    return decodeUtf8(text.data(), text.size(), i, code);
}

std::size_t decodeUtf8(const char* text, std::size_t size, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t minimum;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the failure branch, as do stray
    // continuation bytes 0x80 to 0xBF.
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // Sound only when i < size; a sequence cut off by the end of the text fails.
    if (size - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Catches overlong forms: E0 80 80 decodes to 0, below the minimum 0x800; F4 90 80 80 gives
    // 0x110000, above the limit.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool isUtf8(const std::string& text) {
    char32_t code;
    // An empty string holds no bad sequence and yields true.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// For U+00E9 the second branch gives 0xC3 then 0xA9.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace korvalin
