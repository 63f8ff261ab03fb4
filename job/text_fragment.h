// Text fragments: the `#:~:text=` directive that opens an HTML page at one
// hit. A browser scrolls to the first place of the page's text where the
// directive matches, comparing case- and accent-insensitively
// (job/find_keys.h); its prefix must begin a word and its suffix end one,
// and none of its parts reaches across a block or a line break. So the
// directive names, around the hit, as much of the visible text before it
// (the prefix) and after it (the suffix) as it takes to keep every earlier
// place of the page from matching, word by word, from the hit's own run of
// text (between two TextStops, job/html_text.h).
//
// Pure functions over the caller's text; nothing fails or throws but
// bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/html_text.h"

namespace korvalin {

// The most bytes of context taken on either side of a hit.
constexpr std::size_t kFragmentContextBytes = 160;

struct FragmentHit {
    std::size_t begin;  // in the visible text
    std::size_t end;
};

// A page's visible text from its start, as followHtml gives it, with its
// stops; `whole` when it runs to the page's end (which then ends a word).
struct PageText {
    const std::string& text;
    const std::vector<TextStop>& stops;
    bool whole;
};

// For each hit of `page` (non-empty, in any order), the directive that
// names it: the shortest context that no earlier place of the page
// matches; where the page repeats the hit's whole run of text before, the
// widest context.
std::vector<std::string> uniqueTextDirectives(const PageText& page,
                                              const std::vector<FragmentHit>& hits);

// The directive for a hit in a piece of a page's visible text (not from
// its start, so nothing before it is known): the widest context the hit's
// run of text gives within the piece.
std::string widestTextDirective(const std::string& text, const std::vector<TextStop>& stops,
                                FragmentHit hit);

// "prefix-,text,-suffix", each part percent-encoded (everything but ASCII
// letters, digits, ".", "_" and "~"); an empty prefix or suffix is left
// out with its "-,"/",-".
std::string textDirective(const std::string& prefix, const std::string& text,
                          const std::string& suffix);

}  // namespace korvalin
