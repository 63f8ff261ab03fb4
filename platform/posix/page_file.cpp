// The page writer on POSIX: a scratch file made by mkostemp beside the
// page's name, renamed onto it; the shared part is platform/page_file.cpp.
// The writer holds an flock on its scratch file while it writes, so that a
// later run can tell a scratch file whose writer was killed from one still
// being written.
#include "platform/page_file.h"
#include "platform/page_file_raw.h"
#include "platform/posix/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace korvalin {

ssize_t rawPageWrite(int descriptor, const char* data, std::size_t size) {
    return retryOnInterrupt([&] { return ::write(descriptor, data, size); });
}

int rawPageClose(int descriptor) {
    // An interrupted close has closed the descriptor all the same.
    return ::close(descriptor) != 0 && errno != EINTR ? errno : 0;
}

void removePageScratch(const std::string& path) {
    ::unlink(path.c_str());
}

int removePageFile(const std::string& path) {
    return ::unlink(path.c_str()) != 0 && errno != ENOENT ? errno : 0;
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

namespace {

// Where file locks cannot be had (some network file systems), a scratch
// page is taken as its killed writer's only once it is this old.
constexpr std::time_t kUnlockableScratchSeconds = 3600;

// True when the scratch file open as `fd` has no writer any more: its
// writer's lock is gone, or, where locks cannot be had, it is old enough.
bool writerIsGone(int fd, std::time_t age) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    return errno != EWOULDBLOCK && errno != EINTR && age > kUnlockableScratchSeconds;
}

// Removes the scratch pages beside `path`, a page name
// "<folder>/<prefix><digit>.html", that are the effective user's, have no
// writer any more and have been quiet for a while; others' files and
// scratch pages still being written stay. Failures are of no account: the
// page is written all the same.
void removeStaleScratchPages(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind(".html");
    if (slash == std::string::npos || dot == std::string::npos || dot < slash + 2) {
        return;
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1, dot - 1 - (slash + 1));
    Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(opened.get()), ::closedir);
    if (!listing) {
        return;
    }
    const int folderFd = opened.release();  // the listing closes it
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat named {};
        if (!isPageScratchName(entry->d_name, prefix) ||
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
            now - named.st_mtime <= kScratchQuietSeconds) {
            continue;
        }
        const Descriptor scratch(::openat(
            folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held {};
        // The file locked must be the one looked at, and must still be
        // at its name when it goes.
        if (scratch && ::fstat(scratch.get(), &held) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && writerIsGone(scratch.get(), now - held.st_mtime) &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
}

}  // namespace

int privatePageFolder(const std::string& temporaryFolder, std::string& folder) {
    folder = temporaryFolder + "/korvalin-" + std::to_string(::geteuid());
    const std::string& path = folder;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    // Opened without following a link at its name; what is there must be a
    // folder of the caller's own before anything goes into it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ELOOP || errno == ENOTDIR ? EPERM : errno;
    }
    struct stat status {};
    int error = 0;
    if (::fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        error = EPERM;
    } else if ((status.st_mode & 0077) != 0 && ::fchmod(descriptor, 0700) != 0) {
        error = errno;
    }
    ::close(descriptor);
    return error;
}

PageFile openPageFile(const std::string& path) {
    removeStaleScratchPages(path);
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
    // Held until the descriptor is closed; nobody else can hold the new
    // file yet, and where locks cannot be had the age alone decides.
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    return PageFile(descriptor, scratch, path);
}

}  // namespace korvalin
