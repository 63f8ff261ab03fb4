#include "platform/posix/long_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace korvalin {
namespace {

// Folders on the way are only passed through, so search permission is
// enough where the system can open a folder for that alone.
#ifdef O_PATH
constexpr int kPassThrough = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassThrough = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The longest piece handed to one openat, terminating NUL included.
constexpr std::size_t kPieceLimit = PATH_MAX;

}  // namespace

int openAnyLength(const std::string& path, int flags) {
    flags |= O_CLOEXEC;
    if (path.size() < kPieceLimit) {
        return ::open(path.c_str(), flags);
    }
    // The folder reached so far (the current one before the first piece);
    // closed when a newer one takes its place or on return.
    Descriptor folder;
    const auto from = [&folder] { return folder ? folder.get() : AT_FDCWD; };
    std::size_t start = 0;
    while (path.size() - start >= kPieceLimit) {
        // The longest run of whole names that fits, ending in a separator
        // (a leading "/" stays in the first piece, so it starts at the root).
        const std::size_t cut = path.rfind('/', start + kPieceLimit - 2);
        if (cut == std::string::npos || cut < start) {
            errno = ENAMETOOLONG;  // one name alone is too long
            return -1;
        }
        const std::string piece = path.substr(start, cut - start + 1);
        const int next = ::openat(from(), piece.c_str(), kPassThrough);
        if (next < 0) {
            return -1;
        }
        folder.reset(next);
        start = cut + 1;
    }
    const char* rest = start < path.size() ? path.c_str() + start : ".";
    return ::openat(from(), rest, flags);
}

}  // namespace korvalin
