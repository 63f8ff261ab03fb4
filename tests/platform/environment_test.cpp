// The environment seam: a wrapper hands every service on to the environment
// it wraps, so that a test overriding one service leaves every other one
// exactly as production has it.
#include "platform/environment.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/memory_reader.h"
#include "tests/support/recorders.h"

namespace korvalin {
namespace {

// Records which of its services was asked for, and hands out objects of
// its own that a test can tell from any other.
class RecordingEnvironment final : public Environment {
public:
    FileSystem& fileSystem() override {
        calls.push_back("fileSystem");
        return files;
    }
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t) override {
        calls.push_back("openReader " + path);
        return std::make_unique<MemoryReader>("by path");
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path, std::int64_t) override {
        calls.push_back(std::string("openReaderIn ") + name + " " + path +
                        (&folder == &anchor ? "" : " (another folder)"));
        return std::make_unique<MemoryReader>("in folder");
    }
    std::unique_ptr<Reader> openExclusiveReader(const std::string& path) override {
        calls.push_back("openExclusiveReader " + path);
        return std::make_unique<MemoryReader>("exclusive");
    }
    PageFileOpener& pageFiles() override {
        calls.push_back("pageFiles");
        return pages;
    }
    BrowserLauncher& browser() override {
        calls.push_back("browser");
        return launcher;
    }
    std::string temporaryFolder() override {
        calls.push_back("temporaryFolder");
        return "/recorded/tmp";
    }
    std::unique_ptr<SettingsStore> openSettings() override {
        calls.push_back("openSettings");
        return std::make_unique<test::MemorySettingsStore>();
    }

    class Files final : public FileSystem {
    public:
        std::unique_ptr<FolderListing> openFolder(const std::string&, std::string&) override {
            return nullptr;
        }
        std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor&, const std::string&,
                                                     const std::string&, std::string&) override {
            return nullptr;
        }
        std::string currentDirectory() override { return "/recorded"; }
    };
    class Pages final : public PageFileOpener {
    public:
        PageFile open(const std::string&) override { return PageFile(); }
    };

    std::vector<std::string> calls;
    Files files;
    Pages pages;
    test::RecordingLauncher launcher;
    FolderAnchor anchor;
};

std::string readAll(Reader& reader) {
    char buffer[64];
    const std::ptrdiff_t n = reader.read(buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Each service asked of the wrapper reaches the wrapped environment as that
// same service, with its arguments, and what the wrapped one hands out is
// what the caller gets.
TEST(EnvironmentWrapper, ForwardsEveryServiceAsItself) {
    RecordingEnvironment base;
    EnvironmentWrapper wrapper(base);
    struct Case {
        std::string expected;
        std::function<void(Environment&)> call;
    };
    const std::vector<Case> cases = {
        {"fileSystem", [&](Environment& e) { EXPECT_EQ(&e.fileSystem(), &base.files); }},
        {"openReader /d/a.txt",
         [&](Environment& e) { EXPECT_EQ(readAll(*e.openReader("/d/a.txt", 3)), "by path"); }},
        {"openReaderIn a.txt /d/a.txt",
         [&](Environment& e) {
             EXPECT_EQ(readAll(*e.openReaderIn(base.anchor, "a.txt", "/d/a.txt", 3)), "in folder");
         }},
        {"openExclusiveReader /d/b.htm",
         [&](Environment& e) {
             EXPECT_EQ(readAll(*e.openExclusiveReader("/d/b.htm")), "exclusive");
         }},
        {"pageFiles", [&](Environment& e) { EXPECT_EQ(&e.pageFiles(), &base.pages); }},
        {"browser", [&](Environment& e) { EXPECT_EQ(&e.browser(), &base.launcher); }},
        {"temporaryFolder",
         [&](Environment& e) { EXPECT_EQ(e.temporaryFolder(), "/recorded/tmp"); }},
        {"openSettings", [&](Environment& e) { EXPECT_NE(e.openSettings(), nullptr); }},
    };
    for (const Case& c : cases) {
        base.calls.clear();
        c.call(wrapper);
        EXPECT_EQ(base.calls, std::vector<std::string>{c.expected}) << c.expected;
    }
}

}  // namespace
}  // namespace korvalin
