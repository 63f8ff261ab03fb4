// File readers over POSIX descriptors: open, one look at what was opened,
// read and close.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/file_reader_base.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/folder_anchor.h"
#include "platform/posix/long_path.h"

namespace korvalin {
namespace {

// Only regular files: a FIFO or a device could block the search or never
// end.
int typeErrorOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

bool stampOf(const struct stat& info, FileStamp* out) {
    if (!S_ISREG(info.st_mode)) {
        return false;
    }
    constexpr std::int64_t kNano = 1000000000;
    out->size = static_cast<std::int64_t>(info.st_size);
    out->modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec;
    out->changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec;
    out->device = static_cast<std::uint64_t>(info.st_dev);
    out->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

class PosixFileReader final : public FileReaderBase {
public:
    PosixFileReader(Descriptor fd, std::int64_t size) : FileReaderBase(size), fd_(std::move(fd)) {}

private:
    std::ptrdiff_t readRaw(void* buffer, std::size_t size) override {
        return retryOnInterrupt([&] { return ::read(fd_.get(), buffer, size); });
    }
    bool rewindRaw() override { return ::lseek(fd_.get(), 0, SEEK_SET) == 0; }
    bool stamp(FileStamp* out) const override {
        struct stat info;
        return ::fstat(fd_.get(), &info) == 0 && stampOf(info, out);
    }

    Descriptor fd_;
};

// O_NONBLOCK: a FIFO in the file's place must not hold up the open; its
// reads then fail or end at once. It changes nothing for reads of a
// regular file, so it stays set.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

int openForReading(const std::string& path) {
    return openAnyLength(path, kReadFlags);
}

// The reader of the file open on `fd`, once a look at it has shown a
// regular file; null with errno set otherwise.
std::unique_ptr<Reader> readerOf(Descriptor fd) {
    if (!fd) {
        return nullptr;
    }
    struct stat info;
    const int error = ::fstat(fd.get(), &info) != 0 ? errno : typeErrorOf(info);
    if (error != 0) {
        errno = error;  // the descriptor's close keeps it
        return nullptr;
    }
    return std::make_unique<PosixFileReader>(std::move(fd),
                                             static_cast<std::int64_t>(info.st_size));
}

}  // namespace

// What the listing showed may have been swapped meanwhile (for a link to
// a device, a FIFO): the open looks again at what it opened.
std::unique_ptr<Reader> openListedFileReader(const std::string& path, std::int64_t) {
    return openFileReader(path);
}

std::unique_ptr<Reader> openListedFileReaderIn(const FolderAnchor& folder, const char* name,
                                               const std::string&, std::int64_t) {
    const int descriptor = static_cast<const PosixFolderAnchor&>(folder).descriptor();
    return readerOf(Descriptor(::openat(descriptor, name, kReadFlags | O_CLOEXEC)));
}

bool listedFileStamp(const FolderAnchor* folder, const char* name, const std::string& path,
                     FileStamp* stamp) {
    struct stat info;
    const int result =
        folder != nullptr
            ? ::fstatat(static_cast<const PosixFolderAnchor*>(folder)->descriptor(), name, &info, 0)
            : ::stat(path.c_str(), &info);
    return result == 0 && stampOf(info, stamp);
}

std::unique_ptr<Reader> openFileReader(const std::string& path) {
    return readerOf(Descriptor(openForReading(path)));
}

}  // namespace korvalin
