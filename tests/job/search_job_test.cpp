// The search job on real folders: its step schedule as seen through a
// recording ProgressSink, which files it keeps, and its abort path.
#include "job/search_job.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>

#include "job/file_collection.h"
#include "job/matching_lines.h"
#include "job/page_markup.h"
#include "platform/file_system.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/recorders.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/win32/system_errors.h"
#include "tests/support/file_holder.h"
#endif
#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// Records every report as one short token: "S:text" (status), "R:n" (range),
// "P:n" (position), "D" (drain), "K:path:reason" (skipped). A test may act
// inside a drain or when a status text is shown.
class RecordingSink : public ProgressSink {
public:
    void showStatus(const std::string& text) override {
        events.push_back("S:" + text);
        if (onStatus) {
            onStatus(text);
        }
    }
    void setProgressRange(std::int64_t upper) override {
        events.push_back("R:" + std::to_string(upper));
    }
    void setProgressPos(std::int64_t position) override {
        events.push_back("P:" + std::to_string(position));
    }
    void skipped(const std::string& path, const std::string& reason) override {
        events.push_back("K:" + path + ":" + reason);
    }
    void drainMessages() override {
        events.push_back("D");
        ++drains;
        if (onDrain) {
            onDrain(drains);
        }
    }

    // Counted, not logged: the walk's checkpoints depend on the tree.
    void walking(std::int64_t filesFound) override {
        ++walkChecks;
        if (onWalk) {
            onWalk(walkChecks, filesFound);
        }
    }

    std::string log() const {
        std::string joined;
        for (const std::string& event : events) {
            joined += (joined.empty() ? "" : "|") + event;
        }
        return joined;
    }

    std::vector<std::string> events;
    int drains = 0;
    std::function<void(int drainNumber)> onDrain;
    std::function<void(const std::string& text)> onStatus;
    int walkChecks = 0;
    std::function<void(int checkNumber, std::int64_t filesFound)> onWalk;
};

// Records each file told and whether the walk was still running then.
struct Told : ResultSink {
    explicit Told(const RecordingSink& sink) : sink_(sink) {}
    void fileQualified(const std::string& path) override {
        paths.push_back(path);
        duringWalk += sink_.events.size() == 2 ? 1 : 0;  // "Scanning folders" and its drain
    }
    const RecordingSink& sink_;
    std::vector<std::string> paths;
    int duringWalk = 0;
};

class SearchJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        fs::create_directories(pageFolder_);
        test::setVariable("TEMPDIR", test::utf8Path(pageFolder_).c_str());
    }

    void writeFile(const std::string& relative, const std::string& bytes) {
        test::writeFile(folder_ / relative, bytes);
    }

    // Runs one job on the docs folder for `expression` (which must not mix
    // the operators) with the collaborators of this fixture.
    SearchOutcome run(const std::string& expression, SearchFlags flags = 0, bool recurse = false,
                      const std::string& masks = "*.htm; *.html; *.txt") {
        TextList patterns;
        const PatternMode mode = splitPatternExpression(expression, patterns);
        EXPECT_NE(mode, kMixedOperators);
        SearchRequest request{patterns,  mode,     expression, masks, folder_.string(),
                              flags,     recurse,  addTitles,  stop,  sink,
                              nameDigit, warnings, launcher};
        request.engineMemory = engineMemory;
        request.threads = threads;
        request.showLines = showLines;
        request.environment = faults != nullptr ? faults : &environment;
        request.results = results;
        SearchOutcome outcome;
        runSearchJob(request, outcome);
        return outcome;
    }

    // The paths of `names` in the order in which the collection lists them.
    std::vector<std::string> inCollectionOrder(const std::set<std::string>& names,
                                               bool recurse = false) {
        TextList all;
        collectFiles(all, folder_.string(), "*", recurse, systemEnvironment().fileSystem());
        std::vector<std::string> paths;
        for (int i = 0; i < all.count(); ++i) {
            const std::string relative = fs::relative(all[i].text, folder_).generic_string();
            if (names.count(relative) != 0) {
                paths.push_back(all[i].text);
            }
        }
        EXPECT_EQ(paths.size(), names.size()) << "a named file was not collected";
        return paths;
    }

    std::vector<std::string> pagesWritten() const {
        std::vector<std::string> pages;
        for (const auto& entry : fs::directory_iterator(pageFolder_)) {
            pages.push_back(entry.path().filename().string());
        }
        return pages;
    }

    std::string readPage(char digit) const {
        return test::readFileOrEmpty(pageFolder_ / (std::string("$RES$") + digit + ".html"));
    }

    test::SavedEnvironment savedTempDir_{"TEMPDIR"};
    test::ScratchFolder scratch_{"korvalin-job"};
    fs::path folder_ = scratch_ / "docs";  // a test may start lower
    const fs::path pageFolder_ = scratch_ / "pages";
    RecordingSink sink;
    test::RecordingWarnings warnings;
    test::RecordingLauncher launcher;
    int addTitles = 0;
    StopToken stop;
    test::MemoryNameDigits nameDigit{'5'};
    void* (*engineMemory)(std::size_t) = nullptr;
    int threads = 0;     // every core
    int showLines = -1;  // the plain page
    test::FaultyEnvironment environment;
    test::FaultyEnvironment* faults = nullptr;  // in place of `environment` when set
    ResultSink* results = nullptr;
};

TEST_F(SearchJobTest, TwentyFiveFilesTwoPatternsFollowTheStepSchedule) {
    std::set<std::string> names;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "f" + std::to_string(100 + i) + ".txt";
        writeFile(name, "alpha\nbeta gamma\n");
        names.insert(name);
    }
    const SearchOutcome outcome = run("alpha&beta");

    // 50 steps; progressTotal = 25 + 2 * 2 + 1 = 30. Drains at steps
    // 0, 3, ..., 48 (each before its step's progress update); positions at
    // steps 0, 10, 20, 30, 40, clamped to 29.
    EXPECT_EQ(sink.log(),
              "S:Scanning folders|D|R:30|S:25 files to search|"
              "D|P:1|D|D|D|P:11|D|D|D|P:21|D|D|D|D|P:29|D|D|D|P:29|D|D|D|"
              "S:Generating result page...|S:|P:0");
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.files, inCollectionOrder(names));
    EXPECT_EQ(nameDigit.digit, '6');
    EXPECT_EQ(pagesWritten(), std::vector<std::string>{"$RES$6.html"});
    EXPECT_EQ(launcher.opened, std::vector<std::string>{(pageFolder_ / "$RES$6.html").string()});
    EXPECT_TRUE(warnings.warnings.empty());
}

TEST_F(SearchJobTest, OneFileOnePatternAnyOfClampsTheOnlyPositionToZero) {
    writeFile("only.htm", "needle\n");
    const SearchOutcome outcome = run("needle|");
    EXPECT_EQ(sink.log(),
              "S:Scanning folders|D|R:1|S:1 files to search|D|P:0|"
              "S:Generating result page...|S:|P:0");
    EXPECT_EQ(outcome.files, inCollectionOrder({"only.htm"}));
}

TEST_F(SearchJobTest, LoneOperatorsListEveryFileOrNone) {
    writeFile("a.txt", "anything\n");
    writeFile("b.html", "");
    writeFile("skipped.doc", "anything\n");

    const SearchOutcome all = run("&");  // no pattern: nothing can fail a file
    EXPECT_EQ(all.files, inCollectionOrder({"a.txt", "b.html"}));
    EXPECT_EQ(sink.events[2], "R:3");  // F + 1
    EXPECT_NE(readPage('6').find("2 documents"), std::string::npos);

    sink.events.clear();
    const SearchOutcome none = run("|");  // no pattern: nothing can qualify a file
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(sink.events[2], "R:0");  // F x 0
    EXPECT_NE(readPage('7').find("No document found"), std::string::npos);
    EXPECT_EQ(launcher.opened.size(), 2u);
}

// Files above 100000 bytes drain before every step, so for them the number
// of drains (less the one before collecting) is the number of steps: it
// shows which tests each loop runs.
TEST_F(SearchJobTest, LoopsDecideFilesWithTheFewestSteps) {
    const std::string filler(120000, 'x');
    writeFile("both.txt", filler + "\none two\n");
    writeFile("one.txt", filler + "\none\n");
    writeFile("two.txt", "two\n" + filler + "\n");  // found only after a rewind
    writeFile("none.txt", filler + "\n");

    struct Case {
        std::string expression;
        std::set<std::string> kept;
        int steps;
    };
    const Case cases[] = {
        // Pattern by pattern, the list shrinking: 4 files for "one", then 2.
        {"one&two", {"both.txt"}, 6},
        {"two&one", {"both.txt"}, 6},
        // File by file, stopping at the first matching pattern (both.txt,
        // one.txt, two.txt, none.txt): 1 + 1 + 2 + 2.
        {"one|two", {"both.txt", "one.txt", "two.txt"}, 6},
        {"two|one", {"both.txt", "one.txt", "two.txt"}, 6},  // 1 + 2 + 1 + 2
        {"one", {"both.txt", "one.txt"}, 4},
    };
    for (const Case& c : cases) {
        sink.events.clear();
        sink.drains = 0;
        const SearchOutcome outcome = run(c.expression);
        EXPECT_EQ(outcome.files, inCollectionOrder(c.kept)) << c.expression;
        EXPECT_EQ(sink.drains - 1, c.steps) << c.expression;
    }
}

TEST_F(SearchJobTest, FlagsSelectIgnoreCaseAndWholeWord) {
    writeFile("text.txt", "The Alphabet soup\n");
    struct Case {
        SearchFlags flags;
        std::string pattern;
        bool found;
    };
    const Case cases[] = {
        {0, "alphabet", false},
        {kFlagIgnoreCase, "alphabet", true},
        {0, "Alpha", true},
        {kFlagWholeWord, "Alpha", false},
        {kFlagWholeWord, "Alphabet", true},
        {kFlagWholeWord | 0x01, "Alpha", true},  // 0x03 is not the whole-word pair
        {kFlagWholeWord | kFlagIgnoreCase, "alphabet", true},
    };
    for (const Case& c : cases) {
        const SearchOutcome outcome = run(c.pattern, c.flags);
        EXPECT_EQ(outcome.files.size(), c.found ? 1u : 0u)
            << "flags " << c.flags << " pattern " << c.pattern;
    }
}

TEST_F(SearchJobTest, FilesAreReadInTextMode) {
    writeFile("crlf.txt", "first line\r\nsecond line\r\n");
    writeFile("lf.txt", "first line\nsecond line\n");
    writeFile("ctrlz.txt", "first line\x1asecond line\n");
    EXPECT_EQ(run("second").files, inCollectionOrder({"crlf.txt", "lf.txt"}));
    EXPECT_EQ(run("line&first").files, inCollectionOrder({"crlf.txt", "lf.txt", "ctrlz.txt"}));
}

TEST_F(SearchJobTest, RecurseReachesSubFolders) {
    writeFile("top.txt", "needle\n");
    writeFile("sub/deep.txt", "needle\n");
    EXPECT_EQ(run("needle").files, inCollectionOrder({"top.txt"}));
    EXPECT_EQ(run("needle", kFlagRecurse, true).files,
              inCollectionOrder({"top.txt", "sub/deep.txt"}, true));
}

// The page with lines names the folder searched as the walk resolved it: a
// relative start folder appears, and is linked, as its absolute path.
TEST_F(SearchJobTest, ThePageNamesARelativeFolderByItsAbsolutePath) {
    writeFile("sub/a.txt", "needle\n");
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const std::string absolute =
        joinPath(systemEnvironment().fileSystem().currentDirectory(), "sub");
    showLines = 10;
    for (const char* relative : {"sub", "./sub/", "sub/../sub", "../docs/sub"}) {
        folder_ = relative;
        run("needle");
        const std::string page = readPage(nameDigit.digit);
        EXPECT_NE(page.find("<dt>Folder</dt><dd><a href=\"" + fileUrl(absolute) + "\">" +
                            escapeHtml(absolute) + "</a></dd>"),
                  std::string::npos)
            << relative << ":\n"
            << page;
    }
    fs::current_path(before);
}

// Every event of the log that tells of a skipped item, in order.
std::vector<std::string> skippedEvents(const RecordingSink& sink) {
    std::vector<std::string> skipped;
    for (const std::string& event : sink.events) {
        if (event.rfind("K:", 0) == 0) {
            skipped.push_back(event);
        }
    }
    return skipped;
}

#ifndef _WIN32  // paths and messages as POSIX writes them; Windows holds a real file below
TEST_F(SearchJobTest, FilesThatCannotBeOpenedOrReadAreToldListedAndCounted) {
    // Workers read files ahead of the steps, so a file removed during the
    // search may have been read already; the job on its own thread opens
    // each file at its step.
    threads = 1;
    for (const char* expression : {"needle", "needle|other", "needle&needle"}) {
        writeFile("a.txt", "needle\n");
        writeFile("b.txt", "needle\n");
        writeFile("c.txt", "needle\n");
        // Opens, but its first read fails (EIO).
        writeFile("mem.txt", "needle\n");
        environment.failReads("mem.txt", EIO);
        std::vector<std::string> expected = inCollectionOrder({"a.txt", "b.txt", "c.txt"});
        const std::string victim = expected.back();
        const std::string unreadable = (folder_ / "mem.txt").string();
        expected.pop_back();
        // The last file is collected, then removed during the first step,
        // before it is opened.
        sink.onDrain = [&victim](int drainNumber) {
            if (drainNumber == 2) {
                fs::remove(victim);
            }
        };
        sink.events.clear();
        sink.drains = 0;
        testing::internal::CaptureStderr();
        const SearchOutcome outcome = run(expression);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "told once, through the sink";
        EXPECT_EQ(outcome.files, expected) << expression;
        EXPECT_EQ(outcome.skipped, 2);
        const std::vector<std::string> events = skippedEvents(sink);
        const std::set<std::string> skipped(events.begin(), events.end());
        EXPECT_EQ(skipped, (std::set<std::string>{"K:" + victim + ":No such file or directory",
                                                  "K:" + unreadable + ":Input/output error"}))
            << expression << ": " << sink.log();
        ASSERT_GE(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[sink.events.size() - 2], "S:2 files could not be searched");
        EXPECT_TRUE(warnings.warnings.empty());
        ASSERT_EQ(launcher.opened.size(), 1u);
        launcher.opened.clear();
        const std::string page = readPage(nameDigit.digit);
        EXPECT_NE(page.find("2 files could not be searched"), std::string::npos) << page;
        EXPECT_NE(page.find("<I>" + unreadable + "</I>: Input/output error"), std::string::npos);
    }
}
#else
TEST_F(SearchJobTest, AFileAnotherProcessHoldsIsToldListedAndCountedAndTheRestSearched) {
    writeFile("a.txt", "needle\n");
    writeFile("held.txt", "needle\n");
    writeFile("b.txt", "needle\n");
    const std::string held = test::utf8Path(folder_ / "held.txt");
    std::vector<std::string> expected = inCollectionOrder({"a.txt", "b.txt"});
    test::FileHolder holder(test::programFolder() + KORVALIN_TEST_HELPER_FROM_HERE, held);
    ASSERT_TRUE(holder.holding());
    // In the system's words: the file is in use by another process.
    const std::string reason = win32ErrorText(ERROR_SHARING_VIOLATION);
    for (const char* expression : {"needle", "needle|other", "needle&needle"}) {
        sink.events.clear();
        const SearchOutcome outcome = run(expression);
        EXPECT_EQ(outcome.files, expected) << expression;
        EXPECT_EQ(outcome.skipped, 1) << expression;
        EXPECT_EQ(skippedEvents(sink), std::vector<std::string>{"K:" + held + ":" + reason})
            << expression;
        const std::string page = readPage(nameDigit.digit);
        EXPECT_NE(page.find("<I>" + held + "</I>: " + reason), std::string::npos) << page;
        launcher.opened.clear();
    }
}
#endif

TEST_F(SearchJobTest, NothingSkippedLeavesNoTraceOnThePageOrStatus) {
    writeFile("a.txt", "needle\n");
    const SearchOutcome outcome = run("needle");
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_TRUE(skippedEvents(sink).empty());
    ASSERT_GE(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[sink.events.size() - 2], "S:");
    EXPECT_EQ(readPage('6').find("could not be searched"), std::string::npos);
}

// A page in a declared multi-byte charset is searched in its text, its
// title shown in it; one whose declared charset cannot be read is listed
// as not searched instead of being read as its bytes.
TEST_F(SearchJobTest, DeclaredCharsetsAreDecodedOrListedAsNotSearched) {
    // "日本語" in Shift_JIS, in the title and the text.
    writeFile("sjis.html",
              "<meta charset=\"Shift_JIS\"><title>\x93\xFA\x96\x7B\x8C\xEA</title>\n"
              "<p>\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x79\x81\x5B\x83\x57</p>\n");
    // A charset browsers read as one replacement character; its bytes hold
    // the words as UTF-8.
    writeFile("kr.html", "<meta charset=iso-2022-kr><title>kr</title>\n日本語のページ\n");
    const std::string sjis = (folder_ / "sjis.html").string();
    const std::string kr = (folder_ / "kr.html").string();
    const std::string reason = "its declared charset iso-2022-kr is not supported";
    addTitles = 1;
    for (const int threadCount : {1, 2}) {
        threads = threadCount;
        for (const char* expression : {"日本語", "ページ|zzz", "日本語&ページ"}) {
            const std::string what =
                std::string(expression) + ", threads " + std::to_string(threadCount);
            sink.events.clear();
            const SearchOutcome outcome = run(expression);
            EXPECT_EQ(outcome.files, std::vector<std::string>{sjis}) << what;
            EXPECT_EQ(outcome.skipped, 1) << what;
            EXPECT_EQ(skippedEvents(sink), std::vector<std::string>{"K:" + kr + ":" + reason})
                << what;
            const std::string page = readPage(nameDigit.digit);
            EXPECT_NE(page.find("</A></I></TD><TD>日本語</TD></TR>"), std::string::npos)
                << what << "\n"
                << page;
            EXPECT_NE(page.find("<I>" + kr + "</I>: " + reason), std::string::npos) << what;
            launcher.opened.clear();
        }
    }
}

#ifndef _WIN32  // POSIX permissions
TEST_F(SearchJobTest, UnreadableFilesAndFoldersAsAnUnprivilegedUser) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root; the seams and /proc cover these cases";
    }
    writeFile("locked.txt", "needle\n");
    writeFile("open.txt", "needle\n");
    writeFile("shut/inner.txt", "needle\n");
    fs::permissions(folder_ / "locked.txt", fs::perms::none);
    fs::permissions(folder_ / "shut", fs::perms::none);
    const SearchOutcome outcome = run("needle", 0, true);
    fs::permissions(folder_ / "shut", fs::perms::owner_all);
    EXPECT_EQ(outcome.files, std::vector<std::string>{(folder_ / "open.txt").string()});
    const std::vector<std::string> events = skippedEvents(sink);
    const std::set<std::string> skipped(events.begin(), events.end());
    EXPECT_EQ(skipped, (std::set<std::string>{
                           "K:" + (folder_ / "locked.txt").string() + ":Permission denied",
                           "K:" + (folder_ / "shut").string() + ":Permission denied"}));
    EXPECT_NE(readPage('6').find("1 file and 1 folder could not be searched"), std::string::npos);
}
#endif

TEST_F(SearchJobTest, AStartFolderThatCannotBeListedIsWarnedOfAndNothingIsWritten) {
    writeFile("plain.txt", "needle\n");
    const struct {
        fs::path folder;
        std::string reason;
    } cases[] = {
#ifdef _WIN32
        // In the system's words.
        {folder_ / "missing", win32ErrorText(ERROR_FILE_NOT_FOUND)},
        {folder_ / "plain.txt", win32ErrorText(ERROR_DIRECTORY)},
#else
        {folder_ / "missing", "No such file or directory"},
        {folder_ / "plain.txt", "Not a directory"},
#endif
    };
    for (const auto& c : cases) {
        warnings.warnings.clear();
        TextList patterns;
        const PatternMode mode = splitPatternExpression("needle", patterns);
        SearchRequest request{patterns,  mode,     "needle",  "*",  c.folder.string(),
                              0,         true,     addTitles, stop, sink,
                              nameDigit, warnings, launcher};
        SearchOutcome outcome;
        runSearchJob(request, outcome);
        EXPECT_TRUE(outcome.folderUnlisted);
        EXPECT_TRUE(outcome.files.empty());
        EXPECT_EQ(warnings.warnings,
                  std::vector<std::string>{"Cannot search the folder \"" + c.folder.string() +
                                           "\": " + c.reason});
    }
    EXPECT_TRUE(pagesWritten().empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(nameDigit.digit, '5');
}

#ifndef _WIN32  // built with the *at calls; Windows has its own long-path tests
// A chain of `depth` folders named "dddddddd" below `parent` (a descriptor),
// made with *at calls, since the deep paths are beyond open() and mkdir().
// `onLevel(level, folder)` runs for each level from 0 (`parent` itself).
void makeChain(int parent, int depth, const std::function<void(int, int)>& onLevel) {
    int folder = dup(parent);
    for (int level = 0; level <= depth; ++level) {
        onLevel(level, folder);
        if (level == depth) {
            break;
        }
        ASSERT_EQ(mkdirat(folder, "dddddddd", 0700), 0) << "level " << level;
        const int next = openat(folder, "dddddddd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        ASSERT_GE(next, 0) << "level " << level;
        folder = next;
    }
    close(folder);
}

// Removes `name` below `parent` and everything in it, at any depth.
void removeTreeAt(int parent, const char* name) {
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        EXPECT_EQ(unlinkat(parent, name, 0), 0) << name;
        return;
    }
    DIR* listing = fdopendir(folder);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            names.push_back(entryName);
        }
    }
    for (const std::string& entryName : names) {
        removeTreeAt(dirfd(listing), entryName.c_str());
    }
    closedir(listing);
    EXPECT_EQ(unlinkat(parent, name, AT_REMOVEDIR), 0) << name;
}

TEST_F(SearchJobTest, ATreeDeeperThanThePathLimitIsSearchedWhole) {
    // 3000 levels of 9 bytes: paths up to 27000 bytes, far past PATH_MAX.
    constexpr int kDepth = 3000;
    const int top = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    std::vector<std::string> markers;
    std::string level2100;
    std::string path = folder_.string();
    makeChain(top, kDepth, [&](int level, int folder) {
        if (level > 0) {
            path += "/dddddddd";
        }
        if (level % 500 == 0) {
            const int marker = openat(folder, "marker.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(marker, 0);
            ASSERT_EQ(write(marker, "needle\n", 7), 7);
            close(marker);
            markers.push_back(path + "/marker.txt");
        }
        if (level == 2100) {
            level2100 = path;
            ASSERT_EQ(fchdir(folder), 0);
        }
    });
    const fs::path before = scratch_.path();
    ASSERT_GE(level2100.size(), 4 * 4096u);

    // From the deep folder, the start folder "." and the two markers below it.
    TextList patterns;
    const PatternMode mode = splitPatternExpression("needle", patterns);
    SearchRequest request{patterns,  mode, "needle", "*.txt",   ".",      0,       true,
                          addTitles, stop, sink,     nameDigit, warnings, launcher};
    SearchOutcome fromDeep;
    runSearchJob(request, fromDeep);
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(fromDeep.files, std::vector<std::string>(markers.end() - 2, markers.end()));

    const SearchOutcome whole = run("needle", 0, true);
    EXPECT_EQ(whole.files, markers);
    EXPECT_EQ(whole.skipped, 0) << sink.log().substr(0, 2000);
    EXPECT_TRUE(warnings.warnings.empty());

    removeTreeAt(top, "dddddddd");
    close(top);
}
#endif

TEST_F(SearchJobTest, StopDuringTheSearchWritesNoPage) {
    const std::string filler(120000, 'x');
    for (int i = 0; i < 5; ++i) {
        writeFile("f" + std::to_string(i) + ".txt", filler + "\nneedle\n");
    }
    for (const char* expression : {"needle&other", "other|needle"}) {
        sink.events.clear();
        sink.drains = 0;
        // STOP arrives during the first step's drain: that step still runs,
        // the next abort test ends the job.
        sink.onDrain = [this](int drainNumber) {
            if (drainNumber == 2) {
                stop.requestStop();
            }
        };
        stop.reset();
        const SearchOutcome outcome = run(expression);
        EXPECT_TRUE(outcome.aborted) << expression;
        EXPECT_TRUE(outcome.files.empty());
        EXPECT_EQ(sink.drains, 2) << expression << ": " << sink.log();
        ASSERT_GE(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[sink.events.size() - 2], "S:Search aborted...");
        EXPECT_EQ(sink.events.back(), "P:0");
    }
    EXPECT_TRUE(pagesWritten().empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(nameDigit.digit, '5');
}

// The walk asks for STOP after each folder and every few hundred entries
// within one; STOP there ends the job at once: no search, no page.
TEST_F(SearchJobTest, StopDuringTheWalkEndsTheJobThere) {
    for (int i = 0; i < 3; ++i) {
        writeFile("sub" + std::to_string(i) + "/f.txt", "needle\n");
    }
    for (int i = 0; i < 2 * kEntriesPerCheck + 10; ++i) {
        writeFile("wide/w" + std::to_string(i) + ".txt", "needle\n");
    }
    struct Case {
        bool recurse;
        int threadCount;
    };
    for (const Case& c : {Case{true, 1}, Case{true, 2}, Case{false, 1}, Case{false, 4}}) {
        const std::string where = std::string(c.recurse ? "recurse" : "wide folder") + " threads " +
                                  std::to_string(c.threadCount);
        if (!c.recurse) {
            folder_ /= "wide";
        }
        sink.events.clear();
        sink.walkChecks = 0;
        std::int64_t foundAtStop = -1;
        sink.onWalk = [&](int check, std::int64_t filesFound) {
            if (check == 1) {
                foundAtStop = filesFound;
                stop.requestStop();
            }
        };
        stop.reset();
        threads = c.threadCount;
        const SearchOutcome outcome = run("needle", 0, c.recurse);
        if (!c.recurse) {
            folder_ = folder_.parent_path();
        }
        EXPECT_TRUE(outcome.aborted) << where;
        EXPECT_TRUE(outcome.files.empty()) << where;
        EXPECT_EQ(sink.walkChecks, 1) << where << ": the walk went on after STOP";
        if (c.recurse) {
            EXPECT_EQ(foundAtStop, 0) << where << ": the start folder holds no file";
        } else {
            EXPECT_GT(foundAtStop, 0) << where;
            EXPECT_LT(foundAtStop, kEntriesPerCheck) << where;
        }
        EXPECT_EQ(sink.log(), "S:Scanning folders|D|S:Search aborted...|P:0") << where;
    }
    EXPECT_TRUE(pagesWritten().empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(nameDigit.digit, '5');

    // Without STOP the whole tree is walked, and the count grows.
    sink.onWalk = [&](int, std::int64_t filesFound) { EXPECT_GE(filesFound, 0); };
    stop.reset();
    sink.walkChecks = 0;
    EXPECT_EQ(run("needle", 0, true).files.size(), 3u + 2 * kEntriesPerCheck + 10);
    EXPECT_GE(sink.walkChecks, 5 + 2);  // five folders, and twice within the wide one
    EXPECT_EQ(walkStatusText(12345), "Scanning folders: 12,345 files");
    EXPECT_EQ(walkStatusText(999), "Scanning folders: 999 files");
    EXPECT_EQ(walkStatusText(1000000), "Scanning folders: 1,000,000 files");
}

TEST_F(SearchJobTest, AddTitlesIsReadWhenThePageIsWritten) {
    writeFile("page.html", "<title>Found it</title>\nneedle\n");
    sink.onDrain = [this](int) { addTitles = 1; };
    run("needle");
    EXPECT_NE(readPage('6').find("<TABLE"), std::string::npos);
}

void* noMemory(std::size_t) {
    return nullptr;
}
// Small blocks (keyword sets) but no scan buffer.
void* noLargeBlocks(std::size_t size) {
    return size > 40000 ? nullptr : std::malloc(size);
}

// Memory that runs out while compiling or while scanning ends the search
// with the engine's message and no page; the caller goes on.
TEST_F(SearchJobTest, ExhaustedEngineMemoryEndsTheSearchWithItsMessage) {
    writeFile("a.txt", "needle\n");
    writeFile("b.txt", "other\n");
    for (auto memory : {noMemory, noLargeBlocks}) {
        for (const char* expression : {"needle", "needle&other", "other|needle"}) {
            engineMemory = memory;
            sink.events.clear();
            warnings.warnings.clear();
            const SearchOutcome outcome = run(expression);
            EXPECT_EQ(outcome.failure, "memory exhausted") << expression;
            EXPECT_TRUE(outcome.files.empty());
            EXPECT_EQ(warnings.warnings, std::vector<std::string>{"memory exhausted"});
            EXPECT_EQ(sink.events.back(), "P:0") << sink.log();
        }
    }
    EXPECT_TRUE(pagesWritten().empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(nameDigit.digit, '5');

    engineMemory = nullptr;
    warnings.warnings.clear();
    EXPECT_EQ(run("needle").files.size(), 1u) << "the next search works";
    EXPECT_TRUE(warnings.warnings.empty());
}

// Memory that runs out on the job's thread (the walk's lists) or in every
// reader (their buffers) ends the run with the engine's message and no
// page, never an abort; a failure on the job's thread cancels the reads the
// workers have begun, even of a file that never ends. (A reader short of
// memory while another is left stands down instead: parallel_job_test.)
TEST_F(SearchJobTest, MemoryThatRunsOutAnywhereEndsTheRunWithItsMessage) {
    writeFile("a.txt", "needle other\n");
    writeFile("b.txt", "needle other\n");
    writeFile("sub/c.txt", "needle other\n");
    struct Case {
        const char* where;
        const char* exhausted;  // the file or folder where memory runs out
        bool endlessA;          // a.txt reads for ever meanwhile, in a worker
        std::vector<int> threadCounts;
    };
    const Case cases[] = {
        {"reader", "b.txt", false, {1, 2, 4}},
        {"walk", "sub", false, {1, 4}},
        {"walk beside an endless read", "sub", true, {2, 4}},
    };
    for (const Case& c : cases) {
        test::FaultyEnvironment caseFaults;
        faults = &caseFaults;
        caseFaults.exhaustMemoryAt(c.exhausted);
        if (c.endlessA) {
            caseFaults.makeEndless("a.txt");
        }
        for (const int threadCount : c.threadCounts) {
            for (const char* expression : {"needle", "needle&other", "other|needle"}) {
                const std::string what = std::string(c.where) + " threads " +
                                         std::to_string(threadCount) + " " + expression;
                threads = threadCount;
                sink.events.clear();
                warnings.warnings.clear();
                const SearchOutcome outcome = run(expression, 0, true);
                EXPECT_EQ(outcome.failure, "memory exhausted") << what;
                EXPECT_FALSE(outcome.aborted) << what;
                EXPECT_TRUE(outcome.files.empty()) << what;
                EXPECT_EQ(warnings.warnings, std::vector<std::string>{"memory exhausted"}) << what;
                EXPECT_EQ(sink.events.back(), "P:0") << what << ": " << sink.log();
            }
        }
        faults = nullptr;
    }
    EXPECT_TRUE(pagesWritten().empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(nameDigit.digit, '5');
}

// With workers, a qualifying file is told as soon as it and every file
// before it are decided, while the walk still runs, in both loops; the list
// and its order are those of one thread.
TEST_F(SearchJobTest, WorkersTellQualifyingFilesWhileTheWalkRuns) {
    // Workers go back to work once a batch of files waits: enough folders
    // and files for several batches.
    for (int i = 0; i < 12; ++i) {
        for (int f = 0; f < 5; ++f) {
            writeFile("d" + std::to_string(i) + "/f" + std::to_string(f) + ".txt",
                      f % 3 == 0 ? "other\n" : "needle other\n");
        }
    }
    // The walk lingers at each folder, so that the workers get ahead of it.
    sink.onWalk = [](int, std::int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    for (const char* expression : {"needle", "needle&other", "zz|needle"}) {
        std::vector<std::string> byOne;
        for (const int threadCount : {1, 2}) {
            Told told(sink);
            results = &told;
            threads = threadCount;
            sink.events.clear();
            const SearchOutcome outcome = run(expression, 0, true);
            results = nullptr;
            EXPECT_EQ(told.paths, outcome.files) << expression;
            EXPECT_EQ(told.paths.size(), 12u * 3) << expression;
            if (threadCount == 1) {
                EXPECT_EQ(told.duringWalk, 0) << expression;
                byOne = told.paths;
            } else {
                EXPECT_EQ(told.paths, byOne) << expression;
                EXPECT_GT(told.duringWalk, 0) << expression << ": nothing told during the walk";
            }
        }
    }
}

// A first qualifying file is decided and told while the walk goes on,
// though it is far fewer than the batch the workers wait for otherwise.
TEST_F(SearchJobTest, ALoneFirstFileIsToldWhileTheWalkRuns) {
    // Below the start folder, so that the worker has gone idle before it
    // is found.
    writeFile("d0/a.txt", "needle\n");
    for (int i = 1; i < 6; ++i) {
        writeFile("d" + std::to_string(i) + "/x.bin", "");
    }
    sink.onWalk = [](int, std::int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    Told told(sink);
    results = &told;
    threads = 2;
    const SearchOutcome outcome = run("needle", 0, true);
    results = nullptr;
    EXPECT_EQ(told.paths, outcome.files);
    EXPECT_EQ(told.paths.size(), 1u);
    EXPECT_EQ(told.duringWalk, 1);
}

#ifndef _WIN32
// A listed file swapped after the walk for a link to a device, or for a
// FIFO that holds the pattern, is refused with the reason, not read. The
// swap comes with the status that ends the walk, before the loop opens any
// file, so it holds wherever the listing puts the file.
TEST_F(SearchJobTest, AFileSwappedAfterTheWalkForADeviceOrFifoIsRefused) {
    writeFile("b.txt", "needle\n");
    const std::string swapped = (folder_ / "a.txt").string();
    int fifoEnds[2] = {-1, -1};
    for (const bool fifo : {false, true}) {
        writeFile("a.txt", std::string(4000, 'y') + "\n");
        sink.events.clear();
        sink.onStatus = [&](const std::string& text) {
            if (text != "2 files to search") {
                return;
            }
            ASSERT_EQ(::unlink(swapped.c_str()), 0);
            if (!fifo) {
                ASSERT_EQ(::symlink("/dev/zero", swapped.c_str()), 0);
                return;
            }
            ASSERT_EQ(::mkfifo(swapped.c_str(), 0600), 0);
            fifoEnds[0] = ::open(swapped.c_str(), O_RDONLY | O_NONBLOCK);
            fifoEnds[1] = ::open(swapped.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_EQ(::write(fifoEnds[1], "needle\n", 7), 7);
        };
        threads = 1;
        const SearchOutcome outcome = run("needle", 0, false, "a.txt b.txt");
        const std::string what = fifo ? "fifo" : "device link";
        EXPECT_EQ(outcome.files, std::vector<std::string>{(folder_ / "b.txt").string()}) << what;
        EXPECT_EQ(outcome.skipped, 1) << what;
        EXPECT_NE(sink.log().find("K:" + swapped + ":" + systemErrorText(EINVAL)),
                  std::string::npos)
            << what << ": " << sink.log();
        ::unlink(swapped.c_str());
    }
    ::close(fifoEnds[0]);
    ::close(fifoEnds[1]);
}

// How many descriptors the process has open.
int openDescriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The job's environment: counts the files opened inside their folders and
// by their paths, and the most descriptors the process held at any open.
class OpenCountingEnvironment final : public test::FaultyEnvironment {
public:
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t size) override {
        note(byPath);
        return FaultyEnvironment::openReader(path, size);
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path, std::int64_t size) override {
        note(inFolder);
        return FaultyEnvironment::openReaderIn(folder, name, path, size);
    }

    int byPath = 0;
    int inFolder = 0;
    int mostDescriptors = 0;

private:
    void note(int& count) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count;
        mostDescriptors = std::max(mostDescriptors, openDescriptors());
    }
    std::mutex mutex_;
};

// A tree of more folders than the usual limit of 1024 descriptors, each
// with a file: its files are read inside their folders where the walk can
// hold the folders open, by their paths beyond that, every one of them
// found, far fewer descriptors held than folders, none left behind.
TEST_F(SearchJobTest, AWideTreeIsReadWithFewFoldersHeldOpen) {
    constexpr int kFolders = 1100;
    for (int i = 0; i < kFolders; ++i) {
        writeFile("d" + std::to_string(i) + "/f.txt", i % 2 == 0 ? "needle\n" : "hay\n");
    }
    for (const int count : {1, 2}) {
        OpenCountingEnvironment counting;
        faults = &counting;
        threads = count;
        const int before = openDescriptors();
        const SearchOutcome outcome = run("needle", 0, true);
        EXPECT_EQ(outcome.files.size(), static_cast<std::size_t>(kFolders / 2)) << count;
        EXPECT_EQ(counting.inFolder + counting.byPath, kFolders) << count;
        EXPECT_GT(counting.inFolder, 0) << count;
        EXPECT_LT(counting.mostDescriptors - before, 600) << count;
        EXPECT_EQ(openDescriptors(), before) << count;
    }
    faults = nullptr;
}
#endif

// Each file's part of a result page, in the page's order, with its path:
// the plain page's link line, or the lines page's section.
std::vector<std::pair<std::string, std::string>> fileEntries(const std::string& page) {
    const bool lines = page.find("<section>") != std::string::npos;
    const std::string open = lines ? "<section>\r\n<h2><a href=\"" : "<BR><I><A HREF=\"";
    const std::string close = lines ? "</section>" : "\n";
    const std::string pathEnd = lines ? "</a>" : "</A>";
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t path = page.find("\">", at) + 2;
        const std::size_t end = page.find(close, at) + close.size();
        entries.emplace_back(page.substr(path, page.find(pathEnd, path) - path),
                             page.substr(at, end - at));
    }
    return entries;
}

std::vector<std::string> pathsOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) {
        paths.push_back(entry.first);
    }
    return paths;
}

// Every failure point of a small search, one at a time: the n-th open,
// read or folder listing of the run fails, for every n up to the count of
// a fault-free run (and one more, which fails nothing). A failure that
// stays (the file or folder fails every time after) is told and listed
// with its reason as the job tells such failures (a start folder that
// cannot be listed is warned of and ends the job; a qualifying file whose
// lines cannot be read shows why in place of its lines), and nothing else
// is lost: every other file keeps its answer, its place and its part of
// the page. A failure that does not stay is told so too, or else was got
// over: the page is then the fault-free one. Any-of and all-of, files with
// and without the patterns, one read in several reads, with and without
// matching lines, one thread and two.
TEST_F(SearchJobTest, EachFailingOpenReadOrListingIsToldAndLosesNothingElse) {
    using Operation = test::FaultyEnvironment::Operation;
    std::string filler;
    while (filler.size() < 300000) {
        filler += "a line that holds neither pattern\n";
    }
    writeFile("a.txt", "alpha\nbeta\n");
    writeFile("b.htm", "<p>beta</p>\n");
    writeFile("c.txt", "gamma\n");
    writeFile("long.txt", filler + "beta alpha\n");
    writeFile("sub/d.txt", "beta\nalpha\n");
    writeFile("sub/e.txt", "nothing here\n");
    const struct {
        Operation kind;
        const char* name;
        int error;
    } kinds[] = {{Operation::Open, "open", EACCES},
                 {Operation::Read, "read", EIO},
                 {Operation::Listing, "listing", EACCES}};
    int gotOver = 0;  // failures that did not stay and were got over
    for (const char* expression : {"alpha|beta", "alpha&beta", "beta|gamma|alpha"}) {
        for (const int lines : {-1, 10}) {
            showLines = lines;
            for (const int count : {1, 2}) {
                threads = count;
                test::FaultyEnvironment clean;
                clean.countOperations();
                faults = &clean;
                const SearchOutcome expected = run(expression, 0, true);
                const std::string cleanPage = readPage(nameDigit.digit);
                const auto cleanEntries = fileEntries(cleanPage);
                ASSERT_EQ(expected.skipped, 0);
                ASSERT_GE(expected.files.size(), 3u) << expression;
                ASSERT_EQ(pathsOf(cleanEntries), expected.files);
                for (const auto& kind : kinds) {
                    const int points = clean.operations(kind.kind);
                    ASSERT_GT(points, 0) << kind.name;
                    const std::string reason = systemErrorText(kind.error);
                    for (const bool persistent : {true, false}) {
                        for (int n = 1; n <= points + 1; ++n) {
                            SCOPED_TRACE(std::string(expression) + " -j " + std::to_string(count) +
                                         (lines < 0 ? "" : " --lines") + ", failing " + kind.name +
                                         " " + std::to_string(n) + " of " + std::to_string(points) +
                                         (persistent ? " for good" : " once"));
                            test::FaultyEnvironment faulty;
                            faulty.failNth(kind.kind, n, kind.error, persistent);
                            faults = &faulty;
                            sink.events.clear();
                            warnings.warnings.clear();
                            const char digitBefore = nameDigit.digit;
                            const SearchOutcome outcome = run(expression, 0, true);
                            const std::string failed = faulty.countedFailure();
                            if (n > points) {
                                EXPECT_EQ(failed, "");
                                EXPECT_EQ(outcome.files, expected.files);
                                EXPECT_EQ(readPage(nameDigit.digit), cleanPage);
                                continue;
                            }
                            ASSERT_NE(failed, "") << "the fault-free run had this operation";
                            if (kind.kind == Operation::Listing && n == 1) {
                                // The start folder: nothing to search, no page.
                                EXPECT_TRUE(outcome.folderUnlisted);
                                EXPECT_EQ(warnings.warnings,
                                          std::vector<std::string>{"Cannot search the folder \"" +
                                                                   failed + "\": " + reason});
                                EXPECT_EQ(nameDigit.digit, digitBefore);
                                continue;
                            }
                            EXPECT_TRUE(warnings.warnings.empty());
                            const std::string page = readPage(nameDigit.digit);
                            if (!persistent && page == cleanPage) {
                                EXPECT_EQ(outcome.files, expected.files);
                                ++gotOver;
                                continue;
                            }
                            // The failed file, or the files below the failed
                            // folder, are the only ones that may be missing;
                            // every other one is as it was.
                            const auto entries = fileEntries(page);
                            std::vector<std::pair<std::string, std::string>> kept;
                            for (const auto& entry : cleanEntries) {
                                const std::string& file = entry.first;
                                if (file != failed && file.rfind(failed + kPathSeparator, 0) != 0) {
                                    kept.push_back(entry);
                                }
                            }
                            if (outcome.skipped == 0 && lines >= 0 &&
                                outcome.files == expected.files) {
                                // Its lines could not be read: it is shown
                                // with the reason in their place.
                                ASSERT_EQ(pathsOf(entries), expected.files);
                                for (std::size_t i = 0; i < entries.size(); ++i) {
                                    if (entries[i].first == failed) {
                                        EXPECT_NE(entries[i].second.find(
                                                      escapeHtml(linesErrorText(reason))),
                                                  std::string::npos)
                                            << entries[i].second;
                                    } else {
                                        EXPECT_EQ(entries[i], cleanEntries[i]);
                                    }
                                }
                                continue;
                            }
                            EXPECT_EQ(entries, kept) << page;
                            EXPECT_EQ(outcome.files, pathsOf(kept));
                            EXPECT_EQ(outcome.skipped, 1);
                            EXPECT_EQ(skippedEvents(sink),
                                      std::vector<std::string>{"K:" + failed + ":" + reason});
                            const std::string listed =
                                lines < 0 ? "<I>" + escapeHtml(failed) + "</I>: " + reason
                                          : "<td>" + escapeHtml(failed) + ": " + reason + "</td>";
                            EXPECT_NE(page.find(listed), std::string::npos) << page;
                        }
                    }
                }
            }
        }
    }
    showLines = -1;
    faults = nullptr;
    // Each file is read once for all its patterns and its lines: a read
    // that fails once is told as one that fails for good, never got over
    // by reading the file again.
    EXPECT_EQ(gotOver, 0);
}

}  // namespace
}  // namespace korvalin
