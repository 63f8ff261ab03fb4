// Title cell: the second cell of a result-page table row, holding the
// document's title found in the first bytes of the file. A text file's
// title is its first non-blank line; any other file's is the text of its
// TITLE element.
//
// Nothing here owns anything beyond the call. Files are read through the
// environment handed in (its openExclusiveReader). A file that cannot be
// opened or read, or that has no title, gives no cell at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvalin {

class Environment;  // platform/environment.h
class PageFile;     // platform/page_file.h

// The number of bytes at the start of a file in which the title is looked for.
constexpr std::size_t kTitleHeadSize = 2048;

// True when the lower-cased `path` matches "*.txt" (the text-file rule).
bool isTextFileName(const std::string& path);

// The cell "<TD>title</TD></TR>\n" for the `size` bytes at `head`, found by
// the text-file rule or the markup rule; nullopt when the rule finds none.
// Only the first kTitleHeadSize bytes are looked at. The page is UTF-8:
// each invalid UTF-8 sequence of the title is written as U+FFFD, and one
// that the end of the head may have cut short is left out.
std::optional<std::string> titleCell(const char* head, std::size_t size, bool textFile);

// Reads the first bytes of the file at `path` through `environment` and
// appends its title cell to `page`, or appends nothing. With `decode`, a head that begins with a
// byte-order mark, or a page's head in a declared charset, is decoded to
// UTF-8 first (the mark left out), and the title is found in that text; a
// page whose declared charset cannot be read has no title. Without it the
// head's bytes are not decoded, but invalid UTF-8 still becomes U+FFFD.
void writeTitleCell(PageFile& page, Environment& environment, const std::string& path,
                    bool decode = true);

// The head as the title rules read it: decoded to UTF-8 when its form
// (engine/text_form.h) asks for it, else the bytes as they are, less a
// UTF-8 byte-order mark; empty when its declared charset cannot be read.
std::string decodedTitleHead(const char* head, std::size_t size, bool markup);

// The title cell of the file at `path` as writeTitleCell would write it, or
// nullopt when it would write nothing.
std::optional<std::string> readTitleCell(Environment& environment, const std::string& path,
                                         bool decode = true);

}  // namespace korvalin
