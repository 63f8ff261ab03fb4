// Indexed strings: what the index is asked about for the patterns of a
// search. Plain values; nothing fails.
#pragma once

#include <string>
#include <vector>

#include "job/search_flags.h"
#include "job/text_item.h"

namespace korvalin {

// The strings the index is asked about, one a pattern: the pattern itself;
// for a regular expression the literal every match holds ("" where it has
// none). Under Ignore Case a literal that is not ASCII gives "" too: the
// regular-expression engine folds letters under its own tables, which the
// index's folding need not agree with beyond ASCII. "" rules nothing out.
std::vector<std::string> indexedStrings(const TextList& patterns, bool regex, SearchFlags flags,
                                        bool byteRules);

}  // namespace korvalin
