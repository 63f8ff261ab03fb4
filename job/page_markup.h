// The pieces of markup both forms of the result page use. They own nothing
// and cannot fail; all but `absolute` are pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

class FileSystem;  // platform/file_system.h

// Text placed in the page's markup: &, <, > and " as character references.
std::string escapeHtml(const std::string& text);
// The same for `size` bytes at `data`, appended to `out`.
void appendEscapedHtml(std::string& out, const char* data, std::size_t size);

// "file://" and the absolute `path` with every byte that could end the
// attribute or change the link percent-encoded. A relative path is taken
// as it stands: make it absolute first.
std::string fileUrl(const std::string& path);

// `path` as found when it is absolute; a relative one completed against the
// current directory of `files` (kept as found when there is none). The page
// and the browser need absolute paths.
std::string absolute(const std::string& path, FileSystem& files);

// Appends `text` to `out` with every byte for which `keep` is false as
// "%" and two upper-case hex digits.
void appendPercentEncoded(std::string& out, const std::string& text, bool (*keep)(unsigned char));

// "1 document", else "<count> documents".
std::string documentCount(int count);

}  // namespace korvalin
