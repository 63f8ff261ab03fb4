// The breadth-first walk below a start folder and the mask list.
#include "job/file_collection.h"

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "job/ascii.h"
#include "platform/file_system.h"

namespace korvalin {
namespace {

bool matchesAnyMask(const std::string& lowerName, const TextList& masks) {
    for (int i = 0; i < masks.count(); ++i) {
        if (matchWildcard(lowerName.c_str(), masks[i].text.c_str())) {
            return true;  // the first matching mask decides
        }
    }
    return false;
}

}  // namespace

void parseMaskList(const std::string& text, TextList& masks) {
    // The text ends at its first NUL, as the matcher's texts do.
    const size_t end = std::strlen(text.c_str());
    if (end == 0) {
        return;
    }
    size_t i = 0;
    const auto skipSpace = [&] {
        while (i < end && isAsciiSpace(text[i])) {
            ++i;
        }
    };
    skipSpace();
    for (;;) {
        std::string mask;
        while (i < end && text[i] != ';' && !isAsciiSpace(text[i])) {
            mask += lowerAscii(text[i]);
            ++i;
        }
        masks.emplace(std::move(mask));  // an empty mask too
        skipSpace();
        if (i < end && text[i] == ';') {
            ++i;
        }
        skipSpace();
        if (i >= end) {
            return;
        }
    }
}

namespace {

// More open folders than this and the walk opens the rest by their paths,
// so a wide tree cannot use up the process's descriptors.
constexpr int kAnchorLimit = 256;

// A listed folder whose sub-folders wait in the queue, with its anchor (or
// none) and the count of anchors alive, which it keeps up to date.
struct Parent {
    Parent(std::shared_ptr<FolderAnchor> folderAnchor, int& live)
        : anchor(std::move(folderAnchor)), live_(live) {
        ++live_;
    }
    ~Parent() { --live_; }
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    std::shared_ptr<FolderAnchor> anchor;

private:
    int& live_;
};

// A folder waiting to be listed: by `name` inside `parent`'s anchor when
// there is one, else by `path`.
struct QueuedFolder {
    std::string path;
    std::string name;
    std::shared_ptr<Parent> parent;
};

class IgnoringObserver final : public WalkObserver {
public:
    void folderSkipped(const std::string&, const std::string&) override {}
};

}  // namespace

int collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                 bool recurse) {
    return collectFiles(files, folder, masks, recurse, systemFileSystem());
}

int collectFiles(TextList& files, const std::string& folder, const std::string& masks, bool recurse,
                 FileSystem& fileSystem) {
    IgnoringObserver ignoring;
    collectFiles(files, folder, masks, recurse, fileSystem, ignoring);
    return files.count();
}

WalkStart collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                       bool recurse, FileSystem& fileSystem, WalkObserver& observer) {
    TextList maskList;
    parseMaskList(masks, maskList);

    WalkStart walk;
    // One trailing separator goes, unless the folder is the root itself.
    std::string start = folder;
    if (!start.empty() && start.back() == kPathSeparator && !isRootPath(start)) {
        start.pop_back();
    }
    walk.folder = absolutePath(start, fileSystem.currentDirectory());
    if (walk.folder.empty()) {
        // Relative, and no current directory to resolve it against.
        walk.folder = folder;
        walk.reason = "the current folder cannot be found";
        return walk;
    }
    std::string reason;
    std::unique_ptr<FolderListing> listing = fileSystem.openFolder(walk.folder, reason);
    if (!listing) {
        walk.reason = reason;
        return walk;
    }
    walk.listed = true;

    // The folder queue, first in first out, kept as two lists: the folders
    // being taken now and the folders found meanwhile, which are taken next
    // in the same order. Taking from the front of one long list would move
    // the whole queue for every folder.
    std::vector<QueuedFolder> queues[2];
    int current = 0;
    queues[current].push_back(QueuedFolder{walk.folder, std::string(), nullptr});
    // Folders already listed in this walk: a link back to one of them is
    // passed over, so a loop of links cannot make the walk endless.
    std::set<FolderIdentity> listed;
    int liveAnchors = 0;
    DirectoryEntry entry;

    while (!queues[current].empty()) {
        std::vector<QueuedFolder>& queue = queues[current];
        std::vector<QueuedFolder>& found = queues[1 - current];
        for (QueuedFolder& folder : queue) {
            if (!listing) {  // only the start folder's listing is open already
                listing = folder.parent ? fileSystem.openSubFolder(*folder.parent->anchor,
                                                                   folder.name, folder.path, reason)
                                        : fileSystem.openFolder(folder.path, reason);
                folder.parent.reset();  // the parent's anchor closes after its last child
                if (!listing) {
                    observer.folderSkipped(folder.path, reason);
                }
            }
            if (listing && listed.insert(listing->identity()).second) {
                std::shared_ptr<Parent> self;  // made at the first sub-folder, when recursing
                int entries = 0;
                while (listing->next(entry)) {
                    if (++entries == kEntriesPerCheck) {
                        entries = 0;
                        if (!observer.carryOn()) {
                            walk.ended = true;
                            return walk;
                        }
                    }
                    if (entry.isDotEntry) {
                        continue;
                    }
                    if (entry.isDirectory) {
                        if (!recurse) {
                            continue;
                        }
                        if (!self && liveAnchors < kAnchorLimit) {
                            self = std::make_shared<Parent>(listing->anchor(), liveAnchors);
                        }
                        found.push_back(QueuedFolder{std::move(entry.fullPath), entry.name,
                                                     self && self->anchor ? self : nullptr});
                    } else if ((entry.isRegularFile || !entry.unexamined.empty()) &&
                               matchesAnyMask(lowerCaseFileName(entry.name), maskList)) {
                        if (entry.isRegularFile && listing->readSize(entry)) {
                            const int added = files.emplace(std::move(entry.fullPath), entry.size);
                            observer.fileCollected(files[added]);
                        } else if (!entry.unexamined.empty()) {
                            observer.entrySkipped(entry.fullPath, entry.unexamined);
                        }
                    }
                }
                const std::string broken = listing->readError();
                if (!broken.empty()) {
                    observer.folderSkipped(folder.path, broken);
                }
            }
            listing.reset();
            if (!recurse) {
                return walk;
            }
            if (!observer.carryOn()) {
                walk.ended = true;
                return walk;
            }
        }
        queue.clear();
        current = 1 - current;
    }
    return walk;
}

}  // namespace korvalin
