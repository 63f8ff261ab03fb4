// FaultyEnvironment: the system's environment with failures put in on
// demand, by file or folder name: a file that cannot be opened, a file whose
// reads fail from its n-th read on or never end, a folder that cannot be
// listed, memory that runs out at a file or folder, a page that cannot be
// opened or a disk that is full. A test may also hand in its own browser
// and settings store. Everything else goes to the real system, files
// opened inside their folders as production opens them (openReaderIn).
//
// Counted faults, for sweeping every failure point of a run: the n-th
// open, read or folder listing of the whole run (in every thread, whatever
// the file or folder) fails, and the environment tells which file or folder
// it was; counted alone, the operations of a fault-free run give the
// number of points to sweep.
//
// Set the faults up before the run; during it the environment is only read
// (the counts are atomic), so worker threads may open and read through it
// at once. Readers it hands out own the real reader they wrap.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "tests/support/memory_reader.h"

namespace korvalin {
namespace test {

class FaultyEnvironment : public EnvironmentWrapper {
public:
    FaultyEnvironment() : EnvironmentWrapper(systemEnvironment()), files_(*this) {}

    // Opening a file named `name` fails with `error` (also for its title).
    void failOpen(const std::string& name, int error) { openErrors_[name] = error; }
    // Reads of a file named `name` fail with `error` from the `nth` read on
    // (1: every read), until the reader is rewound (also for its title).
    void failReads(const std::string& name, int error, int nth = 1) {
        readErrors_[name] = {error, nth};
    }
    // Listing a folder named `name` fails, giving `reason`.
    void failListing(const std::string& name, std::string reason) {
        listingErrors_[name] = std::move(reason);
    }
    // From its `nth` open on (counted from 1), a file named `name` reads as
    // `bytes`, or with `error` set cannot be opened: a file that changed or
    // went away after the opens before.
    void changeFromOpen(const std::string& name, int nth, std::string bytes, int error = 0) {
        changes_[name] = Change{nth, std::move(bytes), error, 0};
    }
    // Once its reader is rewound, a file named `name` reads as `bytes`, or
    // with `error` set the rewind fails: a file that changed while open.
    void changeAtRewind(const std::string& name, std::string bytes, int error = 0) {
        rewindChanges_[name] = RewindChange{std::move(bytes), error};
    }
    // Opening a file or listing a folder named `name` throws std::bad_alloc,
    // as memory that runs out there would.
    void exhaustMemoryAt(const std::string& name) { memoryFaults_.insert(name); }
    // A file named `name` reads as lines of "x" that never end.
    void makeEndless(const std::string& name) { endless_.insert(name); }
    // Opening a result page fails with `error`.
    void failPageOpen(int error) { pageOpenError_ = error; }
    // Pages are opened with `launcher` (borrowed) instead of the system's
    // browser.
    void useBrowser(BrowserLauncher& launcher) { browser_ = &launcher; }
    // The next openSettings hands out `store` (null: fails, as settings that
    // cannot be opened); later ones open the user's settings again.
    void useSettings(std::unique_ptr<SettingsStore> store) {
        settings_ = std::move(store);
        settingsGiven_ = true;
    }

    // What the counted faults count: opens of files (for their search, their
    // lines or their title), reads of the readers it hands out (a read at
    // the end of a file too), and folder listings begun.
    enum class Operation { Open, Read, Listing };
    // Counts every operation from now on, failing none.
    void countOperations() { counting_ = true; }
    // Counts every operation, and fails the `nth` operation of `kind` (from
    // 1) with `error`: an open or a read with errno set, a listing with the
    // system's text for it. Only that one operation fails, or, when
    // `persistent`, every later one of its kind on the same file or folder
    // too (a file that has become unreadable, not one read that failed).
    void failNth(Operation kind, int nth, int error, bool persistent = false) {
        counting_ = true;
        counted_[index(kind)].failAt = nth;
        countedError_ = error;
        persistent_ = persistent;
    }
    // The operations of `kind` counted so far.
    int operations(Operation kind) const { return counted_[index(kind)].seen.load(); }
    // The path of the file or folder whose operation failed by count, or ""
    // while none has.
    std::string countedFailure() const {
        std::lock_guard<std::mutex> lock(countedMutex_);
        return countedFailure_;
    }

#ifndef _WIN32
    // Every write to a result page fails with ENOSPC.
    void fillDisk() {
        diskFull_ = true;
    }
#endif

    FileSystem& fileSystem() override {
        return files_;
    }
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t listedSize) override {
        return openListed(path, [&] { return EnvironmentWrapper::openReader(path, listedSize); });
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path,
                                         std::int64_t listedSize) override {
        return openListed(
            path, [&] { return EnvironmentWrapper::openReaderIn(folder, name, path, listedSize); });
    }
    std::unique_ptr<Reader> openExclusiveReader(const std::string& path) override {
        if (openFails(path)) {
            return nullptr;
        }
        return counted(path,
                       readFaults(nameOf(path), EnvironmentWrapper::openExclusiveReader(path)));
    }
    PageFileOpener& pageFiles() override {
        return pages_;
    }
    BrowserLauncher& browser() override {
        return browser_ != nullptr ? *browser_ : EnvironmentWrapper::browser();
    }
    std::unique_ptr<SettingsStore> openSettings() override {
        if (settingsGiven_) {
            settingsGiven_ = false;
            return std::move(settings_);
        }
        return EnvironmentWrapper::openSettings();
    }

    // The paths of the result pages asked for, in order.
    std::vector<std::string> pagesOpened;

private:
    struct ReadFault {
        int error;
        int nth;
    };

    // A file the walk listed, opened by `open` (by its path or inside its
    // folder) with the faults set for its name.
    template <typename Open>
    std::unique_ptr<Reader> openListed(const std::string& path, Open open) {
        if (openFails(path)) {
            return nullptr;
        }
        const std::string name = nameOf(path);
        throwIfExhausted(name);
        if (endless_.count(name) != 0) {
            return counted(path, std::make_unique<EndlessReader>());
        }
        if (const auto changed = changes_.find(name); changed != changes_.end()) {
            std::lock_guard<std::mutex> lock(changesMutex_);
            Change& change = changed->second;
            if (++change.opens >= change.nth) {
                if (change.error != 0) {
                    errno = change.error;
                    return nullptr;
                }
                return counted(path, std::make_unique<MemoryReader>(change.bytes));
            }
        }
        std::unique_ptr<Reader> reader = open();
        if (const auto changed = rewindChanges_.find(name);
            reader != nullptr && changed != rewindChanges_.end()) {
            return counted(path,
                           std::make_unique<ChangingReader>(std::move(reader), changed->second));
        }
        return counted(path, readFaults(name, std::move(reader)));
    }

    // Whether opening the file at `path` fails, by count or by its name
    // (errno set then).
    bool openFails(const std::string& path) {
        if (countedFault(Operation::Open, path)) {
            return true;
        }
        const auto found = openErrors_.find(nameOf(path));
        if (found == openErrors_.end()) {
            return false;
        }
        errno = found->second;
        return true;
    }

    // `reader` with the read faults set for `name`.
    std::unique_ptr<Reader> readFaults(const std::string& name, std::unique_ptr<Reader> reader) {
        const auto failing = readErrors_.find(name);
        if (reader == nullptr || failing == readErrors_.end()) {
            return reader;
        }
        return std::make_unique<FailingReader>(std::move(reader), failing->second);
    }

    // The counted faults. Each kind counts on its own; `failAt` is 0 when no
    // operation of the kind is to fail.
    struct Count {
        std::atomic<int> seen{0};
        int failAt = 0;
    };
    static std::size_t index(Operation kind) {
        return static_cast<std::size_t>(kind);
    }

    // Counts one operation of `kind` on `path`: true (errno set, the path
    // kept) when it is the one to fail, or a later one on the same path
    // when the fault is persistent.
    bool countedFault(Operation kind, const std::string& path) {
        if (!counting_) {
            return false;
        }
        Count& count = counted_[index(kind)];
        const int number = count.seen.fetch_add(1) + 1;
        if (count.failAt == 0 || number < count.failAt) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(countedMutex_);
            if (number == count.failAt) {
                countedFailure_ = path;
            } else if (!persistent_ || path != countedFailure_) {
                return false;
            }
        }
        errno = countedError_;
        return true;
    }

    // A reader whose reads are counted, the one to fail among them.
    class CountedReader : public Reader {
    public:
        CountedReader(FaultyEnvironment& owner, std::string path, std::unique_ptr<Reader> real)
            : owner_(owner), path_(std::move(path)), real_(std::move(real)) {}
        std::ptrdiff_t read(void* buffer, std::size_t size) override {
            if (owner_.countedFault(Operation::Read, path_)) {
                return -1;
            }
            return real_->read(buffer, size);
        }
        bool rewind() override { return real_->rewind(); }
        std::int64_t sizeAtOpen() const override { return real_->sizeAtOpen(); }

    private:
        FaultyEnvironment& owner_;
        std::string path_;
        std::unique_ptr<Reader> real_;
    };

    // `reader` with its reads counted when operations are.
    std::unique_ptr<Reader> counted(const std::string& path, std::unique_ptr<Reader> reader) {
        if (!counting_ || reader == nullptr) {
            return reader;
        }
        return std::make_unique<CountedReader>(*this, path, std::move(reader));
    }
    struct Change {
        int nth;
        std::string bytes;
        int error;
        int opens;  // counted under changesMutex_
    };

    static std::string nameOf(const std::string& path) {
        const std::size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    class FailingReader : public Reader {
    public:
        FailingReader(std::unique_ptr<Reader> real, ReadFault fault)
            : real_(std::move(real)), fault_(fault) {}
        std::ptrdiff_t read(void* buffer, std::size_t size) override {
            if (++reads_ >= fault_.nth) {
                errno = fault_.error;
                return -1;
            }
            return real_->read(buffer, size);
        }
        bool rewind() override {
            reads_ = 0;
            return real_->rewind();
        }

    private:
        std::unique_ptr<Reader> real_;
        ReadFault fault_;
        int reads_ = 0;
    };

    struct RewindChange {
        std::string bytes;
        int error;
    };

    class ChangingReader : public Reader {
    public:
        ChangingReader(std::unique_ptr<Reader> real, RewindChange change)
            : real_(std::move(real)), change_(std::move(change)) {}
        std::ptrdiff_t read(void* buffer, std::size_t size) override {
            return real_->read(buffer, size);
        }
        bool rewind() override {
            if (change_.error != 0) {
                errno = change_.error;
                return false;
            }
            real_ = std::make_unique<MemoryReader>(change_.bytes);
            return true;
        }

    private:
        std::unique_ptr<Reader> real_;
        RewindChange change_;
    };

    class EndlessReader : public Reader {
    public:
        std::ptrdiff_t read(void* buffer, std::size_t size) override {
            auto* bytes = static_cast<char*>(buffer);
            for (std::size_t i = 0; i < size; ++i) {
                bytes[i] = i % 2 == 0 ? 'x' : '\n';
            }
            return static_cast<std::ptrdiff_t>(size);
        }
        bool rewind() override { return true; }
    };

    void throwIfExhausted(const std::string& name) const {
        if (memoryFaults_.count(name) != 0) {
            throw std::bad_alloc();
        }
    }

    class Files : public FileSystem {
    public:
        explicit Files(FaultyEnvironment& owner) : owner_(owner) {}
        std::unique_ptr<FolderListing> openFolder(const std::string& folder,
                                                  std::string& reason) override {
            if (owner_.countedFault(Operation::Listing, folder)) {
                reason = systemErrorText(owner_.countedError_);
                return nullptr;
            }
            owner_.throwIfExhausted(nameOf(folder));
            if (owner_.listingFails(nameOf(folder), reason)) {
                return nullptr;
            }
            return real().openFolder(folder, reason);
        }
        std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor& parent,
                                                     const std::string& name,
                                                     const std::string& path,
                                                     std::string& reason) override {
            if (owner_.countedFault(Operation::Listing, path)) {
                reason = systemErrorText(owner_.countedError_);
                return nullptr;
            }
            owner_.throwIfExhausted(name);
            if (owner_.listingFails(name, reason)) {
                return nullptr;
            }
            return real().openSubFolder(parent, name, path, reason);
        }
        std::string currentDirectory() override { return real().currentDirectory(); }

    private:
        FileSystem& real() { return owner_.EnvironmentWrapper::fileSystem(); }
        FaultyEnvironment& owner_;
    };

    class Pages : public PageFileOpener {
    public:
        explicit Pages(FaultyEnvironment& owner) : owner_(owner) {}
        PageFile open(const std::string& path) override {
            owner_.pagesOpened.push_back(path);
            if (owner_.pageOpenError_ != 0) {
                errno = owner_.pageOpenError_;
                return PageFile();
            }
#ifndef _WIN32
            if (owner_.diskFull_) {
                return PageFile(::open("/dev/full", O_WRONLY | O_CLOEXEC));
            }
#endif
            return owner_.EnvironmentWrapper::pageFiles().open(path);
        }

    private:
        FaultyEnvironment& owner_;
    };

    bool listingFails(const std::string& name, std::string& reason) const {
        const auto found = listingErrors_.find(name);
        if (found == listingErrors_.end()) {
            return false;
        }
        reason = found->second;
        return true;
    }

    std::map<std::string, int> openErrors_;
    std::map<std::string, Change> changes_;
    std::map<std::string, RewindChange> rewindChanges_;
    std::mutex changesMutex_;
    std::map<std::string, ReadFault> readErrors_;
    std::map<std::string, std::string> listingErrors_;
    std::set<std::string> memoryFaults_;
    std::set<std::string> endless_;
    int pageOpenError_ = 0;
    bool diskFull_ = false;
    BrowserLauncher* browser_ = nullptr;
    std::unique_ptr<SettingsStore> settings_;
    bool settingsGiven_ = false;
    bool counting_ = false;
    Count counted_[3];
    int countedError_ = 0;
    bool persistent_ = false;
    mutable std::mutex countedMutex_;
    std::string countedFailure_;
    Files files_;
    Pages pages_{*this};
};

}  // namespace test
}  // namespace korvalin
