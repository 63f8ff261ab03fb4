// Folder listing on Windows: FindFirstFileExW/FindNextFileW (basic
// information, large fetches) on the "\\?\" form of the path, names turned
// into UTF-8. A folder's identity is its volume serial number and file index,
// read from a handle that follows junctions and symbolic links, so a folder
// reached again through a link is recognised by the walk.

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cwchar>
#include <vector>

#include "platform/case_mapping.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/system_services.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

const char kPathSeparator = '\\';
const char kPathSeparators[] = "\\/";

namespace {

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// Opens `path` for reading its attributes only, following links; nullptr
// when it cannot be reached (missing, dangling link, no access).
FileHandle openForAttributes(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return FileHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::int64_t joinSize(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

class WindowsFolderListing final : public FolderListing {
public:
    WindowsFolderListing(std::string folder, FindHandle find, const WIN32_FIND_DATAW& first,
                         FolderIdentity identity)
        : folder_(std::move(folder)), find_(std::move(find)), identity_(identity) {
        if (find_) {
            pending_ = first;
            hasPending_ = true;
        }
    }

    FolderIdentity identity() const override { return identity_; }

    bool next(DirectoryEntry& entry) override {
        WIN32_FIND_DATAW data;
        if (hasPending_) {
            data = pending_;
            hasPending_ = false;
        } else if (!find_ || !FindNextFileW(find_.get(), &data)) {
            // The end, or a read error: the listing ends either way.
            const DWORD error = find_ ? GetLastError() : ERROR_NO_MORE_FILES;
            if (error != ERROR_NO_MORE_FILES && error_ == 0) {
                error_ = error;
            }
            find_.reset();
            return false;
        }
        entry.name = toUtf8(data.cFileName, wcslen(data.cFileName));
        entry.fullPath = joinPath(folder_, entry.name);
        entry.isDotEntry = entry.name == "." || entry.name == "..";
        entry.isDirectory = entry.isDotEntry;
        entry.isRegularFile = false;
        entry.size = 0;
        if (!entry.isDotEntry) {
            describe(data, entry);
        }
        return true;
    }

    std::string readError() const override {
        return error_ != 0 ? win32ErrorText(error_) : std::string();
    }

    // Sub-folders are opened by their "\\?\" paths, which have no length
    // limit, so no anchor is kept.
    std::shared_ptr<FolderAnchor> anchor() override { return nullptr; }

    // The size came with the listing (or from the link's target).
    bool readSize(DirectoryEntry& entry) override { return entry.isRegularFile; }

private:
    // A junction or symbolic link is described by its target, like a link on
    // POSIX; the walk's identity check keeps a link back up the tree from
    // being listed again.
    void describe(const WIN32_FIND_DATAW& data, DirectoryEntry& entry) const {
        DWORD attributes = data.dwFileAttributes;
        std::int64_t size = joinSize(data.nFileSizeHigh, data.nFileSizeLow);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            FileHandle target = openForAttributes(toLongPath(entry.fullPath));
            BY_HANDLE_FILE_INFORMATION info;
            if (!target || !GetFileInformationByHandle(target.get(), &info)) {
                return;  // a dangling link is neither
            }
            attributes = info.dwFileAttributes;
            size = joinSize(info.nFileSizeHigh, info.nFileSizeLow);
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            entry.isDirectory = true;
        } else if (!(attributes & FILE_ATTRIBUTE_DEVICE)) {
            entry.isRegularFile = true;
            entry.size = size;
        }
    }

    std::string folder_;
    FindHandle find_;
    WIN32_FIND_DATAW pending_{};
    bool hasPending_ = false;
    FolderIdentity identity_;
    DWORD error_ = 0;  // the Win32 error of a failed read part way through
};

class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<FolderListing> openFolder(const std::string& folder,
                                              std::string& reason) override {
        const std::wstring path = toLongPath(folder);
        FileHandle handle = openForAttributes(path);
        BY_HANDLE_FILE_INFORMATION info;
        if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
            reason = win32ErrorText(GetLastError());
            return nullptr;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            reason = win32ErrorText(ERROR_DIRECTORY);
            return nullptr;
        }
        const FolderIdentity identity{
            info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        std::wstring pattern = path;
        if (pattern.empty() || pattern.back() != L'\\') {
            pattern += L'\\';
        }
        pattern += L'*';
        WIN32_FIND_DATAW first;
        HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                reason = win32ErrorText(error);
                return nullptr;
            }
            // An empty drive root: no "." or ".." either.
            return std::make_unique<WindowsFolderListing>(folder, FindHandle(), first, identity);
        }
        return std::make_unique<WindowsFolderListing>(folder, FindHandle(find), first, identity);
    }

    std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor&, const std::string&,
                                                 const std::string& path,
                                                 std::string& reason) override {
        return openFolder(path, reason);
    }

    std::string currentDirectory() override {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        if (size == 0) {
            return std::string();
        }
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetCurrentDirectoryW(size, buffer.data());
        if (length == 0 || length >= size) {
            return std::string();
        }
        std::string path = toUtf8(buffer.data(), length);
        if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
            return "\\\\" + path.substr(8);
        }
        if (path.rfind("\\\\?\\", 0) == 0) {
            return path.substr(4);
        }
        return path;
    }
};

// The length of the root that starts an absolute `path`: "C:\" (3), a UNC
// "\\server\share" (up to the separator after the share), or 0 when the path
// is not absolute.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        isSeparator(path[2])) {
        return 3;
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t server = path.find_first_of("\\/", 2);
        if (server == std::string::npos || server == 2) {
            return 0;
        }
        std::size_t share = path.find_first_of("\\/", server + 1);
        return share == std::string::npos ? path.size() : share;
    }
    return 0;
}

// The root in its normal form: "C:\" with the drive letter as given, or
// "\\server\share" with backslashes.
std::string normalRoot(const std::string& path, std::size_t length) {
    std::string root = path.substr(0, length);
    for (char& c : root) {
        if (c == '/') {
            c = '\\';
        }
    }
    return root;
}

}  // namespace

FileSystem& systemFileSystem() {
    static WindowsFileSystem fileSystem;
    return fileSystem;
}

bool isRootPath(const std::string& path) {
    const std::size_t root = rootLength(path);
    if (root == 0) {
        return !path.empty() && path.find_first_not_of("\\/") == std::string::npos;
    }
    return path.find_first_not_of("\\/", root) == std::string::npos;
}

bool isAbsolutePath(const std::string& path) {
    return rootLength(path) != 0;
}

FileUrlPath fileUrlPath(const std::string& path) {
    std::string plain = path;
    if (plain.rfind("\\\\?\\UNC\\", 0) == 0) {
        plain = "\\\\" + plain.substr(8);
    } else if (plain.rfind("\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    for (char& c : plain) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (plain.size() >= 2 && plain[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(plain[0]))) {
        return FileUrlPath{"/" + plain.substr(0, 1) + "|", plain.substr(2)};
    }
    return FileUrlPath{std::string(), plain};
}

bool urlKeepsByte(unsigned char byte) {
    // The path's own text, blanks included, as a browser on Windows takes
    // it; only what would break the attribute or the link is encoded.
    if (byte < 0x20 || byte >= 0x7F) {
        return false;
    }
    switch (byte) {
        case '"':
        case '#':
        case '%':
        case '?':
        case '<':
        case '>':
        case '&':
            return false;
        default:
            return true;
    }
}

std::string absolutePath(const std::string& path, const std::string& currentDirectory) {
    std::string whole;
    std::size_t root = rootLength(path);
    if (root != 0) {
        whole = path;
    } else if (currentDirectory.empty() || rootLength(currentDirectory) == 0) {
        return std::string();
    } else if (!path.empty() && isSeparator(path[0])) {
        // "\dir": from the root of the current drive.
        whole = normalRoot(currentDirectory, rootLength(currentDirectory)) + '\\' + path;
    } else if (path.size() >= 2 && path[1] == ':' &&
               std::isalpha(static_cast<unsigned char>(path[0]))) {
        // "D:dir": relative to the current folder when that is on drive D,
        // else to the drive's root (other drives' current folders are not
        // known to this process).
        const bool sameDrive = std::toupper(static_cast<unsigned char>(path[0])) ==
                               std::toupper(static_cast<unsigned char>(currentDirectory[0]));
        whole = sameDrive && currentDirectory[1] == ':' ? currentDirectory + '\\' + path.substr(2)
                                                        : path.substr(0, 2) + '\\' + path.substr(2);
    } else {
        whole = currentDirectory + '\\' + path;
    }
    root = rootLength(whole);
    return joinNormalNames(normalRoot(whole, root), whole, root, "\\/", '\\');
}

char32_t simpleLowerCase(char32_t code) {
    wchar_t units[2];
    int count = 1;
    if (code >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(code);
    }
    wchar_t lower[2];
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, units, count, lower, count, nullptr,
                      nullptr, 0) != count) {
        return code;
    }
    if (count == 2) {
        if (lower[0] < 0xD800 || lower[0] > 0xDBFF || lower[1] < 0xDC00 || lower[1] > 0xDFFF) {
            return code;
        }
        return 0x10000 + ((static_cast<char32_t>(lower[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(lower[1]) - 0xDC00);
    }
    return lower[0];
}

}  // namespace korvalin
