#include "platform/browser_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/posix/descriptor.h"

extern char** environ;

namespace korvalin {

namespace {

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

// The end of one child, as seen by the thread that reaps it.
struct ChildEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    int status = 0;
};

// Waits for the child on a short-lived thread of its own, so the child does
// not stay a zombie and the caller (the window's thread) never waits longer
// than it chooses to. Null when no thread could be started; the child is
// then reaped only if it has already ended.
std::shared_ptr<ChildEnd> reapInBackground(pid_t child) {
    auto end = std::make_shared<ChildEnd>();
    try {
        std::thread([child, end] {
            int status = 0;
            const pid_t reaped = retryOnInterrupt([&] { return waitpid(child, &status, 0); });
            const std::lock_guard<std::mutex> hold(end->lock);
            end->ended = true;
            end->status = reaped == child ? status : 0;
            end->changed.notify_all();
        }).detach();
    } catch (...) {
        int status = 0;
        waitpid(child, &status, WNOHANG);
        return nullptr;
    }
    return end;
}

class ProgramLauncher : public BrowserLauncher {
public:
    ProgramLauncher(std::string program, std::chrono::milliseconds patience)
        : program_(std::move(program)), patience_(patience) {}

    bool openPage(const std::string& path) override {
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

        std::string name = program_;
        std::string argument = path;
        char* arguments[] = {name.data(), argument.data(), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, program_.c_str(), &setup.actions, &setup.attributes, arguments,
                         environ) != 0) {
            return false;
        }
        const std::shared_ptr<ChildEnd> end = reapInBackground(child);
        if (end == nullptr) {
            return true;  // started; how it ends cannot be watched
        }
        // An opener that finds no browser gives up at once with a non-zero
        // status; one still running after a short while has handed the page
        // over (or is the browser itself) and counts as a success.
        std::unique_lock<std::mutex> hold(end->lock);
        if (!end->changed.wait_for(hold, patience_, [&] { return end->ended; })) {
            return true;
        }
        return WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0;
    }

private:
    std::string program_;
    std::chrono::milliseconds patience_;
};

}  // namespace

std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program,
                                                     std::chrono::milliseconds patience) {
    return std::make_unique<ProgramLauncher>(program, patience);
}

std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program) {
    return makeProgramLauncher(program, std::chrono::seconds(1));
}

BrowserLauncher& systemBrowserLauncher() {
    static std::unique_ptr<BrowserLauncher> launcher = makeProgramLauncher("xdg-open");
    return *launcher;
}

}  // namespace korvalin
