// The breadth-first walk below a start folder and the mask list.
#include "job/file_collection.h"

#include <cstring>
#include <memory>
#include <set>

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
    TextList queues[2];
    int current = 0;
    queues[current].emplace(walk.folder);
    // Folders already listed in this walk: a link back to one of them is
    // passed over, so a loop of links cannot make the walk endless.
    std::set<FolderIdentity> listed;
    DirectoryEntry entry;

    while (!queues[current].empty()) {
        TextList& queue = queues[current];
        TextList& found = queues[1 - current];
        for (int taken = 0; taken < queue.count(); ++taken) {
            const std::string path = std::move(queue[taken].text);
            if (!listing) {
                listing = fileSystem.openFolder(path, reason);
                if (!listing) {
                    observer.folderSkipped(path, reason);
                }
            }
            if (listing && listed.insert(listing->identity()).second) {
                while (listing->next(entry)) {
                    if (entry.isDotEntry) {
                        continue;
                    }
                    if (entry.isDirectory) {
                        found.emplace(std::move(entry.fullPath));
                    } else if (entry.isRegularFile &&
                               matchesAnyMask(lowerCaseFileName(entry.name), maskList) &&
                               listing->readSize(entry)) {
                        files.emplace(std::move(entry.fullPath), entry.size);
                    }
                }
                const std::string broken = listing->readError();
                if (!broken.empty()) {
                    observer.folderSkipped(path, broken);
                }
            }
            listing.reset();
            if (!recurse) {
                return walk;  // the folders still queued are dropped
            }
        }
        queue.deleteAll();
        current = 1 - current;
    }
    return walk;
}

}  // namespace korvalin
