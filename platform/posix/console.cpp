// The console on POSIX: arguments and output are bytes already; Ctrl-C is
// SIGINT, caught once (SA_RESETHAND) so that a second one ends the program.
#include "platform/console.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace korvalin {

namespace {

void (*volatile stopFunction)() = nullptr;

extern "C" void onInterrupt(int) {
    if (stopFunction != nullptr) {
        stopFunction();
    }
}

}  // namespace

std::vector<std::string> commandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console() {}

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

bool useTerminalEscapes(std::FILE*) {
    return true;
}

bool isReadAsWritten(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) {
        return false;
    }
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isTerminal(stream);
}

struct StopRequests::State {
    struct sigaction previous;
    bool installed = false;
};

// SA_RESETHAND: after the first Ctrl-C the default action is back, so a
// second one ends the program at once.
StopRequests::StopRequests(void (*requestStop)()) : state_(std::make_unique<State>()) {
    stopFunction = requestStop;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    state_->installed = sigaction(SIGINT, &action, &state_->previous) == 0;
}

StopRequests::~StopRequests() {
    if (state_->installed) {
        sigaction(SIGINT, &state_->previous, nullptr);
    }
    stopFunction = nullptr;
}

void StopRequests::finished() {}

}  // namespace korvalin
