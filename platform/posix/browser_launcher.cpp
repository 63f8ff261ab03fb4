#include "platform/browser_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <thread>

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

// Waits for the child on a short-lived thread of its own, so the child does
// not stay a zombie and the caller (the window's thread) never waits.
void reapInBackground(pid_t child) {
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to spare: wait only if the child has already ended.
        int status = 0;
        waitpid(child, &status, WNOHANG);
    }
}

class ProgramLauncher : public BrowserLauncher {
public:
    explicit ProgramLauncher(std::string program) : program_(std::move(program)) {}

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
        reapInBackground(child);
        return true;
    }

private:
    std::string program_;
};

}  // namespace

std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program) {
    return std::make_unique<ProgramLauncher>(program);
}

BrowserLauncher& systemBrowserLauncher() {
    static std::unique_ptr<BrowserLauncher> launcher = makeProgramLauncher("xdg-open");
    return *launcher;
}

}  // namespace korvalin
