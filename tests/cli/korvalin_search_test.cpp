// korvalin-search end to end: the built program run as a child process in a
// private folder (HOME, XDG_CONFIG_HOME and TEMPDIR point into it, BROWSER
// at a script that records what it was asked to open): its exit status,
// its outputs, Ctrl-C, runs side by side and the real browser opener.
// Failing reads are in search_command_test.cpp, over an injected
// environment.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using korvalin::test::readFileOrEmpty;
using korvalin::test::writeFile;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

class KorvalinSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"docs", "pages", "home", "config", "bin"}) {
            fs::create_directories(scratch_ / sub);
        }
        // The browser stand-in records its argument. A run-mailcap ahead of
        // any installed one keeps xdg-open from choosing a real viewer.
        writeFile(scratch_ / "bin/record-browser",
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (scratch_ / "opened").string() + "'\n");
        writeFile(scratch_ / "bin/run-mailcap", "#!/bin/sh\nexit 1\n");
        fs::permissions(scratch_ / "bin/record-browser", fs::perms::owner_all);
        fs::permissions(scratch_ / "bin/run-mailcap", fs::perms::owner_all);

        writeFile(docs_ / "a.txt", "a needle in a haystack\n");
        writeFile(docs_ / "b.htm", "<title>B</title>\nneedle\n");
        writeFile(docs_ / "c.html", "only hay\n");
        writeFile(docs_ / "d.doc", "needle, but not a searched name\n");
        writeFile(docs_ / "sub/e.txt", "needle below\n");
    }
    std::vector<std::string> environment() const {
        std::vector<std::string> variables = {
            "PATH=" + (scratch_ / "bin").string() + ":/usr/bin:/bin",
            "HOME=" + (scratch_ / "home").string(),
            "XDG_CONFIG_HOME=" + (scratch_ / "config").string(), "TEMPDIR=" + tempDir_.string(),
            "LC_ALL=C"};
        if (!browser_.empty()) {
            variables.push_back("BROWSER=" + browser_);
        }
        return variables;
    }

    // Starts the program with `args`; its standard error goes to `errFd`
    // (-1: to its standard output, interleaved as written), its standard
    // output to `outPath` (default: "stdout" in the scratch folder).
    pid_t start(const std::vector<std::string>& args, int errFd, fs::path outPath = fs::path()) {
        if (outPath.empty()) {
            outPath = scratch_ / "stdout";
        }
        std::vector<std::string> argStrings = {KORVALIN_SEARCH_BINARY};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        const std::vector<std::string> envStrings = environment();
        std::vector<char*> argv;
        for (std::string& s : argStrings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& s : envStrings) {
            envp.push_back(const_cast<char*>(s.c_str()));
        }
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
                dup2(errFd < 0 ? out : errFd, 2) < 0 || chdir(scratch_.c_str()) != 0) {
                _exit(127);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    Result finish(pid_t pid, const fs::path& outPath = fs::path()) {
        Result result;
        int raw = 0;
        EXPECT_EQ(waitpid(pid, &raw, 0), pid);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        result.out = readFileOrEmpty(outPath.empty() ? scratch_ / "stdout" : outPath);
        return result;
    }

    Result run(const std::vector<std::string>& args) {
        const fs::path errPath = scratch_ / "stderr";
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(errFd, 0);
        const pid_t pid = start(args, errFd);
        close(errFd);
        Result result = finish(pid);
        result.err = readFileOrEmpty(errPath);
        return result;
    }

    std::string page(char digit) const {
        return (tempDir_ / (std::string("$RES$") + digit + ".html")).string();
    }
    std::string doc(const std::string& name) const { return (docs_ / name).string(); }

    // The lines the browser stand-in recorded, after giving a started
    // opener up to `patience` to run.
    std::vector<std::string> opened(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!fs::exists(scratch_ / "opened") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a second call, if any
        return lines(readFileOrEmpty(scratch_ / "opened"));
    }

    korvalin::test::ScratchFolder folder_{"korvalin-cli"};
    const fs::path scratch_ = folder_.path();
    const fs::path docs_ = scratch_ / "docs";
    const fs::path pages_ = scratch_ / "pages";
    fs::path tempDir_ = fs::path();  // set from pages_ in each test
    std::string browser_ = (scratch_ / "bin/record-browser").string();  // empty: no BROWSER
};

TEST_F(KorvalinSearchTest, PrintsThePagePathAndRotatesTheSharedDigit) {
    tempDir_ = pages_;
    writeFile(scratch_ / "config/Mivu/Korvalin.conf", "[Settings]\nBaseChar=8\n");

    Result first = run({"--no-open", "needle", docs_.string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, page('9') + "\n");
    EXPECT_TRUE(fs::is_regular_file(page('9')));
    EXPECT_EQ(first.err, "");  // redirected: no status texts

    Result second = run({"--no-open", "--quiet", "needle", docs_.string()});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, page('0') + "\n");  // '9' wraps to '0'
    EXPECT_EQ(second.err, "");
    const std::string settings = readFileOrEmpty(scratch_ / "config/Mivu/Korvalin.conf");
    EXPECT_NE(settings.find("BaseChar=0"), std::string::npos) << settings;

    EXPECT_TRUE(opened(std::chrono::milliseconds(300)).empty());  // --no-open
}

TEST_F(KorvalinSearchTest, SettingsThatCannotBeSavedAreSaidInOneLine) {
    tempDir_ = pages_;
    writeFile(scratch_ / "config/Mivu", "a file where the settings folder belongs\n");
    Result result = run({"--no-open", "--quiet", "needle", docs_.string()});
    EXPECT_EQ(result.status, 0) << "the search itself succeeded";
    EXPECT_EQ(result.out, page('1') + "\n");
    const std::string start =
        "korvalin-search: " + (scratch_ / "config/Mivu/Korvalin.conf").string() + ": ";
    EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Not a directory"), std::string::npos) << result.err;
}

TEST_F(KorvalinSearchTest, ConcurrentRunsEachFindTheirOwnWholePage) {
    tempDir_ = pages_;
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run) {
        // Many rows, so that a page takes several writes.
        for (int copy = 0; copy < 150; ++copy) {
            writeFile(
                docs_ / ("run" + std::to_string(run)) / ("hit" + std::to_string(copy) + ".txt"),
                "word" + std::to_string(run) + "\n");
        }
    }
    const int errFd = open("/dev/null", O_WRONLY);
    ASSERT_GE(errFd, 0);
    std::vector<pid_t> pids;
    for (int run = 0; run < kRuns; ++run) {
        pids.push_back(
            start({"--no-open", "-q", "-r", "word" + std::to_string(run), docs_.string()}, errFd,
                  scratch_ / ("stdout" + std::to_string(run))));
    }
    close(errFd);
    std::vector<std::string> pagePaths;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Result result = finish(pids[run], scratch_ / ("stdout" + std::to_string(run)));
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(lines(result.out).size(), 1u) << result.out;
        const std::string path = lines(result.out)[0];
        pagePaths.push_back(path);
        const std::string bytes = readFileOrEmpty(path);
        const std::string word = "word" + std::to_string(run);
        EXPECT_NE(bytes.find("150 documents found for pattern<BR><I>\"" + word + "\""),
                  std::string::npos);
        for (int other = 0; other < kRuns; ++other) {
            if (other != run) {
                EXPECT_EQ(bytes.find("/run" + std::to_string(other) + "/"), std::string::npos)
                    << "rows of search " << other;
            }
        }
        const std::string end = "</DL></FONT>\r\n</BODY>\r\n</HTML>\r\n";
        EXPECT_TRUE(bytes.size() > end.size() &&
                    bytes.compare(bytes.size() - end.size(), end.size(), end) == 0);
    }
    std::sort(pagePaths.begin(), pagePaths.end());
    EXPECT_EQ(std::unique(pagePaths.begin(), pagePaths.end()), pagePaths.end())
        << "two runs were given one page name";
}

TEST_F(KorvalinSearchTest, ListPrintsTheQualifyingFilesInPageOrderAndWritesNoPage) {
    tempDir_ = pages_;
    writeFile(scratch_ / "config/Mivu/Korvalin.conf", "[Settings]\nBaseChar=3\n");
    const std::string settingsBefore = readFileOrEmpty(scratch_ / "config/Mivu/Korvalin.conf");
    writeFile(docs_ / "sub/f.txt", "a haystack, and a needle\n");
    for (const char* expression : {"needle|haystack", "needle&haystack", "needle"}) {
        SCOPED_TRACE(expression);
        // The page of the same search, written and then put away, gives the order.
        const Result withPage = run({"-r", "-q", "--no-open", expression, docs_.string()});
        ASSERT_EQ(withPage.status, 0) << withPage.err;
        const std::string html = readFileOrEmpty(page('4'));
        fs::remove(page('4'));
        writeFile(scratch_ / "config/Mivu/Korvalin.conf", settingsBefore);
        std::vector<std::pair<size_t, std::string>> onPage;
        for (const char* name : {"a.txt", "b.htm", "sub/e.txt", "sub/f.txt"}) {
            const size_t at = html.find(">" + doc(name) + "<");
            if (at != std::string::npos) {
                onPage.emplace_back(at, doc(name));
            }
        }
        std::sort(onPage.begin(), onPage.end());
        std::string pageOrder;
        for (const auto& entry : onPage) {
            pageOrder += entry.second + '\0';
        }
        ASSERT_FALSE(pageOrder.empty());

        // No --no-open: --list opens nothing anyway.
        const Result listed = run({"-l", "-r", "-q", expression, docs_.string()});
        EXPECT_EQ(listed.status, 0) << listed.err;
        std::string expectedLines = pageOrder;
        std::replace(expectedLines.begin(), expectedLines.end(), '\0', '\n');
        EXPECT_EQ(listed.out, expectedLines);
        const Result zeroEnded = run({"--list", "--null", "-r", "-q", expression, docs_.string()});
        EXPECT_EQ(zeroEnded.out, pageOrder);
    }
    EXPECT_TRUE(fs::is_empty(pages_));
    EXPECT_EQ(readFileOrEmpty(scratch_ / "config/Mivu/Korvalin.conf"), settingsBefore);
    EXPECT_TRUE(opened(std::chrono::milliseconds(300)).empty());

    // No page, so an unusable temporary folder does not matter.
    tempDir_ = scratch_ / "no-such-folder";
    const Result noTemp = run({"-l", "-q", "needle", docs_.string()});
    EXPECT_EQ(noTemp.status, 0) << noTemp.err;
    EXPECT_EQ(noTemp.err, "");
}

TEST_F(KorvalinSearchTest, OptionsReachTheSearch) {
    tempDir_ = pages_;
    writeFile(docs_ / "upper.txt", "NEEDLEWORK\n");
    writeFile(docs_ / "ru.txt", "ПРИВЕТ, мир\n");
    writeFile(docs_ / "fr.txt", "un café\n");
    // "Привет" in UTF-16 LE with its mark, and in a page that declares windows-1251.
    writeFile(docs_ / "utf16.txt",
              std::string("\xFF\xFE\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04", 14));
    writeFile(docs_ / "cp.html", "<meta charset=windows-1251>\xCF\xF0\xE8\xE2\xE5\xF2");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{"needlework"}, {}},
        {{"-i", "needlework"}, {doc("upper.txt")}},
        {{"-i", "-w", "needle"}, {doc("a.txt"), doc("b.htm")}},
        {{"-m", "*.doc", "needle"}, {doc("d.doc")}},
        {{"--masks", "*.html", "hay"}, {doc("c.html")}},
        {{"a needle&haystack"}, {doc("a.txt")}},
        {{"R\\&D|a needle"}, {doc("a.txt")}},
        {{"-j", "1", "needle|hay"}, {doc("a.txt"), doc("b.htm"), doc("c.html")}},
        {{"--threads", "3", "a needle&haystack"}, {doc("a.txt")}},
        {{"-j", "0", "needle|hay"}, {doc("a.txt"), doc("b.htm"), doc("c.html")}},  // per core
        // Unicode rules by default, the byte rules with --bytes.
        {{"-i", "привет"}, {doc("cp.html"), doc("ru.txt"), doc("utf16.txt")}},
        {{"Привет"}, {doc("cp.html"), doc("utf16.txt")}},
        {{"--bytes", "-i", "привет"}, {}},
        {{"--bytes", "Привет"}, {}},
        {{"-w", "caf"}, {}},
        {{"--bytes", "-w", "caf"}, {doc("fr.txt")}},
        {{"-w", "café"}, {doc("fr.txt")}},
        // Several patterns, read once for all of them: the same rules.
        {{"-i", "привет|zzz"}, {doc("cp.html"), doc("ru.txt"), doc("utf16.txt")}},
        {{"-i", "zzz&привет"}, {}},
        {{"-i", "мир&привет"}, {doc("ru.txt")}},
        {{"-w", "caf|zzz"}, {}},
        {{"--bytes", "-w", "caf|zzz"}, {doc("fr.txt")}},
        // Non-ASCII bytes under the byte rules' Ignore Case: compared exactly.
        {{"--bytes", "-i", "café|zzz"}, {doc("fr.txt")}},
        {{"--bytes", "-i", "UN&café"}, {doc("fr.txt")}},
        {{"--bytes", "-i", "CAFÉ|zzz"}, {}},
        {{"--bytes", "-i", "-j", "1", "ПРИВЕТ&мир"}, {doc("ru.txt")}},
        // Regular expressions with -E only: without it "." and "(" are themselves.
        {{"need(le)?.in"}, {}},
        {{"-E", "need(le)?.in"}, {doc("a.txt")}},
        {{"--regex", "^needle$"}, {doc("b.htm")}},
        {{"-E", "-i", "-w", "needle\\w+"}, {doc("upper.txt")}},
        {{"-E", "-w", "need\\w*|zzz"}, {doc("a.txt"), doc("b.htm")}},
        {{"-E", "a (needle|pin)&hay"}, {doc("a.txt")}},
        {{"-E", "-i", "пр.вет"}, {doc("cp.html"), doc("ru.txt"), doc("utf16.txt")}},
        {{"-E", "--bytes", "-i", "пр.вет"}, {}},
        {{"-E", "-w", "caf"}, {}},
        {{"-E", "--bytes", "-w", "caf"}, {doc("fr.txt")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--list", "--no-open", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(docs_.string());
        Result result = run(args);
        std::vector<std::string> listed = lines(result.out);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed) << c.args.front() << " " << c.args.back();
        EXPECT_EQ(result.status, c.listed.empty() ? 1 : 0) << c.args.back();
    }
}

TEST_F(KorvalinSearchTest, ListWithLinesPrintsPathLineAndText) {
    writeFile(docs_ / "z.txt", "x\r\none needle\nno\ntwo <needle>\n");
    const std::string a = (docs_ / "a.txt").string();
    const std::string z = (docs_ / "z.txt").string();
    const Result listed = run({"-l", "-q", "-j", "1", "--lines", "needle", docs_.string()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The other file's lines come in their own place of the page order.
    const std::string zLines = z + ":2:one needle\n" + z + ":4:two <needle>\n";
    EXPECT_NE(listed.out.find(a + ":1:a needle in a haystack\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(zLines), std::string::npos) << listed.out;

    const Result first = run({"-l", "-0", "-q", "--lines=1", "needle", docs_.string()});
    EXPECT_NE(first.out.find(z + std::string(1, '\0') + "2:one needle\n"), std::string::npos);
    EXPECT_EQ(first.out.find("4:two"), std::string::npos);
    const Result most = run({"-l", "-q", "--lines=1000", "needle", docs_.string()});
    EXPECT_EQ(most.status, 0) << most.err;
    EXPECT_NE(most.out.find(zLines), std::string::npos) << most.out;
    EXPECT_TRUE(fs::is_empty(pages_));
}

TEST_F(KorvalinSearchTest, NothingFoundExitsWithOneAndStillWritesThePage) {
    tempDir_ = pages_;
    Result result = run({"--no-open", "-q", "absent", docs_.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, page('1') + "\n");
    EXPECT_NE(readFileOrEmpty(page('1')).find("No document found"), std::string::npos);
}

TEST_F(KorvalinSearchTest, RefusedRequestsExitWithTwoAndPrintNothing) {
    tempDir_ = pages_;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "no search expression"},
        {{""}, "empty"},
        {{"x", ""}, "no folder given"},
        {{"--bogus", "x"}, "unknown option"},
        {{"-z", "x"}, "unknown option"},
        {{"x", docs_.string(), "extra"}, "unexpected argument"},
        {{"x", (scratch_ / "missing").string()}, "missing"},
        {{"--masks"}, "needs an argument"},
        {{"-j", "-1", "x"}, "thread count '-1'"},
        {{"-0", "x", docs_.string()}, "'--null' (-0) needs '--list'"},
        {{"--null", "--no-open", "x", docs_.string()}, "'--null' (-0) needs '--list'"},
        {{"--threads", "two", "x"}, "thread count 'two'"},
        {{"-j", "3x", "x"}, "thread count '3x'"},
        {{"--lines=ten", "x"}, "line count 'ten'"},
        {{"--lines=-1", "x"}, "line count '-1'"},
        // As many lines as a file keeps, as --help and the README say.
        {{"--lines=1001", "x"}, "line count '1001' is not a number from 0 to 1000\n"},
        {{"x|y&z", docs_.string()}, "'&' and '|' cannot be used concurrently !"},
        // A pattern the regular-expression engine refuses: where, and why.
        {{"-E", "needle|ab(c", docs_.string()},
         "korvalin-search: the regular expression 'ab(c' is not valid at character 3: missing )"},
        {{"--regex", "-i", "x{2,1}", docs_.string()}, "'x{2,1}' is not valid at character 2"},
    };
    for (const Case& c : cases) {
        Result result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_TRUE(fs::is_empty(pages_));
}

TEST_F(KorvalinSearchTest, StartFolderThatCannotBeListedExitsWithTwoAndWritesNoPage) {
    tempDir_ = pages_;
    const struct {
        std::string folder;
        const char* reason;
    } cases[] = {
        {(scratch_ / "missing").string(), "No such file or directory"},
        {doc("a.txt"), "Not a directory"},
    };
    for (const auto& c : cases) {
        for (const char* option : {"--no-open", "--list"}) {
            const Result result = run({option, "-q", "-s", "needle", c.folder});
            EXPECT_EQ(result.status, 2) << c.folder;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "korvalin-search: Cannot search the folder \"" + c.folder +
                                      "\": " + c.reason + "\n");
        }
    }
    EXPECT_TRUE(fs::is_empty(pages_));
}

TEST_F(KorvalinSearchTest, PageThatCannotBeWrittenExitsWithTwo) {
    tempDir_ = scratch_ / "no-such-folder";
    Result result = run({"-q", "needle", docs_.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no-such-folder"), std::string::npos) << result.err;
    EXPECT_TRUE(opened(std::chrono::milliseconds(300)).empty());
}

TEST_F(KorvalinSearchTest, OpensThePageOnceInTheBrowser) {
    tempDir_ = pages_;
    Result result = run({"-q", "needle", docs_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, page('1') + "\n");
    const std::vector<std::string> calls = opened(std::chrono::seconds(10));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("$RES$1.html"), std::string::npos) << calls[0];
}

// Ctrl-C while the browser is being started for the page, sent by the
// browser stand-in itself to the program that started it (so it comes at
// that moment every time): the page, in place by then, goes, and the
// program ends with 130 and prints no page.
TEST_F(KorvalinSearchTest, InterruptWhileTheBrowserStartsLeavesNoPage) {
    tempDir_ = pages_;
    const std::string opened = (scratch_ / "opened").string();
    std::string script = R"sh(#!/bin/sh
printf '%s\n' "$1" >> OPENED
if [ -f "$1" ]; then echo there; else echo missing; fi >> OPENED
pid=$PPID
while [ "$pid" -gt 1 ] && [ "$(cat /proc/$pid/comm)" != korvalin-search ]; do
  pid=$(awk '{ print $4 }' /proc/$pid/stat)
done
if [ "$pid" -gt 1 ]; then kill -INT "$pid"; fi
)sh";
    for (std::size_t at; (at = script.find("OPENED")) != std::string::npos;) {
        script.replace(at, 6, "'" + opened + "'");
    }
    writeFile(scratch_ / "bin/record-browser", script);
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + threads);
        fs::remove(opened);
        Result result = run({"-q", "-j", threads, "needle", docs_.string()});
        EXPECT_EQ(result.status, 130) << result.err;
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> calls = this->opened(std::chrono::seconds(10));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[0].find("$RES$"), std::string::npos) << calls[0];
        EXPECT_EQ(calls[1], "there") << "the browser was started for no page";
        EXPECT_TRUE(fs::is_empty(pages_));
    }
}

// Without BROWSER the desktop's opener gets the page. However long it runs
// before it fails, the command waits for it and says so; an opener that
// ends well is not spoken of.
TEST_F(KorvalinSearchTest, OpenerThatFailsIsSaidOnStandardErrorHoweverLongItTook) {
    tempDir_ = pages_;
    browser_.clear();
    const fs::path opener = scratch_ / "bin/xdg-open";
    struct Case {
        const char* body;
        bool fails;
    };
    const Case cases[] = {
        {"exit 3", true},              // finds no browser and gives up at once
        {"sleep 2; exit 4", true},     // gives up later
        {"sleep 0.5; exit 0", false},  // hands the page over
    };
    char digit = '1';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fs::remove(scratch_ / "opened");
        writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" +
                              (scratch_ / "opened").string() + "'\n" + c.body + "\n");
        fs::permissions(opener, fs::perms::owner_all);
        const auto began = std::chrono::steady_clock::now();
        Result result = run({"-q", "needle", docs_.string()});
        // In the opener's own time, well before its patience runs out.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, page(digit) + "\n");
        EXPECT_EQ(result.err,
                  c.fails ? "korvalin-search: could not start the browser for " + page(digit) + "\n"
                          : "");
        EXPECT_TRUE(fs::is_regular_file(page(digit)));
        EXPECT_EQ(opened(std::chrono::seconds(1)), std::vector<std::string>{"1:" + page(digit)});
        ++digit;
    }
}

// BROWSER is a ":"-separated list of commands tried in turn; "%s" marks
// where the page goes, else it is the last argument. No shell runs them.
TEST_F(KorvalinSearchTest, BrowserListIsTriedInTurn) {
    tempDir_ = pages_;
    const fs::path log = scratch_ / "opened";
    const auto browser = [&](const std::string& name, const std::string& end) {
        writeFile(scratch_ / "bin" / name, "#!/bin/sh\n{ printf %s " + name +
                                               "; printf ' [%s]' \"$@\"; echo; } >> '" +
                                               log.string() + "'\n" + end + "\n");
        fs::permissions(scratch_ / "bin" / name, fs::perms::owner_all);
        return (scratch_ / "bin" / name).string();
    };
    const std::string refuses = browser("refuses", "sleep 1; exit 1");
    const std::string shows = browser("shows", "exit 0");
    browser("xdg-open", "exit 0");
    struct Case {
        std::string list;
        std::string log;
        bool fails;
    };
    const std::string pagePath = page('1');
    const Case cases[] = {
        {"no-such-browser:" + refuses + " --new %s --x:shows --flag",
         "refuses [--new] [" + pagePath + "] [--x]\nshows [--flag] [" + pagePath + "]\n", false},
        {refuses + ":no-such-browser", "refuses [" + page('2') + "]\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        fs::remove(log);
        browser_ = c.list;
        Result result = run({"-q", "needle", docs_.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string written = lines(result.out).at(0);
        EXPECT_EQ(
            result.err,
            c.fails ? "korvalin-search: could not start the browser for " + written + "\n" : "");
        EXPECT_EQ(readFileOrEmpty(log), c.log);  // never xdg-open
    }
}

TEST_F(KorvalinSearchTest, TildeInTheFolderMeansTheHomeFolder) {
    tempDir_ = pages_;
    writeFile(scratch_ / "home/notes/n.txt", "needle at home\n");
    for (const std::string& folder : {std::string("~/notes"), std::string("~")}) {
        Result result = run({"-l", "-r", "-q", "--no-open", "needle", folder});
        EXPECT_EQ(result.status, 0) << folder << ": " << result.err;
        EXPECT_EQ(result.out, (scratch_ / "home/notes/n.txt").string() + "\n") << folder;
    }
}

TEST_F(KorvalinSearchTest, HelpAndVersion) {
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--masks", "--ignore-case", "--word", "--recurse", "--titles",
                             "--list", "--null", "--no-open", "--quiet", "--no-messages",
                             "--version", "\\&", "130", "*.htm; *.html; *.txt"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korvalin-search " PROJECT_VERSION_TEXT "\n");
}

// Ctrl-C during the search stops it as STOP does. --list writes each path
// into a pipe as soon as it qualifies, so with that pipe full the program
// waits there, inside the job, when the signal arrives.
TEST_F(KorvalinSearchTest, InterruptStopsTheSearch) {
    tempDir_ = pages_;
    const fs::path pipePath = scratch_ / "out.pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    // Read and write: the pipe stays open, and can be filled before the
    // program opens it.
    const int pipeFd = open(pipePath.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipeFd, 0);
    const std::string block(4096, '.');
    while (write(pipeFd, block.data(), block.size()) > 0) {
    }

    const fs::path errPath = scratch_ / "stderr";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFd, 0);
    const pid_t pid = start({"--list", "needle", docs_.string()}, errFd, pipePath);
    close(errFd);
    const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool waiting = false;
    while (!(waiting = readFileOrEmpty(wchan).find("pipe_write") != std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting) << "the program did not wait in its first write";
    ASSERT_EQ(kill(pid, SIGINT), 0);

    // Empties the pipe until the program has ended.
    char buffer[4096];
    int raw = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &raw, WNOHANG)) == 0) {
        while (read(pipeFd, buffer, sizeof buffer) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(pipeFd);
    ASSERT_EQ(ended, pid);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), 130);
    EXPECT_EQ(readFileOrEmpty(errPath), "");  // redirected: no status texts
    EXPECT_TRUE(fs::is_empty(pages_));
    EXPECT_TRUE(opened(std::chrono::milliseconds(300)).empty());
}

// A list whose reader has gone (as `head` goes after its lines) where
// SIGPIPE is ignored: the first path that cannot be written ends the
// search at once, though a file that never ends waits further on, and
// nothing is said of it. One thread, so that the qualifying file is told
// before the endless one is opened: with more, the job's own thread may
// take the endless file while a worker still decides the first, and tells
// nothing until that read ends.
TEST_F(KorvalinSearchTest, ListEndsAtOnceWhenItsReaderIsGone) {
    const fs::path tree = scratch_ / "gone";
    fs::create_directories(tree / "sub");
    writeFile(tree / "a.txt", "needle\n");
    fs::create_symlink("/proc/self/pagemap", tree / "sub/zeros.txt");
    const fs::path errPath = scratch_ / "stderr";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::vector<std::string> args = {
        KORVALIN_SEARCH_BINARY, "--list", "-j", "1", "-r", "-m", "*.txt", "needle", tree.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    close(ends[0]);  // no reader, before the program can write anything
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);  // kept across exec
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(ends[1], 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    int raw = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = waitpid(pid, &raw, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
        FAIL() << "the search went on after its reader had gone";
    }
    ASSERT_EQ(ended, pid);
    EXPECT_TRUE(WIFEXITED(raw)) << "signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(readFileOrEmpty(errPath), "");
}

}  // namespace
