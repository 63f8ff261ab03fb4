// The index's places on POSIX.
#include "platform/index_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/home_folder.h"

namespace korvalin {

// Only an absolute XDG_CACHE_HOME is used: "/tmp/c" gives "/tmp/c/korvalin", while a relative
// value falls back to the home folder. The result is empty when no home folder is known.
std::string indexCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/korvalin";
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.cache/korvalin";
}

bool canonicalFolder(const std::string& folder, std::string* canonical) {
    // realpath with a null buffer allocates the result, which the unique_ptr frees. On failure
    // `canonical` is left unchanged.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return false;
    }
    *canonical = resolved.get();
    return true;
}

bool makePrivateFolder(const std::string& folder) {
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1)) {
        const std::string parent = folder.substr(0, at);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // Group or other bits are cleared only on a folder this user owns; a folder owned by someone
    // else is accepted as it is.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::getuid()) {
        return ::chmod(folder.c_str(), 0700) == 0;
    }
    return true;
}

bool makePrivateFile(const std::string& path) {
    // Without O_TRUNC an existing file keeps its contents. O_NOFOLLOW makes a symbolic link at
    // `path` fail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool regularFileThere(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // Only "not found" counts as absent; any other stat failure, such as EACCES, answers true.
        return !(errno == ENOENT || errno == ENOTDIR);
    }
    return S_ISREG(info.st_mode);
}

std::int64_t fileSizeAt(const std::string& path) {
    struct stat info;
    // A missing file reads as size 0, the same as an empty file.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

bool renamePath(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFileAt(const std::string& path) {
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace korvalin
