// The spawning launcher, run against a small recording script instead of a
// desktop opener: nothing real is ever launched here.
#include "platform/browser_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/page_file.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

// Polls `done` for up to ten seconds.
template <typename Check>
bool waitFor(Check done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

// The number of this process's descriptor open on a file whose path begins
// with `path` (a page being written has a private name after it), or -1.
int descriptorOf(const std::string& path) {
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        if (length > 0 &&
            std::string(target, static_cast<std::size_t>(length)).rfind(path, 0) == 0) {
            return fd;
        }
    }
    return -1;
}

TEST(ProgramLauncher, PassesThePathAsOneArgumentWithoutAShell) {
    ScratchFolder folder;
    const std::string record = folder / "record";
    const std::string opener = folder / "opener";
    writeFile(opener,
              "#!/bin/sh\n"
              "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
              "err=$(readlink /proc/$$/fd/2)\n"
              "if [ -e /proc/$$/fd/$KORVALIN_TEST_FD ]; then ours=inherited; else ours=closed; fi\n"
              "printf '%s\\n' \"$#\" \"$1\" \"$$\" \"$in\" \"$out\" \"$err\" \"$ours\" "
              "> \"$KORVALIN_TEST_RECORD.part\"\n"
              "mv \"$KORVALIN_TEST_RECORD.part\" \"$KORVALIN_TEST_RECORD\"\n");
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);

    // One of our own descriptors, open while the opener starts.
    PageFile ours = openPageFile(folder / "ours.html");
    ASSERT_TRUE(ours.isOpen());
    const int ourDescriptor = descriptorOf(folder / "ours.html");
    ASSERT_GE(ourDescriptor, 3);
    setenv("KORVALIN_TEST_RECORD", record.c_str(), 1);
    setenv("KORVALIN_TEST_FD", std::to_string(ourDescriptor).c_str(), 1);

    const std::string page = folder.path() + "/my page \"$(touch hacked)\";$HOME `id`.html";
    std::unique_ptr<BrowserLauncher> launcher = makeProgramLauncher(opener);
    EXPECT_TRUE(launcher->openPage(page));
    ASSERT_TRUE(waitFor([&] { return readFile(record).has_value(); }));
    unsetenv("KORVALIN_TEST_RECORD");
    unsetenv("KORVALIN_TEST_FD");

    const std::vector<std::string> got = lines(readFile(record).value_or(""));
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], "1");
    EXPECT_EQ(got[1], page);
    EXPECT_EQ(got[3], "/dev/null");
    EXPECT_EQ(got[4], "/dev/null");
    EXPECT_EQ(got[5], "/dev/null");
    EXPECT_EQ(got[6], "closed");
    EXPECT_FALSE(readFile(folder / "hacked"));

    // The child is reaped without anyone waiting for it: its pid goes away.
    const pid_t child = static_cast<pid_t>(std::stol(got[2]));
    EXPECT_TRUE(waitFor([&] { return kill(child, 0) != 0 && errno == ESRCH; }));
}

TEST(ProgramLauncher, OpenerThatCannotStartOrGivesUpAtOnceReportsFailure) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        const char* script;  // null: no such program
        bool opened;
    };
    const Case cases[] = {
        {"missing", nullptr, false},
        {"succeeds", "exit 0", true},
        {"no browser found", "exit 3", false},
        {"killed", "kill -9 $$", false},
    };
    for (const Case& c : cases) {
        const std::string opener = folder / c.name;
        if (c.script != nullptr) {
            writeFile(opener, std::string("#!/bin/sh\n") + c.script + "\n");
            ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
        }
        // Patience long enough for any of these to end first.
        std::unique_ptr<BrowserLauncher> launcher =
            makeProgramLauncher(opener, std::chrono::seconds(60));
        EXPECT_EQ(launcher->openPage(folder / "page.html"), c.opened) << c.name;
    }
}

TEST(ProgramLauncher, OpenerStillRunningAfterThePatienceCountsAsOpened) {
    ScratchFolder folder;
    // The opener ends only when the test lets it, after openPage returned.
    const std::string gate = folder / "gate";
    const std::string opener = folder / "opener";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    writeFile(opener, "#!/bin/sh\nread line < \"" + gate + "\"\nexit 3\n");
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    std::unique_ptr<BrowserLauncher> launcher =
        makeProgramLauncher(opener, std::chrono::milliseconds(50));
    EXPECT_TRUE(launcher->openPage(folder / "page.html"));

    const int fd = open(gate.c_str(), O_WRONLY);  // waits for the opener to read
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
}

}  // namespace
}  // namespace korvalin
