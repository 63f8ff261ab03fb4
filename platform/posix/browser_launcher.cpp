// Opening the page on POSIX: the commands BROWSER names, or xdg-open, each
// started without a shell and watched on a thread of its own until it has
// decided (browser_launcher.h).
#include "platform/browser_launcher.h"
#include "platform/system_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/posix/descriptor.h"

extern char** environ;

namespace korvalin {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the attribute and file-action objects of one spawn.
struct SpawnSetup {
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Starts `arguments` (program first) with no shell; 0 when it could not be
// started.
pid_t spawnOpener(std::vector<std::string> arguments) {
    SpawnSetup setup;
    // The opener and the browser it starts must not hold the caller's
    // terminal or pipes (a script reading our output would wait for the
    // browser to end).
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null",
                                         stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    // The child starts with no blocked signals and the default SIGPIPE,
    // whatever this process has set up for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &pipe);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environ) !=
        0) {
        return 0;
    }
    return child;
}

// Starts the first of `commands[next...]` that can be started and moves
// `next` past it; 0 when none could be.
pid_t spawnNext(const std::vector<OpenerCommand>& commands, std::size_t& next,
                const std::string& path) {
    while (next < commands.size()) {
        const pid_t child = spawnOpener(openerArguments(commands[next++], path));
        if (child != 0) {
            return child;
        }
    }
    return 0;
}

// One opening, shared by the thread that reaps its openers and whoever asks
// how it came out.
class OpenerWatch : public PageOpening::Watch {
public:
    explicit OpenerWatch(std::chrono::milliseconds patience) : patience_(patience) {}

    PageOpening::State waitFor(std::chrono::milliseconds limit) override {
        std::unique_lock<std::mutex> hold(lock_);
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (state_ == PageOpening::kPending && running_ && now - since_ >= patience_) {
                state_ = PageOpening::kOpened;  // the browser itself, showing the page
            }
            if (state_ != PageOpening::kPending || now >= deadline) {
                return state_;
            }
            changed_.wait_until(hold, running_ ? std::min(deadline, since_ + patience_) : deadline);
        }
    }

    // A command has started now: its patience runs from here.
    void started() {
        const std::lock_guard<std::mutex> hold(lock_);
        running_ = true;
        since_ = Clock::now();
        changed_.notify_all();
    }

    // The running command ended with wait status `status`; false when the
    // next command is to be tried (until it has started, no patience runs).
    bool ended(int status) {
        const std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
        if (state_ != PageOpening::kPending) {
            return true;  // decided already, by its patience
        }
        if ((WIFEXITED(status) && WEXITSTATUS(status) == 0) || Clock::now() - since_ >= patience_) {
            decide(PageOpening::kOpened);
            return true;
        }
        return false;
    }

    // No command is left to try.
    void failed() {
        const std::lock_guard<std::mutex> hold(lock_);
        decide(PageOpening::kFailed);
    }

private:
    void decide(PageOpening::State state) {
        state_ = state;
        changed_.notify_all();
    }

    const std::chrono::milliseconds patience_;
    std::mutex lock_;
    std::condition_variable changed_;
    PageOpening::State state_ = PageOpening::kPending;
    bool running_ = false;
    Clock::time_point since_;
};

// Waits for `child` and, while the opening stays undecided, for each
// further command in turn. Runs on a detached thread: no opener stays a
// zombie, and the caller (the window's thread) never waits on it.
void watchOpeners(pid_t child, std::vector<OpenerCommand> commands, std::size_t next,
                  std::string path, std::shared_ptr<OpenerWatch> watch) {
    while (child != 0) {
        int status = 0;
        const pid_t reaped = retryOnInterrupt([&] { return waitpid(child, &status, 0); });
        if (reaped != child) {
            status = 0;  // someone else reaped it: nothing to tell against it
        }
        if (watch->ended(status)) {
            return;
        }
        child = spawnNext(commands, next, path);
        if (child != 0) {
            watch->started();
        }
    }
    watch->failed();
}

class CommandLauncher : public BrowserLauncher {
public:
    CommandLauncher(std::vector<OpenerCommand> commands, std::chrono::milliseconds patience)
        : commands_(std::move(commands)), patience_(patience) {}

    PageOpening openPage(const std::string& path) override {
        return openWith(commands_, path, patience_);
    }

    static PageOpening openWith(const std::vector<OpenerCommand>& commands, const std::string& path,
                                std::chrono::milliseconds patience) {
        // The first command is started here, so that one that cannot be
        // started is known before openPage returns.
        std::size_t next = 0;
        const pid_t child = spawnNext(commands, next, path);
        if (child == 0) {
            return PageOpening::failed();
        }
        auto watch = std::make_shared<OpenerWatch>(patience);
        watch->started();
        try {
            std::thread(watchOpeners, child, commands, next, path, watch).detach();
        } catch (...) {
            int status = 0;
            waitpid(child, &status, WNOHANG);
            return PageOpening::opened();  // started; how it ends cannot be watched
        }
        return PageOpening(watch);
    }

private:
    std::vector<OpenerCommand> commands_;
    std::chrono::milliseconds patience_;
};

// The commands of BROWSER, read at each opening, else xdg-open.
class SystemLauncher : public BrowserLauncher {
public:
    PageOpening openPage(const std::string& path) override {
        const char* browser = std::getenv("BROWSER");
        std::vector<OpenerCommand> commands =
            browserCommands(browser != nullptr ? browser : std::string());
        if (commands.empty()) {
            commands.push_back(OpenerCommand{"xdg-open", {}});
        }
        return CommandLauncher::openWith(commands, path, kOpenerPatience);
    }
};

}  // namespace

std::unique_ptr<BrowserLauncher> makeCommandLauncher(std::vector<OpenerCommand> commands,
                                                     std::chrono::milliseconds patience) {
    return std::make_unique<CommandLauncher>(std::move(commands), patience);
}

std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program,
                                                     std::chrono::milliseconds patience) {
    return makeCommandLauncher({OpenerCommand{program, {}}}, patience);
}

BrowserLauncher& systemBrowserLauncher() {
    static SystemLauncher launcher;
    return launcher;
}

}  // namespace korvalin
