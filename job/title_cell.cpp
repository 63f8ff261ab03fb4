#include "job/title_cell.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/placed_block.h"
#include "engine/text_decoder.h"
#include "engine/text_form.h"
#include "engine/unicode_text.h"
#include "job/ascii.h"
#include "job/file_collection.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/page_file.h"

namespace korvalin {

namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [begin, end) in the head

// `tag` is in capitals; the bytes at `at` match it in any case.
bool matchesTag(const char* at, const char* tag, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (upperAscii(at[i]) != tag[i]) {
            return false;
        }
    }
    return true;
}

// The first line after the leading white space, up to the next line feed.
Range textTitle(const char* head, std::size_t size) {
    std::size_t begin = 0;
    while (begin < size && isAsciiSpace(head[begin])) {
        ++begin;
    }
    const void* lineFeed = std::memchr(head + begin, '\n', size - begin);
    std::size_t end =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - head) : size;
    return {begin, end};
}

constexpr char kStartTag[] = "<TITLE>";
constexpr char kEndTag[] = "</TITLE>";
constexpr std::size_t kStartLength = sizeof kStartTag - 1;
constexpr std::size_t kEndLength = sizeof kEndTag - 1;

// The text between the first <TITLE> outside comments and the </TITLE>
// after it. Start tags and comment ends are looked for below
// size - 15 (both tags' lengths), end tags below size - 8.
std::optional<Range> markupTitle(const char* head, std::size_t size) {
    if (size <= kStartLength + kEndLength) {
        return std::nullopt;
    }
    const std::size_t startLimit = size - (kStartLength + kEndLength);
    const std::size_t endLimit = size - kEndLength;
    for (std::size_t at = 0; at < startLimit; ++at) {
        if (head[at] == '<' && head[at + 1] == '!' && head[at + 2] == '-') {
            // A comment; its "-->" may overlap the opening, as in "<!-->".
            std::size_t close = at;
            while (close < startLimit &&
                   !(head[close] == '-' && head[close + 1] == '-' && head[close + 2] == '>')) {
                ++close;
            }
            if (close >= startLimit) {
                return std::nullopt;
            }
            at = close;  // scanning goes on after the comment's end
            continue;
        }
        if (matchesTag(head + at, kStartTag, kStartLength)) {
            const std::size_t begin = at + kStartLength;
            for (std::size_t end = begin; end < endLimit; ++end) {
                if (matchesTag(head + end, kEndTag, kEndLength)) {
                    return Range{begin, end};
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

bool isTextFileName(const std::string& path) {
    // The path is lower-cased the way file names are for mask matching.
    return matchWildcard(lowerCaseFileName(path).c_str(), "*.txt") == 1;
}

namespace {

// Appends the title's bytes [p, end) as the page shows them: "<" and ">"
// escaped, control bytes as blanks, valid UTF-8 as it is and U+FFFD for
// each invalid sequence, since the page is UTF-8. A sequence that the end
// of the bytes read (`cut`) may have cut short is left out.
void appendTitleText(std::string& cell, const std::uint8_t* p, const std::uint8_t* end, bool cut) {
    while (p < end) {
        const std::uint8_t c = *p;
        if (c < 0x80) {
            cell += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c < 0x20 ? " " : std::string(1, c);
            ++p;
            continue;
        }
        std::uint32_t codePoint = 0;
        if (const int length = decodeUtf8(p, end, &codePoint)) {
            cell.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            p += length;
            continue;
        }
        const auto run = static_cast<std::size_t>(invalidUtf8Length(p, end));
        if (cut && p + run == end) {
            return;
        }
        cell += "\xEF\xBF\xBD";  // U+FFFD
        p += run;
    }
}

// The cell for a head of any length.
std::optional<std::string> cellOfHead(const char* head, std::size_t size, bool textFile) {
    std::optional<Range> found = textFile ? textTitle(head, size) : markupTitle(head, size);
    if (!found) {
        return std::nullopt;
    }
    auto [begin, end] = *found;
    // A zero byte ends the title early.
    if (const void* zero = std::memchr(head + begin, '\0', end - begin)) {
        end = static_cast<std::size_t>(static_cast<const char*>(zero) - head);
    }
    std::string cell = "<TD>";
    cell.reserve(cell.size() + (end - begin) + 16);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head);
    appendTitleText(cell, bytes + begin, bytes + end, end == size);
    cell += "</TD></TR>\n";
    return cell;
}

}  // namespace

std::optional<std::string> titleCell(const char* head, std::size_t size, bool textFile) {
    return cellOfHead(head, size < kTitleHeadSize ? size : kTitleHeadSize, textFile);
}

std::string decodedTitleHead(const char* head, std::size_t size, bool markup) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head);
    const TextForm form = detectTextForm(bytes, size, markup);
    if (form.unsupported != nullptr) {
        return std::string();  // a charset that cannot be read gives no title
    }
    if (!form.decode) {
        return std::string(head + form.skip, size - form.skip);
    }
    TextDecoder decoder;
    // The title rules see every character; the line rules are theirs.
    decoder.start(form.encoding, form.upperHalf, false);
    std::string text(TextDecoder::maxOutput(size - form.skip), '\0');
    const std::size_t n = decoder.decode(bytes + form.skip, size - form.skip,
                                         reinterpret_cast<std::uint8_t*>(&text[0]), true);
    text.resize(n);
    return text;
}

std::optional<std::string> readTitleCell(Environment& environment, const std::string& path,
                                         bool decode) {
    // The head is read into a block on a page boundary, where the kernel
    // copies fastest; without memory for it the page goes on without the title.
    PlacedBlock block;
    if (!block.allocate(kTitleHeadSize)) {
        return std::nullopt;
    }
    char* const head = reinterpret_cast<char*>(block.data());
    std::ptrdiff_t size = -1;
    {
        const std::unique_ptr<Reader> file = environment.openExclusiveReader(path);
        if (file == nullptr) {
            return std::nullopt;
        }
        size = file->read(head, kTitleHeadSize);
    }  // closed before the title is looked for
    if (size < 0) {
        return std::nullopt;  // an unreadable head is treated like an unopenable file
    }
    if (decode) {
        const std::string text =
            decodedTitleHead(head, static_cast<std::size_t>(size), isMarkupName(path.c_str()));
        return cellOfHead(text.data(), text.size(), isTextFileName(path));
    }
    return titleCell(head, static_cast<std::size_t>(size), isTextFileName(path));
}

void writeTitleCell(PageFile& page, Environment& environment, const std::string& path,
                    bool decode) {
    if (std::optional<std::string> cell = readTitleCell(environment, path, decode)) {
        page.write(*cell);
    }
}

}  // namespace korvalin
