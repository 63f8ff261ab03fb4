// The job with 1, 2 and 4 threads on random folders and expressions: every
// event the front end sees (skipped items and listed paths among them), the
// outcome, the diagnostics and the page are the same whole. Some files are
// collected but cannot be opened, some read with an error, and STOP comes at
// a random drain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "job/search_job.h"
#include "tests/engine/engine_model.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// Every report as one line of a log; STOP is pressed at drain `stopAt`, or
// when negative at the walk's checkpoint -stopAt.
class LoggingSink : public ProgressSink {
public:
    LoggingSink(StopToken& stop, int stopAt) : stop_(stop), stopAt_(stopAt) {}

    void showStatus(const std::string& text) override { log += "S:" + text + "\n"; }
    void setProgressRange(std::int64_t upper) override {
        log += "R:" + std::to_string(upper) + "\n";
    }
    void setProgressPos(std::int64_t position) override {
        log += "P:" + std::to_string(position) + "\n";
    }
    void skipped(const std::string& path, const std::string& reason) override {
        log += "K:" + path + ":" + reason + "\n";
    }
    void drainMessages() override {
        log += "D\n";
        if (++drains_ == stopAt_) {
            stop_.requestStop();
        }
    }
    void walking(std::int64_t filesFound) override {
        log += "W:" + std::to_string(filesFound) + "\n";
        if (++walkChecks_ == -stopAt_) {
            stop_.requestStop();
        }
    }

    std::string log;

private:
    StopToken& stop_;
    const int stopAt_;
    int drains_ = 0;
    int walkChecks_ = 0;
};

// One random scenario, rebuilt identically for every run.
struct Scenario {
    unsigned seed;
    std::string expression;
    SearchFlags flags;
    bool recurse;
    int stopAt;          // at drain n > 0, at walk checkpoint -n < 0; 0: never
    int showLines = -1;  // as SearchRequest::showLines
};

const char* const kWords[] = {"alpha", "Beta", "gamma", "del_ta", "eps", "zeta9"};

std::string randomText(std::mt19937& rng) {
    std::string text;
    const int lines = static_cast<int>(rng() % 12);
    for (int l = 0; l < lines; ++l) {
        const int words = static_cast<int>(rng() % 6);
        for (int w = 0; w < words; ++w) {
            text += rng() % 3 == 0 ? std::string("x") : kWords[rng() % 6];
            text += " -_\r"[rng() % 4];
        }
        text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    if (rng() % 8 == 0) {
        text += std::string(150000, 'y') + " gamma\n";  // a large file: drains each step
    }
    return text;
}

// Writes the tree for `scenario` below `root`.
// Writes the tree for `scenario` below `root`. Some files are listed but
// their open fails, and every read of some others fails: the faults come
// from `environment`, so the runs compare at fixed points (workers may read
// a file as soon as the walk has found it).
void buildTree(const Scenario& scenario, const fs::path& root,
               test::FaultyEnvironment& environment) {
    std::mt19937 rng(scenario.seed);
    const int files = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < files; ++i) {
        fs::path folder = root;
        if (rng() % 3 == 0) {
            folder /= "sub" + std::to_string(rng() % 3);
        }
        const std::string name = "f" + std::to_string(i) + (rng() % 6 == 0 ? ".doc" : ".txt");
        switch (rng() % 12) {
            case 0:  // collected, but its open fails
                environment.failOpen(name, EACCES);
                break;
            case 1:  // every read of it fails
                environment.failReads(name, EIO);
                break;
            default:
                break;
        }
        test::writeFile(folder / name, randomText(rng));
    }
}

// What a run's readers may be short of: scan buffers (the engine's blocks
// over 40000 bytes; keyword sets come in small ones), or opens of files,
// past which an open throws std::bad_alloc as an allocation of a reader
// would. Either every worker gets `budget` of it and the job's own thread
// all it asks for, or the job's thread is refused its first `budget` asks
// and the workers get all. Global, since the engine's memory seam is a
// plain function; begun on the job's thread before a run, ended after it.
enum class Rationed { Nothing, ScanBuffers, Opens };
class Ration {
public:
    void begin(Rationed what, int budget, bool jobShort) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        budget_ = budget;
        jobShort_ = jobShort;
        job_ = std::this_thread::get_id();
        used_.clear();
    }
    void end() { begin(Rationed::Nothing, 0, false); }
    // Whether the calling thread may have one more of `what`.
    bool grant(Rationed what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (what != what_) {
            return true;
        }
        const std::thread::id self = std::this_thread::get_id();
        const bool short_ = (self == job_) == jobShort_;
        if (!short_) {
            return true;
        }
        const int asked = ++used_[self];
        if (jobShort_ ? asked > budget_ : asked <= budget_) {
            return true;
        }
        ++(jobShort_ ? jobRefused : workersRefused);
        return false;
    }
    // Over every run; read between runs.
    int jobRefused = 0;
    int workersRefused = 0;

private:
    std::mutex mutex_;
    Rationed what_ = Rationed::Nothing;
    int budget_ = 0;
    bool jobShort_ = false;
    std::thread::id job_;
    std::map<std::thread::id, int> used_;
};
Ration ration;

void* rationedEngineMemory(std::size_t size) {
    if (size > 40000 && !ration.grant(Rationed::ScanBuffers)) {
        return nullptr;
    }
    return std::malloc(size);
}

// Opens of the files searched take from the ration, by path or inside
// their folders alike.
class RationedEnvironment : public test::FaultyEnvironment {
public:
    std::unique_ptr<Reader> openReader(const std::string& path, std::int64_t listedSize) override {
        takeOpen();
        return FaultyEnvironment::openReader(path, listedSize);
    }
    std::unique_ptr<Reader> openReaderIn(const FolderAnchor& folder, const char* name,
                                         const std::string& path,
                                         std::int64_t listedSize) override {
        takeOpen();
        return FaultyEnvironment::openReaderIn(folder, name, path, listedSize);
    }

private:
    static void takeOpen() {
        if (!ration.grant(Rationed::Opens)) {
            throw std::bad_alloc();
        }
    }
};

// The paths told as soon as they qualify (what --list prints).
class ListingSink : public ResultSink {
public:
    void fileQualified(const std::string& path) override { listed.push_back(path); }
    std::vector<std::string> listed;
};

struct JobRecord {
    std::string log;
    std::vector<std::string> listed;
    std::int64_t skipped;
    bool aborted;
    std::vector<std::string> files;
    std::string failure;
    std::string diagnostics;
    std::vector<std::string> warnings;
    std::string page;
};

JobRecord runScenario(const Scenario& scenario, int threads, const fs::path& scratch) {
    const fs::path root = scratch / ("tree" + std::to_string(threads));
    const fs::path pages = scratch / ("pages" + std::to_string(threads));
    fs::create_directories(root);
    fs::create_directories(pages);
    test::setVariable("TEMPDIR", pages.string().c_str());
    RationedEnvironment environment;
    buildTree(scenario, root, environment);

    TextList patterns;
    const PatternMode mode = splitPatternExpression(scenario.expression, patterns);
    StopToken stop;
    LoggingSink sink(stop, scenario.stopAt);
    test::RecordingWarnings warnings;
    test::RecordingLauncher launcher;
    const int addTitles = 1;
    test::MemoryNameDigits nameDigit{'3'};
    SearchRequest request{patterns,      mode,           scenario.expression, "*.txt",
                          root.string(), scenario.flags, scenario.recurse,    addTitles,
                          stop,          sink,           nameDigit,           warnings,
                          launcher};
    request.threads = threads;
    request.environment = &environment;
    request.engineMemory = rationedEngineMemory;
    request.showLines = scenario.showLines;
    ListingSink listing;
    request.results = &listing;
    SearchOutcome outcome;
    testing::internal::CaptureStderr();
    runSearchJob(request, outcome);

    JobRecord run;
    run.diagnostics = testing::internal::GetCapturedStderr();
    run.aborted = outcome.aborted;
    run.failure = outcome.failure;
    run.warnings = warnings.warnings;
    // Paths and the page are compared below the tree's own folder name.
    auto relative = [&](std::string text) {
        for (std::size_t at; (at = text.find(root.string())) != std::string::npos;) {
            text.replace(at, root.string().size(), "ROOT");
        }
        // The page's links spell the folder in URL form (on Windows with
        // "/" and "C|"): its last name is what differs between the runs.
        const std::string treeName = root.filename().string();
        for (std::size_t at; (at = text.find(treeName)) != std::string::npos;) {
            text.replace(at, treeName.size(), "TREE");
        }
        return text;
    };
    run.log = relative(sink.log);
    run.skipped = outcome.skipped;
    for (const std::string& file : listing.listed) {
        run.listed.push_back(relative(file));
    }
    for (const std::string& file : outcome.files) {
        run.files.push_back(relative(file));
    }
    run.diagnostics = relative(run.diagnostics);
    run.page = relative(test::readFileOrEmpty(pages / "$RES$4.html"));
    fs::remove_all(root);
    fs::remove_all(pages);
    return run;
}

Scenario randomScenario(std::mt19937& rng) {
    Scenario scenario;
    scenario.seed = static_cast<unsigned>(rng());
    const int count = static_cast<int>(rng() % 4);  // 0 to 3 patterns
    const char* joint = rng() % 2 == 0 ? "|" : "&";
    for (int p = 0; p < count; ++p) {
        // Now and then a blank piece: an empty pattern, which every line holds.
        const std::string word = rng() % 10 == 0 ? " " : kWords[rng() % 6];
        scenario.expression += (p > 0 ? joint : "") + word;
    }
    if (count == 0) {
        scenario.expression = joint;
    }
    scenario.flags = static_cast<SearchFlags>((rng() % 2 == 0 ? kFlagIgnoreCase : 0) |
                                              (rng() % 2 == 0 ? kFlagWholeWord : 0));
    scenario.recurse = rng() % 2 == 0;
    switch (rng() % 6) {
        case 0:
        case 1:
            scenario.stopAt = 1 + static_cast<int>(rng() % 12);
            break;
        case 2:
            scenario.stopAt = -1 - static_cast<int>(rng() % 3);  // in the walk
            break;
        default:
            scenario.stopAt = 0;
            break;
    }
    return scenario;
}

// Fails unless the run with several threads, `many`, saw and left what the
// run with one, `one`, did.
void expectSameRun(const JobRecord& one, const JobRecord& many, const std::string& where) {
    ASSERT_EQ(many.log, one.log) << where;
    if (one.aborted) {
        // Workers tell of the files they have decided as soon as every
        // file before them is decided, the walk included, so before STOP
        // they may have told of more; each list is the start of the other.
        const std::size_t common = std::min(many.listed.size(), one.listed.size());
        ASSERT_TRUE(
            std::equal(one.listed.begin(), one.listed.begin() + common, many.listed.begin()))
            << where;
    } else {
        ASSERT_EQ(many.listed, one.listed) << where;
    }
    ASSERT_EQ(many.skipped, one.skipped) << where;
    ASSERT_EQ(many.aborted, one.aborted) << where;
    ASSERT_EQ(many.files, one.files) << where;
    ASSERT_EQ(many.failure, one.failure) << where;
    ASSERT_EQ(many.diagnostics, one.diagnostics) << where;
    ASSERT_EQ(many.warnings, one.warnings) << where;
    ASSERT_EQ(many.page, one.page) << where;
}

TEST(ParallelJob, EveryThreadCountGivesTheSameEventsAndOutcome) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    test::SavedEnvironment savedTempDir{"TEMPDIR"};
    test::ScratchFolder scratch{"korvalin-parallel"};
    int aborted = 0;
    int found = 0;
    int pages = 0;
    int skipping = 0;
    for (int round = 0; round < 40; ++round) {
        const Scenario scenario = randomScenario(rng);
        const JobRecord one = runScenario(scenario, 1, scratch.path());
        for (int threads : {2, 4}) {
            const JobRecord many = runScenario(scenario, threads, scratch.path());
            const std::string where = "seed " + std::to_string(seed) + " round " +
                                      std::to_string(round) + " expression [" +
                                      scenario.expression + "] threads " + std::to_string(threads);
            ASSERT_NO_FATAL_FAILURE(expectSameRun(one, many, where));
        }
        aborted += one.aborted ? 1 : 0;
        found += one.files.empty() ? 0 : 1;
        pages += one.page.empty() ? 0 : 1;
        skipping += one.skipped > 0 ? 1 : 0;
    }
    // The rounds must have tried both endings, or they proved little.
    EXPECT_GT(aborted, 0) << "seed " << seed;
    EXPECT_GT(found, 0) << "seed " << seed;
    EXPECT_GT(pages, 0) << "seed " << seed;
    EXPECT_GT(skipping, 0) << "seed " << seed;
}

// Memory that runs short for every worker (scan buffers that cannot be
// had, or opens that throw std::bad_alloc, at once or after a few), or for
// the job's own thread at first, with or without lines: the workers short
// of it stand down, the job's thread has others stand down until it has
// what it needs, and the readers left decide every file with the answers,
// events and page of one thread.
TEST(ParallelJob, ReadersShortOfMemoryStandDownWithTheSameAnswers) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    test::SavedEnvironment savedTempDir{"TEMPDIR"};
    test::ScratchFolder scratch{"korvalin-short"};
    int found = 0;
    for (int round = 0; round < 24; ++round) {
        Scenario scenario = randomScenario(rng);
        scenario.showLines = static_cast<int>(rng() % 3) - 1;  // none, all, one
        const Rationed what = round % 2 == 0 ? Rationed::ScanBuffers : Rationed::Opens;
        const bool jobShort = round % 4 >= 2;
        const JobRecord one = runScenario(scenario, 1, scratch.path());
        for (int threads : {2, 3, 5}) {
            // The job's thread can be refused once for each worker.
            const int budget = static_cast<int>(rng() % (jobShort ? threads : 3));
            ration.begin(what, budget, jobShort);
            const JobRecord many = runScenario(scenario, threads, scratch.path());
            ration.end();
            const std::string where =
                "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                " expression [" + scenario.expression + "] threads " + std::to_string(threads) +
                (what == Rationed::Opens ? " opens " : " scan buffers ") + std::to_string(budget) +
                (jobShort ? " refused to the job" : " for each worker") + " lines " +
                std::to_string(scenario.showLines);
            ASSERT_NO_FATAL_FAILURE(expectSameRun(one, many, where));
        }
        found += one.files.empty() ? 0 : 1;
    }
    // Both rations must have been felt, or the rounds proved little.
    EXPECT_GT(ration.workersRefused, 0) << "seed " << seed;
    EXPECT_GT(ration.jobRefused, 0) << "seed " << seed;
    EXPECT_GT(found, 0) << "seed " << seed;
}

// Many alternatives (and several patterns all of which a file must hold),
// some of them beginning, repeating or standing inside one another: every
// thread count lists the files that the plain model finds pattern by
// pattern, with the same events.
TEST(ParallelJob, ManyPatternsGiveTheModelsFilesOnEveryThreadCount) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    test::SavedEnvironment savedTempDir{"TEMPDIR"};
    test::ScratchFolder scratch{"korvalin-many"};
    test::setVariable("TEMPDIR", scratch.path().c_str());
    const fs::path root = fs::path(scratch.path()) / "tree";
    auto word = [&rng] {
        std::string w;
        const int length = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < length; ++i) {
            w += "abcdeAB_"[rng() % 8];
        }
        return w;
    };
    std::vector<std::string> texts;
    std::vector<std::string> written;  // every word of every file
    for (int f = 0; f < 40; ++f) {
        std::string text;
        const int words = static_cast<int>(rng() % 12);
        for (int w = 0; w < words; ++w) {
            written.push_back(word());
            text += written.back() + (rng() % 4 == 0 ? "\r\n" : " ");
        }
        texts.push_back(text);
        test::writeFile(root / ("f" + std::to_string(100 + f) + ".txt"), text);
    }
    int found = 0;
    for (int round = 0; round < 12; ++round) {
        const bool anyOf = round % 2 == 0;
        const SearchFlags flags = static_cast<SearchFlags>((rng() % 2 == 0 ? kFlagIgnoreCase : 0) |
                                                           (rng() % 2 == 0 ? kFlagWholeWord : 0));
        const int count = anyOf ? 300 : 2 + static_cast<int>(rng() % 3);
        std::vector<std::string> words;
        std::string expression;
        for (int p = 0; p < count; ++p) {
            // Longer words for any-of, so that not every file qualifies;
            // for all-of words of the files, now and then the beginning of
            // the first pattern, which may be found only where that one is.
            if (anyOf) {
                words.push_back(word() + word() + word());
            } else if (p > 0 && rng() % 2 == 0) {
                words.push_back(words[0].substr(0, 1 + rng() % words[0].size()));
            } else {
                words.push_back(written[rng() % written.size()]);
            }
            expression += (p > 0 ? (anyOf ? "|" : "&") : "") + words.back();
        }
        std::vector<std::string> expected;
        for (std::size_t f = 0; f < texts.size(); ++f) {
            const std::string text = model::textMode(texts[f]);
            auto holds = [&](const std::string& w) {
                return model::countMatchingLines(w, text, (flags & kFlagIgnoreCase) != 0,
                                                 (flags & kFlagWholeWord) != 0) > 0;
            };
            if (anyOf ? std::any_of(words.begin(), words.end(), holds)
                      : std::all_of(words.begin(), words.end(), holds)) {
                expected.push_back((root / ("f" + std::to_string(100 + f) + ".txt")).string());
            }
        }
        found += expected.empty() ? 0 : 1;
        std::string firstLog;
        for (const int threads : {1, 2}) {
            TextList patterns;
            const PatternMode mode = splitPatternExpression(expression, patterns);
            StopToken stop;
            LoggingSink sink(stop, 0);
            test::RecordingWarnings warnings;
            test::RecordingLauncher launcher;
            const int addTitles = 0;
            test::MemoryNameDigits nameDigit{'3'};
            SearchRequest request{patterns,  mode,     expression, "*.txt", root.string(),
                                  flags,     false,    addTitles,  stop,    sink,
                                  nameDigit, warnings, launcher};
            request.threads = threads;
            request.writePage = false;
            SearchOutcome outcome;
            runSearchJob(request, outcome);
            std::sort(outcome.files.begin(), outcome.files.end());
            const std::string where = "seed " + std::to_string(seed) + " round " +
                                      std::to_string(round) + " threads " +
                                      std::to_string(threads) + " expression " + expression;
            EXPECT_EQ(outcome.files, expected) << where;
            if (threads == 1) {
                firstLog = sink.log;
            } else {
                EXPECT_EQ(sink.log, firstLog) << where;
            }
        }
    }
    EXPECT_GT(found, 0) << "seed " << seed << ": no round found a file";
}

// A file large enough for a read to notice STOP: with STOP at the first
// step's drain, one thread never reports it, so neither may the workers
// that decided it while the walk ran.
TEST(ParallelJob, AfterStopNoThreadCountReportsMore) {
    test::SavedEnvironment savedTempDir{"TEMPDIR"};
    test::ScratchFolder scratch{"korvalin-parallel-stop"};
    const fs::path root = fs::path(scratch.path()) / "tree";
    test::writeFile(root / "big.txt", "needle\n" + std::string(6 << 20, 'y') + "\nneedle\n");
    test::writeFile(root / "small.txt", "needle\n");
    test::setVariable("TEMPDIR", scratch.path().c_str());
    for (const char* expression : {"needle", "needle&y", "zz|needle"}) {
        for (int threads : {1, 2, 4}) {
            TextList patterns;
            const PatternMode mode = splitPatternExpression(expression, patterns);
            StopToken stop;
            LoggingSink sink(stop, 2);  // drain 1 ends the walk, drain 2 is step 0's
            test::RecordingWarnings warnings;
            test::RecordingLauncher launcher;
            const int addTitles = 0;
            test::MemoryNameDigits nameDigit{'3'};
            SearchRequest request{patterns,  mode,     expression, "*.txt", root.string(),
                                  0,         false,    addTitles,  stop,    sink,
                                  nameDigit, warnings, launcher};
            request.threads = threads;
            ListingSink listing;
            request.results = &listing;
            SearchOutcome outcome;
            runSearchJob(request, outcome);
            EXPECT_TRUE(outcome.aborted) << expression << " threads " << threads;
            EXPECT_TRUE(listing.listed.empty()) << expression << " threads " << threads;
            EXPECT_EQ(sink.log.find("K:"), std::string::npos) << sink.log;
            EXPECT_TRUE(launcher.opened.empty());
        }
    }
}

}  // namespace
}  // namespace korvalin
