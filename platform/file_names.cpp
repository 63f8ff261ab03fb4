// File-name rules shared by every platform: the lower-casing for mask
// matching over the platform's case tables.
#include "platform/case_mapping.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

namespace korvalin {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string lowerCaseFileName(const std::string& name) {
    std::string lower(name);
    bool ascii = true;
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        }
        c = lowerAscii(c);
    }
    if (ascii) {
        return lower;
    }
    std::string mapped;
    mapped.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t code;
        const size_t length = decodeUtf8(name, i, code);
        if (length == 0) {
            return lower;  // not UTF-8: A to Z only
        }
        appendUtf8(mapped, code < 0x80 ? static_cast<char32_t>(lowerAscii(static_cast<char>(code)))
                                       : simpleLowerCase(code));
        i += length;
    }
    return mapped;
}

std::string systemErrorText(int code) {
    const char* text = errorDescription(code);
    return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace korvalin
