// Keywords compared under Unicode simple case folding: the search behind
// Ignore Case for patterns with non-ASCII letters.
//
// Each keyword is a row of elements, one per character of the pattern: a
// non-ASCII character (a valid UTF-8 sequence) matches the UTF-8 form of
// any of its case variants; an ASCII letter matches its two ASCII cases;
// any other byte, and each byte that is not part of a valid sequence,
// matches only itself. The forms of one element never begin one another,
// so a keyword matches at a given start in at most one way.
//
// The search looks for a beginning of each keyword (at most
// kFilterKeywords of its spellings) with an exact keyword set, so the
// vector filter in front of the byte loops does the scanning, and then
// checks the rest of the keyword element by element.
//
// The set owns its keyword sets (arenas through `chunkFunction`) and its
// element rows. build() returns "memory exhausted" when memory runs out,
// null on success. A built set is only read: any number of threads may
// search it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/keyword_set.h"
#include "engine/unicode_text.h"

namespace korvalin {

class FoldedKeywords {
public:
    // Compiles the keywords (the pattern split at LF, as the fixed-string
    // matcher splits it).
    const char* build(const std::uint8_t* pattern, std::size_t length,
                      ArenaChunkFunction chunkFunction);

    // Leftmost match in text[0, size) of any keyword; the longest among
    // those starting there, then the first keyword. Fills `match` only when
    // it returns a non-null address.
    const std::uint8_t* search(const std::uint8_t* text, std::size_t size,
                               KeywordMatch* match) const;

    // The most bytes a match may cover.
    std::size_t longestMatch() const { return longestMatch_; }

private:
    struct Element {
        std::uint8_t count = 0;
        std::uint8_t lengths[kMaxCaseVariants] = {};
        std::uint8_t forms[kMaxCaseVariants][4] = {};
    };
    struct Keyword {
        std::vector<Element> elements;
        std::size_t anchorElements = 0;  // the leading elements the anchor set covers
        std::unique_ptr<KeywordSet, KeywordSetDeleter> anchor;
    };

    static void splitElements(const std::uint8_t* bytes, std::size_t length,
                              std::vector<Element>* elements);
    static const char* buildAnchor(Keyword* keyword, ArenaChunkFunction chunkFunction);
    // Length of the keyword's match at s from element `first` on, or -1.
    static std::ptrdiff_t matchFrom(const Keyword& keyword, std::size_t first,
                                    const std::uint8_t* s, const std::uint8_t* end);
    static const std::uint8_t* searchOne(const Keyword& keyword, const std::uint8_t* text,
                                         std::size_t size, std::size_t* length);

    std::vector<Keyword> keywords_;
    std::size_t longestMatch_ = 0;
};

}  // namespace korvalin
