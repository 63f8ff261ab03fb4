// The page writer on POSIX: a scratch file made by mkostemp beside the
// page's name, renamed onto it; the shared part is platform/page_file.cpp.
#include "platform/page_file.h"
#include "platform/page_file_raw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace korvalin {

ssize_t rawPageWrite(int descriptor, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written >= 0 || errno != EINTR) {
            return written;
        }
    }
}

int rawPageClose(int descriptor) {
    // An interrupted close has closed the descriptor all the same.
    return ::close(descriptor) != 0 && errno != EINTR ? errno : 0;
}

void removePageScratch(const std::string& path) {
    ::unlink(path.c_str());
}

int movePageIntoPlace(const std::string& scratch, const std::string& page) {
    return ::rename(scratch.c_str(), page.c_str()) != 0 ? errno : 0;
}

// A link count of 0 is a page that another run's rename replaced while this
// look was under way: it has no name left, so it is nobody's other file.
int pageMayBeReplaced(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink > 1) {
        return EPERM;
    }
    return 0;
}

PageFile openPageFile(const std::string& path) {
    if (int refused = pageMayBeReplaced(path)) {
        errno = refused;
        return PageFile();
    }
    // A name of its own in the page's folder: mkostemp creates it anew
    // (never through a link) with mode 0600.
    std::string scratch = path + ".XXXXXX";
    const int descriptor = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return PageFile();
    }
    return PageFile(descriptor, scratch, path);
}

}  // namespace korvalin
