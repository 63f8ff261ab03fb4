// BrowserLauncher: asks the desktop to open a written page in the user's
// browser. The system launcher starts the desktop's opener without a shell;
// tests install a recording launcher instead. The system launcher lives for
// the whole run; makeProgramLauncher hands its launcher to the caller.
// openPage returns false when the opener could not be started or gave up at
// once.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace korvalin {

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Opens the page at the absolute `path`; returns false when the opener
    // could not be started or reported failure at once. Never blocks on the
    // browser.
    virtual bool openPage(const std::string& path) = 0;
};

// The process-wide launcher for this platform; lives for the whole run.
BrowserLauncher& systemBrowserLauncher();

// A launcher that starts `program` (searched in PATH when it holds no "/")
// with the page path as its one argument: no shell, standard input and
// output streams on /dev/null, our own descriptors not inherited (they are
// all close-on-exec). openPage waits at most `patience` for the program to
// end: an exit status other than 0 (or death by a signal) within that time
// is a failure; a program still running then counts as a success. The child
// is reaped in the background either way, so no zombie stays. The system
// launcher is this one with the desktop's opener program and a patience of
// one second.
std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program);
std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program,
                                                     std::chrono::milliseconds patience);

}  // namespace korvalin
