// Order keys of file names: every UTF-16 unit of the upper-cased name in the
// byte form of UTF-8 (appendUtf8), which keeps the units' numeric order under
// a byte-wise comparison; a surrogate, as a unit of its own, takes the three
// bytes of its number too.
#include "platform/posix/name_order.h"

#include <cstring>
#include <cwctype>

#include "platform/case_mapping.h"
#include "platform/posix/utf8_locale.h"
#include "platform/utf8.h"

namespace korvalin {
namespace {

// The upper case of `code`, a character of the Basic Multilingual Plane
// beyond ASCII, where that upper case is one unit whose lower case is
// `code` again; else `code`.
char32_t upperUnit(char32_t code) {
    const locale_t utf8 = utf8Locale();
    if (utf8 == static_cast<locale_t>(0)) {
        return code;
    }
    const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), utf8));
    if (upper == code || upper > 0xFFFF ||
        static_cast<char32_t>(towlower_l(static_cast<wint_t>(upper), utf8)) != code) {
        return code;
    }
    return upper;
}

}  // namespace

void appendNameOrderKey(const char* name, std::size_t length, std::string& out) {
    for (std::size_t i = 0; i < length;) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            out += upperAscii(static_cast<char>(byte));
            ++i;
            continue;
        }
        char32_t code;
        const std::size_t sequence = decodeUtf8(name, length, i, code);
        if (sequence == 0) {
            appendUtf8(out, 0xDC00 + byte);
            ++i;
        } else if (code >= 0x10000) {
            appendUtf8(out, 0xD800 + ((code - 0x10000) >> 10));
            appendUtf8(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            i += sequence;
        } else {
            appendUtf8(out, upperUnit(code));
            i += sequence;
        }
    }
}

int compareOrderBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    const std::size_t common = aLength < bLength ? aLength : bLength;
    const int order = common == 0 ? 0 : std::memcmp(a, b, common);
    if (order != 0) {
        return order;
    }
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

}  // namespace korvalin
