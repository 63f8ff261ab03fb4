// The spawning launcher, run against small scripts instead of a desktop
// opener or a browser: nothing real is ever launched here.
#include "platform/browser_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
    EXPECT_EQ(launcher->openPage(page).waitFor(std::chrono::seconds(10)), PageOpening::kOpened);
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

std::string script(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    EXPECT_EQ(chmod(path.c_str(), 0700), 0);
    return path;
}

// However long an opener runs before it ends, its status decides; one still
// running after its patience is taken for the browser showing the page,
// and its end after that is not held against it.
TEST(ProgramLauncher, TheOpenersEndDecidesWithinItsPatience) {
    using std::chrono::milliseconds;
    ScratchFolder folder;
    const PageOpening::State failed = PageOpening::kFailed;
    const PageOpening::State opened = PageOpening::kOpened;
    const PageOpening::State pending = PageOpening::kPending;
    struct Case {
        const char* name;
        const char* body;  // null: no such program
        milliseconds patience;
        // As openPage returns; none where a quick opener may have ended by then.
        std::optional<PageOpening::State> atReturn;
        PageOpening::State end;
    };
    const Case cases[] = {
        {"missing", nullptr, milliseconds(60000), failed, failed},
        {"succeeds", "exit 0", milliseconds(60000), std::nullopt, opened},
        {"no browser found", "exit 3", milliseconds(60000), std::nullopt, failed},
        {"killed", "kill -9 $$", milliseconds(60000), std::nullopt, failed},
        {"fails slowly", "sleep 1.5; exit 4", milliseconds(60000), pending, failed},
        {"succeeds slowly", "sleep 1.5; exit 0", milliseconds(60000), pending, opened},
        {"keeps running", "sleep 3; exit 4", milliseconds(300), pending, opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opener = folder / c.name;
        if (c.body != nullptr) {
            script(opener, c.body);
        }
        std::unique_ptr<BrowserLauncher> launcher = makeProgramLauncher(opener, c.patience);
        const auto began = std::chrono::steady_clock::now();
        const PageOpening opening = launcher->openPage(folder / "page.html");
        if (c.atReturn) {
            EXPECT_EQ(opening.state(), *c.atReturn);
        }
        EXPECT_EQ(opening.waitFor(std::chrono::seconds(30)), c.end);
        // Decided by the opener's end, or by the patience: never later.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
        EXPECT_EQ(opening.state(), c.end);  // and it stays so
    }
}

TEST(ProgramLauncher, CommandsAreTriedInTurnUntilOneOpensThePage) {
    using std::chrono::milliseconds;
    ScratchFolder folder;
    const std::string log = folder / "log";
    // Each records its name and arguments, then ends as its body says.
    const auto command = [&](const std::string& name, const std::string& body) {
        script(folder / name, "{ printf %s " + name + "; printf ' [%s]' \"$@\"; echo; } >> '" +
                                  log + "'\n" + body);
        return OpenerCommand{folder / name, {"--page=%s"}};
    };
    const OpenerCommand missing{folder / "missing", {}};
    const OpenerCommand fails = command("fails", "sleep 0.3; exit 4");
    const OpenerCommand opens = command("opens", "exit 0");
    const OpenerCommand stays = command("stays", "sleep 2");
    const std::string page = folder / "a page.html";
    struct Case {
        std::vector<OpenerCommand> commands;
        PageOpening::State end;
        std::string log;
    };
    const Case cases[] = {
        {{missing, fails, opens, fails},
         PageOpening::kOpened,
         "fails [--page=" + page + "]\nopens [--page=" + page + "]\n"},
        {{fails, missing, fails},
         PageOpening::kFailed,
         "fails [--page=" + page + "]\nfails [--page=" + page + "]\n"},
        {{stays, opens}, PageOpening::kOpened, "stays [--page=" + page + "]\n"},
        {{fails, stays, opens},
         PageOpening::kOpened,
         "fails [--page=" + page + "]\nstays [--page=" + page + "]\n"},
        {{missing}, PageOpening::kFailed, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(log);
        std::unique_ptr<BrowserLauncher> launcher =
            makeCommandLauncher(c.commands, milliseconds(1000));
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(launcher->openPage(page).waitFor(std::chrono::seconds(30)), c.end) << c.log;
        // Each command decides by its end or its own patience.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << c.log;
        // A command after the one that decided is never started.
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(readFile(log).value_or(""), c.log);
    }
}

}  // namespace
}  // namespace korvalin
