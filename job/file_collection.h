// File collection: the breadth-first walk below a start folder, the mask
// list and the wildcard matcher.
#pragma once

#include <string>

#include "job/text_item.h"

namespace korvalin {

class FileSystem;  // platform/file_system.h

// Appends every regular file below `folder` whose lower-cased name matches
// one of `masks` (text = full path, value = size in bytes) and returns the
// list's count afterwards. Unlistable folders are passed over silently.
int collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                 bool recurse);
int collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                 bool recurse, FileSystem& fileSystem);

// Appends one lower-cased mask per piece of `text`.
void parseMaskList(const std::string& text, TextList& masks);

// 1 when the whole `name` matches the whole `mask` ("*", "?", "[...]"), else 0.
int matchWildcard(const char* name, const char* mask);

}  // namespace korvalin
