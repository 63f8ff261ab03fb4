// Settings problems are said once per session, naming the file and the
// reason: a settings folder that cannot be written, a full disk, a damaged
// file kept aside.
#include "ui/settings_warning.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/settings_store.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_config_home.h"

namespace korvalin {
namespace {

using test::writeFile;

// Runs `body` with writes beyond 4 KiB failing (EFBIG), as on a full disk.
bool withFullDisk(const std::function<bool()>& body) {
    struct rlimit saved;
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool result = body();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    return result;
}

class SettingsWarningTest : public TempConfigHome {};

TEST_F(SettingsWarningTest, EachProblemIsSaidOnceWithTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        bool full;           // saves run on a full disk
        const char* reason;  // part of the warning
    };
    const Case cases[] = {
        {"settings folder is a file",
         [](const std::string& folder) { writeFile(folder, "not a folder"); }, false,
         "Not a directory"},
        {"read-only settings folder",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
         },
         false, "Permission denied"},
        {"full disk",
         [](const std::string& folder) { std::filesystem::create_directories(folder); }, true,
         "could not be saved"},
        {"damaged file kept aside",
         [](const std::string& folder) { writeFile(folder + "/Korvalin.conf", "junk\n"); }, false,
         "Korvalin.conf.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "read-only settings folder" && ::geteuid() == 0) {
            continue;  // root writes into a read-only folder all the same
        }
        const std::string folder = root + "/" + std::to_string(&c - cases);
        c.prepare(folder);
        auto store = openSettingsFile(folder + "/Korvalin.conf");
        test::RecordingWarnings warnings;
        SettingsWarning warning;
        for (int save = 0; save < 3; ++save) {
            store->writeString("Patterns", "0", "0," + std::string(8192, 'x'));
            c.full ? withFullDisk([&] { return store->sync(); }) : store->sync();
            warning.tellOnce(*store, warnings);
        }
        ASSERT_EQ(warnings.warnings.size(), 1u);
        EXPECT_EQ(warnings.warnings[0].rfind(folder + "/Korvalin.conf", 0), 0u)
            << warnings.warnings[0];
        EXPECT_NE(warnings.warnings[0].find(c.reason), std::string::npos) << warnings.warnings[0];
        ::chmod(folder.c_str(), 0700);
    }
}

TEST_F(SettingsWarningTest, NothingIsSaidWhenAllIsWell) {
    auto store = openUserSettings();
    store->writeString("Patterns", "0", "0,fine");
    ASSERT_TRUE(store->sync());
    test::RecordingWarnings warnings;
    EXPECT_FALSE(SettingsWarning().tellOnce(*store, warnings));
    EXPECT_TRUE(warnings.warnings.empty());
}

}  // namespace
}  // namespace korvalin
