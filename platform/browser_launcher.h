// BrowserLauncher: asks the desktop to open a written page in the user's
// browser. openPage never blocks on the browser: it hands back a
// PageOpening, which tells at once what is known (the opener could not be
// started) and later how the opener ended. The system launcher (the system
// environment's browser) lives for the whole run; makeProgramLauncher hands
// its launcher to the caller; tests install a recording launcher instead.
//
// When an opener has opened the page (the rule the POSIX launchers follow,
// on every front end alike): an opener that ends with status 0 has handed
// the page over; one that ends with another status or by a signal has
// failed, however long it ran before; one still running after its patience
// (kOpenerPatience for the system launcher) is taken to be the browser
// itself showing the page, counts as opened and is no longer watched (it
// is still reaped when it ends). A front end asks the PageOpening until it
// is decided: the window with a timer, the command line by waiting.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvalin {

// How one request to open a page came out, as far as known yet. A value:
// copies share one watch. Every call may come from any thread.
class PageOpening {
public:
    enum State { kPending, kOpened, kFailed };

    // What a launcher that watches its opener shares with the openings it
    // hands out.
    class Watch {
    public:
        virtual ~Watch() = default;
        // The state once it is decided or `limit` has passed, whichever
        // comes first; a limit of 0 never blocks.
        virtual State waitFor(std::chrono::milliseconds limit) = 0;
    };

    // An opening decided when it was asked for.
    static PageOpening opened() { return PageOpening(kOpened); }
    static PageOpening failed() { return PageOpening(kFailed); }
    // An opening that `watch` decides.
    explicit PageOpening(std::shared_ptr<Watch> watch)
        : state_(kPending), watch_(std::move(watch)) {}

    State state() const { return waitFor(std::chrono::milliseconds(0)); }
    State waitFor(std::chrono::milliseconds limit) const {
        return watch_ != nullptr ? watch_->waitFor(limit) : state_;
    }

private:
    explicit PageOpening(State state) : state_(state) {}

    State state_;
    std::shared_ptr<Watch> watch_;
};

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Opens the page at the absolute `path`. Never blocks on the browser;
    // an opener that could not be started gives an opening already failed.
    virtual PageOpening openPage(const std::string& path) = 0;
};

// How long the system launcher watches its opener before taking a running
// one for the browser showing the page.
constexpr std::chrono::milliseconds kOpenerPatience{10000};

// One way to start a browser: a program (searched in PATH when it holds no
// "/") and its arguments, where "%s" stands for the page's path and "%%"
// for "%"; without any "%s" the path is the last argument.
struct OpenerCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// The commands that a BROWSER value names: entries separated by ":", each
// split at blanks and tabs into a program and its arguments (no shell: no
// quotes, no variables, a path with a blank cannot be named); empty
// entries are passed over. None when the value names none.
std::vector<OpenerCommand> browserCommands(const std::string& value);

// The argument list (program first) that runs `command` for `path`.
std::vector<std::string> openerArguments(const OpenerCommand& command, const std::string& path);

// A launcher that starts `program` with the page path as its one argument.
// On POSIX, no shell, standard input and output streams on /dev/null, our
// own descriptors not inherited (they are all close-on-exec); the opener
// is watched as the rule above says, with `patience`. On Windows the
// program's start is the answer.
std::unique_ptr<BrowserLauncher> makeProgramLauncher(
    const std::string& program, std::chrono::milliseconds patience = kOpenerPatience);
// The same for a list of commands, tried in turn: a command that cannot be
// started or fails makes way for the next; the page fails to open when
// the last one does.
std::unique_ptr<BrowserLauncher> makeCommandLauncher(
    std::vector<OpenerCommand> commands, std::chrono::milliseconds patience = kOpenerPatience);

}  // namespace korvalin
