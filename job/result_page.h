// Result page: writes the HTML page that links every qualifying file into
// the temporary folder and opens it in the browser.
//
// The file list, the sinks, the launcher, the environment and the settings
// store are borrowed for one call. A page that cannot be created or written
// is reported through the warning sink and is never opened.
#pragma once

#include <string>

#include "engine/stop_token.h"
#include "job/progress_sink.h"
#include "job/skipped_items.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"
#include "platform/page_file.h"

namespace korvalin {

class Environment;    // platform/environment.h
class SettingsStore;  // platform/settings_store.h
struct LinesPage;     // job/lines_page.h

// Where the page writer takes the digit of each page's name.
class NameDigitSource {
public:
    virtual ~NameDigitSource() = default;
    // The digit for the next page ('0'..'9'); the source remembers it, so the
    // following call gives the digit after it.
    virtual char takeNameDigit() = 0;
};

// The digit after `digit`: '9' -> '0', else the next character.
inline char nextNameDigit(char digit) {
    return digit == '9' ? '0' : static_cast<char>(digit + 1);
}

// Takes the next digit from the profile: "Settings" / "BaseChar" is read,
// advanced and stored in one update under the store's save lock, so runs
// starting pages at the same time never take the same digit, and a run
// never stores a digit older than one another run stored. When the store
// cannot save, the digit still advances within `settings`.
char takeStoredNameDigit(SettingsStore& settings);

// The NameDigitSource of a run that shares its digits with every other run
// through `settings` (borrowed; it must outlive the source).
class StoredNameDigits : public NameDigitSource {
public:
    explicit StoredNameDigits(SettingsStore& settings) : settings_(settings) {}
    char takeNameDigit() override { return takeStoredNameDigit(settings_); }

private:
    SettingsStore& settings_;
};

// Takes the next digit from `digits`, writes "$RES$<digit>.html" into the
// temporary folder of `environment` and opens it with `launcher`. A page
// that cannot be created or written shows one warning through `owner` and
// opens nothing. `files` is read only (text = full path). When `skipped`
// holds anything, a section after the list says how many files and folders
// could not be searched and lists them; otherwise the page has no trace of
// it. With `lines`, the page shows each file's matching lines
// (lines_page.h). Titles are read through `environment`; those of UTF-16
// files and of pages in a declared charset are decoded to UTF-8 unless
// `decodeTitles` is false (the byte rules). Once `stop` (when given) is set,
// the page is no longer put in place (its scratch file is removed) and
// nothing is opened. Returns the path of the page put in place (empty when
// none was), so that a caller stopped after all can take it back
// (PageFileOpener::withdraw).
std::string writeResultPage(const TextList& files, const std::string& expression, bool addTitles,
                            NameDigitSource& digits, WarningSink& owner, BrowserLauncher& launcher,
                            Environment& environment, const SkippedItems& skipped = SkippedItems(),
                            const LinesPage* lines = nullptr, bool decodeTitles = true,
                            const StopToken* stop = nullptr);

// `folder`, the path separator, "$RES$", `digit` and ".html".
std::string resultPagePath(const std::string& folder, char digit);

// The page name digit kept in the profile as "Settings" / "BaseChar": its
// first character when that is '0'..'9', else '0'.
char readNameDigit(SettingsStore& settings);

}  // namespace korvalin
