// Opening a path of any length on POSIX. open() refuses a path of PATH_MAX
// bytes or more (ENAMETOOLONG) even when every name in it is short; such a
// path is opened here piece by piece, each piece shorter than PATH_MAX and
// opened relative to the folder the piece before it reached.
//
// Returns a descriptor the caller owns and must close, or -1 with errno set
// (ENAMETOOLONG only when one name alone is too long). Close-on-exec always.
#pragma once

#include <string>

namespace korvalin {

// As open(path, flags), for a path of any length. Links in the path are
// followed as open() follows them; `flags` applies to the last name only.
int openAnyLength(const std::string& path, int flags);

}  // namespace korvalin
