// Folder listing on POSIX: opendir/readdir on a descriptor opened with
// O_DIRECTORY (a sub-folder with openat inside its parent's descriptor, a
// start folder by its path, in pieces when it is longer than PATH_MAX), with
// fstatat relative to that descriptor only for what readdir's type does not
// tell (the targets of links, file systems that give no type). A plain
// file's size is left to the open that searches it. A folder is read whole
// at the first entry asked for and given in name order (name_order.h), not
// in the order of the file system's own index, which differs between file
// systems and machines.
#define _FILE_OFFSET_BITS 64

#include "platform/file_system.h"
#include "platform/case_mapping.h"
#include "platform/path_names.h"
#include "platform/posix/folder_anchor.h"
#include "platform/posix/long_path.h"
#include "platform/posix/name_order.h"
#include "platform/posix/utf8_locale.h"
#include "platform/system_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <vector>

namespace korvalin {

const char kPathSeparator = '/';
const char kPathSeparators[] = "/";

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class PosixFolderListing final : public FolderListing {
public:
    PosixFolderListing(std::string folder, DirHandle dir, FolderIdentity identity)
        : folder_(std::move(folder)), dir_(std::move(dir)), identity_(identity) {}

    FolderIdentity identity() const override { return identity_; }

    bool next(DirectoryEntry& entry) override {
        if (!read_) {
            readAll();
        }
        if (next_ == entries_.size()) {
            return false;
        }
        const StoredEntry& item = entries_[next_++];
        entry.name.assign(names_, item.at, item.nameLength);
        entry.fullPath = joinPath(folder_, entry.name);
        entry.isDotEntry = false;
        entry.isDirectory = false;
        entry.isRegularFile = false;
        entry.size = 0;
        entry.unexamined.clear();
        describe(item.type, entry);
        return true;
    }

    std::string readError() const override {
        return error_ != 0 ? systemErrorText(error_) : std::string();
    }

    std::shared_ptr<FolderAnchor> anchor() override {
        const int descriptor = fcntl(dirfd(dir_.get()), F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0) {
            return nullptr;  // out of descriptors: the caller goes by path
        }
        return std::make_shared<PosixFolderAnchor>(descriptor);
    }

    bool readSize(DirectoryEntry& entry) override {
        if (entry.size >= 0) {
            return true;  // a link, already followed by next
        }
        if (searchable()) {
            // readdir's type is taken as it is: the open of the search looks
            // at the file again (a device or FIFO put in its place meanwhile
            // is refused there) and learns its size, so no call is spent here.
            return true;
        }
        // Without search permission on the folder the file cannot be opened
        // either: the look tells why, so that the walk can say so.
        struct stat status;
        if (fstatat(dirfd(dir_.get()), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                entry.unexamined = systemErrorText(errno);  // no search permission here
            }
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            return false;
        }
        entry.size = static_cast<std::int64_t>(status.st_size);
        return true;
    }

private:
    // One entry read from the folder: its name and then its order key at
    // `at` in names_, and readdir's type.
    struct StoredEntry {
        std::size_t at;
        std::uint32_t nameLength;
        std::uint32_t keyLength;
        unsigned char type;
    };

    // Reads every entry but "." and ".." and puts them in name order,
    // keeping each one's name, order key and type while the folder is
    // listed. A read error ends the folder there; the entries read before it
    // are given all the same.
    void readAll() {
        read_ = true;
        for (;;) {
            errno = 0;
            const dirent* item = readdir(dir_.get());
            if (item == nullptr) {
                error_ = errno;  // 0 at the end
                break;
            }
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            StoredEntry stored{names_.size(), static_cast<std::uint32_t>(std::strlen(name)), 0,
                               item->d_type};
            names_.append(name, stored.nameLength);
            appendNameOrderKey(name, stored.nameLength, names_);
            stored.keyLength =
                static_cast<std::uint32_t>(names_.size() - stored.at - stored.nameLength);
            entries_.push_back(stored);
        }
        const char* names = names_.data();
        std::sort(
            entries_.begin(), entries_.end(), [names](const StoredEntry& a, const StoredEntry& b) {
                const char* aName = names + a.at;
                const char* bName = names + b.at;
                const int order = compareOrderBytes(aName + a.nameLength, a.keyLength,
                                                    bName + b.nameLength, b.keyLength);
                return order != 0 ? order < 0
                                  : compareOrderBytes(aName, a.nameLength, bName, b.nameLength) < 0;
            });
    }

    // Tells folders and regular files from the rest. readdir's type is
    // enough for everything but links (followed here) and file systems that
    // give no type; a plain file's size is left at -1 (not known).
    void describe(unsigned char type, DirectoryEntry& entry) const {
        switch (type) {
            case DT_DIR:
                entry.isDirectory = true;
                return;
            case DT_REG:
                entry.isRegularFile = true;
                entry.size = -1;
                return;
            case DT_LNK:
            case DT_UNKNOWN:
                break;
            default:
                return;  // FIFOs, sockets and devices are neither
        }
        struct stat status;
        if (fstatat(dirfd(dir_.get()), entry.name.c_str(), &status, 0) != 0) {
            const int error = errno;
            // Gone meanwhile is nothing to tell; a link whose target is gone
            // or loops, or no search permission on the folder, is.
            if (error != ENOENT || isLink(entry.name)) {
                entry.unexamined = systemErrorText(error);
            }
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            entry.isDirectory = true;
        } else if (S_ISREG(status.st_mode)) {
            entry.isRegularFile = true;
            entry.size = static_cast<std::int64_t>(status.st_size);
        }
    }

    // Whether the folder may be searched (its entries opened), asked once.
    bool searchable() {
        if (searchable_ < 0) {
            searchable_ = faccessat(dirfd(dir_.get()), ".", X_OK, AT_EACCESS) == 0 ? 1 : 0;
        }
        return searchable_ != 0;
    }

    bool isLink(const std::string& name) const {
        struct stat status;
        return fstatat(dirfd(dir_.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISLNK(status.st_mode);
    }

    std::string folder_;
    DirHandle dir_;
    FolderIdentity identity_;
    int error_ = 0;                     // why the reading ended early, else 0
    int searchable_ = -1;               // not asked yet
    bool read_ = false;                 // readAll has run
    std::string names_;                 // every entry's name and order key, one after another
    std::vector<StoredEntry> entries_;  // in name order once read
    std::size_t next_ = 0;              // the next entry to give
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<FolderListing> openFolder(const std::string& folder,
                                              std::string& reason) override {
        return listDescriptor(openAnyLength(folder, O_RDONLY | O_DIRECTORY), folder, reason);
    }

    std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor& parent,
                                                 const std::string& name, const std::string& path,
                                                 std::string& reason) override {
        const int folder = static_cast<const PosixFolderAnchor&>(parent).descriptor();
        return listDescriptor(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                              path, reason);
    }

    std::string currentDirectory() override {
        std::vector<char> buffer(256);
        for (;;) {
            if (getcwd(buffer.data(), buffer.size()) != nullptr) {
                return buffer.data();
            }
            if (errno != ERANGE) {
                return std::string();
            }
            buffer.resize(buffer.size() * 2);
        }
    }

private:
    // A listing of the folder open on `descriptor` (-1: the open failed,
    // errno tells why), taking the descriptor over.
    static std::unique_ptr<FolderListing> listDescriptor(int descriptor, const std::string& path,
                                                         std::string& reason) {
        if (descriptor < 0) {
            reason = systemErrorText(errno);
            return nullptr;
        }
        struct stat status;
        if (fstat(descriptor, &status) != 0) {
            reason = systemErrorText(errno);
            close(descriptor);
            return nullptr;
        }
        DirHandle dir(fdopendir(descriptor));
        if (!dir) {
            reason = systemErrorText(errno);
            close(descriptor);
            return nullptr;
        }
        const FolderIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino)};
        return std::make_unique<PosixFolderListing>(path, std::move(dir), identity);
    }
};

}  // namespace

FileSystem& systemFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

bool isRootPath(const std::string& path) {
    return !path.empty() && path.find_first_not_of(kPathSeparator) == std::string::npos;
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == kPathSeparator;
}

FileUrlPath fileUrlPath(const std::string& path) {
    return FileUrlPath{std::string(), path};
}

bool urlKeepsByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
           byte == '~' || byte == '/';
}

std::string absolutePath(const std::string& path, const std::string& currentDirectory) {
    std::string whole;
    if (!path.empty() && path[0] == kPathSeparator) {
        whole = path;
    } else if (currentDirectory.empty()) {
        return std::string();
    } else {
        whole = currentDirectory + kPathSeparator + path;
    }
    const std::string result = joinNormalNames(std::string(), whole, 0, "/", kPathSeparator);
    return result.empty() ? std::string(1, kPathSeparator) : result;
}

char32_t simpleLowerCase(char32_t code) {
    const locale_t utf8 = utf8Locale();
    if (utf8 == static_cast<locale_t>(0)) {
        return code;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8));
}

}  // namespace korvalin
