// Title rule on arbitrary first bytes: never reads outside the head, and a
// cell that is produced is well formed (no raw "<", ">" or control byte in
// its text, so nothing from a file can add markup to the page, and valid
// UTF-8, as the page is).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/unicode_text.h"
#include "job/title_cell.h"

using korvalin::titleCell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool textFile = (data[0] & 1) != 0;
    // An exact-size copy lets the address sanitizer catch a read past the head.
    std::vector<char> head(data + 1, data + size);
    std::optional<std::string> cell = titleCell(head.data(), head.size(), textFile);
    if (textFile && !cell) {
        std::abort();  // the text-file rule always finds a title
    }
    if (!cell) {
        return 0;
    }
    static const std::string kOpen = "<TD>";
    static const std::string kClose = "</TD></TR>\n";
    if (cell->size() < kOpen.size() + kClose.size() || cell->compare(0, kOpen.size(), kOpen) != 0 ||
        cell->compare(cell->size() - kClose.size(), kClose.size(), kClose) != 0) {
        std::abort();
    }
    const std::string text =
        cell->substr(kOpen.size(), cell->size() - kOpen.size() - kClose.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '<' || c == '>' || byte < 0x20) {
            std::abort();
        }
    }
    // The text is valid UTF-8, since the page is.
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t codePoint = 0;
        const int length = korvalin::decodeUtf8(
            reinterpret_cast<const std::uint8_t*>(text.data()) + i,
            reinterpret_cast<const std::uint8_t*>(text.data()) + text.size(), &codePoint);
        if (length == 0) {
            std::abort();
        }
        i += static_cast<std::size_t>(length);
    }
    // Every byte of the title comes from the head: unescaped, and with each
    // U+FFFD counted as the one or more bytes it replaced, the text is no
    // longer than what was looked at.
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++length) {
        if (text.compare(i, 4, "&lt;") == 0 || text.compare(i, 4, "&gt;") == 0) {
            i += 3;
        } else if (text.compare(i, 3, "\xEF\xBF\xBD") == 0) {
            i += 2;
        }
    }
    if (length > std::min(head.size(), korvalin::kTitleHeadSize)) {
        std::abort();
    }
    return 0;
}
