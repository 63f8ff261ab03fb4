// The system's environment: each service is the platform's own
// (platform/system_services.h), which nothing above this layer calls.
#include "platform/environment.h"

#include "platform/file_reader.h"
#include "platform/raw_reader.h"
#include "platform/system_services.h"

namespace korvalin {
namespace {

// Holds no state of its own: each service forwards to the platform's free function, so the one
// instance made by systemEnvironment can serve every caller.
class SystemEnvironment final : public Environment {
public:
    FileSystem& fileSystem() override { return systemFileSystem(); }
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t listedSize) override {
        return openListedFileReader(path, listedSize);
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path,
                                         std::int64_t listedSize) override {
        return openListedFileReaderIn(folder, name, path, listedSize);
    }
    // Builds a RawFile itself instead of going through the listed-file readers; a file that did
    // not open gives null with errno left as the open set it, which is how callers tell the
    // failure.
    std::unique_ptr<Reader> openExclusiveReader(const std::string& path) override {
        auto file = std::make_unique<RawFile>(path);
        if (!file->isOpen()) {
            return nullptr;  // errno as the open left it
        }
        return file;
    }
#ifndef _WIN32
    // Overridden only off Windows; on Windows the base default answers false.
    bool stampListed(const FolderAnchor* folder, const char* name, const std::string& path,
                     FileStamp* stamp) override {
        return listedFileStamp(folder, name, path, stamp);
    }
#endif
    PageFileOpener& pageFiles() override {
        return systemPageFileOpener();
    }
    BrowserLauncher& browser() override {
        return systemBrowserLauncher();
    }
    std::string temporaryFolder() override {
        return systemTemporaryFolder();
    }
    std::unique_ptr<SettingsStore> openSettings() override {
        return openUserSettings();
    }
};

}  // namespace

Environment& systemEnvironment() {
    // A function-local static: built on the first call (thread-safe since C++11) and kept until
    // exit.
    static SystemEnvironment environment;
    return environment;
}

}  // namespace korvalin
