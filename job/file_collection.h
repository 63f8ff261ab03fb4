// File collection: the breadth-first walk below a start folder, the mask
// list and the wildcard matcher.
//
// The caller owns the lists these functions append to and the observer.
// A folder that cannot be listed adds no files and is told to the observer
// (the start folder through the walk's result); a mask that matches nothing
// selects nothing.
#pragma once

#include <memory>
#include <string>

#include "job/text_item.h"

namespace korvalin {

class FileSystem;    // platform/file_system.h
class FolderAnchor;  // platform/file_system.h

// Hears of the folders below the start folder that could not be listed,
// and of each file as it is collected.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // `path` could not be listed, or its listing broke off (the files found
    // in it before that are kept); `reason` is the system's text.
    virtual void folderSkipped(const std::string& path, const std::string& reason) = 0;
    // `file` has just been appended to the list (the item stays where it
    // is while the list owns it). The list is not complete yet. `folder`
    // is the folder it was found in, held open for as long as someone keeps
    // the anchor (null when the walk could spare no descriptor for it), so
    // that the file can be opened by its name inside it.
    virtual void fileCollected(const TextItem& file,
                               const std::shared_ptr<const FolderAnchor>& folder) {
        (void)file;
        (void)folder;
    }
    // An entry whose name matches a mask could not be examined (a link
    // whose target is gone or loops, no search permission on its folder):
    // `reason` is the system's text. It is not collected.
    virtual void entrySkipped(const std::string& path, const std::string& reason) {
        (void)path;
        (void)reason;
    }
    // Asked after each folder and after every kEntriesPerCheck entries
    // within one: false ends the walk at once (the files found so far stay
    // in the list).
    virtual bool carryOn() { return true; }
};

// The most entries a walk reads between two carryOn calls.
constexpr int kEntriesPerCheck = 256;

// How a walk began.
struct WalkStart {
    std::string folder;   // the start folder as listed: absolute, no trailing separator
    bool listed = false;  // false: it could not be listed, nothing was collected
    std::string reason;   // why not, in the system's words
    bool ended = false;   // the observer ended the walk before its end
};

// Appends every regular file below `folder` whose lower-cased name matches
// one of `masks` (text = full path, size in bytes). The caller owns
// the list and its elements.
//
// `folder` loses one trailing separator (the root stays the root) and is made
// absolute against the current directory of `fileSystem`. Its files come
// first, then, with `recurse`, those of each sub-folder breadth-first, each
// folder in listing order (by name, see FolderListing). Links to regular
// files count as regular files; FIFOs, sockets and devices never do.
// Links to folders are followed, but a folder already listed in this walk is
// not listed again (and is not a failure). Folders are never collected.
// Sub-folders that cannot be listed go to `observer`; a start folder that
// cannot be listed is told by the result. The observer may end the walk
// early (see carryOn).
WalkStart collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                       bool recurse, FileSystem& fileSystem, WalkObserver& observer);

// The same, passing over every folder that cannot be listed in silence;
// returns the list's count afterwards.
int collectFiles(TextList& files, const std::string& folder, const std::string& masks, bool recurse,
                 FileSystem& fileSystem);

// Appends one mask per piece of `text` (pieces are separated by ";" and white
// space), lower-cased as file names are (lowerCaseFileName: A to Z always,
// every other letter where the piece is valid UTF-8). A text of white space
// only, or a ";" with nothing before it, gives an empty mask, which selects
// no file. An empty text appends nothing.
void parseMaskList(const std::string& text, TextList& masks);

// 1 when the whole `name` matches the whole `mask` ("*", "?", "[...]"), else 0.
// Byte by byte and case-sensitive; bracket ranges compare signed bytes. Time
// is at most proportional to the product of the two lengths.
int matchWildcard(const char* name, const char* mask);

}  // namespace korvalin
