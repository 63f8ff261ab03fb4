// The console side of a command-line program: its arguments as UTF-8, UTF-8
// output, whether a stream is a terminal or read as it is written, and Ctrl-C (and, on Windows,
// closing the console window) turned into a stop request.
//
// Nothing here owns the process's streams. The StopRequests guard owns the
// process's interrupt handling while it lives and puts the previous handling
// back when it goes.
#pragma once

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korvalin {

// The program's arguments in UTF-8. POSIX: argv as given. Windows: read again
// from the UTF-16 command line, so characters outside the console's code page
// arrive whole.
std::vector<std::string> commandArguments(int argc, char** argv);

// Makes text written to the console arrive as UTF-8 (Windows: the console's
// output code page becomes UTF-8 for this process). Nothing on POSIX.
void useUtf8Console();

// True when `stream` is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Turns on the escape sequences of a terminal for `stream`, a terminal
// (Windows: the console's virtual-terminal processing); false when they
// cannot be had (a classic console). Always true on POSIX.
bool useTerminalEscapes(std::FILE* stream);

// True when what is written to `stream` is read as it comes: a terminal, a
// pipe or a socket (Windows: a character device or a pipe). False for a
// file on disk and for a stream that is not open.
bool isReadAsWritten(std::FILE* stream);

// While it lives, the first Ctrl-C calls `requestStop` (from a signal handler
// or a thread of the system's: it must only set a lock-free flag) and a
// second ends the program at once. On Windows closing the console window,
// logging off or shutting down also call `requestStop`; the process then waits (a few seconds at
// most) for finished() or the guard's end, so the search can end cleanly
// and its results be stored first.
class StopRequests {
public:
    explicit StopRequests(void (*requestStop)());
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // The search has ended: a pending close may go on.
    void finished();

    struct State;  // the platform's own, defined beside its handler

private:
    std::unique_ptr<State> state_;
};

}  // namespace korvalin
