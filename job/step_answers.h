// Step answers: what the engine says about one file and one pattern, worked
// out either on the job's own thread at the moment of the step, or ahead of
// the job by worker threads, with the same answers either way.
//
// A FileDecider belongs to one thread: it owns a scanner and borrows the
// job's compiled patterns (only read) and stop token. StepWorkers owns its
// threads and the answers they found; it borrows the request's patterns,
// token and file snapshot for its own life, and its destructor stops and
// joins every thread, so nothing is read once it is gone. Nothing here
// throws for a bad file: failures are answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/decision_sink.h"
#include "engine/decoding_reader.h"
#include "engine/fixed_string_matcher.h"
#include "engine/line_searcher.h"
#include "engine/pattern_survey.h"
#include "engine/stop_token.h"
#include "engine/text_grams.h"
#include "engine/text_mode_reader.h"
#include "job/index_filter.h"
#include "job/matching_lines.h"
#include "job/search_flags.h"
#include "platform/environment.h"

namespace korvalin {

enum class StepResult : std::uint8_t {
    Holds,         // the file holds the pattern
    Lacks,         // read to its end without it
    OpenFailed,    // the open for this step failed (error): not searched
    ReadFailed,    // a read failed (error): not searched
    SeekFailed,    // the rewind before this pattern failed (error); no longer
                   // given, as a file is read once for all its patterns
    Stopped,       // the stop token ended the read: not searched
    EngineFailed,  // the engine cannot go on (failure): the search ends
};

struct StepAnswer {
    StepResult result = StepResult::Lacks;
    int error = 0;                  // error number for OpenFailed, ReadFailed, SeekFailed
    const char* failure = nullptr;  // static text for EngineFailed
    // ReadFailed because the page declares a charset that cannot be read:
    // its name (static), else null.
    const char* charset = nullptr;
};

// Why a file whose step failed with `answer` could not be searched: the
// system's text for its error, or what its declared charset is.
std::string skipReason(const StepAnswer& answer);

// Every answer the job's loop for one mode can ask of one file, kept small:
// `count` answers in pattern order, each but the last the one that lets the
// loop go on (any-of: Lacks; all-of: Holds), and the last one `last`.
struct FileDecision {
    StepAnswer last;
    int count = 0;
    bool decided = false;  // set once a decider has finished the file
    // The file's size at its open, or -1 (not opened, or not told).
    std::int64_t sizeAtOpen = -1;

    void add(const StepAnswer& answer) {
        last = answer;
        ++count;
    }
    // The answer for `pattern` in `mode`; past the last one nothing was
    // read, and the answer is Lacks.
    StepAnswer at(int pattern, PatternMode mode) const {
        if (pattern < count - 1) {
            return StepAnswer{mode == kAnyOf ? StepResult::Lacks : StepResult::Holds, 0, nullptr};
        }
        return pattern == count - 1 ? last : StepAnswer{StepResult::Lacks, 0, nullptr};
    }
};

// A file as the walk listed it, for one decision: its path, its size (-1:
// not told) and the folder it was found in, held open (null: the file is
// opened by its path). Everything is borrowed for the call.
struct ListedFile {
    const std::string* path = nullptr;
    std::int64_t size = -1;
    const FolderAnchor* folder = nullptr;
};

// Answers steps for one thread.
class FileDecider {
public:
    // Files are opened through `environment`; `survey` (may be null) as
    // for DecisionSink.
    FileDecider(Environment& environment,
                const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers,
                const PatternSurvey* survey, const StopToken& stop, void* (*memory)(std::size_t),
                std::size_t frontLimit, IndexFilter* index = nullptr);
    ~FileDecider();
    FileDecider(const FileDecider&) = delete;
    FileDecider& operator=(const FileDecider&) = delete;

    // Every answer the job's loop for `mode` can ask of one file, in pattern
    // order, up to the one that decides it (any-of: the first that holds or
    // fails; all-of: the first that does not hold), from one read of the
    // file for every pattern. A read that fails (or the stop token, or an
    // engine failure) before the file is decided is the answer of the
    // first pattern not seen by then, as that pattern's own search would
    // have met it. With `lines` (not null), a file that qualifies has its
    // first `wanted` matching lines (0: all; kCountOnly: none) with the hits
    // of every pattern gathered in the same read (HTML lines with their
    // links when `links`), or, when it qualified only after more than the
    // searcher holds back (kHoldLimit), in a second read; a read that fails after
    // the decision gives its reason in the lines' error.
    // With an index filter, an unchanged file it rules out (by the stamp
    // the walk's folder tells) is neither opened nor read: its answers are
    // those of a read that found no pattern. A new or changed file read in
    // full is handed to the filter's sink with its trigrams, read to its
    // end for them when it was decided early.
    FileDecision decideFile(const ListedFile& file, PatternMode mode, FileLines* lines = nullptr,
                            std::size_t wanted = 0, bool links = true);

private:
    // A file as the search reads it: its bytes in text mode under the byte
    // rules, else decoded where it needs it (reader points at the one used,
    // or is null when nothing is open).
    struct TextFile {
        std::optional<TextModeReader> plain;
        DecodingReader decoding;
        Reader* reader = nullptr;
        std::int64_t sizeAtOpen = -1;  // as the file's own reader told it
        void close();
    };

    // Opens `listed` into file_: the reader, or null with errno set.
    Reader* openText(const ListedFile& listed);
    FileLines readLinesAgain(const ListedFile& file, std::size_t wanted, bool links);
    // The answers of a file the index ruled out: no pattern there.
    void addRuledOut(PatternMode mode, FileDecision& decision) const;
    // After a search through the gram tap: reads the rest of the text for
    // its trigrams and hands the file to the index, if it stayed unchanged.
    void indexFile(const ListedFile& file, Reader& tap, const FileStamp& before);
    // The answers the search's result and what it saw give, in order.
    void addAnswers(const ScanResult& result, PatternMode mode, FileDecision& decision) const;
    // The answer of a step that met the search's failure.
    StepAnswer failedAnswer(const ScanResult& result) const;

    Environment& environment_;
    const StopToken& stop_;
    const bool byteRules_;                             // the matchers keep the byte rules (--bytes)
    std::vector<const FixedStringMatcher*> matchers_;  // one per pattern, in order
    DecisionSink decisionSink_;
    LineSearcher searcher_;
    TextFile file_;  // the file being decided
    LinesScratch linesScratch_;
    IndexFilter* index_;  // borrowed; null without an index
    TextGrams grams_;     // the trigrams of the file being indexed
};

// Whether a file's decision in `mode` over `patterns` patterns qualifies it.
bool qualifies(const FileDecision& decision, PatternMode mode, int patterns);

// Threads that decide files ahead of the job. Files are added in list
// order while the list is being collected, and the workers start on them at
// once, at most `collectLead` files ahead while the job is still collecting
// and `window` files beyond the last one the job asked for afterwards (none
// once the stop token is set). The workers read under a cancel flag of
// their own, set by the stop token, by cancel(), by an engine failure and by
// the destructor, so that no read goes on once the job cannot use it. Of
// the `threads` readers, one is the job's own thread: while the answer it
// asks for is not known, it decides the next file no one has taken, and
// sleeps only when there is none.
//
// A worker whose memory runs out on a file (an engine failure, bad_alloc,
// or an open or read failing with ENOMEM) stands down: it frees its
// buffers and gives the file back, and the readers left decide it and every
// later file, with the same answers. When the job's own thread runs short,
// it has one more worker stand down and tries the file again; only once no
// worker is left (and none stood down while it read the file) is its
// failure the search's.
class StepWorkers {
public:
    // `survey` as for FileDecider (may be null). With one
    // thread no thread is started: the job's own decides each file when it
    // first asks for it.
    StepWorkers(Environment& environment,
                const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers,
                const PatternSurvey* survey, const StopToken& stop, void* (*memory)(std::size_t),
                PatternMode mode, int threads, int window, int collectLead, int linesWanted = -1,
                bool lineLinks = true, IndexFilter* index = nullptr);
    ~StepWorkers();
    StepWorkers(const StepWorkers&) = delete;
    StepWorkers& operator=(const StepWorkers&) = delete;

    // Appends the next file of the list, of `listedSize` bytes when the
    // walk listed it, found in `folder` (see WalkObserver::fileCollected;
    // it is let go once every file found in it is decided); it gets the
    // next index, counted from 0. The path is borrowed: it must stay
    // unchanged while the workers live.
    void add(const std::string& path, std::int64_t listedSize,
             const std::shared_ptr<const FolderAnchor>& folder = nullptr);
    // Every file has been added: from now on the job asks for answers.
    void collected();

    // The answer for file `file` (an index given by add) and `pattern`;
    // waits for a worker when one is deciding the file. Past the deciding
    // pattern nothing was read: the answer is Lacks. Only after collected().
    // After an engine failure in any reader, an answer the failure cut
    // short is that failure.
    StepAnswer answer(int file, int pattern) {
        await(file);
        return lastAnswer(pattern);
    }

    // With lines wanted (linesWanted >= 0), the lines of a file that
    // qualified, gathered by whoever decided it; taken once. Only after
    // answer() for the file's deciding pattern.
    FileLines takeLines(int file);
    // From now on the files decided only count their matching lines (the
    // page has all the lines it can keep); any thread may call it.
    void countLinesOnly() { countLinesOnly_ = true; }

    // The size file `file` had when its reader opened it (-1: not opened,
    // or not told); waits, or decides the file, as answer() does. Only
    // after collected().
    std::int64_t sizeAtOpen(int file) {
        await(file);
        return lastDecision_.sizeAtOpen;
    }

    // Appends to `decisions` the decisions of the files from `first` on (an
    // index given by add) that readers have finished, up to the first one
    // not finished yet; under one hold of the lock, and never waits.
    void decidedFrom(int first, std::vector<FileDecision>& decisions);

    // While the files are still being added: wakes an idle worker for the
    // files added since it went idle, however few (the walk calls this
    // after each folder, so a first answer never waits for a batch).
    void offerAdded();

    // Ends every read in progress at once; what is asked afterwards is
    // answered Stopped (or with the engine failure that came first).
    void cancel() { cancel_.requestStop(); }

private:
    void work(int worker);
    // Decides file `index` with reader `reader`'s decider (0: the job's
    // own thread; without the lock) and stores what it found, lines
    // included; false when a worker stood down instead (see standDown).
    bool decide(int reader, int index, std::unique_lock<std::mutex>& lock);
    // With mutex_ held: worker `worker` stops reading for good; its
    // decider, and so its buffers, are gone when the lock is held again.
    void standDown(int worker, std::unique_lock<std::mutex>& lock);
    // With mutex_ held: whether a worker has something to do (`idle`: it
    // waits, and goes back to work only for a batch), and the file it takes
    // then, a file given back first.
    bool workFor(bool idle) const;
    int takeFile();
    // With mutex_ held: how far beyond the last file asked for the workers
    // may go, whether `file` lies in reach, and whether an idle worker
    // should go back to work.
    int ahead() const;
    bool mayTake(int file) const;
    bool roomToResume() const;
    // The job's thread: makes the decision of `file` the one asked for
    // last, waiting for it or deciding it first. The loops ask for a
    // file's patterns one after another: those after the first come from
    // the copy taken then, without the lock.
    void await(int file) {
        if (file != lastFile_) {
            awaitAnother(file);
        }
    }
    void awaitAnother(int file);
    // With mutex_ held: keeps the decision of `file`; an engine failure
    // cancels every other read.
    void record(int file, const FileDecision& decision);
    // The job's thread: the answer for `pattern` in the decision it asked
    // for last, an answer cut short by an engine failure being that failure.
    StepAnswer lastAnswer(int pattern) const {
        const StepAnswer answer = lastDecision_.at(pattern, mode_);
        if (answer.result == StepResult::Stopped && lastFailure_ != nullptr) {
            return StepAnswer{StepResult::EngineFailed, 0, lastFailure_};
        }
        return answer;
    }

    StopToken cancel_;  // the user's STOP, or the job's cancel
    const PatternMode mode_;
    const int window_;
    const int collectLead_;
    std::vector<std::unique_ptr<FileDecider>> deciders_;  // the job's own first

    std::mutex mutex_;
    std::condition_variable workReady_;    // idle workers wait for room in the window
    std::condition_variable answerReady_;  // the job waits for a worker's answer
    // Per file, in the order of add(); deques, which grow without moving
    // or doubling what they hold (a walk may list a million files).
    struct AddedFile {
        const std::string* path;
        std::int64_t size;
    };
    std::deque<AddedFile> files_;
    std::deque<FileDecision> decisions_;
    // The folders the files were found in, in the order of their files:
    // each from its first file on, with the count of its files not decided
    // yet, and held open until that count is 0 (files found in no held
    // folder share records without one).
    struct HeldFolder {
        int firstFile;
        int undecided;
        std::shared_ptr<const FolderAnchor> anchor;
    };
    std::deque<HeldFolder> folders_;
    // With mutex_ held: the record of the folder of file `file`.
    HeldFolder& folderOf(int file);
    const int linesWanted_;
    const bool lineLinks_;                     // HTML lines get their links
    std::atomic<bool> countLinesOnly_{false};  // see countLinesOnly()
    int patternCount_ = 0;
    std::deque<std::unique_ptr<FileLines>> lines_;  // per file when lines are wanted
    bool collecting_ = true;                        // files are still being added
    int nextFile_ = 0;                              // next file to be taken
    int asked_ = 0;                                 // one past the highest file the job asked for
    int idle_ = 0;                                  // workers waiting on workReady_
    bool offered_ = false;  // offerAdded woke a worker for fewer than a batch
    int waitingFor_ = -1;   // the file the job waits for, or -1
    // The job's thread only: the decision it asked for last (final once made).
    int lastFile_ = -1;
    FileDecision lastDecision_;
    const char* lastFailure_ = nullptr;  // failure_ as it was then
    bool quit_ = false;                  // set when the job ends
    // Readers still deciding files (the job's own thread and the workers
    // that have not stood down), the workers the job's thread wants to
    // stand down, how many have, and the files they gave back, to be
    // decided again before any later one (at most one per worker:
    // reserved, so giving one back never allocates).
    int readers_ = 1;
    int standDownsWanted_ = 0;
    int standDowns_ = 0;
    std::vector<int> givenBack_;
    std::vector<std::thread> threads_;
    // The first engine failure of any reader.
    const char* failure_ = nullptr;
};

// The scan buffer's front limit for each of `threads` threads, so that
// their buffers together stay within one thread's default budget.
std::size_t frontLimitFor(int threads);

}  // namespace korvalin
