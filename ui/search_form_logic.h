// SearchFormLogic: what the search form decides, apart from any toolkit.
// START reads the fields and boxes through the view, records the fields in
// the document's histories, refuses empty fields, mixed operators and
// strings that are not valid regular expressions (in that mode), and
// runs one search job with the form's buttons and cursor in their searching
// state; STOP asks the running job to end; a history pick sets the boxes
// from the picked entry; a box click is remembered; a close asked for during
// a search stops it and closes once it has ended. The page's opener is
// watched after the search without blocking the window: a view timer asks
// it until it has decided, and a page it could not open is warned of with
// its path whenever that is known (after the search that runs then).
//
// Ownership: the view, the environment, the document and the progress sink
// are borrowed and must outlive the logic (or be replaced before they go).
// Job failures are shown through the view's warning and never thrown.
#pragma once

#include <string>
#include <vector>

#include "engine/stop_token.h"
#include "job/progress_sink.h"
#include "job/search_flags.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"
#include "ui/form_view.h"

namespace korvalin {

class CKorvalinDoc;
class Environment;
class SettingsStore;

class SearchFormLogic {
public:
    // Searches, writes and opens pages through `environment`.
    SearchFormLogic(FormView& view, Environment& environment);

    void setProgressSink(ProgressSink& progress) { progress_ = &progress; }

    // Fills the fields from the document's histories (the folder field with
    // the home folder when no folder is stored) and the boxes from their
    // most recent entries; reads the page name digit.
    void OnInitialUpdate(CKorvalinDoc& doc, SettingsStore& settings);

    // true: the box members take the boxes' states; false: the boxes show
    // the members.
    void UpdateData(bool saveAndValidate);

    void OnStart();
    void OnStop();
    void OnOptionClicked();
    // The user picked an item of a field's list (never typed text).
    void OnSelChangePatterns();
    void OnSelChangeMasks();
    void OnSelChangeFolders();

    // The window is asked to close: true when it may close now. During a
    // search the search is stopped, false is returned, and the view is told
    // to close once the search has ended.
    bool OnCloseRequested();

    // The view's opener timer: warns of each watched page whose opener has
    // failed, forgets those opened, and starts the timer again while any
    // is undecided (or a search runs).
    void OnOpenerTimer();

    // True from the moment START hands over to the job until it returned.
    bool isSearching() const { return searching_; }

    // Box members, 0 or 1.
    int ignoreCaseState = 0;
    int recurseState = 0;
    int addTitlesState = 0;
    int wordState = 0;
    // The View menu's "Matching Lines", 0 or 1: the page shows each file's
    // first kShownLinesPerFile matching lines.
    int showLinesState = 0;
    // The View menu's "Regular Expressions", 0 or 1: each string of the
    // expression is a regular expression. Stored with the pattern entries
    // (kFlagRegularExpressions) and set again by a pick of one.
    int regexState = 0;
    // The View menu's "Keep an Index", 0 or 1 (builds with the index only):
    // searches use and refresh the start folder's index, and the closing
    // status says how many files it left unread.
    int useIndexState = 0;

    std::string expressionText;  // the pattern field as read at the last START
    SearchFlags searchFlags = 0;
    StopToken stopToken;  // set by STOP, asked by the running job
    CKorvalinDoc* document = nullptr;

private:
    class SearchingState;

    // START's steps. Reads the fields and boxes and records each field in
    // its history with the flags built up so far; false, with the status
    // naming what is missing, when the pattern or the folder field is empty.
    bool recordFields(std::string& masks, std::string& folder);
    // Runs one job with the form in its searching state; a failed job and a
    // page the browser could not open are warned of.
    void runSearch(const TextList& patterns, PatternMode mode, const std::string& masks,
                   const std::string& folder);

    // The pages whose openers have not decided yet.
    struct WatchedPage {
        std::string path;
        PageOpening opening;
    };
    // Watches `opening` of the page at `path`: warns at once when it has
    // failed, else asks the view for the timer while it is undecided.
    void watchOpening(const std::string& path, const PageOpening& opening);
    void startOpenerTimer();
    void warnUnopened(const std::string& path);

    // Flags of entry `index` of `field`'s history; false when no entry
    // stands behind that item (the default mask item).
    bool historyFlags(FormField field, SearchFlags& flags) const;

    FormView& view_;
    Environment& environment_;
    ProgressSink* progress_ = nullptr;
    bool searching_ = false;
    bool closeWhenDone_ = false;
    std::vector<WatchedPage> watchedPages_;
    bool openerTimerStarted_ = false;
};

}  // namespace korvalin
