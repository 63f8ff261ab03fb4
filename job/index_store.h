// Index store: the search index of one start folder, an SQLite database in
// the user's cache folder (platform/index_places.h), named after a hash of
// the folder's canonical name, which it also holds and checks.
//
// Schema (its size and speed on the bench corpus: bench/job/index_search.sh):
//   files(path PRIMARY KEY, id, size, modified, changed, device, inode,
//         view, bytes)      one row a file: its stamp and its id
//   postings(gram, batch, ids, PRIMARY KEY(gram, batch)) WITHOUT ROWID
//                           per trigram and write batch, the ids of the
//                           files of that batch holding it, ascending,
//                           delta-coded as varints in one blob
//   meta(key PRIMARY KEY, value)   root folder, next id and batch, last refresh
// A search needs only the posting lists of its patterns' trigrams (a few
// dozen rows) and the files table; a per-file trigram blob would have every
// search read and decode the whole index (about a tenth of the text), and
// FTS5's trigram tokenizer keeps positions and its own segments, more than
// a file filter needs (positions are not needed: the engine verifies). A file indexed again gets a new id; the postings of its old id
// stay until a later compaction, and match no file row (ids are never used
// twice). Each batch of files is written in one transaction (WAL), its file
// rows and its postings together, so a run killed at any point leaves every
// file row with all of its postings or none of it.
//
// The store owns its connection. Every SQL text is fixed; values are bound.
// The database is shared with other runs: writes wait kBusyMilliseconds at
// most for another writer. A damaged database (SQLITE_CORRUPT, NOTADB) is
// renamed aside as "<file>.damaged" and a new one made; open() then says so
// in notice(). Failures return false or null with the reason in problem();
// a failed write leaves the database as it was and the search unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "job/index_filter.h"

struct sqlite3;

namespace korvalin {

// What --index-info prints.
struct IndexInfo {
    std::string root;
    std::int64_t files = 0;
    std::int64_t textBytes = 0;
    std::int64_t diskBytes = 0;
    std::int64_t refreshed = 0;  // seconds since 1970, 0: never
};

class IndexStore final : public IndexSink {
public:
    // Milliseconds a write waits for another run's write.
    static constexpr int kBusyMilliseconds = 5000;

    ~IndexStore() override;
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // The database file for `root` (canonical) in `cacheFolder`.
    static std::string databasePath(const std::string& cacheFolder, const std::string& root);
    // Opens (making the folder, file and schema when missing) the index of
    // `root`; null with *problem set when it cannot be had.
    static std::unique_ptr<IndexStore> open(const std::string& cacheFolder, const std::string& root,
                                            std::string* problem);
    // What the index of `root` holds, without making one; false (problem
    // set) when there is none or it cannot be read.
    static bool info(const std::string& cacheFolder, const std::string& root, IndexInfo* info,
                     std::string* problem);
    // Removes the index of `root`; false (problem set) when it could not be.
    static bool drop(const std::string& cacheFolder, const std::string& root, std::string* problem);

    // Fills `filter` from one snapshot of the database; false when it
    // cannot be read (the search then goes without it).
    bool load(IndexFilter& filter);
    // IndexSink: buffers the file; a full buffer is written as one batch.
    void indexed(IndexedFile&& file) override;
    // Writes what is buffered and drops the files `unseen` lists that are
    // gone; false when a write failed.
    bool finish(const std::vector<std::string>& unseen);

    const std::string& notice() const { return notice_; }
    std::string problem() const;

private:
    IndexStore(sqlite3* db, std::string path, std::string root);
    void recoverDamaged();
    static bool openDatabase(const std::string& path, sqlite3** db, std::string* problem);
    bool prepareSchema(const std::string& root, std::string* problem);
    // With mutex_ held: writes the buffered files as one batch.
    bool flushLocked();
    bool writeBatch();
    bool writeFiles(std::int64_t firstId);
    bool writePostings(std::int64_t firstId, std::int64_t batch);
    bool fail(const char* what);

    sqlite3* db_;
    std::string path_;
    std::string root_;
    std::string notice_;
    mutable std::mutex mutex_;
    std::vector<IndexedFile> pending_;
    std::size_t pendingGrams_ = 0;
    bool failed_ = false;
    std::string problem_;
};

}  // namespace korvalin
