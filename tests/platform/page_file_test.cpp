// The page writer's scratch files: those that killed runs left beside the
// page names go when the next page is opened there, once their writer is
// gone and they have been quiet for a while; a scratch page that another
// run is still writing stays, however old, and so do other names.
#include "platform/page_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

using test::readFile;
using test::writeFile;

// Makes the file at `path` look last written `seconds` ago, also while its
// writer holds it open (on Windows without sharing its writes).
void lastWrittenAgo(const std::string& path, int seconds) {
#ifdef _WIN32
    HANDLE file = CreateFileW(test::nativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000;
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, &then, &then)) << path;
    CloseHandle(file);
#else
    const timespec then{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

// The names in `folder` that begin with `start`.
std::set<std::string> namesIn(const std::string& folder, const std::string& start = "") {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::nativePath(folder))) {
        const std::string name = test::utf8Path(entry.path().filename());
        if (name.compare(0, start.size(), start) == 0) {
            names.insert(name);
        }
    }
    return names;
}

TEST(PageScratchFiles, OnlyThoseOfKilledWritersGoOnceQuiet) {
    test::ScratchFolder folder("korvalin-pages");
    const auto page = [&folder](char digit) {
        return folder / ("$RES$" + std::string(1, digit) + ".html");
    };
    // A run still writing page 5, quiet for two hours (titles read from a
    // slow share, say).
    PageFile writing = openPageFile(page('5'));
    ASSERT_TRUE(writing.isOpen());
    writing.write("<HTML>\n");
    const std::set<std::string> writingScratch = namesIn(folder.path(), "$RES$5.html.");
    ASSERT_EQ(writingScratch.size(), 1u);
    const std::string live = folder / *writingScratch.begin();
    lastWrittenAgo(live, 7200);

    struct Left {
        std::string name;
        int quietSeconds;
        bool goes;
    };
    const Left left[] = {
        {"$RES$3.html.abcdef", 600, true},    // a killed run's
        {"$RES$0.html.Zq81_x", 7200, true},   // a killed run's, long ago
        {"$RES$4.html.ghijkl", 5, false},     // its writer may not hold it yet
        {"notes.html.abcdef", 600, false},    // not a page's
        {"$RES$6.html.abcdefg", 600, false},  // not the scratch pattern
        {"$RES$6.html", 600, false},          // a page
    };
    for (const Left& file : left) {
        writeFile(folder / file.name, "cut short");
        lastWrittenAgo(folder / file.name, file.quietSeconds);
    }

    PageFile next = openPageFile(page('7'));
    ASSERT_TRUE(next.isOpen());
    for (const Left& file : left) {
        EXPECT_EQ(readFile(folder / file.name).has_value(), !file.goes) << file.name;
    }
    EXPECT_TRUE(readFile(live).has_value()) << "a page still being written was taken away";

    writing.write("still writing\n");
    EXPECT_EQ(writing.close(), 0);
    EXPECT_EQ(readFile(page('5')), "<HTML>\r\nstill writing\r\n");
    EXPECT_EQ(next.close(), 0);
}

}  // namespace
}  // namespace korvalin
