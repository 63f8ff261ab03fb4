// The form's decisions against a recording view: what START records, when
// it refuses to search, the controls' states around a real search job over
// a scratch folder, history picks and box clicks, STOP and close during a
// search, and the warnings for a page that cannot be opened or a job that
// fails.
#include "ui/search_form_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/recorders.h"
#include "tests/support/recording_combo_box.h"
#include "tests/support/scratch_folder.h"
#include "ui/korvalin_doc.h"
#if KORVALIN_INDEX
#include "job/index_filter.h"
#endif

namespace korvalin {
namespace {

using test::MemorySettingsStore;
using test::ScratchFolder;
using test::writeFile;

// The form's controls as plain records. A field's text is its combo box's
// edit text; the buttons start enabled, as widgets do.
class RecordingFormView : public FormView {
public:
    std::string fieldText(FormField field) const override { return combos.at(field).edit; }
    ComboBox& historyBox(FormField field) override { return combos[field]; }
    void setFieldText(FormField field, const std::string& text) override {
        combos[field].edit = text;
    }
    bool boxChecked(FormBox box) const override { return checked.at(box); }
    void setBoxChecked(FormBox box, bool on) override { checked[box] = on; }
    void enableButton(FormButton button, bool on) override {
        enabled[button] = on;
        ++buttonChanges;
    }
    void setWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }
    void searchEnded() override { ++searchesEnded; }
    void closeWindowLater() override { ++closeRequests; }
    void startOpenerTimer(int) override { ++openerTimers; }
    void showWarning(const std::string& text) override { warnings.push_back(text); }

    // What the user types into a field.
    void type(FormField field, const std::string& text) { combos[field].edit = text; }
    // The user picks item `index` of a field's list.
    void pick(FormField field, int index) {
        RecordingComboBox& combo = combos[field];
        combo.current = index;
        combo.edit = combo.items.at(static_cast<std::size_t>(index));
    }

    std::map<FormField, RecordingComboBox> combos = {
        {FormField::kPatterns, {}}, {FormField::kMasks, {}}, {FormField::kFolder, {}}};
    std::map<FormBox, bool> checked = {{FormBox::kIgnoreCase, false},
                                       {FormBox::kWord, false},
                                       {FormBox::kAddTitles, false},
                                       {FormBox::kRecurse, false}};
    std::map<FormButton, bool> enabled = {{FormButton::kStart, true}, {FormButton::kStop, true}};
    int buttonChanges = 0;
    int waitCursor = 0;  // nesting depth
    int searchesEnded = 0;
    int closeRequests = 0;
    int openerTimers = 0;  // timers asked for
    std::vector<std::string> warnings;
};

// Records the status texts; each drain runs the test's hook (the user's
// input while the job runs).
class RecordingProgress : public ProgressSink {
public:
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void setProgressRange(std::int64_t) override {}
    void setProgressPos(std::int64_t) override {}
    void skipped(const std::string& path, const std::string&) override {
        statuses.push_back("skipped " + path);
    }
    void drainMessages() override {
        ++drains;
        if (onDrain) {
            onDrain();
        }
    }
    std::vector<std::string> statuses;
    std::function<void()> onDrain;
    int drains = 0;
};

// An opener whose end the test decides.
class HeldOpener : public PageOpening::Watch {
public:
    PageOpening::State waitFor(std::chrono::milliseconds) override { return state; }
    PageOpening::State state = PageOpening::kPending;
};

class Launcher : public BrowserLauncher {
public:
    PageOpening openPage(const std::string& path) override {
        opened.push_back(path);
        if (throws) {
            throw std::runtime_error("no memory left");
        }
        if (!held.empty()) {
            std::shared_ptr<HeldOpener> next = held.front();
            held.erase(held.begin());
            return PageOpening(next);
        }
        return opens ? PageOpening::opened() : PageOpening::failed();
    }
    std::vector<std::string> opened;
    bool opens = true;
    bool throws = false;
    std::vector<std::shared_ptr<HeldOpener>> held;  // the next pages' openers, in turn
};

// One form over a scratch folder "data" holding a file with "needle", pages
// written into "tmp".
class SearchFormLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::setVariable("TEMPDIR", (scratch_ / "tmp").c_str());
        writeFile(scratch_ / "tmp/.keep", "");
        writeFile(data_ + "/a.txt", "a needle\n");
        writeFile(data_ + "/sub/b.txt", "another needle\n");
        logic_.setProgressSink(progress_);
        services_.useBrowser(launcher_);
    }
    void start(const std::map<std::string, std::string>& stored = {}) {
        for (const auto& [key, value] : stored) {
            store_.values[key] = value;
        }
        logic_.OnInitialUpdate(doc_, store_);
    }
    // The flags stored with entry 0 of each list.
    std::vector<SearchFlags> newestFlags() const {
        std::vector<SearchFlags> flags;
        for (const HistoryList* list :
             {doc_.patternHistory.get(), doc_.maskHistory.get(), doc_.folderHistory.get()}) {
            const HistoryEntry* entry = list->entryAt(0);
            flags.push_back(entry != nullptr ? entry->flags : -1);
        }
        return flags;
    }

    test::SavedEnvironment environment_{"TEMPDIR"};
    ScratchFolder scratch_{"korvalin-form"};
    const std::string data_ = scratch_ / "data";
    RecordingFormView view_;
    RecordingProgress progress_;
    Launcher launcher_;
    MemorySettingsStore store_;
    CKorvalinDoc doc_;
    test::FaultyEnvironment services_;
    SearchFormLogic logic_{view_, services_};
};

TEST_F(SearchFormLogicTest, StartStoresEachListWithTheBitsBeforeItAndRunsTheJob) {
    struct Case {
        bool ignoreCase, word, addTitles, recurse;
        std::vector<SearchFlags> stored;  // patterns, masks, folders
        std::size_t files;
    };
    const Case cases[] = {
        {false, false, false, false, {0, 0, 0}, 1},
        {true, true, false, false, {0x0A, 0x0A, 0x0A}, 1},
        {false, false, true, true, {0, 0x40, 0x60}, 2},
        {true, false, true, true, {0x08, 0x48, 0x68}, 2},
    };
    start();
    EXPECT_FALSE(view_.enabled[FormButton::kStop]);
    for (const Case& c : cases) {
        view_.checked = {{FormBox::kIgnoreCase, c.ignoreCase},
                         {FormBox::kWord, c.word},
                         {FormBox::kAddTitles, c.addTitles},
                         {FormBox::kRecurse, c.recurse}};
        view_.type(FormField::kPatterns, "needle");
        view_.type(FormField::kFolder, data_);
        // While the job runs: START off, STOP on, the wait cursor shown.
        std::vector<std::string> during;
        progress_.onDrain = [&] {
            during.push_back(std::to_string(view_.enabled[FormButton::kStart]) +
                             std::to_string(view_.enabled[FormButton::kStop]) +
                             std::to_string(view_.waitCursor) +
                             std::to_string(logic_.isSearching()));
        };
        const std::size_t pagesBefore = launcher_.opened.size();
        logic_.OnStart();

        EXPECT_EQ(newestFlags(), c.stored);
        EXPECT_EQ(logic_.searchFlags, c.stored[2]);
        ASSERT_EQ(launcher_.opened.size(), pagesBefore + 1);
        const std::string page = test::readFileOrEmpty(launcher_.opened.back());
        // The link texts, in the platform's own spelling of the paths.
        EXPECT_NE(page.find(">" + joinPath(data_, "a.txt") + "<"), std::string::npos);
        EXPECT_EQ(
            page.find(">" + joinPath(joinPath(data_, "sub"), "b.txt") + "<") != std::string::npos,
            c.files == 2);
        ASSERT_FALSE(during.empty());
        for (const std::string& state : during) {
            EXPECT_EQ(state, "0111");
        }
        EXPECT_TRUE(view_.enabled[FormButton::kStart]);
        EXPECT_FALSE(view_.enabled[FormButton::kStop]);
        EXPECT_EQ(view_.waitCursor, 0);
        EXPECT_FALSE(logic_.isSearching());
    }
    EXPECT_TRUE(view_.warnings.empty());
    EXPECT_EQ(view_.closeRequests, 0);
}

#if KORVALIN_INDEX
// View > Keep an Index: the same page, and the closing status says how many
// files the index left unread (none while it is being built).
TEST_F(SearchFormLogicTest, KeepAnIndexKeepsThePageAndCountsTheFilesRuledOut) {
    test::SavedEnvironment cache{"XDG_CACHE_HOME"};
    test::setVariable("XDG_CACHE_HOME", (scratch_ / "cache").c_str());
    writeFile(data_ + "/hay.txt", "only hay\n");
    std::this_thread::sleep_for(std::chrono::nanoseconds(IndexFilter::kSettleNanoseconds) +
                                std::chrono::milliseconds(100));
    start();
    std::vector<std::string> pages;
    std::vector<std::string> closing;
    for (const int useIndex : {0, 1, 1}) {
        logic_.useIndexState = useIndex;
        view_.type(FormField::kPatterns, "needle");
        view_.type(FormField::kFolder, data_);
        logic_.OnStart();
        ASSERT_FALSE(launcher_.opened.empty());
        pages.push_back(test::readFileOrEmpty(launcher_.opened.back()));
        closing.push_back(progress_.statuses.back());
    }
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_EQ(pages[2], pages[0]);
    // Nothing was skipped: the job's closing status is empty.
    EXPECT_EQ(closing[0], "");
    EXPECT_EQ(closing[1], "Files ruled out by the index: 0");
    EXPECT_EQ(closing[2], "Files ruled out by the index: 1");
    EXPECT_TRUE(view_.warnings.empty());
}
#endif

TEST_F(SearchFormLogicTest, EmptyFieldsAndMixedOperatorsEndBeforeTheJob) {
    struct Case {
        const char* name;
        std::string pattern, masks, folder;
        bool searched;
        std::vector<std::string> patterns, maskItems, folders;  // the lists' items
        std::string status;                                     // last status shown
        std::string warning;
    };
    const Case cases[] = {
        {"empty pattern",
         "",
         "*.txt",
         data_,
         false,
         {},
         {"*.txt"},
         {data_},
         "Enter a text to search for",
         ""},
        {"empty folder",
         "needle",
         "*.txt",
         "",
         false,
         {"needle"},
         {"*.txt"},
         {},
         "Choose a folder to search",
         ""},
        {"both empty", "", "", "", false, {}, {"*"}, {}, "Enter a text to search for", ""},
        {"empty masks", "needle", "", data_, true, {"needle"}, {"*"}, {data_}, "", ""},
        {"mixed operators",
         "x|y&z",
         "*.txt",
         data_,
         false,
         {"x|y&z"},
         {"*.txt"},
         {data_},
         "",
         "'&' and '|' cannot be used concurrently !"},
        {"escaped operator",
         "x|y\\&z",
         "*.txt",
         data_,
         true,
         {"x|y\\&z"},
         {"*.txt"},
         {data_},
         "",
         ""},
    };
    for (const Case& c : cases) {
        RecordingFormView view;
        RecordingProgress progress;
        Launcher launcher;
        CKorvalinDoc doc;
        MemorySettingsStore store;
        test::FaultyEnvironment services;
        services.useBrowser(launcher);
        SearchFormLogic logic(view, services);
        logic.setProgressSink(progress);
        logic.OnInitialUpdate(doc, store);
        view.checked[FormBox::kIgnoreCase] = true;
        view.type(FormField::kPatterns, c.pattern);
        view.type(FormField::kMasks, c.masks);
        view.type(FormField::kFolder, c.folder);
        const int buttonChanges = view.buttonChanges;
        logic.OnStart();

        SCOPED_TRACE(c.name);
        EXPECT_EQ(launcher.opened.size(), c.searched ? 1u : 0u);
        EXPECT_EQ(view.combos[FormField::kPatterns].items, c.patterns);
        // The default mask item stays behind the recorded masks.
        std::vector<std::string> masks = c.maskItems;
        masks.push_back(kDefaultMasks);
        EXPECT_EQ(view.combos[FormField::kMasks].items, masks);
        EXPECT_EQ(view.combos[FormField::kFolder].items, c.folders);
        EXPECT_EQ(progress.statuses.empty() ? "" : progress.statuses.back(), c.status);
        EXPECT_EQ(view.warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
        if (!c.searched) {
            // Refused before the job: buttons and cursor never touched.
            EXPECT_EQ(view.buttonChanges, buttonChanges);
            EXPECT_EQ(view.waitCursor, 0);
            EXPECT_TRUE(progress.statuses.empty() || progress.statuses.back() == c.status);
        }
        // Without a pattern the masks carry no pattern bits.
        const HistoryEntry* maskEntry = doc.maskHistory->entryAt(0);
        ASSERT_NE(maskEntry, nullptr);
        EXPECT_EQ(maskEntry->flags, c.pattern.empty() ? 0 : kFlagIgnoreCase);
    }
}

// With no folder stored the field starts at the home folder, so a first
// START with only a pattern typed searches there; a stored folder wins, and
// with no home folder known the empty field is asked for.
TEST_F(SearchFormLogicTest, FirstRunStartsInTheHomeFolder) {
    test::SavedEnvironment home({"HOME", "USERPROFILE"});
    const struct {
        const char* name;
        const char* home;  // null: unset
        std::map<std::string, std::string> stored;
        std::string field;   // the folder field after the initial update
        std::size_t pages;   // pages opened by START with "needle" typed
        std::string status;  // the last status of a START that did not search
    } cases[] = {
        {"first run", data_.c_str(), {}, data_, 1, ""},
        {"stored folder", "/nowhere", {{"Directories/0", "0," + data_}}, data_, 1, ""},
        {"no home folder", nullptr, {}, "", 0, "Choose a folder to search"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::setVariable("HOME", c.home);
        test::setVariable("USERPROFILE", c.home);
        RecordingFormView view;
        RecordingProgress progress;
        Launcher launcher;
        CKorvalinDoc doc;
        MemorySettingsStore store;
        store.values = c.stored;
        test::FaultyEnvironment services;
        services.useBrowser(launcher);
        SearchFormLogic logic(view, services);
        logic.setProgressSink(progress);
        logic.OnInitialUpdate(doc, store);
        EXPECT_EQ(view.fieldText(FormField::kFolder), c.field);
        view.type(FormField::kPatterns, "needle");
        logic.OnStart();
        EXPECT_EQ(launcher.opened.size(), c.pages);
        if (c.pages == 0) {
            ASSERT_FALSE(progress.statuses.empty());
            EXPECT_EQ(progress.statuses.back(), c.status);
        }
        EXPECT_EQ(doc.folderHistory->count(), c.field.empty() ? 0 : 1);
    }
}

TEST_F(SearchFormLogicTest, PicksSetTheirListsBoxesAndClicksAreKept) {
    start({{"Patterns/0", "8,alpha"},
           {"Patterns/1", "10,beta"},
           {"Directories/0", "0,/plain"},
           {"Directories/1", "32,/deep"}});
    using Boxes = std::map<FormBox, bool>;
    auto boxes = [](bool ignoreCase, bool word, bool addTitles, bool recurse) {
        return Boxes{{FormBox::kIgnoreCase, ignoreCase},
                     {FormBox::kWord, word},
                     {FormBox::kAddTitles, addTitles},
                     {FormBox::kRecurse, recurse}};
    };
    // The boxes start from each list's newest entry; with no masks stored
    // the list shows the default item, which has no entry.
    EXPECT_EQ(view_.checked, boxes(true, false, false, false));
    ASSERT_EQ(view_.combos[FormField::kMasks].items, std::vector<std::string>{kDefaultMasks});

    auto click = [&](FormBox box, bool on) {
        view_.checked[box] = on;
        logic_.OnOptionClicked();
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        Boxes expected;
    };
    const Step steps[] = {
        {"pattern with Ignore Case and Word",
         [&] {
             view_.pick(FormField::kPatterns, 1);
             logic_.OnSelChangePatterns();
         },
         boxes(true, true, false, false)},
        {"folder with Recurse",
         [&] {
             view_.pick(FormField::kFolder, 1);
             logic_.OnSelChangeFolders();
         },
         boxes(true, true, false, true)},
        {"Word clicked off, then a folder pick",
         [&] {
             click(FormBox::kWord, false);
             view_.pick(FormField::kFolder, 0);
             logic_.OnSelChangeFolders();
         },
         boxes(true, false, false, false)},
        {"Add Titles clicked on, then the default mask item",
         [&] {
             click(FormBox::kAddTitles, true);
             view_.pick(FormField::kMasks, 0);
             logic_.OnSelChangeMasks();
         },
         boxes(true, false, true, false)},
        {"Ignore Case clicked off, then a pattern stored with it",
         [&] {
             click(FormBox::kIgnoreCase, false);
             view_.pick(FormField::kPatterns, 0);
             logic_.OnSelChangePatterns();
         },
         boxes(true, false, true, false)},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(view_.checked, step.expected) << step.name;
    }
}

// The regular-expression mode: searched with it, stored with the pattern
// entry (and only then), set again by a pick of that entry; a string that
// is no valid expression is warned of before any search.
TEST_F(SearchFormLogicTest, RegularExpressionsAreSearchedStoredAndPicked) {
    start({{"Patterns/0", "0,needle"}});
    view_.type(FormField::kFolder, data_);
    view_.type(FormField::kPatterns, "ne+dle|(x|y)z");
    logic_.regexState = 1;
    logic_.OnStart();
    ASSERT_EQ(launcher_.opened.size(), 1u);
    EXPECT_NE(test::readFileOrEmpty(launcher_.opened.back()).find("a.txt"), std::string::npos);
    EXPECT_EQ(newestFlags(), (std::vector<SearchFlags>{0x100, 0x100, 0x100}));

    // Without the mode the text is a fixed string, found nowhere.
    logic_.regexState = 0;
    view_.type(FormField::kPatterns, "ne+dle");
    logic_.OnStart();
    EXPECT_EQ(newestFlags(), (std::vector<SearchFlags>{0, 0, 0}));
    ASSERT_EQ(launcher_.opened.size(), 2u);
    EXPECT_EQ(test::readFileOrEmpty(launcher_.opened.back()).find("a.txt"), std::string::npos);

    // Entry 0 is now the fixed search, entry 1 the regular one.
    view_.pick(FormField::kPatterns, 1);
    logic_.OnSelChangePatterns();
    EXPECT_EQ(logic_.regexState, 1);
    view_.pick(FormField::kPatterns, 0);
    logic_.OnSelChangePatterns();
    EXPECT_EQ(logic_.regexState, 0);

    logic_.regexState = 1;
    view_.type(FormField::kPatterns, "needle|ab(c");
    logic_.OnStart();
    EXPECT_EQ(launcher_.opened.size(), 2u);  // nothing searched
    ASSERT_EQ(view_.warnings.size(), 1u);
    EXPECT_EQ(view_.warnings[0].rfind(
                  "the regular expression 'ab(c' is not valid at character 3: missing )", 0),
              0u)
        << view_.warnings[0];
}

TEST_F(SearchFormLogicTest, StopOrCloseDuringTheJobEndsItWithoutAPage) {
    start();
    for (const bool close : {false, true}) {
        view_.type(FormField::kPatterns, "needle");
        view_.type(FormField::kFolder, data_);
        bool closeNow = true;
        progress_.onDrain = [&] {
            if (close) {
                closeNow = logic_.OnCloseRequested();
            } else {
                logic_.OnStop();
            }
            progress_.onDrain = nullptr;
        };
        logic_.OnStart();
        SCOPED_TRACE(close ? "close" : "STOP");
        EXPECT_TRUE(launcher_.opened.empty());
        EXPECT_EQ(progress_.statuses.back(), "Search aborted...");
        EXPECT_TRUE(logic_.stopToken.stopRequested());
        EXPECT_EQ(view_.waitCursor, 0);
        EXPECT_TRUE(view_.enabled[FormButton::kStart]);
        // A close asked for during the search waits for its end, then
        // happens once.
        EXPECT_EQ(closeNow, !close);
        EXPECT_EQ(view_.closeRequests, close ? 1 : 0);
    }
    // Idle, the window may close at once.
    EXPECT_TRUE(logic_.OnCloseRequested());
    EXPECT_EQ(view_.closeRequests, 1);
}

TEST_F(SearchFormLogicTest, UnopenedPageAndFailedJobAreWarned) {
    start();
    view_.type(FormField::kPatterns, "needle");
    view_.type(FormField::kFolder, data_);
    launcher_.opens = false;
    logic_.OnStart();
    ASSERT_EQ(launcher_.opened.size(), 1u);
    EXPECT_EQ(view_.warnings,
              std::vector<std::string>{
                  "The result page could not be opened in a browser.\nIt is saved as " +
                  launcher_.opened[0]});
    EXPECT_EQ(progress_.statuses.back(), "The result page could not be opened in a browser");

    launcher_.throws = true;
    logic_.OnStart();
    ASSERT_EQ(view_.warnings.size(), 2u);
    EXPECT_EQ(view_.warnings[1], "The search failed: no memory left");
    EXPECT_EQ(view_.waitCursor, 0);
    EXPECT_TRUE(view_.enabled[FormButton::kStart]);
    EXPECT_FALSE(view_.enabled[FormButton::kStop]);
    EXPECT_FALSE(logic_.isSearching());
}

// An opener still running when the search ends is asked on the view's timer
// until it has decided: a failure then is warned of as one at once would
// be, an opened page is not, and nothing is said while a search runs.
TEST_F(SearchFormLogicTest, AnOpenerThatDecidesLaterIsToldOfWhenItHas) {
    const std::string warning =
        "The result page could not be opened in a browser.\nIt is saved as ";
    start();
    view_.type(FormField::kPatterns, "needle");
    view_.type(FormField::kFolder, data_);
    for (PageOpening::State end : {PageOpening::kFailed, PageOpening::kOpened}) {
        SCOPED_TRACE(end == PageOpening::kFailed ? "fails" : "opens");
        view_.warnings.clear();
        view_.openerTimers = 0;
        auto opener = std::make_shared<HeldOpener>();
        launcher_.held = {opener};
        logic_.OnStart();
        const std::string page = launcher_.opened.back();
        EXPECT_TRUE(view_.warnings.empty());
        EXPECT_EQ(view_.openerTimers, 1);
        logic_.OnOpenerTimer();  // still running
        EXPECT_TRUE(view_.warnings.empty());
        EXPECT_EQ(view_.openerTimers, 2);

        opener->state = end;
        logic_.OnOpenerTimer();
        EXPECT_EQ(view_.openerTimers, 2);  // decided: no more timers
        if (end == PageOpening::kFailed) {
            EXPECT_EQ(view_.warnings, std::vector<std::string>{warning + page});
            EXPECT_EQ(progress_.statuses.back(),
                      "The result page could not be opened in a browser");
        } else {
            EXPECT_TRUE(view_.warnings.empty());
        }
    }

    // The first page's opener fails while a second search runs: told once
    // that search has ended (its page opened at once), then no more.
    view_.warnings.clear();
    view_.openerTimers = 0;
    auto first = std::make_shared<HeldOpener>();
    launcher_.held = {first};
    logic_.OnStart();
    const std::string firstPage = launcher_.opened.back();
    std::size_t warnedDuringSearch = 99;
    progress_.onDrain = [&] {
        first->state = PageOpening::kFailed;
        logic_.OnOpenerTimer();
        warnedDuringSearch = view_.warnings.size();
        progress_.onDrain = nullptr;
    };
    logic_.OnStart();
    EXPECT_EQ(warnedDuringSearch, 0u);
    EXPECT_TRUE(view_.warnings.empty());
    EXPECT_EQ(view_.openerTimers, 2);
    logic_.OnOpenerTimer();
    EXPECT_EQ(view_.warnings, std::vector<std::string>{warning + firstPage});
    EXPECT_EQ(view_.openerTimers, 2);
}

}  // namespace
}  // namespace korvalin
