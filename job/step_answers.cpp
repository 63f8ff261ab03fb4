// Step answers on the job's thread and on worker threads.
#include "job/step_answers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#include "platform/file_system.h"

namespace korvalin {
namespace {

// While the list is being collected, an idle worker waits for this many
// files before it goes back to work.
constexpr int kCollectBatch = 16;

// Whether a file's decision, or the read of its lines (when `lines` is
// not null), failed for want of memory. The engine's one failure is
// exhausted memory.
bool shortOfMemory(const FileDecision& decision, const FileLines* lines) {
    switch (decision.last.result) {
        case StepResult::EngineFailed:
            return true;
        case StepResult::OpenFailed:
        case StepResult::ReadFailed:
        case StepResult::SeekFailed:
            return decision.last.error == ENOMEM;
        default:
            return lines != nullptr && lines->readError == ENOMEM;
    }
}

// The matchers as the engine's sinks borrow them.
std::vector<const FixedStringMatcher*> plainPointers(
    const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers) {
    std::vector<const FixedStringMatcher*> pointers;
    for (const auto& matcher : matchers) {
        pointers.push_back(matcher.get());
    }
    return pointers;
}

}  // namespace

FileDecider::FileDecider(Environment& environment,
                         const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers,
                         const PatternSurvey* survey, const StopToken& stop,
                         void* (*memory)(std::size_t), std::size_t frontLimit, IndexFilter* index)
    : environment_(environment),
      stop_(stop),
      byteRules_(!matchers.empty() && matchers.front()->byteRules()),
      matchers_(plainPointers(matchers)),
      decisionSink_(matchers_, survey),
      index_(index) {
    searcher_.setBufferFunction(memory);
    searcher_.setFrontLimit(frontLimit);
}

FileDecider::~FileDecider() {
    file_.close();
}

void FileDecider::TextFile::close() {
    reader = nullptr;
    sizeAtOpen = -1;
    plain.reset();
    decoding.close();
}

Reader* FileDecider::openText(const ListedFile& listed) {
    file_.close();
    const std::string& path = *listed.path;
    std::unique_ptr<Reader> raw;
    if (listed.folder != nullptr) {
        // Its name in the folder: what follows the path's last separator.
        const std::size_t separator = path.find_last_of(kPathSeparators);
        const char* name = path.c_str() + (separator == std::string::npos ? 0 : separator + 1);
        raw = environment_.openReaderIn(*listed.folder, name, path, listed.size);
    } else {
        raw = environment_.openReader(path, listed.size);
    }
    if (!raw) {
        return nullptr;
    }
    file_.sizeAtOpen = raw->sizeAtOpen();
    if (byteRules_) {
        file_.plain.emplace(std::move(raw));
        file_.reader = &*file_.plain;
    } else {
        file_.decoding.open(std::move(raw), isMarkupName(path.c_str()));
        file_.reader = &file_.decoding;
    }
    return file_.reader;
}

FileDecision FileDecider::decideFile(const ListedFile& file, PatternMode mode, FileLines* lines,
                                     std::size_t wanted, bool links) {
    FileDecision decision;
    if (matchers_.empty() && mode != kAnyOf) {
        return decision;  // the all-of loop has no pass to open the file in
    }
    // A file the index rules out by the stamp the walk's folder tells is
    // not even opened.
    if (index_ != nullptr && !matchers_.empty()) {
        FileStamp listed;
        const std::string& path = *file.path;
        const std::size_t separator = path.find_last_of(kPathSeparators);
        const char* name = path.c_str() + (separator == std::string::npos ? 0 : separator + 1);
        if (environment_.stampListed(file.folder, name, path, &listed) &&
            index_->rulesOut(path, listed)) {
            addRuledOut(mode, decision);
            decision.sizeAtOpen = listed.size;
            return decision;
        }
    }
    // Both loops' first step opens the file: its failure is that step's answer.
    if (openText(file) == nullptr) {
        decision.add(StepAnswer{StepResult::OpenFailed, errno, nullptr});
        return decision;
    }
    decision.sizeAtOpen = file_.sizeAtOpen;
    struct CloseAtEnd {
        TextFile& file;
        ~CloseAtEnd() { file.close(); }
    } closeAtEnd{file_};
    if (matchers_.empty()) {
        return decision;
    }
    FileStamp stamp;
    bool indexing = false;
    if (index_ != nullptr && file_.reader->stamp(&stamp)) {
        indexing = index_->needsIndexing(*file.path, stamp) && IndexFilter::settled(stamp);
    }
    std::optional<GramTap> tap;
    if (indexing) {
        grams_.begin();
        tap.emplace(*file_.reader, grams_);
    }
    Reader& reader = tap ? static_cast<Reader&>(*tap) : *file_.reader;
    decisionSink_.begin(mode == kAnyOf ? SurveyGoal::FirstPattern : SurveyGoal::EveryPattern);
    std::optional<FileLinesGatherer> gatherer;
    if (lines != nullptr) {
        gatherer.emplace(matchers_, wanted, isHtmlFileName(*file.path), &linesScratch_, links);
    }
    SearchSinks sinks;
    sinks.deciding = &decisionSink_;
    sinks.following = gatherer ? &gatherer->sink() : nullptr;
    sinks.stop = &stop_;
    // One pattern's search most likely ends in its first read.
    sinks.probe = matchers_.size() == 1;
    const ScanResult result = searcher_.search(reader, sinks);
    addAnswers(result, mode, decision);
    if (tap && result.settled && result.failure == nullptr && result.readError == 0 &&
        !result.stopped) {
        indexFile(file, *tap, stamp);
    }
    if (gatherer && qualifies(decision, mode, static_cast<int>(matchers_.size()))) {
        *lines =
            result.followingLetGo ? readLinesAgain(file, wanted, links) : gatherer->finish(result);
    }
    return decision;
}

void FileDecider::addRuledOut(PatternMode mode, FileDecision& decision) const {
    const std::size_t count = mode == kAnyOf ? matchers_.size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        decision.add(StepAnswer{StepResult::Lacks, 0, nullptr});
    }
}

// The rest of the text goes through the tap in the searcher's buffer-sized
// reads; a failed read or the stop token leaves the file unindexed (it is
// read again by the next indexed search).
void FileDecider::indexFile(const ListedFile& file, Reader& tap, const FileStamp& before) {
    std::uint8_t chunk[65536];
    for (;;) {
        if (stop_.stopRequested()) {
            return;
        }
        const std::ptrdiff_t got = tap.read(chunk, sizeof chunk);
        if (got < 0) {
            return;
        }
        if (got == 0) {
            break;
        }
    }
    FileStamp after;
    if (!file_.reader->stamp(&after) || after != before) {
        return;  // changed while it was read: its stamp would vouch for other text
    }
    const bool transformed = file_.reader == &file_.decoding &&
                             (file_.decoding.form().decode || file_.decoding.form().skip > 0);
    IndexedFile indexed;
    indexed.path = *file.path;
    indexed.stamp = after;
    indexed.view = index_->viewOf(transformed);
    indexed.textBytes = grams_.bytesFed();
    indexed.grams = grams_.finish();
    index_->sink().indexed(std::move(indexed));
}

// The lines of a file decided too late in its read to have them gathered
// on the way: read from its start again (the file held open, rewound, or
// opened afresh).
FileLines FileDecider::readLinesAgain(const ListedFile& file, std::size_t wanted, bool links) {
    Reader* reader = file_.reader;
    if (reader == nullptr || !reader->rewind()) {
        reader = openText(file);
    }
    if (reader == nullptr) {
        FileLines lines;
        lines.readError = errno;
        lines.error = linesErrorText(systemErrorText(lines.readError));
        return lines;
    }
    return gatherFileLines(*reader, matchers_, wanted, isHtmlFileName(*file.path), searcher_,
                           &stop_, &linesScratch_, links);
}

// Any-of goes on while a pattern is missing, all-of while it is there. A
// pattern not seen when the search failed would have met the failure in
// its own search.
void FileDecider::addAnswers(const ScanResult& result, PatternMode mode,
                             FileDecision& decision) const {
    const bool failed = !result.settled || result.failure != nullptr;
    const bool goOnWhileSeen = mode != kAnyOf;
    const SurveyState& state = decisionSink_.state();
    for (std::size_t i = 0; i < matchers_.size(); ++i) {
        const bool seen = state.seen(i);
        if (!seen && failed) {
            decision.add(failedAnswer(result));
            return;
        }
        decision.add(StepAnswer{seen ? StepResult::Holds : StepResult::Lacks, 0, nullptr});
        if (seen != goOnWhileSeen) {
            return;
        }
    }
}

StepAnswer FileDecider::failedAnswer(const ScanResult& result) const {
    if (result.failure != nullptr) {
        return StepAnswer{StepResult::EngineFailed, 0, result.failure};
    }
    if (result.stopped) {
        return StepAnswer{StepResult::Stopped, 0, nullptr};
    }
    const char* charset =
        file_.reader == &file_.decoding ? file_.decoding.form().unsupported : nullptr;
    return StepAnswer{StepResult::ReadFailed, result.readError, nullptr, charset};
}

std::string skipReason(const StepAnswer& answer) {
    if (answer.charset != nullptr) {
        return std::string("its declared charset ") + answer.charset + " is not supported";
    }
    return systemErrorText(answer.error);
}

bool qualifies(const FileDecision& decision, PatternMode mode, int patterns) {
    if (decision.last.result != StepResult::Holds) {
        return false;
    }
    return mode == kAnyOf || decision.count == patterns;
}

std::size_t frontLimitFor(int threads) {
    std::size_t limit = kDefaultFrontLimit;
    for (int shared = 1; shared < threads && limit > kFirstFrontSize; shared *= 2) {
        limit /= 2;
    }
    return limit;
}

StepWorkers::StepWorkers(Environment& environment,
                         const std::vector<std::unique_ptr<FixedStringMatcher>>& matchers,
                         const PatternSurvey* survey, const StopToken& stop,
                         void* (*memory)(std::size_t), PatternMode mode, int threads, int window,
                         int collectLead, int linesWanted, bool lineLinks, IndexFilter* index)
    : cancel_(&stop),
      mode_(mode),
      window_(std::max(window, 1)),
      collectLead_(std::max(collectLead, 1)),
      linesWanted_(linesWanted),
      lineLinks_(lineLinks),
      patternCount_(static_cast<int>(matchers.size())) {
    const std::size_t frontLimit = frontLimitFor(threads);
    const int readers = std::max(threads, 1);
    for (int i = 0; i < readers; ++i) {
        deciders_.push_back(std::make_unique<FileDecider>(environment, matchers, survey, cancel_,
                                                          memory, frontLimit, index));
    }
    givenBack_.reserve(static_cast<std::size_t>(readers));
    threads_.reserve(static_cast<std::size_t>(readers - 1));
    // A thread that cannot be started leaves its share to the others and to
    // the job's own thread.
    for (int i = 1; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++readers_;
        }
        try {
            threads_.emplace_back(&StepWorkers::work, this, i);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(mutex_);
            --readers_;
            break;
        }
    }
}

StepWorkers::~StepWorkers() {
    cancel_.requestStop();  // reads in progress end now
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    workReady_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void StepWorkers::add(const std::string& path, std::int64_t listedSize,
                      const std::shared_ptr<const FolderAnchor>& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = static_cast<int>(files_.size());
    // The file's slots first: should memory run out between them, no
    // worker can take a file without them.
    decisions_.emplace_back();
    if (linesWanted_ >= 0) {
        lines_.emplace_back();
    }
    if (folders_.empty() || folders_.back().anchor != folder) {
        folders_.push_back(HeldFolder{index, 0, folder});
    }
    ++folders_.back().undecided;
    files_.push_back(AddedFile{&path, listedSize});
    if (idle_ > 0 && roomToResume()) {
        workReady_.notify_all();
    }
}

void StepWorkers::collected() {
    std::lock_guard<std::mutex> lock(mutex_);
    collecting_ = false;
    if (idle_ > 0 && roomToResume()) {
        workReady_.notify_all();
    }
}

int StepWorkers::ahead() const {
    if (cancel_.stopRequested()) {
        return 0;
    }
    return collecting_ ? collectLead_ : window_;
}

bool StepWorkers::mayTake(int file) const {
    return file < static_cast<int>(files_.size()) && file < asked_ + ahead();
}

bool StepWorkers::roomToResume() const {
    const int count = static_cast<int>(files_.size());
    const int reach = std::min(asked_ + ahead(), count);
    const int free = reach - nextFile_;
    // Back to work only once several files wait (half the window, or a
    // batch of the files still being collected), so that a worker is woken
    // once per several files, not for each one; or for the last ones.
    const int batch = collecting_ ? kCollectBatch : (window_ + 1) / 2;
    return free > 0 && (free >= batch || (!collecting_ && reach == count));
}

bool StepWorkers::workFor(bool idle) const {
    if (standDownsWanted_ > 0 || !givenBack_.empty()) {
        return true;
    }
    return idle ? roomToResume() || (offered_ && mayTake(nextFile_)) : mayTake(nextFile_);
}

int StepWorkers::takeFile() {
    if (givenBack_.empty()) {
        return nextFile_++;
    }
    const auto first = std::min_element(givenBack_.begin(), givenBack_.end());
    const int file = *first;
    givenBack_.erase(first);
    return file;
}

void StepWorkers::work(int worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!quit_ && !workFor(false)) {
            ++idle_;
            workReady_.wait(lock, [&] { return quit_ || workFor(true); });
            --idle_;
            offered_ = false;
        }
        if (quit_) {
            return;
        }
        if (standDownsWanted_ > 0) {
            --standDownsWanted_;
            standDown(worker, lock);
            return;
        }
        const int file = takeFile();
        if (!decide(worker, file, lock)) {
            return;
        }
        if (file == waitingFor_) {
            answerReady_.notify_one();
        }
    }
}

void StepWorkers::standDown(int worker, std::unique_lock<std::mutex>& lock) {
    --readers_;
    lock.unlock();
    deciders_[static_cast<std::size_t>(worker)].reset();
    lock.lock();
    ++standDowns_;
    answerReady_.notify_all();  // the job's thread may wait for it
}

StepWorkers::HeldFolder& StepWorkers::folderOf(int file) {
    // The last record that begins at or before the file.
    const auto after =
        std::upper_bound(folders_.begin(), folders_.end(), file,
                         [](int index, const HeldFolder& held) { return index < held.firstFile; });
    return *(after - 1);
}

bool StepWorkers::decide(int reader, int index, std::unique_lock<std::mutex>& lock) {
    const auto at = static_cast<std::size_t>(index);
    HeldFolder& held = folderOf(index);  // deque elements stay where they are
    std::shared_ptr<const FolderAnchor> folder = held.anchor;
    const ListedFile listed{files_[at].path, files_[at].size, folder.get()};
    FileDecider& decider = *deciders_[static_cast<std::size_t>(reader)];
    FileDecision decision;
    std::unique_ptr<FileLines> lines;
    for (;;) {
        const int standDownsBefore = standDowns_;
        lock.unlock();
        decision = FileDecision();
        lines.reset();
        try {
            if (linesWanted_ >= 0) {
                const std::size_t wanted =
                    countLinesOnly_ ? kCountOnly : static_cast<std::size_t>(linesWanted_);
                FileLines gathered;
                decision = decider.decideFile(listed, mode_, &gathered, wanted, lineLinks_);
                if (qualifies(decision, mode_, patternCount_)) {
                    lines = std::make_unique<FileLines>(std::move(gathered));
                }
            } else {
                decision = decider.decideFile(listed, mode_);
            }
        } catch (const std::bad_alloc&) {
            // Nothing may leave a worker: the failure is an answer like the
            // engine's.
            decision = FileDecision();
            decision.add(StepAnswer{StepResult::EngineFailed, 0, kMemoryExhausted});
            lines.reset();
        }
        const bool noMemory = shortOfMemory(decision, lines.get());
        if (noMemory) {
            lines.reset();
        }
        lock.lock();
        if (!noMemory) {
            break;
        }
        if (reader != 0) {
            // A worker short of memory stands down, and its buffers are
            // freed before its file goes back to the readers left (the
            // job's own thread always among them).
            folder.reset();
            standDown(reader, lock);
            givenBack_.push_back(index);
            workReady_.notify_all();
            return false;
        }
        if (readers_ > 1) {
            // The job's own thread: one more worker stands down and gives
            // its memory back before the file is read again.
            standDownsWanted_ = 1;
            workReady_.notify_all();
            answerReady_.wait(lock, [&] { return standDowns_ != standDownsBefore; });
            standDownsWanted_ = 0;
        } else if (standDowns_ == standDownsBefore) {
            break;  // no one left to give memory back: the search's failure
        }
    }
    folder.reset();
    decision.decided = true;
    if (--held.undecided == 0) {
        held.anchor.reset();  // the folder closes after its last file
    }
    if (lines) {
        lines_[at] = std::move(lines);
    }
    record(index, decision);
    return true;
}

FileLines StepWorkers::takeLines(int file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (linesWanted_ < 0) {
        return FileLines();  // no lines were gathered
    }
    std::unique_ptr<FileLines>& lines = lines_[static_cast<std::size_t>(file)];
    if (!lines) {
        return FileLines();
    }
    FileLines taken = std::move(*lines);
    lines.reset();
    return taken;
}

void StepWorkers::awaitAnother(int file) {
    const auto index = static_cast<std::size_t>(file);
    std::unique_lock<std::mutex> lock(mutex_);
    if (file + 1 > asked_) {
        asked_ = file + 1;
        if (idle_ > 0 && roomToResume()) {
            workReady_.notify_all();
        }
    }
    // Rather than sleep until a worker has the answer, the job's thread
    // decides the next file no one has taken (a file given back first, the
    // one it needs when no worker has it yet); it sleeps only when every
    // file in reach is taken.
    while (!decisions_[index].decided) {
        if (!givenBack_.empty() || mayTake(nextFile_) || nextFile_ <= file) {
            decide(0, takeFile(), lock);
        } else {
            waitingFor_ = file;
            answerReady_.wait(lock,
                              [&] { return decisions_[index].decided || !givenBack_.empty(); });
            waitingFor_ = -1;
        }
    }
    // The job asks only up to the deciding pattern; past it nothing was read.
    lastFile_ = file;
    lastDecision_ = decisions_[index];
    lastFailure_ = failure_;
}

void StepWorkers::decidedFrom(int first, std::vector<FileDecision>& decisions) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto index = static_cast<std::size_t>(first);
         index < decisions_.size() && decisions_[index].decided; ++index) {
        decisions.push_back(decisions_[index]);
    }
}

void StepWorkers::offerAdded() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int reach = std::min(asked_ + ahead(), static_cast<int>(files_.size()));
    if (idle_ > 0 && reach > nextFile_) {
        offered_ = true;
        workReady_.notify_one();
    }
}

void StepWorkers::record(int file, const FileDecision& decision) {
    decisions_[static_cast<std::size_t>(file)] = decision;
    if (decision.last.result == StepResult::EngineFailed && failure_ == nullptr) {
        failure_ = decision.last.failure;
        cancel_.requestStop();  // the others' reads are of no use now
    }
}

}  // namespace korvalin
