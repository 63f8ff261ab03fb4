// How a file's text is to be read, told by its first bytes: a byte-order
// mark (UTF-16 in either order, or UTF-8), else, for an HTML page, the
// charset a <meta> element declares within the first 1024 bytes (as
// charset=... or as the charset parameter of an http-equiv Content-Type
// content), looked up among the web's labels. UTF-8 and every label this
// reader does not decode read the file as its bytes.
//
// Pure functions over the generated code-page tables; nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/text_decoder.h"

namespace korvalin {

// How many bytes at the start of a page are looked at for a declaration.
constexpr std::size_t kCharsetHeadSize = 1024;

struct TextForm {
    bool decode = false;                 // false: the bytes as they are
    TextEncoding encoding = TextEncoding::SingleByte;
    const std::uint16_t* upperHalf = nullptr;  // SingleByte: bytes 0x80..0xFF
    std::size_t skip = 0;                // byte-order mark to leave out
};

// `head` holds the first `size` bytes of the file; `markup` is true for a
// page (a name ending in .htm or .html).
TextForm detectTextForm(const std::uint8_t* head, std::size_t size, bool markup);

// The label of the charset declared in the first kCharsetHeadSize bytes,
// as written (null when there is none); *length gets its length.
const std::uint8_t* findDeclaredCharset(const std::uint8_t* head, std::size_t size,
                                        std::size_t* length);

// True when the lower-cased name ends in ".htm" or ".html".
bool isMarkupName(const char* path);

}  // namespace korvalin
