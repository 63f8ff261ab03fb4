// Fixed-string matcher: compiles a pattern text into the current keyword set
// and finds matching lines for the line scanner. Module-level state, one
// thread. Compile failures are fatal (fatalError, exit status 2).
#pragma once

namespace korvalin {

// Compiles `pattern` (NUL-terminated; each LF separates two keywords) with
// the options as 0/1 ints; replaces the previous keyword set.
void setSearchPattern(int ignoreCase, int wholeWord, const char* pattern);

// Destroys the current keyword set, if any.
void releaseKeywordSet();

}  // namespace korvalin
