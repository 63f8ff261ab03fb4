// The breadth-first walk below a start folder and the mask list.
#include "job/file_collection.h"

#include <atomic>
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
        const size_t from = i;
        while (i < end && text[i] != ';' && !isAsciiSpace(text[i])) {
            ++i;
        }
        // Lower-cased as names are, so that a capital beyond ASCII in a mask
        // meets the same letter of a name. An empty mask too.
        masks.emplace(lowerCaseFileName(text.substr(from, i - from)));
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
// More folders than this held open for the files found in them and still
// to be read, and the files of the next ones are opened by their paths.
constexpr int kFileAnchorLimit = 128;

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

int collectFiles(TextList& files, const std::string& folder, const std::string& masks, bool recurse,
                 FileSystem& fileSystem) {
    IgnoringObserver ignoring;
    collectFiles(files, folder, masks, recurse, fileSystem, ignoring);
    return files.count();
}

namespace {

// One breadth-first walk, step by step: the start folder is resolved and
// opened, then each queued folder is opened and its entries taken one by
// one (sub-folders to the queue, matching files to the list), level after
// level. Lives for one collectFiles call; borrows everything it is given.
class BreadthFirstWalk {
public:
    BreadthFirstWalk(TextList& files, const TextList& masks, bool recurse, FileSystem& fileSystem,
                     WalkObserver& observer)
        : files_(files),
          masks_(masks),
          recurse_(recurse),
          fileSystem_(fileSystem),
          observer_(observer) {}

    // Resolves `folder` and opens it; false (with the reason in the result)
    // when it cannot be listed.
    bool start(const std::string& folder) {
        // One trailing separator goes, unless the folder is the root itself.
        std::string start = folder;
        if (!start.empty() && start.back() == kPathSeparator && !isRootPath(start)) {
            start.pop_back();
        }
        result_.folder = absolutePath(start, fileSystem_.currentDirectory());
        if (result_.folder.empty()) {
            // Relative, and no current directory to resolve it against.
            result_.folder = folder;
            result_.reason = "the current folder cannot be found";
            return false;
        }
        listing_ = fileSystem_.openFolder(result_.folder, result_.reason);
        if (!listing_) {
            return false;
        }
        result_.listed = true;
        queues_[current_].push_back(QueuedFolder{result_.folder, std::string(), nullptr});
        return true;
    }

    // Lists every queued folder, level by level, until the queue is empty,
    // Recurse is off after the first, or the observer ends the walk.
    void run() {
        while (!queues_[current_].empty()) {
            for (QueuedFolder& folder : queues_[current_]) {
                if (!listQueued(folder)) {
                    return;
                }
            }
            queues_[current_].clear();
            current_ = 1 - current_;
        }
    }

    const WalkStart& result() const { return result_; }

private:
    // Opens and lists one queued folder; false when the walk ends here.
    bool listQueued(QueuedFolder& folder) {
        if (!listing_) {  // only the start folder's listing is open already
            open(folder);
        }
        if (listing_ && listed_.insert(listing_->identity()).second && !takeEntries(folder)) {
            result_.ended = true;
            return false;
        }
        listing_.reset();
        if (!recurse_) {
            return false;
        }
        if (!observer_.carryOn()) {
            result_.ended = true;
            return false;
        }
        return true;
    }

    // Opens `folder` inside its parent's anchor, or by its path when it has
    // none; a folder that cannot be listed is told.
    void open(QueuedFolder& folder) {
        std::string reason;
        listing_ = folder.parent ? fileSystem_.openSubFolder(*folder.parent->anchor, folder.name,
                                                             folder.path, reason)
                                 : fileSystem_.openFolder(folder.path, reason);
        folder.parent.reset();  // the parent's anchor closes after its last child
        if (!listing_) {
            observer_.folderSkipped(folder.path, reason);
        }
    }

    // Takes every entry of the open listing; false when the observer ended
    // the walk part way.
    bool takeEntries(const QueuedFolder& folder) {
        self_.reset();
        filesFolder_.reset();
        filesFolderTried_ = false;
        int entries = 0;
        while (listing_->next(entry_)) {
            if (++entries == kEntriesPerCheck) {
                entries = 0;
                if (!observer_.carryOn()) {
                    return false;
                }
            }
            takeEntry();
        }
        const std::string broken = listing_->readError();
        if (!broken.empty()) {
            observer_.folderSkipped(folder.path, broken);
        }
        self_.reset();
        filesFolder_.reset();
        return true;
    }

    // One entry: a sub-folder goes to the queue (with Recurse), a regular
    // file whose name matches a mask to the list; an entry that matches but
    // cannot be examined is told.
    void takeEntry() {
        if (entry_.isDotEntry) {
            return;
        }
        if (entry_.isDirectory) {
            if (recurse_) {
                queueSubFolder();
            }
            return;
        }
        if ((!entry_.isRegularFile && entry_.unexamined.empty()) ||
            !matchesAnyMask(lowerCaseFileName(entry_.name), masks_)) {
            return;
        }
        if (entry_.isRegularFile && listing_->readSize(entry_)) {
            holdFolderForFiles();
            const int added = files_.emplace(std::move(entry_.fullPath), entry_.size);
            observer_.fileCollected(files_[added], filesFolder_);
        } else if (!entry_.unexamined.empty()) {
            observer_.entrySkipped(entry_.fullPath, entry_.unexamined);
        }
    }

    // The entry, a folder, waits in the queue for the next level, opened
    // then inside this folder's anchor while anchors are to be had.
    void queueSubFolder() {
        if (!self_ && liveAnchors_ < kAnchorLimit) {
            self_ = std::make_shared<Parent>(listing_->anchor(), liveAnchors_);
        }
        queues_[1 - current_].push_back(QueuedFolder{std::move(entry_.fullPath), entry_.name,
                                                     self_ && self_->anchor ? self_ : nullptr});
    }

    // At the folder's first collected file: an anchor of the folder for its
    // files, while fewer than kFileAnchorLimit are held. Whoever keeps the
    // files' anchors may drop them on other threads, hence the shared count.
    void holdFolderForFiles() {
        if (filesFolderTried_) {
            return;
        }
        filesFolderTried_ = true;
        if (liveFileAnchors_->load() >= kFileAnchorLimit) {
            return;
        }
        std::shared_ptr<FolderAnchor> anchor = listing_->anchor();
        if (!anchor) {
            return;
        }
        const FolderAnchor* folder = anchor.get();
        ++*liveFileAnchors_;
        filesFolder_ = std::shared_ptr<const FolderAnchor>(
            folder,
            [anchor = std::move(anchor), live = liveFileAnchors_](const FolderAnchor*) mutable {
                anchor.reset();
                --*live;
            });
    }

    TextList& files_;
    const TextList& masks_;
    const bool recurse_;
    FileSystem& fileSystem_;
    WalkObserver& observer_;
    WalkStart result_;
    std::unique_ptr<FolderListing> listing_;  // the folder being listed
    DirectoryEntry entry_;                    // the entry being taken, reused
    // The folder being listed as the parent of its sub-folders, made at the
    // first one.
    std::shared_ptr<Parent> self_;
    int liveAnchors_ = 0;
    // The folder being listed as the folder of its files, made at the first
    // one (once tried, not again), and the count of such anchors alive.
    std::shared_ptr<const FolderAnchor> filesFolder_;
    bool filesFolderTried_ = false;
    std::shared_ptr<std::atomic<int>> liveFileAnchors_ = std::make_shared<std::atomic<int>>(0);
    // The folder queue, first in first out, kept as two lists: the folders
    // being taken now and the folders found meanwhile, which are taken next
    // in the same order. Taking from the front of one long list would move
    // the whole queue for every folder.
    std::vector<QueuedFolder> queues_[2];
    int current_ = 0;
    // Folders already listed in this walk: a link back to one of them is
    // passed over, so a loop of links cannot make the walk endless.
    std::set<FolderIdentity> listed_;
};

}  // namespace

WalkStart collectFiles(TextList& files, const std::string& folder, const std::string& masks,
                       bool recurse, FileSystem& fileSystem, WalkObserver& observer) {
    TextList maskList;
    parseMaskList(masks, maskList);
    BreadthFirstWalk walk(files, maskList, recurse, fileSystem, observer);
    if (walk.start(folder)) {
        walk.run();
    }
    return walk.result();
}

}  // namespace korvalin
