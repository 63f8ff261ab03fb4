// The name-by-name part of making a path absolute, shared by every
// platform's absolutePath. Pure; owns nothing.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

// `root` followed by the names of `whole` from offset `from` on, split at
// any of `separators`: "." and empty names are dropped and ".." takes off
// the name before it (never anything of `root`). Each name is joined with
// `separator`, which is not doubled after a root that ends in it.
std::string joinNormalNames(std::string root, const std::string& whole, std::size_t from,
                            const char* separators, char separator);

}  // namespace korvalin
