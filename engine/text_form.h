// How a file's text is to be read, told by its first bytes: a byte-order
// mark (UTF-16 in either order, or UTF-8), else, for an HTML page, the
// charset the first <meta> element within the first 1024 bytes declares
// that a browser would use, found as browsers' charset scan finds it:
// comments and the attributes of other tags are passed over, a charset
// attribute decides for its element (an unknown label makes the scan go on
// to the next <meta>), else the charset parameter of an http-equiv
// Content-Type's content. UTF-8, and UTF-16 declared without a mark, read
// the file as its bytes; a charset no decoder here reads is told as
// unsupported.
//
// Pure functions over the generated code-page tables; nothing allocates
// beyond a label's lower-cased copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/code_page_tables.h"
#include "engine/text_decoder.h"

namespace korvalin {

// How many bytes at the start of a page are looked at for a declaration.
constexpr std::size_t kCharsetHeadSize = 1024;

struct TextForm {
    bool decode = false;  // false: the bytes as they are
    TextEncoding encoding = TextEncoding::SingleByte;
    const std::uint16_t* upperHalf = nullptr;  // SingleByte: bytes 0x80..0xFF
    std::size_t skip = 0;                      // byte-order mark to leave out
    // The name of a declared charset that cannot be read (the text is then
    // not to be searched), else null.
    const char* unsupported = nullptr;
};

// `head` holds the first `size` bytes of the file; `markup` is true for a
// page (a name ending in .htm or .html).
TextForm detectTextForm(const std::uint8_t* head, std::size_t size, bool markup);

// The known charset declared in the first kCharsetHeadSize bytes of a
// page, or null when there is none.
const code_page_tables::CharsetLabel* findDeclaredCharset(const std::uint8_t* head,
                                                          std::size_t size);

// True when the lower-cased name ends in ".htm" or ".html".
bool isMarkupName(const char* path);

}  // namespace korvalin
