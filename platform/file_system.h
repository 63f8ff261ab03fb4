// The folder-listing seam: how the file walk reads folders, plus the path and
// name rules of the platform (separator, absolute form, name lower-casing).
//
// Ownership: openFolder and openSubFolder hand the caller a FolderListing it
// owns; the listing holds one open directory handle, released when the
// listing is destroyed. An anchor holds one more handle, shared by whoever
// keeps it and released with the last of them. Entries are plain values
// copied out to the caller.
//
// Failure: openFolder returns nullptr when the folder cannot be listed
// (missing, not a folder, no permission) and gives the system's reason. A
// read error part way through a folder ends that listing; readError then
// gives the reason. currentDirectory returns an empty string when it cannot
// be had. Paths of any length work.
//
// Not thread-safe: one FileSystem and its listings serve one caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvalin {

// One entry of a folder, as the listing delivers it. Symbolic links are
// described by what they point to: a link to a folder is a directory, a link
// to a regular file is a regular file, a dangling link is neither.
struct DirectoryEntry {
    std::string name;            // the name alone
    std::string fullPath;        // the folder's path, the separator and the name
    bool isDotEntry = false;     // "." or ".." (a POSIX listing gives neither)
    bool isDirectory = false;    // a folder, or a link to one
    bool isRegularFile = false;  // a regular file, or a link to one (never a
                                 // FIFO, socket or device)
    std::int64_t size = 0;       // bytes, once readSize has returned; -1
                                 // when the listing does not tell them
                                 // cheaply (the open then does);
                                 // unspecified before readSize
    // Neither a folder nor a regular file because it could not be examined
    // (a link whose target is gone or loops, a folder without search
    // permission): the system's reason. Empty otherwise, also for an entry
    // that vanished meanwhile.
    std::string unexamined;
};

// Identifies a folder however it was reached (through links or not).
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator<(const FolderIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
    bool operator==(const FolderIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// A listed folder kept open after its listing has gone, so that its
// sub-folders can be opened relative to it: no walk of the whole path for
// each of them, and no limit on the path's length.
class FolderAnchor {
public:
    virtual ~FolderAnchor() = default;
};

// An open folder: its identity and its entries, by name as Windows lists a
// folder on NTFS. On Windows that is the system's own order (a FAT volume
// keeps no order); on POSIX the listing sorts the entries so
// (platform/posix/name_order.h), whatever the file system.
class FolderListing {
public:
    virtual ~FolderListing() = default;

    // The identity of the folder that was opened.
    virtual FolderIdentity identity() const = 0;

    // Fills `entry` with the next entry and returns true, or returns false
    // once every entry has been delivered (each one exactly once) or the
    // listing failed. The size is left for readSize, since most files of a
    // walk are never wanted.
    virtual bool next(DirectoryEntry& entry) = 0;

    // After next has returned false: "" when every entry was delivered, else
    // the system's reason why the listing ended early.
    virtual std::string readError() const = 0;

    // An anchor for this folder, or nullptr when none can be had (the caller
    // then opens the sub-folders by their paths).
    virtual std::shared_ptr<FolderAnchor> anchor() = 0;

    // Fills in the size of `entry`, a regular file that next has just
    // delivered, where the listing has it at no extra cost, else -1 (POSIX
    // plain files: whoever opens the file looks at it again anyway).
    // Returns false when it is known to be no longer a regular file (it was
    // removed or replaced meanwhile; the caller then passes it over) or
    // cannot be examined (entry.unexamined then gives the reason).
    virtual bool readSize(DirectoryEntry& entry) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens `folder` (an absolute path) for listing; nullptr when it cannot
    // be listed, with the system's reason in `reason`.
    virtual std::unique_ptr<FolderListing> openFolder(const std::string& folder,
                                                      std::string& reason) = 0;

    // Opens the folder `name` inside the folder of `parent` (an anchor from
    // this file system's listing of it); `path` is its full path, which names
    // its entries. A link named `name` is followed. nullptr, with the
    // system's reason, when it cannot be listed.
    virtual std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor& parent,
                                                         const std::string& name,
                                                         const std::string& path,
                                                         std::string& reason) = 0;

    // The process's current directory as an absolute path, or "".
    virtual std::string currentDirectory() = 0;
};

// The system's own text for the error number `code` (errno on POSIX), such
// as "Permission denied".
std::string systemErrorText(int code);

// The character between a folder and the names in it, and every character
// the system takes for one.
extern const char kPathSeparator;
extern const char kPathSeparators[];

// `folder`, the separator and `name`; no separator is doubled when `folder`
// is the root.
std::string joinPath(const std::string& folder, const std::string& name);

// The absolute form of `path`: a relative path is taken against
// `currentDirectory`, then "." and empty components are dropped and ".."
// removes the component before it, by text alone (links are not followed).
// The result never ends in a separator unless it is the root. Returns ""
// when `path` is relative and `currentDirectory` is empty.
std::string absolutePath(const std::string& path, const std::string& currentDirectory);

// True when `path` is the root folder.
bool isRootPath(const std::string& path);

// True when `path` is absolute ("/..." on POSIX; "D:\..." or "\\server\share"
// on Windows).
bool isAbsolutePath(const std::string& path);

// The absolute `path` as the path of a file URL, in two parts: `fixed` is
// written after "file://" as it is, `components` follows it with "/" between
// the names and is percent-encoded by the caller. POSIX: "" and the path
// itself. Windows: "/D|" and the rest of "D:\dir\name" with backslashes as
// "/"; a UNC path gives "" and "//server/share/..."; a "\\?\" prefix is
// dropped.
struct FileUrlPath {
    std::string fixed;
    std::string components;
};
FileUrlPath fileUrlPath(const std::string& path);

// True when `byte` of a URL path's components goes into the link as it is;
// the caller percent-encodes every other byte. POSIX keeps A-Z a-z 0-9
// "-._~/" only. Windows keeps every printable ASCII byte and the blank but
// the ones that would end the attribute or change the link: '"', '#', '%',
// '?', '<', '>' and '&'.
bool urlKeepsByte(unsigned char byte);

// A file name lower-cased for mask matching: the letters A to Z always, and
// when the name is valid UTF-8, every other character by its simple
// lower-case mapping. Bytes of a name that is not valid UTF-8 stay as they
// are, apart from A to Z.
std::string lowerCaseFileName(const std::string& name);

}  // namespace korvalin
