// A result page is in place whole or not at all: a write that fails or a
// run killed half-way leaves the old page, and runs writing pages at the same
// time each find a whole page (their own when their digits differ).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/result_page.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

const std::string kPageEnd = "</DL></FONT>\r\n</BODY>\r\n</HTML>\r\n";

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in `count` child processes at once (each gets its number) and
// expects every one of them to exit with 0.
void inChildren(int count, const std::function<bool(int)>& body) {
    std::vector<pid_t> children;
    for (int child = 0; child < count; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            _exit(body(child) ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
}

class WholePage : public ::testing::Test {
protected:
    void SetUp() override {
        makeFolder(root / "tmp");
        TempVariables::only(root / "tmp");
    }
    std::string page(char digit) const {
        return root / "tmp/$RES$" + std::string(1, digit) + ".html";
    }
    // `count` made-up paths tagged with `tag`: a page of several write blocks.
    void fillTagged(TextList& files, const std::string& tag, int count) const {
        for (int i = 0; i < count; ++i) {
            files.emplace(root / "data/" + tag + "-" + std::to_string(i) + ".htm");
        }
    }
    // True when `bytes` is one whole page of writeFor(tag): the heading
    // names the tag, every row is the tag's, and the page ends as pages do.
    static bool isWholePageOf(const std::string& bytes, const std::string& tag, int rows) {
        const std::string heading =
            std::to_string(rows) + " documents found for pattern<BR><I>\"" + tag + "\"</I></H4>";
        std::size_t rowCount = 0;
        for (std::size_t at = bytes.find("<BR><I><A HREF="); at != std::string::npos;
             at = bytes.find("<BR><I><A HREF=", at + 1)) {
            ++rowCount;
            if (bytes.compare(bytes.find("/data/", at) + 6, tag.size() + 1, tag + "-") != 0) {
                return false;
            }
        }
        return bytes.find(heading) != std::string::npos && rowCount == std::size_t(rows) &&
               bytes.size() > kPageEnd.size() &&
               bytes.compare(bytes.size() - kPageEnd.size(), kPageEnd.size(), kPageEnd) == 0;
    }

    TempVariables variables;
    ScratchFolder root;
    RecordingLauncher launcher;
    RecordingWarnings warnings;
};

TEST_F(WholePage, FailedWriteLeavesTheOldPageAndNoScratchFile) {
    writeFile(page('5'), "the old page\n");
    test::MemoryNameDigits digits('4');
    TextList files;
    fillTagged(files, "big", 1000);  // far more than 4 KiB

    // Writes beyond 4 KiB fail with EFBIG, as on a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writeResultPage(files, "big", false, digits, warnings, launcher, systemEnvironment());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(warnings.warnings, std::vector<std::string>{"Cannot write the file \"" + page('5') +
                                                          "\": " + systemErrorText(EFBIG)});
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(readFile(page('5')), "the old page\n");
    EXPECT_EQ(namesIn(root / "tmp"), std::vector<std::string>{"$RES$5.html"});
}

TEST_F(WholePage, RunKilledWhileWritingLeavesTheOldPage) {
    writeFile(page('5'), "the old page\n");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PageFile file = openPageFile(page('5'));
        file.write(std::string(256 * 1024, 'x'));  // several blocks reach the disk
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(page('5')), "the old page\n");
}

TEST_F(WholePage, ConcurrentRunsEachFindAWholePage) {
    constexpr int kRuns = 8;
    constexpr int kRows = 600;
    const std::string settings = root / "Korvalin.conf";
    // Digits from one shared store: each run finds its own page.
    inChildren(kRuns, [&](int child) {
        const std::string tag = "run" + std::to_string(child);
        auto store = openSettingsFile(settings);
        StoredNameDigits digits(*store);
        RecordingLauncher opened;
        RecordingWarnings none;
        TextList files;
        fillTagged(files, tag, kRows);
        writeResultPage(files, tag, false, digits, none, opened, systemEnvironment());
        return none.warnings.empty() && opened.opened.size() == 1 &&
               isWholePageOf(readFile(opened.opened[0]).value_or(""), tag, kRows);
    });
    // All on one name: whatever page a run finds there is whole.
    inChildren(kRuns, [&](int child) {
        const std::string tag = "same" + std::to_string(child);
        for (int round = 0; round < 5; ++round) {
            test::MemoryNameDigits digits('6');
            RecordingLauncher opened;
            RecordingWarnings none;
            TextList files;
            fillTagged(files, tag, kRows);
            writeResultPage(files, tag, false, digits, none, opened, systemEnvironment());
            const std::string bytes = readFile(page('7')).value_or("");
            bool whole = false;
            for (int other = 0; other < kRuns && !whole; ++other) {
                whole = isWholePageOf(bytes, "same" + std::to_string(other), kRows);
            }
            if (!none.warnings.empty() || !whole) {
                return false;
            }
        }
        return true;
    });
    for (const std::string& name : namesIn(root / "tmp")) {
        EXPECT_EQ(name.size(), std::string("$RES$0.html").size()) << "a scratch file was left";
    }
}

}  // namespace
}  // namespace korvalin
