// The settings store on POSIX: an INI file in the format QSettings reads and
// writes (platform/ini_format.h), so the window of an older version and this
// store share one file.
//
// The store reads the bytes first (a file that cannot be read is never
// written; a damaged one is copied to a backup before the first write), keeps
// the values in memory, and at sync() writes a private sibling file that is
// read back and compared before it is renamed over the real one, so a write
// that fails half-way (a full disk) never replaces the file. A file larger
// than any the store writes is damaged without being read; it is moved
// aside as the backup, not copied. Through a symbolic link the store writes
// only into a file that already holds its [Settings].
#include "platform/posix/ini_settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/home_folder.h"
#include "platform/ini_format.h"
#include "platform/posix/descriptor.h"
#include "platform/utf8.h"

namespace korvalin {
namespace {

enum class FileState { Missing, Intact, Damaged, Unreadable };

struct FileCheck {
    FileState state;
    std::string reason;      // why it is unreadable or damaged
    std::string bytes;       // the whole file when it could be read
    bool oversized = false;  // damaged by its size alone; `bytes` is empty
};

// The largest settings file: what the window and the command line store
// (three short histories and a few values) takes a few kilobytes. A larger
// file is damaged and is not read, so that a huge one costs neither time
// nor memory; the store never writes one.
constexpr std::size_t kLargestFile = std::size_t{1} << 20;
const char kLargestFileText[] = "1 MiB";

// An exclusive lock on "<settings file>.lock", held while alive. Every save
// takes it before it reads the file again and keeps it until the new file is
// in place, so saves of several runs follow one another and none of them
// puts back values another has just replaced. The lock file itself stays.
// A lock another program holds is waited for `patience` milliseconds at
// most (a stuck process, a hung network home), and no longer once `stopped`
// answers true: the lock is then not held, and error() is ETIMEDOUT or ECANCELED.
class SaveLock {
public:
    SaveLock(const std::string& settingsPath, SaveObserver* observer,
             const std::function<bool()>& stopped, int patience)
        : fd_(openLockFile(settingsPath + ".lock")) {
        if (fd_.get() < 0) {
            error_ = errno;
            return;
        }
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno == EWOULDBLOCK && observer != nullptr) {
            observer->onStage(SaveObserver::Stage::WaitingForOtherSave);
        }
        constexpr int kPollMilliseconds = 10;
        for (int waited = 0;; waited += kPollMilliseconds) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                return;
            }
            if (stopped && stopped()) {
                error_ = ECANCELED;
                return;
            }
            if (waited >= patience) {
                error_ = ETIMEDOUT;
                return;
            }
            const timespec pause{0, kPollMilliseconds * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Closing the descriptor releases the lock.
    ~SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    bool held() const { return error_ == 0; }
    // The errno of the failure when the lock is not held.
    int error() const { return error_; }

private:
    static int openLockFile(const std::string& name) {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0 && errno == EACCES) {
            // A lock file made by someone else can still be locked for reading.
            fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
            if (fd < 0 && errno == ENOENT) {
                errno = EACCES;  // no lock file, and none can be made: a read-only folder
            }
        }
        return fd;
    }

    Descriptor fd_;
    int error_ = 0;
};

// True when every line is blank, a comment, a section header or name=value,
// and no control byte below 0x20 other than tab, CR and LF occurs: what
// writeIni writes (it escapes those bytes in values, but writes DEL as it
// is) and what can be carried over to the next write.
bool looksLikeSettings(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t stop = bytes.find('\n', start);
        if (stop == std::string::npos) {
            stop = bytes.size();
        }
        std::size_t first = bytes.find_first_not_of(" \t\r", start);
        if (first != std::string::npos && first < stop) {
            std::size_t last = bytes.find_last_not_of(" \t\r", stop - 1);
            char lead = bytes[first];
            bool header = lead == '[' && bytes[last] == ']';
            bool comment = lead == ';' || lead == '#';
            std::size_t equals = bytes.find('=', first);
            bool pair = equals != std::string::npos && equals > first && equals < stop;
            if (!header && !comment && !pair) {
                return false;
            }
        }
        start = stop + 1;
    }
    return true;
}

FileCheck checkFile(const std::string& path) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the program.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return {FileState::Missing, std::string(), std::string()};
        }
        return {FileState::Unreadable, std::strerror(errno), std::string()};
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        return {FileState::Unreadable, std::strerror(errno), std::string()};
    }
    if (S_ISDIR(info.st_mode)) {
        return {FileState::Unreadable, "is a folder", std::string()};
    }
    if (!S_ISREG(info.st_mode)) {
        return {FileState::Unreadable, "is not a regular file", std::string()};
    }
    const FileCheck oversized{FileState::Damaged, std::string("is larger than ") + kLargestFileText,
                              std::string(), true};
    if (static_cast<std::uintmax_t>(info.st_size) > kLargestFile) {
        return oversized;
    }
    // Read no further than one byte past the largest size: the file may
    // grow while it is read.
    std::string bytes;
    char block[8192];
    for (;;) {
        const ssize_t got = retryOnInterrupt([&] { return ::read(fd.get(), block, sizeof block); });
        if (got < 0) {
            return {FileState::Unreadable, std::strerror(errno), std::string()};
        }
        if (got == 0) {
            break;
        }
        bytes.append(block, static_cast<std::size_t>(got));
        if (bytes.size() > kLargestFile) {
            return oversized;
        }
    }
    if (!isUtf8(bytes) || !looksLikeSettings(bytes)) {
        return {FileState::Damaged, "holds data that are not settings", std::move(bytes)};
    }
    return {FileState::Intact, std::string(), std::move(bytes)};
}

using Values = IniValues;  // "section/name" -> text

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            retryOnInterrupt([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool syncPath(const std::string& path, int flags) {
    Descriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Every scratch file of the store is named "<settings file>.tmp-XXXXXX" (or
// begins so: older versions added further suffixes to it), in the settings
// folder, never in the shared temporary folder: the copies hold every
// history. They are made and removed while the save lock is held, so one
// left behind by a killed run is stale.
const char kScratchMark[] = ".tmp-";

// A new empty file "<path>.tmp-XXXXXX" (mode 0600) beside `path`; empty on
// failure.
std::string makeSibling(const std::string& path) {
    std::string name = path + kScratchMark + "XXXXXX";
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    return fd.get() >= 0 ? name : std::string();
}

// Removes the store's scratch files left beside `path` by runs that were
// killed during a save; only the caller's own regular files, and only while
// the save lock is held.
void removeStaleScratch(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string prefix =
        path.substr(slash == std::string::npos ? 0 : slash + 1) + kScratchMark;
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(::opendir(folderOf(path).c_str()));
    if (!folder) {
        return;
    }
    const int folderFd = ::dirfd(folder.get());
    while (const struct dirent* entry = ::readdir(folder.get())) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        struct stat info;
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
}

// Keeps `bytes` as "<path>.bak", replacing an earlier backup (one is kept).
// The copy is written under a private name and renamed into place, so the
// backup is whole and a link at its name is replaced, not followed. Returns
// the name, or empty on failure.
std::string keepBackup(const std::string& path, const std::string& bytes) {
    const std::string name = path + ".bak";
    std::string scratch = makeSibling(path);
    if (scratch.empty()) {
        return std::string();
    }
    bool ok;
    {
        Descriptor fd(::open(scratch.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        ok = fd.get() >= 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    }
    if (!ok || ::rename(scratch.c_str(), name.c_str()) != 0) {
        ::unlink(scratch.c_str());
        return std::string();
    }
    return name;
}

// Replaces the file at `path` with exactly `values`, whole or not at all: the
// text is written to a private sibling file, synced, read back and compared
// (a write to the disk may fail late), and only then renamed over `path`.
// With `backup` given, the old file is first renamed to that name, so it is
// kept whole without being read. `stored` receives the values as they now
// stand. Returns why it failed, or empty.
std::string replaceFile(const std::string& path, const Values& values, mode_t mode, Values* stored,
                        const std::string& backup = std::string()) {
    const std::string bytes = writeIni(values);
    if (bytes.size() > kLargestFile) {
        return std::string("the settings would be larger than ") + kLargestFileText;
    }
    const std::string scratch = makeSibling(path);
    if (scratch.empty()) {
        return std::strerror(errno);
    }
    std::string reason;
    {
        Descriptor fd(::open(scratch.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0 || !writeAll(fd.get(), bytes) || ::fchmod(fd.get(), mode) != 0 ||
            ::fsync(fd.get()) != 0) {
            reason = std::string("the new file could not be written: ") + std::strerror(errno);
        }
    }
    if (reason.empty()) {
        FileCheck check = checkFile(scratch);
        if (check.state != FileState::Intact || check.bytes != bytes) {
            reason = "the new file did not read back as it was written (is the disk full?)";
        } else if (!backup.empty() && ::rename(path.c_str(), backup.c_str()) != 0) {
            reason = std::string("it could not be kept as ") + backup + ": " + std::strerror(errno);
        } else if (::rename(scratch.c_str(), path.c_str()) != 0) {
            reason = std::strerror(errno);
            if (!backup.empty()) {
                ::rename(backup.c_str(), path.c_str());  // the old file back in its place
            }
        }
    }
    if (!reason.empty()) {
        ::unlink(scratch.c_str());
        return reason;
    }
    syncPath(folderOf(path), O_RDONLY | O_DIRECTORY);
    *stored = readIni(bytes).values;
    return std::string();
}

// True when the settings file (or the file a link at `path` leads to) was
// made read-only: no write permission for anyone, or none for this user (a
// read-only file system among others). The store then uses its values and
// never replaces it.
bool isReadOnly(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Where the settings file lies: `path` itself, or, when `path` is a symbolic
// link, the file at the end of its chain of links, so that a save replaces
// that file and every link stays a link.
struct SettingsPlace {
    bool linked = false;
    bool dangling = false;  // a link whose chain ends at no file
    std::string file;       // the path to read and replace
    std::string leadsTo;    // for a link, where it leads, as told to the user
};

SettingsPlace placeOf(const std::string& path) {
    SettingsPlace place;
    place.file = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return place;
    }
    place.linked = true;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) {
        place.file = resolved.get();
        place.leadsTo = place.file;
        return place;
    }
    // A loop or a folder that cannot be searched is left to the read of
    // `path`, which says why it fails.
    place.dangling = errno == ENOENT;
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    place.leadsTo = text;
    return place;
}

// True when `reading`, the values of a file that passed the check, holds
// this program's settings: the section every save of the window and of the
// command line writes. Only into such a file does a save through a link
// write; any other file a link leads to (another program's INI file, an
// empty one) is not the store's to rewrite.
bool holdsOurSettings(const FileCheck& check, const IniReading& reading) {
    if (check.state != FileState::Intact || !reading.complete) {
        return false;
    }
    static const std::string kSection = "Settings/";
    const auto first = reading.values.lower_bound(kSection);
    return first != reading.values.end() && first->first.compare(0, kSection.size(), kSection) == 0;
}

class IniSettingsStore final : public SettingsStore {
public:
    IniSettingsStore(std::string path, SaveObserver* observer)
        : path_(std::move(path)), observer_(observer) {
        if (path_.empty()) {
            leaveFile_ = true;
            problem_ = "no settings file: the home folder is not known";
            return;
        }
        const SettingsPlace place = placeOf(path_);
        FileCheck check =
            place.dangling ? FileCheck{FileState::Missing, {}, {}} : checkFile(place.file);
        if (check.state == FileState::Unreadable) {
            leaveFile_ = true;
            problem_ = path_ + ": " + check.reason +
                       "; the stored settings are not used and the file is left as it is";
            return;
        }
        IniReading reading = readIni(check.bytes);
        if (place.linked && !holdsOurSettings(check, reading)) {
            // Whatever else the link leads to is not ours to rewrite.
            leaveFile_ = true;
            problem_ = linkProblem(place);
            return;
        }
        if (check.state == FileState::Missing) {
            return;
        }
        values_ = std::move(reading.values);
        const bool damaged = check.state == FileState::Damaged || !reading.complete;
        if (isReadOnly(path_)) {
            leaveFile_ = true;
            problem_ = readOnlyProblem();
        } else if (damaged) {
            problem_ = path_ +
                       ": damaged; the values that could be read are used, and the file is "
                       "kept as a backup before the settings are saved";
        }
    }

    ~IniSettingsStore() override { sync(); }

    std::string readString(const std::string& section, const std::string& name,
                           const std::string& fallback) override {
        auto found = values_.find(section + '/' + name);
        return found == values_.end() ? fallback : found->second;
    }

    bool writeString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        std::string key = section + '/' + name;
        values_[key] = value;
        written_.insert(key);
        return !leaveFile_;
    }

    bool sync() override {
        if (written_.empty()) {
            return true;
        }
        return save(std::string(), nullptr);
    }

    bool updateString(const std::string& section, const std::string& name,
                      const std::function<std::string(const std::string&)>& next) override {
        return save(section + '/' + name, &next);
    }

    std::string problem() const override { return problem_; }
    void stopWaitingWhen(std::function<bool()> stopped) override { stopped_ = std::move(stopped); }

private:
    // Sets `key` (unless empty) to `next` of its stored value and writes every
    // pending value. The file is read again first, under the save lock:
    // another run may have saved it since it was opened, and only the values
    // written here replace its values.
    bool save(const std::string& key, const std::function<std::string(const std::string&)>* next) {
        if (leaveFile_) {
            if (!key.empty()) {
                setPending(key, (*next)(valueOf(values_, key)));
            }
            return false;
        }
        std::error_code folderError;
        std::filesystem::create_directories(folderOf(path_), folderError);
        // Once a wait has run out, a later save of this run (the one at
        // its end among them) tries the lock once more but does not wait.
        SaveLock lock(path_, observer_, stopped_,
                      waitedInVain_ ? 0 : kSaveLockPatienceMilliseconds);
        waitedInVain_ = waitedInVain_ || lock.error() == ETIMEDOUT;
        // Looked at anew: the link may lead elsewhere by now.
        const SettingsPlace place = placeOf(path_);
        if (lock.held()) {
            removeStaleScratch(path_);
            if (place.linked && !place.dangling) {
                removeStaleScratch(place.file);
            }
        }
        FileCheck check =
            place.dangling ? FileCheck{FileState::Missing, {}, {}} : checkFile(place.file);
        Values merged;
        mode_t mode = 0600;  // a new file: the histories are private
        bool damaged = check.state == FileState::Damaged;
        bool readable = lock.held() && check.state != FileState::Unreadable;
        bool ours = false;
        if (readable && check.state != FileState::Missing) {
            IniReading reading = readIni(check.bytes);
            ours = holdsOurSettings(check, reading);
            merged = std::move(reading.values);
            damaged = damaged || !reading.complete;
            struct stat info;
            if (::stat(place.file.c_str(), &info) == 0) {
                mode = info.st_mode & 07777;
            }
        }
        if (!key.empty()) {
            // From the file when it could be read, else from this run's value.
            setPending(key, (*next)(valueOf(readable ? merged : values_, key)));
        }
        if (!lock.held()) {
            return failed(folderError ? folderError.message() : lockProblem(lock.error()));
        }
        if (!readable) {
            return failed(check.state == FileState::Unreadable ? check.reason
                                                               : "it cannot be read");
        }
        if (place.linked && !ours) {
            problem_ = linkProblem(place);
            return false;
        }
        if (check.state != FileState::Missing && isReadOnly(path_)) {
            problem_ = readOnlyProblem();
            return false;
        }
        if (observer_ != nullptr) {
            observer_->onStage(SaveObserver::Stage::Reread);
        }
        for (const std::string& written : written_) {
            merged[written] = values_[written];
        }
        // A damaged file (never a linked one by now) is kept as the backup:
        // copied, or, when it was too large to be read, moved aside as the
        // new file takes its place.
        std::string movedAside;
        if (damaged && check.oversized) {
            movedAside = path_ + ".bak";
            problem_ = path_ + ": damaged; the original was kept as " + movedAside;
        } else if (damaged) {
            std::string backup = keepBackup(path_, check.bytes);
            if (backup.empty()) {
                return failed(std::string("it is damaged and no backup could be kept: ") +
                              std::strerror(errno));
            }
            problem_ = path_ + ": damaged; the original was kept as " + backup;
        }
        Values stored;
        const std::string reason = replaceFile(place.file, merged, mode, &stored, movedAside);
        if (!reason.empty()) {
            return failed(reason);
        }
        values_ = std::move(stored);
        written_.clear();
        return true;
    }

    std::string lockProblem(int error) const {
        const std::string lockFile = path_ + ".lock";
        if (error == ETIMEDOUT) {
            return "another program has held " + lockFile + " for " +
                   std::to_string(kSaveLockPatienceMilliseconds / 1000) + " seconds";
        }
        if (error == ECANCELED) {
            return "the wait for " + lockFile + " was interrupted";
        }
        return "cannot lock " + lockFile + ": " + std::strerror(error);
    }

    // Notes why a save failed; returns false.
    bool failed(const std::string& reason) {
        problem_ = path_ + ": the settings could not be saved: " + reason;
        return false;
    }

    void setPending(const std::string& key, const std::string& value) {
        values_[key] = value;
        written_.insert(key);
    }

    std::string readOnlyProblem() const {
        return path_ + ": read-only; the stored settings are used, and changes are not saved";
    }

    std::string linkProblem(const SettingsPlace& place) const {
        return path_ + ": a link to " + place.leadsTo +
               (place.dangling ? ", which leads to no file"
                               : ", which does not hold Korvalin's settings") +
               "; it is left untouched and the settings are not saved";
    }

    static std::string valueOf(const Values& values, const std::string& key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }

    std::string path_;
    SaveObserver* observer_;
    bool leaveFile_ = false;  // unreadable or read-only: never written
    std::function<bool()> stopped_;
    // A wait for the lock has run out.
    bool waitedInVain_ = false;
    std::string problem_;
    Values values_;
    std::set<std::string> written_;
};

// The home folder the settings file lies below: the user's home folder,
// else the account's own when the environment names none.
std::string settingsHomeFolder() {
    std::string home = homeFolder();
    if (!home.empty()) {
        return home;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> scratch(16384);
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::string();
}

}  // namespace

std::string userSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        std::string home = settingsHomeFolder();
        if (home.empty()) {
            return std::string();
        }
        base = home + "/.config";
    }
    return base + "/Mivu/Korvalin.conf";
}

std::unique_ptr<SettingsStore> openIniSettingsFile(const std::string& path,
                                                   SaveObserver* observer) {
    return std::make_unique<IniSettingsStore>(path, observer);
}

std::unique_ptr<SettingsStore> openSettingsFile(const std::string& path) {
    return openIniSettingsFile(path, nullptr);
}

std::unique_ptr<SettingsStore> openUserSettings() {
    return openSettingsFile(userSettingsPath());
}

}  // namespace korvalin
