// The pieces of markup both forms of the result page use. Pure functions;
// they own nothing and cannot fail.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

// Text placed in the page's markup: &, <, > and " as character references.
std::string escapeHtml(const std::string& text);
// The same for `size` bytes at `data`, appended to `out`.
void appendEscapedHtml(std::string& out, const char* data, std::size_t size);

// "file://" and the absolute path with every byte that could end the
// attribute or change the link percent-encoded.
std::string fileUrl(const std::string& path);

// Appends `text` to `out` with every byte for which `keep` is false as
// "%" and two upper-case hex digits.
void appendPercentEncoded(std::string& out, const std::string& text, bool (*keep)(unsigned char));

// "1 document", else "<count> documents".
std::string documentCount(int count);

}  // namespace korvalin
