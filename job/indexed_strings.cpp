// Indexed strings: the patterns, or the literals their expressions hold.
#include "job/indexed_strings.h"

#include <algorithm>

#include "engine/regex_literal.h"

namespace korvalin {

// The result holds one string for each pattern, in pattern order, so its indexes line up with the
// list's.
std::vector<std::string> indexedStrings(const TextList& patterns, bool regex, SearchFlags flags,
                                        bool byteRules) {
    std::vector<std::string> strings;
    for (int i = 0; i < patterns.count(); ++i) {
        const std::string& text = patterns[i].text;
        if (!regex) {
            strings.push_back(text);
            continue;
        }
        std::string literal = requiredLiteral(text, byteRules);
        const bool ascii = std::all_of(literal.begin(), literal.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // A literal with any byte of 0x80 or above is emptied only under Ignore Case. Without that
        // flag, such a literal is kept as found.
        if ((flags & kFlagIgnoreCase) != 0 && !ascii) {
            literal.clear();
        }
        strings.push_back(std::move(literal));
    }
    return strings;
}

}  // namespace korvalin
