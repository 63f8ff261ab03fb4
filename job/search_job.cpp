// The search job: collects the candidate files, decides each one with the
// engine and has the result page written.
#include "job/search_job.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/pattern_survey.h"
#include "job/file_collection.h"
#include "job/lines_page.h"
#include "job/result_page.h"
#include "job/skipped_items.h"
#include "job/step_answers.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace korvalin {

Environment& environmentOf(const SearchRequest& request) {
    return request.environment != nullptr ? *request.environment : systemEnvironment();
}

namespace {

// Files above this size get a drain before each of their steps, so that a
// long scan never follows a long scan without the front end being served.
constexpr std::int64_t kLargeFileBytes = 100000;

// The step schedule shared by both loops. A step is the test of one file
// against one pattern; k is the step count when the step begins.
class StepSchedule {
public:
    StepSchedule(ProgressSink& progress, std::int64_t progressTotal)
        : progress_(progress), progressTotal_(progressTotal) {}

    // Drains every third step, and before every step on a large file.
    void drainTest(std::int64_t fileSize) {
        if (stepCount_ % 3 == 0 || fileSize > kLargeFileBytes) {
            progress_.drainMessages();
        }
    }

    // Moves the bar every tenth step, never to the very end, and counts the step.
    void progressUpdateAndCount() {
        if (stepCount_ % 10 == 0) {
            progress_.setProgressPos(std::min(stepCount_ + 1, progressTotal_ - 1));
        }
        ++stepCount_;
    }

private:
    ProgressSink& progress_;
    const std::int64_t progressTotal_;
    std::int64_t stepCount_ = 0;
};

// One pass over the file list in order, keeping or dropping each file. The
// kept files close up behind one another as the pass goes and the dropped
// ones are deleted from the end when it ends, so a pass costs time in
// proportion to the list (erasing each dropped file in place would move
// every file behind it, quadratic in the number of files). Files the pass
// did not reach stay, in order, behind the kept ones.
class FilePass {
public:
    explicit FilePass(TextList& files) : files_(files) {}
    ~FilePass() {
        while (more()) {
            keep();
        }
        while (files_.count() > kept_) {
            files_.deleteAt(files_.count() - 1);
        }
    }
    FilePass(const FilePass&) = delete;
    FilePass& operator=(const FilePass&) = delete;

    bool more() const { return next_ < files_.count(); }
    const TextItem& current() const { return files_[next_]; }
    void keep() {
        if (next_ != kept_) {
            files_.swapAt(kept_, next_);  // the items keep their addresses
        }
        ++kept_;
        ++next_;
    }
    void drop() { ++next_; }

private:
    TextList& files_;
    int next_ = 0;
    int kept_ = 0;
};

// The one place the job's failures go: each is told to the front end when it
// happens and kept for the page and the closing status.
class SkipRecorder {
public:
    explicit SkipRecorder(ProgressSink& progress) : progress_(progress) {}

    void folderSkipped(const std::string& path, const std::string& reason) {
        items.addFolder(path, reason);
        progress_.skipped(path, reason);
    }
    void fileSkipped(const std::string& path, int error) {
        fileSkipped(path, systemErrorText(error));
    }
    void fileSkipped(const std::string& path, const std::string& reason) {
        items.addFile(path, reason);
        progress_.skipped(path, reason);
    }

    SkippedItems items;

private:
    ProgressSink& progress_;
};

bool abortRequested(const SearchRequest& request) {
    return request.stop.stopRequested();
}

// Where the loops take each step's answer: from the workers, which decide
// each file whole, ahead of the job with several threads, on the job's own
// thread when it first asks with one. The loops, and so every event, are
// the same for any count.
class StepSource {
public:
    virtual ~StepSource() = default;
    // Opens the file for pattern i's step (any-of: once, for pattern 0);
    // 0, or the error number of an open that failed.
    virtual int open(const TextItem& file, int pattern) = 0;
    // Any-of, before pattern i > 0: rewinds the file; 0 or the error number.
    virtual int rewind(const TextItem& file, int pattern) = 0;
    // The answer for pattern i on the file opened (and perhaps rewound).
    virtual StepAnswer answer(const TextItem& file, int pattern) = 0;
    // The file's size when it was opened for its steps, or -1.
    virtual std::int64_t sizeAtOpen(const TextItem& file) = 0;
    // The loop is done with the file for now.
    virtual void fileDone() {}
    // The lines of a file that qualified (lines are wanted).
    virtual FileLines lines(const TextItem& file) = 0;
};

class StepsAhead final : public StepSource {
public:
    StepsAhead(const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers,
               const PatternSurvey* survey, const SearchRequest& request, int threads)
        : workers_(environmentOf(request), matchers, survey, request.stop, request.engineMemory,
                   request.mode, threads, kWindowPerThread * threads,
                   kCollectLeadPerThread * threads, request.showLines, request.lineLinks,
                   request.index) {}
    // A file as the walk appends it to the list, numbered in that order
    // (TextItem::order), which is the index the workers know it by. The
    // list reorders its slots as files drop out, but an item never moves.
    void add(const TextItem& file, const std::shared_ptr<const FolderAnchor>& folder) {
        assert(file.order == static_cast<int>(collected_.size()));
        collected_.push_back(&file);
        workers_.add(file.text, file.size, folder);
    }
    void collected() { workers_.collected(); }
    int open(const TextItem& file, int pattern) override {
        return errorOf(StepResult::OpenFailed, file, pattern);
    }
    int rewind(const TextItem& file, int pattern) override {
        return errorOf(StepResult::SeekFailed, file, pattern);
    }
    StepAnswer answer(const TextItem& file, int pattern) override {
        return workers_.answer(indexOf(file), pattern);
    }
    std::int64_t sizeAtOpen(const TextItem& file) override {
        return workers_.sizeAtOpen(indexOf(file));
    }
    FileLines lines(const TextItem& file) override { return workers_.takeLines(indexOf(file)); }
    void countLinesOnly() { workers_.countLinesOnly(); }

    // The qualifying files among those decided since the last call, in the
    // order of collection, up to the first file not decided yet: they are
    // final then, whatever the loops will ask. `patterns` > 0.
    std::vector<const TextItem*> newlyFinal(int patterns, PatternMode mode) {
        std::vector<const TextItem*> qualifying;
        decisions_.clear();
        workers_.decidedFrom(told_, decisions_);
        for (const FileDecision& decision : decisions_) {
            if (qualifies(decision, mode, patterns)) {
                qualifying.push_back(collected_[static_cast<std::size_t>(told_)]);
            }
            ++told_;
        }
        return qualifying;
    }
    // After each folder of the walk: the files found so far go to an idle
    // worker at once.
    void offerAdded() { workers_.offerAdded(); }
    // Whether newlyFinal has gone past `file` already.
    bool told(const TextItem& file) const { return indexOf(file) < told_; }

private:
    // Files decided ahead of the job for each worker thread, once the job
    // asks for answers; and while the walk still collects the files.
    static constexpr int kWindowPerThread = 8;
    static constexpr int kCollectLeadPerThread = 16384;

    // The error of the step's answer when it failed in the given way.
    int errorOf(StepResult failed, const TextItem& file, int pattern) {
        const StepAnswer answer = workers_.answer(indexOf(file), pattern);
        return answer.result == failed ? answer.error : 0;
    }

    // The index the workers know `file` by.
    int indexOf(const TextItem& file) const {
        assert(file.order >= 0 && file.order < static_cast<int>(collected_.size()));
        return file.order;
    }

    std::deque<const TextItem*> collected_;  // in the order of collection
    int told_ = 0;                           // files newlyFinal has gone past
    std::vector<FileDecision> decisions_;    // newlyFinal's scratch, kept for its capacity
    StepWorkers workers_;
};

// The job's engine: every pattern compiled once for the whole job, and the
// source of the step answers. An engine failure ends the search.
class JobEngine {
public:
    explicit JobEngine(const SearchRequest& request) : request_(request) {}

    // Compiles every pattern; false (with failure() set) when one cannot be.
    bool compile() {
        const int ignoreCase = wantsIgnoreCase(request_.flags) ? 1 : 0;
        const int wholeWord = wantsWholeWord(request_.flags) ? 1 : 0;
        const TextList& patterns = request_.patterns;
        matchers_.reserve(static_cast<std::size_t>(patterns.count()));
        for (int i = 0; i < patterns.count(); ++i) {
            matchers_.push_back(std::make_unique<FixedStringMatcher>(request_.engineMemory));
            matchers_.back()->setByteRules(request_.byteRules);
            matchers_.back()->setRegularExpressions(request_.regularExpressions);
            failure_ =
                matchers_.back()->setSearchPattern(ignoreCase, wholeWord, patterns[i].text.c_str());
            if (failure_ != nullptr) {
                return false;
            }
        }
        return true;
    }

    // Before the walk: starts the workers, which with several threads
    // decide the files as the walk finds them. Every thread count takes
    // the same path; one thread is the job's own.
    void startWorkers() {
        ahead_ = std::make_unique<StepsAhead>(matchers_, compileSurvey(), request_,
                                              workerCount(request_.threads));
        streaming_ = ahead_.get();
    }

    // The walk has appended `file` to the list.
    void fileCollected(const TextItem& file, const std::shared_ptr<const FolderAnchor>& folder) {
        if (ahead_) {
            ahead_->add(file, folder);
        }
    }

    // After each folder of the walk (and every few hundred entries): the
    // files found so far go to an idle worker, however few.
    void walkPaused() {
        if (ahead_) {
            ahead_->offerAdded();
        }
    }

    // The walk is over: the loops take their answers from here on.
    void start() {
        ahead_->collected();
        steps_ = std::move(ahead_);
    }

    // After STOP nothing is opened or answered but Stopped, whether the
    // answer is read now or was read ahead: every thread count then
    // reports the same files.
    int open(const TextItem& file, int pattern) {
        return stopSeen() ? 0 : steps_->open(file, pattern);
    }
    int rewind(const TextItem& file, int pattern) {
        return stopSeen() ? 0 : steps_->rewind(file, pattern);
    }

    // The file's size for the drain test: as the walk listed it, else as
    // the open for its steps found it (-1 when it never opened, or after
    // STOP, when nothing more is opened).
    std::int64_t stepSize(const TextItem& file) {
        if (file.size >= 0) {
            return file.size;
        }
        if (&file != sized_) {  // each of an any-of file's steps asks again
            if (stopSeen()) {
                return file.size;
            }
            sized_ = &file;
            sizeAtOpen_ = steps_->sizeAtOpen(file);
        }
        return sizeAtOpen_;
    }

    // For a search of several patterns: one survey of them all, so that
    // each block of a file is searched once for every pattern. The survey
    // folds ASCII letters and knows ASCII word bytes only, so it stands in
    // for the matchers only where the text rules answer the same: no
    // pattern folded under Unicode, and Word only with the byte rules. Null
    // when it does not apply or cannot be built (the patterns' own matchers
    // then search each block, still in one read of the file).
    const PatternSurvey* compileSurvey() {
        if (matchers_.size() < 2 || request_.regularExpressions) {
            return nullptr;
        }
        if (wantsWholeWord(request_.flags) && !request_.byteRules) {
            return nullptr;
        }
        for (const std::unique_ptr<FixedStringMatcher>& matcher : matchers_) {
            if (matcher->foldsUnicode()) {
                return nullptr;
            }
        }
        std::vector<std::string> texts;
        for (int i = 0; i < request_.patterns.count(); ++i) {
            texts.push_back(request_.patterns[i].text);
        }
        if (!PatternSurvey::fits(texts)) {
            return nullptr;
        }
        survey_ = std::make_unique<PatternSurvey>(request_.engineMemory);
        if (survey_->compile(wantsIgnoreCase(request_.flags) ? 1 : 0,
                             wantsWholeWord(request_.flags) ? 1 : 0, texts) != nullptr) {
            survey_.reset();
        }
        return survey_.get();
    }

    // The step's answer for pattern i; an engine failure is kept (and ends
    // the loops).
    StepAnswer answer(const TextItem& file, int pattern) {
        const StepAnswer stopped{StepResult::Stopped, 0, nullptr};
        if (stopSeen()) {
            return stopped;
        }
        const StepAnswer answer = steps_->answer(file, pattern);
        if (answer.result == StepResult::EngineFailed) {
            failure_ = answer.failure;
        } else if (stopSeen()) {
            return stopped;  // set while the file was read, here or ahead
        }
        // Once a file: its further answers come from the same decision,
        // and an any-of search of many patterns takes thousands of them.
        if (&file != streamedAt_) {
            streamedAt_ = &file;
            streamResults();
        }
        return answer;
    }

    void fileDone() {
        if (steps_) {
            steps_->fileDone();
        }
    }

    // Tells the request's result sink of the qualifying files the readers
    // have decided, in page order, as far as every file before them is
    // decided too; while the walk runs as well. Nothing after STOP.
    void streamResults() {
        if (streaming_ == nullptr || request_.results == nullptr || matchers_.empty() ||
            stopSeen()) {
            return;
        }
        for (const TextItem* file :
             streaming_->newlyFinal(request_.patterns.count(), request_.mode)) {
            tell(*file);
        }
    }

    // A file qualified: tells the request's result sink, unless
    // streamResults has, and with lines wanted keeps the file's lines for
    // the page.
    void qualified(const TextItem& file) {
        if (streaming_ == nullptr || !streaming_->told(file)) {
            tell(file);
        }
    }

    // The kept lines of each file of the list, in its order.
    std::vector<const FileLines*> linesInOrder(const TextList& files) const {
        static const FileLines kNone;
        std::vector<const FileLines*> lines;
        for (int i = 0; i < files.count(); ++i) {
            const auto found = lines_.find(files[i].order);
            lines.push_back(found != lines_.end() ? &found->second : &kNone);
        }
        return lines;
    }

    // Ends the workers; nothing is read afterwards.
    void finish() {
        streaming_ = nullptr;
        steps_.reset();
        ahead_.reset();
    }

    const char* failure() const { return failure_; }

private:
    // Tells the result sink of a qualifying file, and with lines wanted
    // keeps its lines for the page.
    void tell(const TextItem& file) {
        if (request_.results != nullptr) {
            request_.results->fileQualified(file.text);
        }
        if (request_.showLines < 0) {
            return;
        }
        FileLines lines = streaming_ != nullptr ? streaming_->lines(file) : FileLines();
        if (request_.results != nullptr) {
            request_.results->linesFound(file.text, lines);
        }
        if (request_.writePage) {
            keepWithinBudget(lines, keptBytes_);
            if (keptBytes_ >= kPageLinesBudget && streaming_ != nullptr) {
                streaming_->countLinesOnly();  // what is read from now on is not kept
            }
            lines_[file.order] = std::move(lines);
        }
    }

    // Whether STOP is set; the first time, the workers are ended (their
    // reads are cancelled at once): the loops drop files they did not ask
    // for, which a worker must not be reading then.
    bool stopSeen() {
        if (!abortRequested(request_)) {
            return false;
        }
        streaming_ = nullptr;
        steps_.reset();
        return true;
    }

    const SearchRequest& request_;
    std::vector<std::unique_ptr<FixedStringMatcher>> matchers_;
    std::unique_ptr<PatternSurvey> survey_;
    std::unique_ptr<StepsAhead> ahead_;  // the workers, until the loops take them
    std::unique_ptr<StepSource> steps_;
    StepsAhead* streaming_ = nullptr;       // the workers, wherever they are held
    const TextItem* streamedAt_ = nullptr;  // the file of the last answer's streamResults
    const TextItem* sized_ = nullptr;       // the file stepSize asked for last
    std::int64_t sizeAtOpen_ = -1;          // and its size
    const char* failure_ = nullptr;
    std::map<int, FileLines> lines_;  // by the file's place in the order of collection
    std::size_t keptBytes_ = 0;       // what lines_ holds, about
};

// Whether the loops must end now: STOP, or an engine failure.
bool mustEnd(const SearchRequest& request, const JobEngine& engine) {
    return abortRequested(request) || engine.failure() != nullptr;
}

// What the walk tells: folders that could not be listed go to the skip
// record, each file found goes to the engine's workers; between folders the
// front end is served and STOP ends the walk.
class WalkFeed final : public WalkObserver {
public:
    WalkFeed(const SearchRequest& request, TextList& files, SkipRecorder& skips, JobEngine& engine)
        : request_(request), files_(files), skips_(skips), engine_(engine) {}
    void folderSkipped(const std::string& path, const std::string& reason) override {
        skips_.folderSkipped(path, reason);
    }
    void entrySkipped(const std::string& path, const std::string& reason) override {
        skips_.fileSkipped(path, reason);
    }
    // The walk appends each file it collects to the list: it is numbered
    // in that order.
    void fileCollected(const TextItem& file,
                       const std::shared_ptr<const FolderAnchor>& folder) override {
        TextItem& added = files_[files_.count() - 1];
        assert(&added == &file);
        (void)file;
        added.order = static_cast<int>(found_);
        ++found_;
        engine_.fileCollected(added, folder);
    }
    bool carryOn() override {
        engine_.walkPaused();
        request_.progress.walking(found_);
        engine_.streamResults();
        return !mustEnd(request_, engine_);
    }

private:
    const SearchRequest& request_;
    TextList& files_;
    SkipRecorder& skips_;
    JobEngine& engine_;
    std::int64_t found_ = 0;
};

// File by file: a file qualifies at its first matching pattern. The file is
// rewound between patterns instead of being opened again. A file that
// cannot be opened, or whose reading fails before a pattern is found in it,
// is dropped as could not be searched; a read stopped by STOP leaves the
// file unsearched (dropped).
void runAnyOfLoop(const SearchRequest& request, JobEngine& engine, TextList& files,
                  StepSchedule& steps, SkipRecorder& skips) {
    const TextList& patterns = request.patterns;
    for (FilePass pass(files); pass.more();) {
        if (mustEnd(request, engine)) {
            return;
        }
        const TextItem& file = pass.current();
        const int openError = engine.open(file, 0);
        if (openError != 0) {
            engine.fileDone();
            skips.fileSkipped(file.text, openError);
            pass.drop();
            continue;
        }
        bool qualifies = false;
        StepAnswer failure;  // a failed read or rewind, when error != 0
        for (int i = 0; i < patterns.count(); ++i) {
            if (mustEnd(request, engine)) {
                break;
            }
            if (i > 0) {
                failure.error = engine.rewind(file, i);
                if (failure.error != 0) {
                    break;
                }
            }
            steps.drainTest(engine.stepSize(file));
            steps.progressUpdateAndCount();
            const StepAnswer answer = engine.answer(file, i);
            if (answer.result == StepResult::Holds) {
                qualifies = true;
                break;
            }
            if (answer.result == StepResult::ReadFailed) {
                failure = answer;
                break;  // the other patterns could not be answered either
            }
        }
        engine.fileDone();
        if (qualifies) {
            engine.qualified(file);
            pass.keep();
        } else {
            if (failure.error != 0) {
                skips.fileSkipped(file.text, skipReason(failure));
            }
            pass.drop();
        }
    }
}

// Pattern by pattern: a file must hold every pattern, so each pattern only
// tests the files that survived the ones before it. A file that cannot be
// opened or read is dropped as could not be searched.
void runAllOfLoop(const SearchRequest& request, JobEngine& engine, TextList& files,
                  StepSchedule& steps, SkipRecorder& skips) {
    const TextList& patterns = request.patterns;
    if (patterns.empty()) {
        // No pattern can fail a file: every file qualifies as it is.
        for (int f = 0; f < files.count(); ++f) {
            engine.qualified(files[f]);
        }
    }
    for (int i = 0; i < patterns.count(); ++i) {
        if (mustEnd(request, engine)) {
            return;
        }
        for (FilePass pass(files); pass.more();) {
            if (mustEnd(request, engine)) {
                break;
            }
            const TextItem& file = pass.current();
            steps.drainTest(engine.stepSize(file));
            bool matched = false;
            const int openError = engine.open(file, i);
            if (openError != 0) {
                skips.fileSkipped(file.text, openError);
            } else {
                const StepAnswer answer = engine.answer(file, i);
                matched = answer.result == StepResult::Holds;
                if (answer.result == StepResult::ReadFailed) {
                    skips.fileSkipped(file.text, skipReason(answer));
                }
            }
            engine.fileDone();
            if (matched) {
                if (i == patterns.count() - 1) {
                    engine.qualified(file);  // it has passed every pattern
                }
                pass.keep();
            } else {
                pass.drop();
            }
            steps.progressUpdateAndCount();
        }
    }
}

}  // namespace

std::string walkStatusText(std::int64_t filesFound) {
    std::string digits = std::to_string(filesFound);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return "Scanning folders: " + digits + " files";
}

int workerCount(int threads) {
    if (threads > 0) {
        return threads;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void runSearchJob(const SearchRequest& request) {
    SearchOutcome outcome;
    runSearchJob(request, outcome);
}

namespace {

// One run of the job, step by step: the walk, the search of the files it
// found, and the end (the page, or what stopped the search). It owns the
// file list, the skip record and the engine, which ends before the list it
// reads. Memory that runs out on this thread leaves it as std::bad_alloc
// (the workers turn theirs into an engine failure).
class Job {
public:
    Job(const SearchRequest& request, SearchOutcome& outcome)
        : request_(request), outcome_(outcome), skips_(request.progress), engine_(request) {}

    void run() {
        ProgressSink& progress = request_.progress;
        outcome_ = SearchOutcome();
        progress.showStatus("Scanning folders");
        progress.drainMessages();
        const WalkStart walk = walkFolders();
        if (!walk.listed) {
            reportUnlistedFolder(walk);
            return;
        }
        searchFiles(walk);
        engine_.finish();
        end(walk);
        progress.setProgressPos(0);
        outcome_.skipped = skips_.items.total();
        files_.deleteAll();
    }

private:
    // The patterns are compiled before the walk, so that worker threads can
    // decide the files while it still runs; a failure is told where the
    // search would begin.
    WalkStart walkFolders() {
        compiled_ = engine_.compile();
        if (compiled_) {
            engine_.startWorkers();
        }
        WalkFeed feed(request_, files_, skips_, engine_);
        return collectFiles(files_, request_.folder, request_.masks, request_.recurse,
                            environmentOf(request_).fileSystem(), feed);
    }

    // Nothing was searched: no page, which would only say "No document found".
    void reportUnlistedFolder(const WalkStart& walk) {
        outcome_.folderUnlisted = true;
        request_.progress.showStatus("");
        request_.owner.showWarning("Cannot search the folder \"" + walk.folder +
                                   "\": " + walk.reason);
    }

    // Announces the files and runs the loop of the request's mode over them,
    // unless STOP during the walk ended the job before the search began.
    void searchFiles(const WalkStart& walk) {
        ProgressSink& progress = request_.progress;
        const bool walked = !walk.ended && !abortRequested(request_);
        const std::int64_t fileCount = files_.count();
        const std::int64_t patternCount = request_.patterns.count();
        const std::int64_t progressTotal =
            request_.mode == kAnyOf ? fileCount * patternCount : fileCount + 2 * patternCount + 1;
        if (walked) {
            progress.setProgressRange(progressTotal);
            progress.showStatus(std::to_string(fileCount) + " files to search");
        }
        StepSchedule steps(progress, progressTotal);
        if (compiled_ && walked) {
            engine_.start();
            if (request_.mode == kAnyOf) {
                runAnyOfLoop(request_, engine_, files_, steps, skips_);
            } else {
                runAllOfLoop(request_, engine_, files_, steps, skips_);
            }
        }
    }

    // After the search: the engine failure that ended it, STOP, or the page.
    void end(const WalkStart& walk) {
        if (engine_.failure() != nullptr) {
            // The engine cannot go on (memory exhausted): the search ends with
            // its message and no page, and the front end carries on.
            outcome_.failure = engine_.failure();
            request_.progress.showStatus("");
            request_.owner.showWarning(outcome_.failure);
        } else if (abortRequested(request_)) {
            outcome_.aborted = true;
            request_.progress.showStatus("Search aborted...");
        } else {
            deliver(walk);
        }
    }

    // Writes and opens the page (unless the request wants the list only)
    // and hands the qualifying files to the outcome; STOP meanwhile takes
    // the page back and ends the search as aborted.
    void deliver(const WalkStart& walk) {
        ProgressSink& progress = request_.progress;
        Environment& environment = environmentOf(request_);
        std::string placed;
        if (request_.writePage) {
            progress.showStatus("Generating result page...");
            const std::vector<const FileLines*> lines = request_.showLines >= 0
                                                            ? engine_.linesInOrder(files_)
                                                            : std::vector<const FileLines*>();
            // The folder as the walk listed it: absolute, however it was typed.
            const LinesPage linesPage{lines, walk.folder, request_.masks, request_.flags};
            placed =
                writeResultPage(files_, request_.expression, request_.addTitles != 0,
                                request_.nameDigits, request_.owner, request_.launcher, environment,
                                skips_.items, request_.showLines >= 0 ? &linesPage : nullptr,
                                !request_.byteRules, &request_.stop);
        }
        if (abortRequested(request_)) {
            // STOP while the page was written (it was not put in place) or
            // once it was in place, while the browser was started: an
            // aborted search leaves no page.
            if (!placed.empty()) {
                environment.pageFiles().withdraw(placed);
            }
            outcome_.aborted = true;
            progress.showStatus("Search aborted...");
            return;
        }
        progress.showStatus(skippedSummary(skips_.items));
        outcome_.files.reserve(static_cast<size_t>(files_.count()));
        for (int i = 0; i < files_.count(); ++i) {
            outcome_.files.push_back(files_[i].text);
        }
    }

    const SearchRequest& request_;
    SearchOutcome& outcome_;
    TextList files_;
    SkipRecorder skips_;
    JobEngine engine_;  // after the list: it ends before the list it reads
    bool compiled_ = false;
};

}  // namespace

void runSearchJob(const SearchRequest& request, SearchOutcome& outcome) {
    if (request.regularExpressions) {
        // A pattern that is no regular expression: nothing is searched.
        const std::string problem =
            regularExpressionProblem(request.patterns, request.flags, request.byteRules);
        if (!problem.empty()) {
            outcome = SearchOutcome();
            outcome.failure = problem;
            request.owner.showWarning(problem);
            return;
        }
    }
    try {
        Job(request, outcome).run();
    } catch (const std::bad_alloc&) {
        // Memory ran out on the job's own thread (the walk's lists, a
        // reader, the page): the job's lists and workers are gone by now,
        // so there is room to say so. No page, as after an engine failure.
        outcome = SearchOutcome();
        outcome.failure = kMemoryExhausted;
        request.progress.showStatus("");
        request.owner.showWarning(outcome.failure);
        request.progress.setProgressPos(0);
    }
}

}  // namespace korvalin
