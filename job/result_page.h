// Result page: writes the HTML page that links every qualifying file into
// the temporary folder and opens it in the browser.
//
// The file list, the sinks, the launcher and the settings store are
// borrowed for one call. A page that cannot be created or written is
// reported through the warning sink and is never opened.
#pragma once

#include <string>

#include "job/progress_sink.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"
#include "platform/page_file.h"

namespace korvalin {

class SettingsStore;  // platform/settings_store.h

// Advances `nameDigit` ('9' -> '0', else the next character), writes
// "$RES$<digit>.html" into the temporary folder and opens it with `launcher`.
// A page that cannot be created or written shows one warning through
// `owner` and opens nothing. `files` is read only (text = full path).
void writeResultPage(const TextList& files, const std::string& expression, bool addTitles,
                     char& nameDigit, WarningSink& owner,
                     BrowserLauncher& launcher = systemBrowserLauncher());

// The same, opening the page file through `opener`.
void writeResultPage(const TextList& files, const std::string& expression, bool addTitles,
                     char& nameDigit, WarningSink& owner, BrowserLauncher& launcher,
                     PageFileOpener& opener);

// The folder for the page: the first of TEMPDIR, TEMP, TMP and TMPDIR that is
// set and not empty, used as found; "/tmp" when none is.
std::string temporaryFolder();

// `folder` + "/$RES$" + `digit` + ".html".
std::string resultPagePath(const std::string& folder, char digit);

// The page name digit kept in the profile as "Settings" / "BaseChar": its
// first character when that is '0'..'9', else '0'.
char readNameDigit(SettingsStore& settings);

// Keeps `digit` as "Settings" / "BaseChar"; a write the store refuses loses
// only the rotation.
void writeNameDigit(SettingsStore& settings, char digit);

}  // namespace korvalin
