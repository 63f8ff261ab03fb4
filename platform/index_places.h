// Where a search index lives and what it needs of the file system: the
// user's cache folder, a folder's canonical name, a private folder and
// file, and whether a file an index knows is gone. POSIX only for now (the
// index is built only where SQLite is).
//
// Plain functions; they own nothing. Failures return false (or "") with
// errno set where the system set it.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

// The index folder: $XDG_CACHE_HOME/korvalin when XDG_CACHE_HOME is an
// absolute path, else $HOME/.cache/korvalin; "" when no home is known.
std::string indexCacheFolder();

// The folder with every link, "." and ".." resolved, absolute; false when
// it cannot be resolved.
bool canonicalFolder(const std::string& folder, std::string* canonical);

// Makes `folder` and its missing parents; `folder` itself ends up with
// mode 0700 (made so, or changed to it when it is ours). False on failure.
bool makePrivateFolder(const std::string& folder);

// Makes `path` an empty file of mode 0600 when there is none. False on
// failure.
bool makePrivateFile(const std::string& path);

// False only when nothing is at `path` (or not a regular file, links
// followed) any more; an error other than "no such file" counts as there.
bool regularFileThere(const std::string& path);

// The size of the file at `path`, or 0.
std::int64_t fileSizeAt(const std::string& path);

// Renames `from` to `to`; false on failure.
bool renamePath(const std::string& from, const std::string& to);
// Removes the file at `path`; true when it is gone (or was not there).
bool removeFileAt(const std::string& path);

}  // namespace korvalin
