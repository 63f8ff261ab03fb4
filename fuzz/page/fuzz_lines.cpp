// An HTML page's lines on arbitrary bytes: the lines counted past the kept
// ones count as the kept ones do, as many lines are kept as counted (up to
// the most kept), and every link's text directive is well formed: its
// parts percent-encoded, a prefix and a suffix marked once each.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_searcher.h"
#include "fuzz/engine/memory_read.h"
#include "job/matching_lines.h"

namespace {

bool isEncodedPart(const std::string& part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (c == '%') {
            if (i + 2 >= part.size() || !std::isxdigit(part[i + 1]) ||
                !std::isxdigit(part[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!std::isalnum(c) && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return true;
}

bool isDirective(std::string directive) {
    if (const std::size_t dash = directive.find("-,"); dash != std::string::npos) {
        if (dash == 0 || !isEncodedPart(directive.substr(0, dash))) {
            return false;
        }
        directive = directive.substr(dash + 2);
    }
    if (const std::size_t dash = directive.find(",-"); dash != std::string::npos) {
        if (dash + 2 == directive.size() || !isEncodedPart(directive.substr(dash + 2))) {
            return false;
        }
        directive = directive.substr(0, dash);
    }
    return !directive.empty() && isEncodedPart(directive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte: Ignore Case and the pattern's length (1 to 4), then
    // the pattern, then the page.
    if (size < 2) {
        return 0;
    }
    const bool ignoreCase = (data[0] & 0x80) != 0;
    const std::size_t length = 1 + (data[0] & 3);
    if (size < 1 + length) {
        return 0;
    }
    const std::string pattern(reinterpret_cast<const char*>(data + 1), length);
    if (pattern.find('\0') != std::string::npos || pattern.find('\n') != std::string::npos) {
        return 0;
    }
    const std::string page(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
    korvalin::FixedStringMatcher matcher;
    if (matcher.setSearchPattern(ignoreCase ? 1 : 0, 0, pattern.c_str()) != nullptr) {
        return 0;
    }
    const std::vector<const korvalin::FixedStringMatcher*> matchers{&matcher};
    korvalin::LineSearcher gatherer;
    korvalin::fuzzing::MemoryText keptText(page);
    const korvalin::FileLines kept =
        korvalin::gatherFileLines(keptText, matchers, 0, true, gatherer);
    korvalin::fuzzing::MemoryText countedText(page);
    const korvalin::FileLines counted =
        korvalin::gatherFileLines(countedText, matchers, korvalin::kCountOnly, true, gatherer);
    if (kept.matchingLines != counted.matchingLines || kept.hitsInMarkup != counted.hitsInMarkup) {
        std::abort();
    }
    if (kept.lines.size() != std::min<std::size_t>(static_cast<std::size_t>(kept.matchingLines),
                                                   korvalin::kMaxKeptLines)) {
        std::abort();
    }
    for (const korvalin::ShownLine& line : kept.lines) {
        if (!line.fragment.empty() && !isDirective(line.fragment)) {
            std::abort();
        }
    }
    return 0;
}
