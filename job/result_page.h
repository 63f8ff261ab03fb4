// Result page: writes the HTML page that links every qualifying file into
// the temporary folder and opens it in the browser.
#pragma once

#include <string>

#include "job/progress_sink.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"

namespace korvalin {

// Advances `nameDigit` ('9' -> '0', else the next character), writes
// "$RES$<digit>.html" into the temporary folder and opens it with `launcher`.
// A page that cannot be created or written shows one warning through
// `owner` and opens nothing. `files` is read only (text = full path).
void writeResultPage(const TextList& files, const std::string& expression, bool addTitles,
                     char& nameDigit, WarningSink& owner,
                     BrowserLauncher& launcher = systemBrowserLauncher());

}  // namespace korvalin
