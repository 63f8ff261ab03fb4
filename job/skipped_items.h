// SkippedItems: the files and folders a search could not look into, kept
// for the result page and the closing status. Owns copies of the paths and
// reasons; counts every item but keeps only the first kListed of them, so a
// walk that meets thousands of unreadable folders stays small.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

struct SkippedItem {
    std::string path;
    std::string reason;  // the system's own text, "Permission denied"
};

class SkippedItems {
public:
    static constexpr std::size_t kListed = 1000;

    void addFile(const std::string& path, const std::string& reason) {
        ++files_;
        keep(path, reason);
    }
    void addFolder(const std::string& path, const std::string& reason) {
        ++folders_;
        keep(path, reason);
    }

    std::int64_t files() const { return files_; }
    std::int64_t folders() const { return folders_; }
    std::int64_t total() const { return files_ + folders_; }
    bool empty() const { return total() == 0; }
    // The first kListed items in the order they were met.
    const std::vector<SkippedItem>& listed() const { return listed_; }

private:
    void keep(const std::string& path, const std::string& reason) {
        if (listed_.size() < kListed) {
            listed_.push_back(SkippedItem{path, reason});
        }
    }

    std::vector<SkippedItem> listed_;
    std::int64_t files_ = 0;
    std::int64_t folders_ = 0;
};

// "2 files and 1 folder could not be searched", naming only the kinds that
// occur; "" when nothing was skipped.
std::string skippedSummary(const SkippedItems& items);

}  // namespace korvalin
