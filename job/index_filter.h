// Index filter: what an index knew of the files below a start folder when a
// search began, and the one question the search asks of it: may this file,
// unchanged since it was indexed, be left unread because it cannot hold
// what the search looks for?
//
// The filter is filled by the index store before the search starts and is
// only read afterwards, by any number of deciding threads at once (the
// counters and the seen marks are atomic). A file is ruled out only when
// its stamp (size, times, identity) equals the indexed one, its text was
// indexed as the search's rules read it, and the posting list of some
// trigram a pattern needs lacks the file: for any-of every pattern must be
// absent so; for all-of the first one (the all-of loop drops a file at the
// first pattern it lacks, so only that answer can be given unread). A
// pattern too short for a trigram, or not valid UTF-8, rules nothing out.
//
// Files read by the search while it runs are handed, with their trigrams,
// to the IndexSink (the store), which owns them from then on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/reader.h"
#include "engine/text_grams.h"
#include "job/search_flags.h"

namespace korvalin {

// How a file's text was read when it was indexed.
enum class IndexView : std::uint8_t {
    Both = 0,     // as its bytes, which both rules read alike (no mark, no decoding)
    Decoded = 1,  // decoded (UTF-16, a declared charset) or less a UTF-8 mark: text rules only
    Bytes = 2,    // read under the byte rules, its decoding not looked at: byte rules only
};

// A file read in full by a search, with the distinct trigrams of its text.
struct IndexedFile {
    std::string path;
    FileStamp stamp;
    IndexView view = IndexView::Both;
    std::uint64_t textBytes = 0;
    std::vector<Gram> grams;
};

class IndexSink {
public:
    virtual ~IndexSink() = default;
    // Takes a freshly read file; any thread may call it.
    virtual void indexed(IndexedFile&& file) = 0;
};

// One indexed file as the filter knows it.
struct IndexEntry {
    std::uint32_t id = 0;
    FileStamp stamp;
    IndexView view = IndexView::Both;
    std::size_t slot = 0;  // its place among the seen marks
};

class IndexFilter {
public:
    // `patterns` in order; `byteRules` the search's rules.
    IndexFilter(const std::vector<std::string>& patterns, PatternMode mode, bool byteRules,
                IndexSink& sink);

    // Filling (the store, before the search): an indexed file, and each
    // needed trigram's posting list (ascending file ids).
    void addEntry(const std::string& path, const IndexEntry& entry);
    void setPostings(Gram gram, std::vector<std::uint32_t> ids);
    // Every trigram some pattern needs, ascending.
    std::vector<Gram> neededGrams() const;
    // After filling: makes the seen marks.
    void ready();

    // The search: whether the file at `path`, whose reader tells `stamp`,
    // may be left unread (counted). Marks the path seen either way.
    bool rulesOut(const std::string& path, const FileStamp& stamp);
    // Whether a file read under the search's rules should be (re)indexed:
    // not when its entry is still right for it.
    bool needsIndexing(const std::string& path, const FileStamp& stamp) const;
    // The view a file just read had (`transformed`: its text was decoded or
    // lost a mark on the way) under the search's rules.
    IndexView viewOf(bool transformed) const {
        return byteRules_ ? IndexView::Bytes : transformed ? IndexView::Decoded : IndexView::Both;
    }
    IndexSink& sink() { return sink_; }
    // Whether a file of this stamp may be indexed now: not while its last
    // change is younger than kSettleNanoseconds, as a rewrite within the
    // file system's clock tick could leave the same size and times on
    // other text.
    static bool settled(const FileStamp& stamp);
    static constexpr std::int64_t kSettleNanoseconds = 2000000000;

    std::int64_t ruledOut() const { return ruledOut_.load(); }
    // The indexed paths the search did not come by (for the store's check
    // for files that are gone).
    std::vector<std::string> unseenPaths() const;

private:
    const IndexEntry* usableEntry(const std::string& path, const FileStamp& stamp) const;
    bool patternAbsent(std::size_t pattern, std::uint32_t id) const;

    PatternMode mode_;
    bool byteRules_;
    IndexSink& sink_;
    std::vector<std::optional<std::vector<Gram>>> patternGrams_;
    std::unordered_map<std::string, IndexEntry> entries_;
    std::unordered_map<Gram, std::vector<std::uint32_t>> postings_;
    std::unique_ptr<std::atomic<bool>[]> seen_;
    std::atomic<std::int64_t> ruledOut_{0};
};

}  // namespace korvalin
