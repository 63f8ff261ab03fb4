// BrowserLauncher: asks the desktop to open a written page in the user's
// browser. The system launcher starts the desktop's opener without a shell;
// tests install a recording launcher instead.
#pragma once

#include <string>

namespace korvalin {

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Opens the page at the absolute `path`; returns false when the opener
    // could not be started. Never blocks on the browser.
    virtual bool openPage(const std::string& path) = 0;
};

// The process-wide launcher for this platform; lives for the whole run.
BrowserLauncher& systemBrowserLauncher();

}  // namespace korvalin
