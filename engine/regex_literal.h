// Required literal of a regular expression: a run of plain characters that
// every match of the expression holds, found by a conservative walk of its
// top level, so that a fixed-string search can pass over the lines that
// cannot match before the regular-expression engine looks at any.
//
// The walk knows the syntax of the regular-expression engine (RE2's) only
// as far as it needs: plain characters, escaped punctuation, groups,
// classes and repetitions. Anything it does not know for certain ends a
// run, and anything that could change what a later character means (an
// alternation at the top level, flags, quoting) gives no literal at all. A
// run is therefore always required; it may be shorter than it could be.
// Plain values: nothing is owned and nothing fails.
#pragma once

#include <string>

namespace korvalin {

// The longest required run of `pattern` (its bytes as the pattern writes
// them), or "" when the walk finds none. `latin1`: each byte is one
// character (the byte rules); otherwise UTF-8 sequences are characters.
std::string requiredLiteral(const std::string& pattern, bool latin1);

// Whether `pattern` holds something that means another thing when the
// expression runs over a block of lines than over one line alone: \A, \z
// or a flag group that names the m flag. Such an expression is run line
// by line.
bool needsSingleLines(const std::string& pattern);

}  // namespace korvalin
