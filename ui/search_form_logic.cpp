#include "ui/search_form_logic.h"

#include <exception>

#include "job/search_job.h"
#if KORVALIN_INDEX
#include "job/index_session.h"
#endif
#include "job/indexed_strings.h"
#include "job/shared_texts.h"
#include "platform/browser_launcher.h"
#include "platform/environment.h"
#include "platform/home_folder.h"
#include "ui/history_list.h"
#include "ui/korvalin_doc.h"
#include "ui/show_lines.h"

namespace korvalin {

namespace {

const char kPatternNeeded[] = "Enter a text to search for";
const char kFolderNeeded[] = "Choose a folder to search";

const char kPageNotOpened[] = "The result page could not be opened in a browser";
// How often an undecided opener is asked.
constexpr int kOpenerTimerMilliseconds = 200;

// Passes the page on to the real launcher and keeps the page's path and
// its opening, so that the form can watch it and say where the page is.
class ReportingLauncher : public BrowserLauncher {
public:
    explicit ReportingLauncher(BrowserLauncher& launcher) : launcher_(launcher) {}
    PageOpening openPage(const std::string& path) override {
        opening = launcher_.openPage(path);
        page = path;
        return opening;
    }

    std::string page;  // empty unless a page was handed to the browser
    PageOpening opening = PageOpening::opened();

private:
    BrowserLauncher& launcher_;
};

}  // namespace

SearchFormLogic::SearchFormLogic(FormView& view, Environment& environment)
    : view_(view), environment_(environment) {}

void SearchFormLogic::UpdateData(bool saveAndValidate) {
    struct Binding {
        FormBox box;
        int* state;
    };
    const Binding bindings[] = {{FormBox::kIgnoreCase, &ignoreCaseState},
                                {FormBox::kRecurse, &recurseState},
                                {FormBox::kAddTitles, &addTitlesState},
                                {FormBox::kWord, &wordState}};
    for (const Binding& b : bindings) {
        if (saveAndValidate) {
            *b.state = view_.boxChecked(b.box) ? 1 : 0;
        } else {
            view_.setBoxChecked(b.box, *b.state != 0);
        }
    }
}

void SearchFormLogic::OnInitialUpdate(CKorvalinDoc& doc, SettingsStore& settings) {
    view_.enableButton(FormButton::kStop, false);
    document = &doc;

    document->attachProfile(settings);

    SearchFlags flags = document->folderHistory->loadFromProfile(
        settings, view_.historyBox(FormField::kFolder), nullptr);
    if (flags & kFlagRecurse) {
        recurseState = 1;
    }
    if (document->folderHistory->count() == 0) {
        // A first run starts in the home folder, so that START with only a
        // pattern typed searches somewhere.
        const std::string home = homeFolder();
        if (!home.empty()) {
            view_.setFieldText(FormField::kFolder, home);
        }
    }
    flags = document->maskHistory->loadFromProfile(settings, view_.historyBox(FormField::kMasks),
                                                   kDefaultMasks);
    if (flags & kFlagAddTitles) {
        addTitlesState = 1;
    }
    flags = document->patternHistory->loadFromProfile(
        settings, view_.historyBox(FormField::kPatterns), nullptr);
    if (flags & kFlagIgnoreCase) {
        ignoreCaseState = 1;
    }
    if (flags & kFlagWholeWord) {
        wordState = 1;
    }
    UpdateData(false);
}

// The form while a job runs: wait cursor, START disabled, STOP enabled.
// Leaving it, by a normal return or an exception, puts all of it back and
// carries out a close asked for meanwhile.
class SearchFormLogic::SearchingState {
public:
    explicit SearchingState(SearchFormLogic& logic) : logic_(logic) {
        logic_.view_.setWaitCursor(true);
        logic_.searching_ = true;
        logic_.view_.enableButton(FormButton::kStart, false);
        logic_.view_.enableButton(FormButton::kStop, true);
    }
    ~SearchingState() {
        logic_.view_.enableButton(FormButton::kStop, false);
        logic_.view_.enableButton(FormButton::kStart, true);
        logic_.view_.setWaitCursor(false);
        logic_.searching_ = false;
        logic_.view_.searchEnded();
        if (logic_.closeWhenDone_) {
            logic_.closeWhenDone_ = false;
            logic_.view_.closeWindowLater();
        }
    }
    SearchingState(const SearchingState&) = delete;
    SearchingState& operator=(const SearchingState&) = delete;

private:
    SearchFormLogic& logic_;
};

void SearchFormLogic::OnStart() {
    if (searching_ || document == nullptr || progress_ == nullptr || !document->patternHistory ||
        !document->maskHistory || !document->folderHistory) {
        return;  // not set up yet, or already closed
    }
    std::string masks;
    std::string folder;
    if (!recordFields(masks, folder)) {
        return;
    }
    TextList patterns;
    const PatternMode mode = splitPatternExpression(expressionText, patterns, regexState != 0);
    if (mode == kMixedOperators) {
        view_.showWarning(kMixedOperatorsWarning);
        return;
    }
    if (regexState != 0) {
        const std::string problem = regularExpressionProblem(patterns, searchFlags, false);
        if (!problem.empty()) {
            view_.showWarning(problem);
            return;
        }
    }
    runSearch(patterns, mode, masks, folder);
}

bool SearchFormLogic::recordFields(std::string& masks, std::string& folder) {
    UpdateData(true);
    int missing = 0;
    searchFlags = 0;
    stopToken.reset();

    // The flags build up across the three fields, so each list stores the
    // bits of the fields before it as well as its own.
    expressionText = view_.fieldText(FormField::kPatterns);
    if (expressionText.empty()) {
        missing = 1;
    } else {
        if (ignoreCaseState) {
            searchFlags |= kFlagIgnoreCase;
        }
        if (wordState) {
            searchFlags |= kFlagWholeWord;
        }
        if (regexState) {
            searchFlags |= kFlagRegularExpressions;
        }
        document->patternHistory->addText(expressionText, searchFlags,
                                          view_.historyBox(FormField::kPatterns));
    }

    masks = view_.fieldText(FormField::kMasks);
    if (masks.empty()) {
        masks = "*";
    }
    if (addTitlesState) {
        searchFlags |= kFlagAddTitles;
    }
    document->maskHistory->addText(masks, searchFlags, view_.historyBox(FormField::kMasks));

    folder = view_.fieldText(FormField::kFolder);
    if (folder.empty()) {
        ++missing;
    } else {
        if (recurseState) {
            searchFlags |= kFlagRecurse;
        }
        document->folderHistory->addText(folder, searchFlags, view_.historyBox(FormField::kFolder));
    }
    if (missing != 0) {
        progress_->showStatus(expressionText.empty() ? kPatternNeeded : kFolderNeeded);
        return false;
    }
    return true;
}

namespace {

// Passes everything on to the window's sink and keeps the last status, to
// which the index's count is added once the job has ended.
class StatusKeeper final : public ProgressSink {
public:
    explicit StatusKeeper(ProgressSink& sink) : sink_(sink) {}
    void showStatus(const std::string& text) override {
        last = text;
        sink_.showStatus(text);
    }
    void setProgressRange(std::int64_t upper) override { sink_.setProgressRange(upper); }
    void setProgressPos(std::int64_t position) override { sink_.setProgressPos(position); }
    void drainMessages() override { sink_.drainMessages(); }
    void skipped(const std::string& path, const std::string& reason) override {
        sink_.skipped(path, reason);
    }
    void walking(std::int64_t filesFound) override { sink_.walking(filesFound); }
    std::string last;

private:
    ProgressSink& sink_;
};

#if KORVALIN_INDEX
// "12,345"
std::string groupedCount(std::int64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}
#endif

}  // namespace

void SearchFormLogic::runSearch(const TextList& patterns, PatternMode mode,
                                const std::string& masks, const std::string& folder) {
    SearchingState searching(*this);
    ReportingLauncher launcher(environment_.browser());
    // With the index, the closing status is kept to add its count to.
    StatusKeeper status(*progress_);
    ProgressSink& progress = useIndexState != 0 ? static_cast<ProgressSink&>(status) : *progress_;
    // The history keeps the folder as typed; "~" is read at each search.
    SearchRequest request{patterns,
                          mode,
                          expressionText,
                          masks,
                          expandHomeFolder(folder),
                          searchFlags,
                          recurseState != 0,
                          addTitlesState,
                          stopToken,
                          progress,
                          *document,
                          view_,
                          launcher};
    request.showLines = showLinesState != 0 ? kShownLinesPerFile : -1;
    request.regularExpressions = regexState != 0;
    request.environment = &environment_;
#if KORVALIN_INDEX
    IndexSession index;
    if (useIndexState != 0) {
        request.index = index.open(
            request.folder,
            indexedStrings(patterns, request.regularExpressions, request.flags, request.byteRules),
            mode, request.byteRules);
    }
#endif
    try {
        runSearchJob(request);
    } catch (const std::exception& error) {
        // Nothing may escape into the event loop: report it and keep the
        // window, its histories and its settings.
        view_.showWarning(std::string("The search failed: ") + error.what());
        return;
    }
#if KORVALIN_INDEX
    if (useIndexState != 0) {
        index.finish();
        if (request.index != nullptr && !stopToken.stopRequested()) {
            const std::string count = groupedCount(index.ruledOut());
            progress_->showStatus(status.last.empty()
                                      ? "Files ruled out by the index: " + count
                                      : status.last + "; files ruled out by the index: " + count);
        }
        for (const std::string& message : index.messages()) {
            view_.showNotice("The index: " + message);
        }
    }
#endif
    if (!launcher.page.empty()) {
        watchOpening(launcher.page, launcher.opening);
    }
}

void SearchFormLogic::watchOpening(const std::string& path, const PageOpening& opening) {
    switch (opening.state()) {
        case PageOpening::kFailed:
            warnUnopened(path);
            break;
        case PageOpening::kPending:
            watchedPages_.push_back({path, opening});
            startOpenerTimer();
            break;
        case PageOpening::kOpened:
            break;
    }
}

void SearchFormLogic::startOpenerTimer() {
    if (!openerTimerStarted_) {
        openerTimerStarted_ = true;
        view_.startOpenerTimer(kOpenerTimerMilliseconds);
    }
}

void SearchFormLogic::warnUnopened(const std::string& path) {
    // The status line does not stay as after a page that opened.
    if (progress_ != nullptr) {
        progress_->showStatus(kPageNotOpened);
    }
    view_.showWarning(std::string(kPageNotOpened) + ".\nIt is saved as " + path);
}

void SearchFormLogic::OnOpenerTimer() {
    openerTimerStarted_ = false;
    if (searching_) {
        // Told once the search has ended; the job's status texts stay.
        startOpenerTimer();
        return;
    }
    std::vector<std::string> unopened;
    for (auto page = watchedPages_.begin(); page != watchedPages_.end();) {
        const PageOpening::State state = page->opening.state();
        if (state == PageOpening::kFailed) {
            unopened.push_back(page->path);
        }
        page = state == PageOpening::kPending ? page + 1 : watchedPages_.erase(page);
    }
    // A warning box runs the event loop: the timer starts again only after
    // the boxes, so that no call comes in between.
    for (const std::string& path : unopened) {
        warnUnopened(path);
    }
    if (!watchedPages_.empty()) {
        startOpenerTimer();
    }
}

void SearchFormLogic::OnStop() {
    stopToken.requestStop();
}

void SearchFormLogic::OnOptionClicked() {
    UpdateData(true);
}

bool SearchFormLogic::historyFlags(FormField field, SearchFlags& flags) const {
    if (document == nullptr) {
        return false;
    }
    const HistoryList* list = field == FormField::kPatterns ? document->patternHistory.get()
                              : field == FormField::kMasks  ? document->maskHistory.get()
                                                            : document->folderHistory.get();
    const int index = view_.historyBox(field).currentIndex();
    // The default mask item has no entry behind it.
    const HistoryEntry* entry = list != nullptr && index >= 0 ? list->entryAt(index) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    flags = entry->flags;
    return true;
}

void SearchFormLogic::OnSelChangePatterns() {
    SearchFlags flags = 0;
    if (historyFlags(FormField::kPatterns, flags)) {
        ignoreCaseState = (flags & kFlagIgnoreCase) ? 1 : 0;
        wordState = (flags & kFlagWholeWord) ? 1 : 0;
        regexState = (flags & kFlagRegularExpressions) ? 1 : 0;
    }
    UpdateData(false);
}

void SearchFormLogic::OnSelChangeMasks() {
    SearchFlags flags = 0;
    if (historyFlags(FormField::kMasks, flags)) {
        addTitlesState = (flags & kFlagAddTitles) ? 1 : 0;
    }
    UpdateData(false);
}

void SearchFormLogic::OnSelChangeFolders() {
    SearchFlags flags = 0;
    if (historyFlags(FormField::kFolder, flags)) {
        recurseState = (flags & kFlagRecurse) ? 1 : 0;
    }
    UpdateData(false);
}

bool SearchFormLogic::OnCloseRequested() {
    if (!searching_) {
        return true;
    }
    // The running job still uses the form, the document and the frame:
    // stop it, and close once it has returned.
    OnStop();
    closeWhenDone_ = true;
    return false;
}

}  // namespace korvalin
