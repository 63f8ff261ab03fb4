// Index filter: the stamp and trigram tests.
#include "job/index_filter.h"

#include <algorithm>
#include <chrono>

namespace korvalin {

// Each pattern's trigrams are kept at the same index as the pattern, which the all-of test relies
// on to reach the first pattern as index 0; an empty optional makes patternAbsent answer false for
// that pattern.
IndexFilter::IndexFilter(const std::vector<std::string>& patterns, PatternMode mode, bool byteRules,
                         IndexSink& sink)
    : mode_(mode), byteRules_(byteRules), sink_(sink) {
    for (const std::string& pattern : patterns) {
        patternGrams_.push_back(patternGrams(pattern));
    }
}

void IndexFilter::addEntry(const std::string& path, const IndexEntry& entry) {
    IndexEntry& added = entries_[path];
    added = entry;
    // For a path added again, size minus one is not its earlier slot, but ready renumbers every
    // slot, so this value only has to last until then.
    added.slot = entries_.size() - 1;
}

void IndexFilter::setPostings(Gram gram, std::vector<std::uint32_t> ids) {
    // Sorted so that patternAbsent can use binary_search; setting a trigram again replaces its
    // list.
    std::sort(ids.begin(), ids.end());
    postings_[gram] = std::move(ids);
}

std::vector<Gram> IndexFilter::neededGrams() const {
    std::vector<Gram> grams;
    for (const auto& pattern : patternGrams_) {
        if (pattern) {
            grams.insert(grams.end(), pattern->begin(), pattern->end());
        }
    }
    std::sort(grams.begin(), grams.end());
    // Trigrams shared by several patterns are asked for once; patterns without trigrams add none.
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

void IndexFilter::ready() {
    // Slots were given in order of insertion; a path added twice kept its
    // first slot number only if unchanged, so number them afresh.
    std::size_t slot = 0;
    for (auto& item : entries_) {
        item.second.slot = slot++;
    }
    // Must run after the last addEntry and before any rulesOut or unseenPaths, which index seen_
    // by slot.
    seen_ = std::make_unique<std::atomic<bool>[]>(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        seen_[i].store(false);
    }
}

const IndexEntry* IndexFilter::usableEntry(const std::string& path, const FileStamp& stamp) const {
    const auto found = entries_.find(path);
    if (found == entries_.end()) {
        return nullptr;
    }
    const IndexEntry& entry = found->second;
    // Marked before the stamp test, so a changed file still counts as come by and is not taken for
    // gone.
    seen_[entry.slot].store(true, std::memory_order_relaxed);
    if (entry.stamp != stamp) {
        return nullptr;
    }
    // Both suits either rules; otherwise byte rules need Bytes and text rules need Decoded.
    const bool viewFits = entry.view == IndexView::Both ||
                          entry.view == (byteRules_ ? IndexView::Bytes : IndexView::Decoded);
    return viewFits ? &entry : nullptr;
}

bool IndexFilter::patternAbsent(std::size_t pattern, std::uint32_t id) const {
    const auto& grams = patternGrams_[pattern];
    if (!grams) {
        return false;
    }
    for (const Gram gram : *grams) {
        const auto list = postings_.find(gram);
        // A trigram with no posting list is held by no indexed file, so the pattern is absent.
        if (list == postings_.end() ||
            !std::binary_search(list->second.begin(), list->second.end(), id)) {
            return true;
        }
    }
    return false;
}

bool IndexFilter::rulesOut(const std::string& path, const FileStamp& stamp) {
    const IndexEntry* entry = usableEntry(path, stamp);
    if (entry == nullptr || patternGrams_.empty()) {
        return false;
    }
    bool out = false;
    if (mode_ == kAnyOf) {
        out = true;
        // The loop stops at the first pattern the file may hold, leaving out false.
        for (std::size_t i = 0; i < patternGrams_.size() && out; ++i) {
            out = patternAbsent(i, entry->id);
        }
    } else {
        out = patternAbsent(0, entry->id);
    }
    if (out) {
        ruledOut_.fetch_add(1, std::memory_order_relaxed);
    }
    return out;
}

bool IndexFilter::needsIndexing(const std::string& path, const FileStamp& stamp) const {
    return usableEntry(path, stamp) == nullptr;
}

bool IndexFilter::settled(const FileStamp& stamp) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The later of the two times counts: a file changed one second ago gives 1000000000 below
    // 2000000000, so it is not settled.
    return now - std::max(stamp.modified, stamp.changed) >= kSettleNanoseconds;
}

std::vector<std::string> IndexFilter::unseenPaths() const {
    std::vector<std::string> paths;
    for (const auto& item : entries_) {
        // Slots never marked belong to indexed paths the search did not come by.
        if (!seen_[item.second.slot].load()) {
            paths.push_back(item.first);
        }
    }
    return paths;
}

}  // namespace korvalin
