// Index store: the SQLite side of the search index.
#include "job/index_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/index_places.h"

namespace korvalin {
namespace {

// Buffered trigrams (4 bytes each) before a batch is written: keeps the
// building search's memory well within 64 MiB with the readers' bitmaps.
constexpr std::size_t kBatchGrams = std::size_t{4} << 20;

// Each table is made only when it is missing, so opening an existing index leaves its rows alone.
// WITHOUT ROWID tables are stored in primary-key order, which keeps a gram's batch rows next to
// one another.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, id INTEGER NOT NULL,"
    " size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, view INTEGER NOT NULL,"
    " bytes INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS postings(gram INTEGER NOT NULL, batch INTEGER NOT NULL,"
    " ids BLOB NOT NULL, PRIMARY KEY(gram, batch)) WITHOUT ROWID;";

// One prepared statement, finalized with its owner.
class Statement {
public:
    // A statement that fails to prepare leaves statement_ null, and ok() reports that, so callers
    // check ok() before stepping.
    Statement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    void bind(int column, std::int64_t value) { sqlite3_bind_int64(statement_, column, value); }
    void bind(int column, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string or blob may change or go
        // away before the step.
        sqlite3_bind_text(statement_, column, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bindBlob(int column, const std::vector<std::uint8_t>& blob) {
        sqlite3_bind_blob(statement_, column, blob.data(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(statement_); }
    // Runs a statement that gives no rows, then readies it for new values.
    bool run() {
        const int result = sqlite3_step(statement_);
        // Resetting and clearing the bindings after each step lets a loop bind new values to the
        // same statement, row after row.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        return result == SQLITE_DONE;
    }
    std::int64_t column(int at) const { return sqlite3_column_int64(statement_, at); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
    // sqlite3_exec runs every statement in the text, which lets kSchema's three CREATE statements
    // go through in one call.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool damaged(sqlite3* db) {
    // Extended result codes keep the primary code in their low byte, so the mask matches every
    // kind of corrupt and not-a-database error.
    const int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Seven bits go in each byte, lowest first, and the high bit is set on every byte but the last.
// 300 is written as 0xAC then 0x02, and values under 128 take one byte.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Appends the ids a posting blob holds; false when it is malformed.
bool decodeIds(const std::uint8_t* p, const std::uint8_t* end, std::vector<std::uint32_t>& ids) {
    // The blob holds deltas, so each decoded value is added to the running id. The first delta is
    // the id itself, because writePostings() counts from zero.
    std::uint64_t id = 0;
    while (p < end) {
        std::uint64_t delta = 0;
        int shift = 0;
        for (;;) {
            // A value that runs past the end of the blob, or needs more than six bytes (shift past
            // 35), makes the blob malformed.
            if (p == end || shift > 35) {
                return false;
            }
            const std::uint8_t byte = *p++;
            delta |= std::uint64_t{byte & 0x7Fu} << shift;
            shift += 7;
            if (byte < 0x80) {
                break;
            }
        }
        id += delta;
        // Ids are added to whatever `ids` already holds, so a gram's rows from several batches
        // collect in one vector.
        ids.push_back(static_cast<std::uint32_t>(id));
    }
    return true;
}

// Each byte of the root is xored into a 64-bit value, which is then multiplied, wrapping on
// overflow. Sixteen hex digits of the result name the file, and prepareSchema() catches two roots
// that land on one name.
std::string hashName(const std::string& root) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : root) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "index-%016" PRIx64 ".sqlite", hash);
    return name;
}

// Moves a damaged database and its side files out of the way.
void setAside(const std::string& path) {
    // Any older .damaged copy is removed first so the rename can take its name. Only the latest
    // damaged file is kept.
    removeFileAt(path + ".damaged");
    renamePath(path, path + ".damaged");
    // The old journal files are removed too, so a database made anew at the path does not start
    // from them.
    removeFileAt(path + "-wal");
    removeFileAt(path + "-shm");
}

}  // namespace

IndexStore::IndexStore(sqlite3* db, std::string path, std::string root)
    : db_(db), path_(std::move(path)), root_(std::move(root)) {}

IndexStore::~IndexStore() {
    sqlite3_close(db_);
}

std::string IndexStore::databasePath(const std::string& cacheFolder, const std::string& root) {
    return cacheFolder + "/" + hashName(root);
}

bool IndexStore::openDatabase(const std::string& path, sqlite3** db, std::string* problem) {
    *db = nullptr;
    // The file is made here because the open below has no SQLITE_OPEN_CREATE and would fail on a
    // missing file.
    if (!makePrivateFile(path)) {
        *problem = "cannot make the index file " + path;
        return false;
    }
    if (sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        *problem = std::string("cannot open the index ") + path + ": " +
                   (*db != nullptr ? sqlite3_errmsg(*db) : "out of memory");
        // SQLite can return a handle even when the open fails, and that handle must be closed. A
        // null handle means allocation failed.
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    // Each later statement on this connection waits up to kBusyMilliseconds for a lock held by
    // another run before it fails as busy.
    sqlite3_busy_timeout(*db, kBusyMilliseconds);
    return true;
}

bool IndexStore::prepareSchema(const std::string& root, std::string* problem) {
    // WAL lets other runs read while this run writes a batch.
    if (!execute(db_, "PRAGMA journal_mode=WAL") || !execute(db_, "PRAGMA synchronous=NORMAL") ||
        !execute(db_, kSchema)) {
        *problem = std::string("cannot set up the index ") + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // INSERT OR IGNORE seeds only the keys that are missing, so an existing index keeps its root,
    // counters and refresh time. A new index starts at id 1 and batch 1, never refreshed.
    Statement seed(db_,
                   "INSERT OR IGNORE INTO meta(key, value) VALUES ('root', ?1), "
                   "('next_id', 1), ('next_batch', 1), ('refreshed', 0)");
    seed.bind(1, root);
    Statement owner(db_, "SELECT value FROM meta WHERE key = 'root'");
    if (!seed.ok() || !seed.run() || !owner.ok() || owner.step() != SQLITE_ROW) {
        *problem = std::string("cannot set up the index ") + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    const auto* text = sqlite3_column_text(owner.get(), 0);
    // The stored root must equal this root byte for byte. Any other root means a different folder
    // hashed to the same file name.
    if (text == nullptr || root != reinterpret_cast<const char*>(text)) {
        *problem = "the index file " + path_ + " belongs to another folder";
        return false;
    }
    return true;
}

std::unique_ptr<IndexStore> IndexStore::open(const std::string& cacheFolder,
                                             const std::string& root, std::string* problem) {
    if (!makePrivateFolder(cacheFolder)) {
        *problem = "cannot make the index folder " + cacheFolder;
        return nullptr;
    }
    const std::string path = databasePath(cacheFolder, root);
    std::string notice;
    // There are at most two tries. A first failure caused by damage sets the file aside and tries
    // a fresh one. Any other failure, or a second failure, gives null with *problem from that try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        if (!openDatabase(path, &db, problem)) {
            return nullptr;
        }
        std::unique_ptr<IndexStore> store(new IndexStore(db, path, root));
        if (store->prepareSchema(root, problem)) {
            // The notice is filled only after a first try found damage, so a clean open leaves it
            // empty.
            store->notice_ = notice;
            return store;
        }
        if (!damaged(db) || attempt > 0) {
            return nullptr;
        }
        // The store is dropped first so that its connection is closed before the file is renamed.
        store.reset();
        setAside(path);
        notice =
            "the index " + path + " was damaged: set aside as " + path + ".damaged and made anew";
    }
    return nullptr;
}

bool IndexStore::load(IndexFilter& filter) {
    std::lock_guard<std::mutex> hold(mutex_);
    // One transaction around both reads gives a single snapshot. A batch that another run commits
    // meanwhile cannot show its file rows without their postings, or its postings without their
    // rows.
    bool ok = execute(db_, "BEGIN");
    Statement files(db_,
                    "SELECT path, id, size, modified, changed, device, inode, view FROM files");
    ok = ok && files.ok();
    int result = SQLITE_DONE;
    while (ok && (result = files.step()) == SQLITE_ROW) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(files.get(), 0));
        IndexEntry entry;
        entry.id = static_cast<std::uint32_t>(files.column(1));
        entry.stamp.size = files.column(2);
        entry.stamp.modified = files.column(3);
        entry.stamp.changed = files.column(4);
        entry.stamp.device = static_cast<std::uint64_t>(files.column(5));
        entry.stamp.inode = static_cast<std::uint64_t>(files.column(6));
        const std::int64_t view = files.column(7);
        if (path == nullptr || view < 0 || view > 2) {
            continue;  // a row this version cannot vouch for rules nothing out
        }
        entry.view = static_cast<IndexView>(view);
        filter.addEntry(path, entry);
    }
    ok = ok && result == SQLITE_DONE;
    Statement postings(db_, "SELECT ids FROM postings WHERE gram = ?1");
    ok = ok && postings.ok();
    // Postings are asked for only when the file rows were read; otherwise the loop runs over an
    // empty list.
    for (const Gram gram : ok ? filter.neededGrams() : std::vector<Gram>()) {
        postings.bind(1, static_cast<std::int64_t>(gram));
        std::vector<std::uint32_t> ids;
        // A gram has one row for each batch that held it, and all of them are decoded into one
        // list. An empty blob is accepted, and a malformed one stops the reading.
        while (ok && (result = postings.step()) == SQLITE_ROW) {
            const auto* blob =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(postings.get(), 0));
            const int size = sqlite3_column_bytes(postings.get(), 0);
            ok = size == 0 || (blob != nullptr && decodeIds(blob, blob + size, ids));
        }
        ok = ok && result == SQLITE_DONE;
        // The reset readies the statement for the next gram, whose binding replaces this one.
        sqlite3_reset(postings.get());
        filter.setPostings(gram, std::move(ids));
    }
    // The read transaction ends whether or not the reading succeeded, and the filter is marked
    // ready either way.
    execute(db_, "COMMIT");
    filter.ready();
    if (!ok) {
        problem_ = std::string("cannot read the index ") + path_ + ": " + sqlite3_errmsg(db_);
        // Only damage leads to recovery. A busy or other error just leaves problem_ set and the
        // file where it is.
        if (damaged(db_)) {
            recoverDamaged();
        }
    }
    return ok;
}

// A database found damaged while in use: set aside, and a new one made in
// its place for the files this search reads (the search itself goes on
// without an index).
void IndexStore::recoverDamaged() {
    // The connection must be closed before its file is renamed aside.
    sqlite3_close(db_);
    db_ = nullptr;
    setAside(path_);
    std::string problem;
    // If no new database can be had, failed_ makes indexed() and flushLocked() drop every later
    // write in this run.
    if (!openDatabase(path_, &db_, &problem) || !prepareSchema(root_, &problem)) {
        failed_ = true;
        problem_ = problem;
        return;
    }
    notice_ =
        "the index " + path_ + " was damaged: set aside as " + path_ + ".damaged and made anew";
    // After a good recovery the notice tells what happened, and problem_ is emptied.
    problem_.clear();
}

void IndexStore::indexed(IndexedFile&& file) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (failed_) {
        return;
    }
    // The buffer's size is estimated in grams: the file's grams, a quarter of its path length, and
    // 16 for the row. A file of 1000 grams with a 40-byte path adds 1026. Reaching kBatchGrams
    // (4,194,304) writes the batch.
    pendingGrams_ += file.grams.size() + file.path.size() / 4 + 16;
    pending_.push_back(std::move(file));
    if (pendingGrams_ >= kBatchGrams) {
        flushLocked();
    }
}

bool IndexStore::fail(const char* what) {
    // Only the first failure's reason is kept. Later failures roll back again but leave problem_
    // as it is.
    if (!failed_) {
        problem_ = std::string("the index ") + path_ + " was not updated (" + what +
                   "): " + sqlite3_errmsg(db_);
    }
    failed_ = true;
    // Rolling back undoes the open batch, so none of its rows stay.
    execute(db_, "ROLLBACK");
    return false;
}

bool IndexStore::flushLocked() {
    // With nothing buffered this gives success, unless an earlier write failed.
    if (pending_.empty() || failed_) {
        return !failed_;
    }
    const bool ok = writeBatch();
    // The buffer is emptied even when the write failed, and shrink_to_fit gives its memory back
    // before more files come.
    pending_.clear();
    pending_.shrink_to_fit();
    pendingGrams_ = 0;
    return ok;
}

bool IndexStore::writeBatch() {
    // BEGIN IMMEDIATE takes the write lock at once, waiting under the busy timeout. No other run
    // can then change next_id or next_batch before this batch commits.
    if (!execute(db_, "BEGIN IMMEDIATE")) {
        return fail("begin");
    }
    Statement meta(db_,
                   "SELECT (SELECT value FROM meta WHERE key = 'next_id'), "
                   "(SELECT value FROM meta WHERE key = 'next_batch')");
    if (!meta.ok() || meta.step() != SQLITE_ROW) {
        return fail("read");
    }
    // The batch's files take the ids firstId to firstId+n-1 in buffer order. With next_id 50 and
    // three files, the files get 50, 51 and 52, and next_id becomes 53.
    const std::int64_t firstId = meta.column(0);
    const std::int64_t batch = meta.column(1);
    if (!writeFiles(firstId) || !writePostings(firstId, batch)) {
        return fail("write");
    }
    // One UPDATE sets all three keys: the CASE gives next_id its new value, next_batch its new
    // value, and refreshed the current time.
    Statement update(db_,
                     "UPDATE meta SET value = CASE key WHEN 'next_id' THEN ?1 "
                     "WHEN 'next_batch' THEN ?2 ELSE ?3 END "
                     "WHERE key IN ('next_id', 'next_batch', 'refreshed')");
    update.bind(1, firstId + static_cast<std::int64_t>(pending_.size()));
    update.bind(2, batch + 1);
    update.bind(3, static_cast<std::int64_t>(std::time(nullptr)));
    if (!update.ok() || !update.run() || !execute(db_, "COMMIT")) {
        return fail("commit");
    }
    return true;
}

bool IndexStore::writeFiles(std::int64_t firstId) {
    // OR REPLACE lets a file indexed again overwrite its row, taking its new id from this batch.
    Statement insert(db_,
                     "INSERT OR REPLACE INTO files(path, id, size, modified, changed, "
                     "device, inode, view, bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!insert.ok()) {
        return false;
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const IndexedFile& file = pending_[i];
        insert.bind(1, file.path);
        insert.bind(2, firstId + static_cast<std::int64_t>(i));
        insert.bind(3, file.stamp.size);
        insert.bind(4, file.stamp.modified);
        insert.bind(5, file.stamp.changed);
        insert.bind(6, static_cast<std::int64_t>(file.stamp.device));
        insert.bind(7, static_cast<std::int64_t>(file.stamp.inode));
        insert.bind(8, static_cast<std::int64_t>(file.view));
        insert.bind(9, static_cast<std::int64_t>(file.textBytes));
        if (!insert.run()) {
            return false;
        }
    }
    return true;
}

// The batch's files grouped by trigram: each trigram's row lists the ids of
// the files holding it, ascending (the files' ids ascend with their place).
// The trigrams are taken a slice of kSliceGrams at a time, a counting sort
// of the batch's pairs for each: time in proportion to the pairs, and
// memory to the slice and its pairs.
bool IndexStore::writePostings(std::int64_t firstId, std::int64_t batch) {
    Statement insert(db_, "INSERT OR REPLACE INTO postings(gram, batch, ids) VALUES (?1, ?2, ?3)");
    if (!insert.ok()) {
        return false;
    }
    // The 2^24 grams are covered in 64 slices of 2^18. That keeps each per-slice array near a
    // megabyte, where one array over every gram would need about 64.
    constexpr Gram kSliceGrams = Gram{1} << 18;
    std::vector<std::uint32_t> start(kSliceGrams + 1);
    std::vector<std::uint32_t> fill(kSliceGrams);
    std::vector<std::uint32_t> places;
    // cursor[f] is where file f's grams for the current slice begin. It only moves forward, so
    // each file's grams must be in ascending order, and each gram is visited once per pass.
    std::vector<std::size_t> cursor(pending_.size(), 0);
    std::vector<std::uint8_t> blob;
    for (Gram base = 0; base < (Gram{1} << 24); base += kSliceGrams) {
        const Gram limit = base + kSliceGrams;
        std::fill(start.begin(), start.end(), 0);
        for (std::size_t f = 0; f < pending_.size(); ++f) {
            const std::vector<Gram>& grams = pending_[f].grams;
            for (std::size_t i = cursor[f]; i < grams.size() && grams[i] < limit; ++i) {
                // Counts are stored one place ahead, so the prefix sum below turns start[g] into
                // the first slot for gram g.
                ++start[grams[i] - base + 1];
            }
        }
        for (Gram g = 0; g < kSliceGrams; ++g) {
            start[g + 1] += start[g];
        }
        // start[kSliceGrams] is now the number of (gram, file) pairs in this slice.
        places.resize(start[kSliceGrams]);
        std::copy(start.begin(), start.end() - 1, fill.begin());
        for (std::size_t f = 0; f < pending_.size(); ++f) {
            const std::vector<Gram>& grams = pending_[f].grams;
            std::size_t i = cursor[f];
            for (; i < grams.size() && grams[i] < limit; ++i) {
                // Files are placed in buffer order, so within a gram the file indexes, and with
                // them the ids, ascend. If files 0 and 2 hold gram g and firstId is 100, the
                // gram's ids are 100 and 102.
                places[fill[grams[i] - base]++] = static_cast<std::uint32_t>(f);
            }
            cursor[f] = i;
        }
        for (Gram g = 0; g < kSliceGrams; ++g) {
            if (start[g + 1] == start[g]) {
                continue;
            }
            blob.clear();
            // The deltas start from zero, so the ids 100 and 102 are written as 100 and 2.
            std::int64_t last = 0;
            for (std::uint32_t at = start[g]; at < start[g + 1]; ++at) {
                const std::int64_t id = firstId + places[at];
                appendVarint(blob, static_cast<std::uint64_t>(id - last));
                last = id;
            }
            // Only grams that some file in the batch holds get a row, keyed by gram and batch.
            insert.bind(1, static_cast<std::int64_t>(base + g));
            insert.bind(2, batch);
            insert.bindBlob(3, blob);
            if (!insert.run()) {
                return false;
            }
        }
    }
    return true;
}

bool IndexStore::finish(const std::vector<std::string>& unseen) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Flushing first puts this run's files in the database. Removing the stale rows then happens
    // in a transaction of its own.
    if (!flushLocked()) {
        return false;
    }
    std::vector<std::string> gone;
    for (const std::string& path : unseen) {
        // A listed path that still holds a regular file keeps its row. Only paths that are no
        // longer regular files are deleted.
        if (!regularFileThere(path)) {
            gone.push_back(path);
        }
    }
    if (!execute(db_, "BEGIN IMMEDIATE")) {
        return fail("begin");
    }
    Statement remove(db_, "DELETE FROM files WHERE path = ?1");
    Statement stampTime(db_, "UPDATE meta SET value = ?1 WHERE key = 'refreshed'");
    if (!remove.ok() || !stampTime.ok()) {
        return fail("write");
    }
    for (const std::string& path : gone) {
        remove.bind(1, path);
        if (!remove.run()) {
            return fail("write");
        }
    }
    // refreshed is set to the current time even when no path was gone.
    stampTime.bind(1, static_cast<std::int64_t>(std::time(nullptr)));
    if (!stampTime.run() || !execute(db_, "COMMIT")) {
        return fail("commit");
    }
    return true;
}

std::string IndexStore::problem() const {
    // This takes the same lock as the writers and returns a copy, so the caller's string cannot
    // change under it.
    std::lock_guard<std::mutex> hold(mutex_);
    return problem_;
}

bool IndexStore::info(const std::string& cacheFolder, const std::string& root, IndexInfo* info,
                      std::string* problem) {
    const std::string path = databasePath(cacheFolder, root);
    // A missing or empty file counts as no index, and nothing is made.
    if (!regularFileThere(path) || fileSizeAt(path) == 0) {
        *problem = "there is no index of " + root;
        return false;
    }
    sqlite3* db = nullptr;
    // The file is opened read-only and never created, so asking about an index leaves the cache as
    // it was.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *problem = "cannot open the index " + path;
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    // Closer closes the connection on every return below. Being declared before totals, it is
    // destroyed after it, so the statement is finalized first.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    // One row gives the number of files, the sum of their text bytes (0 when the table is empty),
    // the refresh time and the stored root.
    Statement totals(db,
                     "SELECT count(*), coalesce(sum(bytes), 0), "
                     "(SELECT value FROM meta WHERE key = 'refreshed'), "
                     "(SELECT value FROM meta WHERE key = 'root') FROM files");
    if (!totals.ok() || totals.step() != SQLITE_ROW) {
        *problem = std::string("cannot read the index ") + path + ": " + sqlite3_errmsg(db);
        return false;
    }
    const auto* owner = reinterpret_cast<const char*>(sqlite3_column_text(totals.get(), 3));
    if (owner == nullptr || root != owner) {
        *problem = "the index file " + path + " belongs to another folder";
        return false;
    }
    info->root = root;
    info->files = totals.column(0);
    info->textBytes = totals.column(1);
    info->refreshed = totals.column(2);
    // Disk use counts the main file and its WAL.
    info->diskBytes = fileSizeAt(path) + fileSizeAt(path + "-wal");
    return true;
}

bool IndexStore::drop(const std::string& cacheFolder, const std::string& root,
                      std::string* problem) {
    const std::string path = databasePath(cacheFolder, root);
    if (!regularFileThere(path)) {
        *problem = "there is no index of " + root;
        return false;
    }
    // The three files are removed in order, and the first failure stops the rest.
    if (!removeFileAt(path) || !removeFileAt(path + "-wal") || !removeFileAt(path + "-shm")) {
        *problem = "cannot remove the index " + path;
        return false;
    }
    return true;
}

}  // namespace korvalin
