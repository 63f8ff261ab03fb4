// Environment: every operating-system service a search and its front ends
// use, as one seam handed in with the search request: listing folders (and
// the current folder), opening files for reading, writing the result page,
// launching the browser, the temporary folder and the settings store. The
// POSIX and Win32 environments are systemEnvironment(); a test wraps one
// (EnvironmentWrapper) and makes any of its services fail without touching
// the real system. Code above the platform layer reaches the system through
// an environment only.
//
// The environment is borrowed by whoever is handed it and must outlive the
// run. Readers and settings stores it opens belong to the caller.
// openReader, openReaderIn and openExclusiveReader may be called from
// several threads at once (one reader per thread); the other services
// serve one caller at a time. Each failure is returned as the service's own
// contract says (platform/file_system.h, file_reader.h, page_file.h,
// browser_launcher.h, settings_store.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader.h"
#include "platform/browser_launcher.h"
#include "platform/file_system.h"
#include "platform/page_file.h"
#include "platform/settings_store.h"

namespace korvalin {

class Environment {
public:
    virtual ~Environment() = default;
    // Folder listings, and the current folder that relative paths are
    // taken against (FileSystem::currentDirectory).
    virtual FileSystem& fileSystem() = 0;
    // A file the walk listed as a regular file of `listedSize` bytes, opened
    // for its raw bytes (openListedFileReader); null with errno set.
    virtual std::unique_ptr<Reader> openReader(const std::string& path,
                                               std::int64_t listedSize) = 0;
    // The same file, which the listing of `folder` (an anchor of it,
    // borrowed for the call) showed as `name`: where the platform can, it
    // is opened relative to the folder (openListedFileReaderIn), else as
    // openReader(path, listedSize).
    virtual std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                                 const std::string& path,
                                                 std::int64_t listedSize) = 0;
    // The file at `path` opened for its raw bytes with no sharing where the
    // platform has sharing modes (Windows: a file another program holds
    // open cannot be opened; POSIX has none). Only a regular file opens;
    // null with errno set otherwise. A read fills the buffer unless the
    // end of the file comes first.
    virtual std::unique_ptr<Reader> openExclusiveReader(const std::string& path) = 0;
    // The stamp (engine/reader.h) of a file the walk listed, found as
    // openReaderIn or openReader would open it (`folder` may be null), but
    // without opening it; false when the platform tells none or the look
    // fails. Any thread may call it.
    virtual bool stampListed(const FolderAnchor* folder, const char* name, const std::string& path,
                             FileStamp* stamp) {
        (void)folder;
        (void)name;
        (void)path;
        (void)stamp;
        return false;
    }
    virtual PageFileOpener& pageFiles() = 0;
    virtual BrowserLauncher& browser() = 0;
    // The folder for result pages: the first of TEMPDIR, TEMP and TMP that
    // is set and not empty, used as found; else on POSIX TMPDIR, then
    // "/tmp"; on Windows the user's temporary folder. UTF-8.
    virtual std::string temporaryFolder() = 0;
    // The user's settings (openUserSettings).
    virtual std::unique_ptr<SettingsStore> openSettings() = 0;
};

// This platform's environment; lives for the whole run.
Environment& systemEnvironment();

// Forwards every service to `base` (borrowed) as that same service; derive
// and override the services to change.
class EnvironmentWrapper : public Environment {
public:
    explicit EnvironmentWrapper(Environment& base) : base_(base) {}
    FileSystem& fileSystem() override { return base_.fileSystem(); }
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t listedSize) override {
        return base_.openReader(path, listedSize);
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path,
                                         std::int64_t listedSize) override {
        return base_.openReaderIn(folder, name, path, listedSize);
    }
    std::unique_ptr<Reader> openExclusiveReader(const std::string& path) override {
        return base_.openExclusiveReader(path);
    }
    bool stampListed(const FolderAnchor* folder, const char* name, const std::string& path,
                     FileStamp* stamp) override {
        return base_.stampListed(folder, name, path, stamp);
    }
    PageFileOpener& pageFiles() override { return base_.pageFiles(); }
    BrowserLauncher& browser() override { return base_.browser(); }
    std::string temporaryFolder() override { return base_.temporaryFolder(); }
    std::unique_ptr<SettingsStore> openSettings() override { return base_.openSettings(); }

private:
    Environment& base_;
};

}  // namespace korvalin
