// korvalin-search's work called in-process over a fault-injecting
// environment: files that cannot be read, a file that never ends, and what
// the command says of them on its streams and by its exit status. HOME,
// XDG_CONFIG_HOME and TEMPDIR point into a private folder for each test.
#include "cli/search_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/faulty_environment.h"
#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

using test::readFileOrEmpty;
using test::writeFile;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class SearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"docs", "pages", "home", "config"}) {
            fs::create_directories(scratch_ / sub);
        }
        test::setVariable("HOME", (scratch_ / "home").c_str());
        test::setVariable("XDG_CONFIG_HOME", (scratch_ / "config").c_str());
        test::setVariable("TEMPDIR", pages_.c_str());

        writeFile(docs_ / "a.txt", "a needle in a haystack\n");
        writeFile(docs_ / "b.htm", "<title>B</title>\nneedle\n");
        writeFile(docs_ / "c.html", "only hay\n");
        writeFile(docs_ / "d.doc", "needle, but not a searched name\n");
        writeFile(docs_ / "sub/e.txt", "needle below\n");
    }

    // Runs the command with `args` (the program's name is put first), its
    // streams `out` and `err` (borrowed, left open), over `environment`.
    int call(Environment& environment, std::vector<std::string> args, std::FILE* out,
             std::FILE* err) {
        args.insert(args.begin(), "korvalin-search");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const CommandContext context{environment, stop_, out, err};
        return runSearchCommand(static_cast<int>(args.size()), argv.data(), context);
    }

    // Runs the command with its streams into two files and gives what they
    // received.
    Result run(const std::vector<std::string>& args) {
        std::FILE* out = std::fopen((scratch_ / "stdout").c_str(), "w+");
        std::FILE* err = std::fopen((scratch_ / "stderr").c_str(), "w+");
        EXPECT_NE(out, nullptr);
        EXPECT_NE(err, nullptr);
        Result result;
        result.status = call(environment_, args, out, err);
        std::fclose(out);
        std::fclose(err);
        result.out = readFileOrEmpty(scratch_ / "stdout");
        result.err = readFileOrEmpty(scratch_ / "stderr");
        return result;
    }

    // Runs the command with both streams into one pipe, read as the command
    // writes, as a reader such as "| head" sees them: the output buffered
    // and flushed as the command chooses, the errors unbuffered, as the
    // standard streams are.
    Result runIntoPipe(const std::vector<std::string>& args) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        std::string received;
        std::thread reader([&received, in = ends[0]] {
            char block[4096];
            for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) {
                received.append(block, static_cast<std::size_t>(n));
            }
        });
        std::FILE* out = fdopen(dup(ends[1]), "w");
        std::FILE* err = fdopen(dup(ends[1]), "w");
        close(ends[1]);
        EXPECT_NE(out, nullptr);
        EXPECT_NE(err, nullptr);
        std::setvbuf(err, nullptr, _IONBF, 0);
        Result result;
        result.status = call(environment_, args, out, err);
        std::fclose(out);
        std::fclose(err);
        reader.join();
        close(ends[0]);
        result.out = received;
        return result;
    }

    std::string page(char digit) const {
        return (pages_ / (std::string("$RES$") + digit + ".html")).string();
    }
    std::string doc(const std::string& name) const { return (docs_ / name).string(); }

    test::SavedEnvironment saved_{"HOME", "XDG_CONFIG_HOME", "TEMPDIR"};
    test::ScratchFolder folder_{"korvalin-command"};
    const fs::path scratch_ = folder_.path();
    const fs::path docs_ = scratch_ / "docs";
    const fs::path pages_ = scratch_ / "pages";
    test::FaultyEnvironment environment_;
    StopToken stop_;
};

// Status texts and the bar are for a terminal: redirected, standard error
// carries only what went wrong (here a file that could not be read), so a
// script can tell trouble by a non-empty stream.
TEST_F(SearchCommandTest, StandardErrorHasStatusTextsOnlyOnATerminal) {
    writeFile(docs_ / "mem.txt", "needle\n");
    environment_.failReads("mem.txt", EIO);
    const std::string unreadable = "korvalin-search: " + doc("mem.txt") + ": Input/output error";

    const Result redirected = run({"--no-open", "needle", docs_.string()});
    EXPECT_EQ(redirected.status, 2);
    EXPECT_EQ(redirected.err, unreadable + "\n");

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    struct Case {
        std::vector<std::string> options;
        bool statuses;
    };
    const Case cases[] = {{{}, true}, {{"--quiet"}, false}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        for (const std::string& arg :
             {std::string("--no-open"), std::string("needle"), docs_.string()}) {
            args.push_back(arg);
        }
        std::FILE* err = std::fopen(ptsname(terminal), "w");
        ASSERT_NE(err, nullptr);
        std::FILE* out = std::fopen((scratch_ / "stdout").c_str(), "w");
        ASSERT_NE(out, nullptr);
        const int status = call(environment_, args, out, err);
        std::fclose(out);
        std::fclose(err);
        std::string shown;
        char block[4096];
        const int flags = fcntl(terminal, F_GETFL);
        fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
        for (ssize_t n; (n = read(terminal, block, sizeof block)) > 0;) {
            shown.append(block, static_cast<std::size_t>(n));
        }
        fcntl(terminal, F_SETFL, flags);
        EXPECT_EQ(status, 2);
        EXPECT_NE(shown.find(unreadable), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Scanning folders") != std::string::npos, c.statuses) << shown;
        EXPECT_EQ(shown.find("4 files to search") != std::string::npos, c.statuses) << shown;
    }
    close(terminal);
}

TEST_F(SearchCommandTest, ListPrintsEachPathAsSoonAsItQualifies) {
    // The breadth-first walk reaches sub/ after the top files; its
    // unreadable file is told on standard error when the job reaches it.
    writeFile(docs_ / "sub/mem.txt", "needle\n");
    environment_.failReads("mem.txt", EIO);
    for (const char* expression : {"needle", "needle|nothing"}) {
        const Result result = runIntoPipe({"-l", "-r", "-q", expression, docs_.string()});
        EXPECT_EQ(result.status, 2);
        const std::string skipLine = "korvalin-search: " + doc("sub/mem.txt");
        const size_t told = result.out.find(skipLine);
        ASSERT_NE(told, std::string::npos) << result.out;
        const std::string before = result.out.substr(0, told);
        EXPECT_NE(before.find(doc("a.txt") + "\n"), std::string::npos) << result.out;
        EXPECT_NE(before.find(doc("b.htm") + "\n"), std::string::npos) << result.out;
    }
}

TEST_F(SearchCommandTest, WhatCouldNotBeSearchedIsToldOnStandardErrorAndExitsWithTwo) {
    // Opens, but its first read fails.
    writeFile(docs_ / "mem.txt", "needle\n");
    environment_.failReads("mem.txt", EIO);
    const std::string line = "korvalin-search: " + doc("mem.txt") + ": Input/output error\n";
    struct Case {
        std::vector<std::string> args;
        const char* out;  // "" or the path of page '1', '2', ...
        bool told;
    };
    const Case cases[] = {
        {{"-q", "--no-open", "needle"}, "1", true},  // found, but not everything searched
        {{"-q", "--no-open", "absent"}, "2", true},  // none found
        {{"-s", "-q", "--no-open", "needle"}, "3", false},
        {{"--no-messages", "--no-open", "needle"}, "4", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(docs_.string());
        const Result result = run(args);
        EXPECT_EQ(result.status, 2) << args[args.size() - 2];
        EXPECT_EQ(result.out, page(c.out[0]) + "\n");
        EXPECT_EQ(result.err.find(line) != std::string::npos, c.told) << result.err;
    }
    EXPECT_NE(readFileOrEmpty(page('1')).find("1 file could not be searched"), std::string::npos);
}

// A file that reads as zero bytes for ever (no line ever ends); once 16 MiB
// of it were read, the reader asks the search to stop, as Ctrl-C would at
// that moment. After 1 GiB it ends, so that a scan that never asks the
// token fails the test instead of hanging it.
class EndlessZeros : public Reader {
public:
    explicit EndlessZeros(StopToken& stop) : stop_(stop) {}
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        if (given_ >= (std::int64_t{1} << 30)) {
            return 0;
        }
        std::memset(buffer, 0, size);
        given_ += static_cast<std::int64_t>(size);
        if (given_ > (16 << 20)) {
            stop_.requestStop();
        }
        return static_cast<std::ptrdiff_t>(size);
    }
    bool rewind() override {
        given_ = 0;
        return true;
    }

private:
    StopToken& stop_;
    std::int64_t given_ = 0;
};

class EndlessFileEnvironment : public EnvironmentWrapper {
public:
    EndlessFileEnvironment(Environment& base, StopToken& stop)
        : EnvironmentWrapper(base), stop_(stop) {}
    std::unique_ptr<Reader> openReader(const std::string&, std::int64_t) override {
        return std::make_unique<EndlessZeros>(stop_);
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor&, const char*, const std::string&,
                                         std::int64_t) override {
        return std::make_unique<EndlessZeros>(stop_);
    }

private:
    StopToken& stop_;
};

// Ctrl-C while the only file is being read, a file that never ends: the
// scan asks the stop token as it reads, so the command ends with 130 and no
// page.
TEST_F(SearchCommandTest, InterruptInsideAnEndlessFileEndsWithoutAPage) {
    const fs::path endless = scratch_ / "endless";
    writeFile(endless / "zeros.txt", "");
    EndlessFileEnvironment environment(environment_, stop_);
    std::FILE* out = std::fopen((scratch_ / "stdout").c_str(), "w+");
    ASSERT_NE(out, nullptr);
    const int status =
        call(environment, {"-q", "--no-open", "-m", "*.txt", "ab", endless.string()}, out, stderr);
    std::fclose(out);
    EXPECT_EQ(status, 130);
    EXPECT_EQ(readFileOrEmpty(scratch_ / "stdout"), "");
    EXPECT_TRUE(fs::is_empty(pages_));
}

// Ctrl-C at each point of a run once the files are searched: as the page is
// begun (it is written but never put in place), while the browser is
// started for it (it is in place by then), and once the search has ended,
// before the exit status is chosen (as the settings' problems are looked
// at). Each time the command ends with 130, prints no page and leaves no
// page or scratch file behind.
class InterruptingEnvironment : public EnvironmentWrapper {
public:
    enum class At { PageBegun, BrowserStarting, SearchEnded };

    InterruptingEnvironment(Environment& base, StopToken& stop, At at)
        : EnvironmentWrapper(base), stop_(stop), at_(at), pages_(*this), browser_(*this) {}
    PageFileOpener& pageFiles() override { return pages_; }
    BrowserLauncher& browser() override { return browser_; }
    std::unique_ptr<SettingsStore> openSettings() override {
        return std::make_unique<Settings>(*this, EnvironmentWrapper::openSettings());
    }

    std::vector<std::string> opened;  // the pages the browser was started for
    bool openedPageExisted = false;

private:
    void interruptAt(At at) const {
        if (at == at_) {
            stop_.requestStop();
        }
    }

    struct Pages : PageFileOpener {
        explicit Pages(InterruptingEnvironment& owner) : owner_(owner) {}
        PageFile open(const std::string& path) override {
            owner_.interruptAt(At::PageBegun);
            return owner_.EnvironmentWrapper::pageFiles().open(path);
        }
        InterruptingEnvironment& owner_;
    };
    struct Browser : BrowserLauncher {
        explicit Browser(InterruptingEnvironment& owner) : owner_(owner) {}
        PageOpening openPage(const std::string& path) override {
            owner_.opened.push_back(path);
            owner_.openedPageExisted = fs::is_regular_file(path);
            owner_.interruptAt(At::BrowserStarting);
            return PageOpening::opened();
        }
        InterruptingEnvironment& owner_;
    };
    // The user's settings, with Ctrl-C as the command asks for their
    // problems after the search.
    struct Settings : SettingsStore {
        Settings(const InterruptingEnvironment& owner, std::unique_ptr<SettingsStore> real)
            : owner_(owner), real_(std::move(real)) {}
        std::string readString(const std::string& section, const std::string& name,
                               const std::string& fallback) override {
            return real_->readString(section, name, fallback);
        }
        bool writeString(const std::string& section, const std::string& name,
                         const std::string& value) override {
            return real_->writeString(section, name, value);
        }
        bool sync() override { return real_->sync(); }
        bool updateString(const std::string& section, const std::string& name,
                          const std::function<std::string(const std::string&)>& next) override {
            return real_->updateString(section, name, next);
        }
        std::string problem() const override {
            owner_.interruptAt(At::SearchEnded);
            return real_->problem();
        }
        void stopWaitingWhen(std::function<bool()> stopped) override {
            real_->stopWaitingWhen(std::move(stopped));
        }
        const InterruptingEnvironment& owner_;
        std::unique_ptr<SettingsStore> real_;
    };

    StopToken& stop_;
    At at_;
    Pages pages_;
    Browser browser_;
};

TEST_F(SearchCommandTest, InterruptOnceThePageIsBegunLeavesNoPage) {
    using At = InterruptingEnvironment::At;
    struct Case {
        const char* name;
        At at;
        bool noOpen;
        bool browserStarted;
    };
    const Case cases[] = {
        {"as the page is begun", At::PageBegun, false, false},
        {"as the page is begun, --no-open", At::PageBegun, true, false},
        {"while the browser is started", At::BrowserStarting, false, true},
        {"once the search has ended", At::SearchEnded, false, true},
        {"once the search has ended, --no-open", At::SearchEnded, true, false},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.name) + ", -j " + threads);
            StopToken stop;
            InterruptingEnvironment environment(environment_, stop, c.at);
            std::vector<std::string> args = {"korvalin-search", "-q", "-j", threads};
            if (c.noOpen) {
                args.push_back("--no-open");
            }
            args.push_back("needle");
            args.push_back(docs_.string());
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            std::FILE* out = std::fopen((scratch_ / "stdout").c_str(), "w+");
            ASSERT_NE(out, nullptr);
            const CommandContext context{environment, stop, out, stderr};
            const int status =
                runSearchCommand(static_cast<int>(args.size()), argv.data(), context);
            std::fclose(out);
            EXPECT_EQ(status, 130);
            EXPECT_EQ(readFileOrEmpty(scratch_ / "stdout"), "");
            EXPECT_EQ(environment.opened.size(), c.browserStarted ? 1u : 0u);
            if (c.browserStarted) {
                EXPECT_TRUE(environment.openedPageExisted) << "the browser was given no page";
            }
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(pages_)) {
                left.push_back(entry.path().filename().string());
            }
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// The command waits for the page's opener no longer than the opener's
// patience: an opener still running then is the browser showing the page,
// and its later end is not held against the run. Ctrl-C ends the wait as it
// ends a search: no page and no path are left.
TEST_F(SearchCommandTest, OpenerIsWaitedForAtMostItsPatienceOrUntilCtrlC) {
    using std::chrono::milliseconds;
    const fs::path opener = scratch_ / "opener";
    const fs::path started = scratch_ / "started";
    writeFile(opener, "#!/bin/sh\n: > '" + started.string() + "'\nsleep 3\nexit 4\n");
    fs::permissions(opener, fs::perms::owner_all);
    struct Case {
        milliseconds patience;
        bool interrupt;
    };
    for (const Case& c : {Case{milliseconds(300), false}, Case{milliseconds(60000), true}}) {
        SCOPED_TRACE(c.interrupt ? "Ctrl-C" : "patience");
        std::unique_ptr<BrowserLauncher> launcher =
            makeProgramLauncher(opener.string(), c.patience);
        environment_.useBrowser(*launcher);
        stop_.reset();
        fs::remove(started);
        for (const auto& entry : fs::directory_iterator(pages_)) {
            fs::remove(entry.path());  // the earlier case's page
        }
        std::thread interrupter;
        if (c.interrupt) {
            // Once the opener runs, that is while the command waits for it.
            interrupter = std::thread([this, started] {
                for (int i = 0; i < 500 && !fs::exists(started); ++i) {
                    std::this_thread::sleep_for(milliseconds(10));
                }
                stop_.requestStop();
            });
        }
        const auto began = std::chrono::steady_clock::now();
        const Result result = run({"-q", "needle", docs_.string()});
        const auto took = std::chrono::steady_clock::now() - began;
        if (interrupter.joinable()) {
            interrupter.join();
        }
        EXPECT_LT(took, milliseconds(2500));  // before the opener's end
        EXPECT_EQ(result.err, "");
        if (c.interrupt) {
            EXPECT_EQ(result.status, 130);
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(fs::is_empty(pages_));
        } else {
            EXPECT_EQ(result.status, 0);
            ASSERT_FALSE(result.out.empty());
            EXPECT_TRUE(fs::is_regular_file(result.out.substr(0, result.out.size() - 1)));
        }
    }
}

}  // namespace
}  // namespace korvalin
