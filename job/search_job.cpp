// The search job: collects the candidate files, decides each one with the
// engine and has the result page written.
#include "job/search_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/fixed_string_matcher.h"
#include "engine/line_scanner.h"
#include "job/file_collection.h"
#include "job/result_page.h"
#include "job/skipped_items.h"
#include "platform/file_system.h"
#include "platform/text_mode_file.h"

namespace korvalin {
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
            std::swap(files_[kept_], files_[next_]);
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
class SkipRecorder final : public WalkObserver {
public:
    explicit SkipRecorder(ProgressSink& progress) : progress_(progress) {}

    void folderSkipped(const std::string& path, const std::string& reason) override {
        items.addFolder(path, reason);
        progress_.skipped(path, reason);
    }
    void fileSkipped(const std::string& path, int error) {
        const std::string reason = systemErrorText(error);
        items.addFile(path, reason);
        progress_.skipped(path, reason);
    }

    SkippedItems items;

private:
    ProgressSink& progress_;
};

bool abortRequested(const SearchRequest& request) {
    return request.abortRequested != 0;
}

void compilePattern(const SearchRequest& request, const TextItem& pattern) {
    setSearchPattern(wantsIgnoreCase(request.flags) ? 1 : 0, wantsWholeWord(request.flags) ? 1 : 0,
                     pattern.text.c_str());
}

// File by file: a file qualifies at its first matching pattern. The
// descriptor is rewound between patterns instead of reopening the file. A
// file that cannot be opened, or whose reading fails before a pattern is
// found in it, is dropped as could not be searched.
void runAnyOfLoop(const SearchRequest& request, TextList& files, StepSchedule& steps,
                  SkipRecorder& skips) {
    const TextList& patterns = request.patterns;
    for (FilePass pass(files); pass.more();) {
        if (abortRequested(request)) {
            return;
        }
        const TextItem& file = pass.current();
        const int descriptor = textOpen(file.text.c_str());
        if (descriptor < 0) {
            skips.fileSkipped(file.text, errno);
            pass.drop();
            continue;
        }
        bool qualifies = false;
        int failure = 0;
        for (int i = 0; i < patterns.count(); ++i) {
            if (abortRequested(request)) {
                break;
            }
            if (i > 0 && textSeek(descriptor, 0, SEEK_SET) != 0) {
                failure = errno;
                break;
            }
            compilePattern(request, patterns[i]);
            steps.drainTest(file.value);
            steps.progressUpdateAndCount();
            if (scanFileForMatch(descriptor, file.text.c_str()) != 0) {
                qualifies = true;
                break;
            }
            failure = textReadError(descriptor);
            if (failure != 0) {
                break;  // the other patterns could not be answered either
            }
        }
        textClose(descriptor);
        if (qualifies) {
            if (request.results != nullptr) {
                request.results->fileQualified(file.text);
            }
            pass.keep();
        } else {
            if (failure != 0) {
                skips.fileSkipped(file.text, failure);
            }
            pass.drop();
        }
    }
}

// Pattern by pattern: a file must hold every pattern, so each pattern only
// tests the files that survived the ones before it. A file that cannot be
// opened or read is dropped as could not be searched.
void runAllOfLoop(const SearchRequest& request, TextList& files, StepSchedule& steps,
                  SkipRecorder& skips) {
    const TextList& patterns = request.patterns;
    if (patterns.empty() && request.results != nullptr) {
        // No pattern can fail a file: every file qualifies as it is.
        for (int f = 0; f < files.count(); ++f) {
            request.results->fileQualified(files[f].text);
        }
    }
    for (int i = 0; i < patterns.count(); ++i) {
        if (abortRequested(request)) {
            return;
        }
        compilePattern(request, patterns[i]);
        for (FilePass pass(files); pass.more();) {
            if (abortRequested(request)) {
                break;
            }
            const TextItem& file = pass.current();
            steps.drainTest(file.value);
            const int descriptor = textOpen(file.text.c_str());
            bool matched = false;
            if (descriptor < 0) {
                skips.fileSkipped(file.text, errno);
            } else {
                matched = scanFileForMatch(descriptor, file.text.c_str()) != 0;
                const int failure = matched ? 0 : textReadError(descriptor);
                textClose(descriptor);
                if (failure != 0) {
                    skips.fileSkipped(file.text, failure);
                }
            }
            if (matched) {
                if (i == patterns.count() - 1 && request.results != nullptr) {
                    request.results->fileQualified(file.text);  // it has passed every pattern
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

void runSearchJob(const SearchRequest& request) {
    SearchOutcome outcome;
    runSearchJob(request, outcome);
}

void runSearchJob(const SearchRequest& request, SearchOutcome& outcome) {
    ProgressSink& progress = request.progress;
    outcome = SearchOutcome();

    progress.showStatus("Scanning folders");
    progress.drainMessages();

    TextList files;
    SkipRecorder skips(progress);
    const WalkStart walk = collectFiles(files, request.folder, request.masks, request.recurse,
                                        systemFileSystem(), skips);
    if (!walk.listed) {
        // Nothing was searched: no page, which would only say "No document found".
        outcome.folderUnlisted = true;
        progress.showStatus("");
        request.owner.showWarning("Cannot search the folder \"" + walk.folder +
                                  "\": " + walk.reason);
        return;
    }

    const std::int64_t fileCount = files.count();
    const std::int64_t patternCount = request.patterns.count();
    const std::int64_t progressTotal =
        request.mode == kAnyOf ? fileCount * patternCount : fileCount + 2 * patternCount + 1;
    progress.setProgressRange(progressTotal);
    progress.showStatus(std::to_string(fileCount) + " files to search");

    StepSchedule steps(progress, progressTotal);
    if (request.mode == kAnyOf) {
        runAnyOfLoop(request, files, steps, skips);
    } else {
        runAllOfLoop(request, files, steps, skips);
    }

    if (abortRequested(request)) {
        outcome.aborted = true;
        progress.showStatus("Search aborted...");
    } else {
        if (request.writePage) {
            progress.showStatus("Generating result page...");
            writeResultPage(files, request.expression, request.addTitles != 0, request.nameDigits,
                            request.owner, request.launcher, skips.items);
        }
        progress.showStatus(skippedSummary(skips.items));
        outcome.files.reserve(static_cast<size_t>(files.count()));
        for (int i = 0; i < files.count(); ++i) {
            outcome.files.push_back(files[i].text);
        }
    }
    progress.setProgressPos(0);
    outcome.skipped = skips.items.total();
    files.deleteAll();
}

}  // namespace korvalin
