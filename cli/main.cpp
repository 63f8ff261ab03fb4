// korvalin-search: the search job from the command line. Prints the result
// page's path (or the qualifying files with --list) and tells by its exit
// status whether anything was found.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "cli/terminal_progress.h"
#include "engine/fixed_string_matcher.h"
#include "engine/line_scanner.h"
#include "job/result_page.h"
#include "job/search_job.h"
#include "platform/browser_launcher.h"
#include "platform/settings_store.h"

namespace korvalin {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNoneFound = 1;
constexpr int kExitTrouble = 2;
constexpr int kExitInterrupted = 128 + SIGINT;

const char kProgram[] = "korvalin-search";

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

// The first Ctrl-C asks the job to stop; the handler then resets itself, so
// a second one ends the program at once.
class InterruptGuard {
public:
    InterruptGuard() {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        installed_ = sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptGuard() {
        if (installed_) {
            sigaction(SIGINT, &previous_, nullptr);
        }
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction previous_;
    bool installed_ = false;
};

// Remembers the path of the written page and opens it unless told not to.
class PageLauncher : public BrowserLauncher {
public:
    explicit PageLauncher(bool open) : open_(open) {}
    bool openPage(const std::string& path) override {
        pagePath = path;
        if (!open_) {
            return true;
        }
        opened = systemBrowserLauncher().openPage(path);
        return opened;
    }

    std::string pagePath;  // empty until a page was written
    bool opened = false;

private:
    bool open_;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return kExitTrouble;
}

int run(int argc, char** argv) {
    setProgramName(kProgram);  // the engine's diagnostics name this program
    CommandLine commandLine;
    std::string error;
    switch (parseCommandLine(argc, argv, commandLine, error)) {
        case CommandAction::ShowHelp:
            std::fputs(helpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? kExitFound : kExitTrouble;
        case CommandAction::ShowVersion:
            std::printf("%s %s\n", kProgram, KORVALIN_VERSION);
            return std::fflush(stdout) == 0 ? kExitFound : kExitTrouble;
        case CommandAction::UsageError:
            return usageError(error);
        case CommandAction::Search:
            break;
    }

    TextList patterns;
    const PatternMode mode = splitPatternExpression(commandLine.expression, patterns);
    if (mode == kMixedOperators) {
        std::fprintf(stderr, "%s: '&' and '|' cannot be used concurrently !\n", kProgram);
        return kExitTrouble;
    }
    std::unique_ptr<SettingsStore> settings = openUserSettings();
    StoredNameDigits nameDigits(*settings);

    SearchFlags flags = 0;
    if (commandLine.ignoreCase) {
        flags |= kFlagIgnoreCase;
    }
    if (commandLine.word) {
        flags |= kFlagWholeWord;
    }
    if (commandLine.recurse) {
        flags |= kFlagRecurse;
    }
    if (commandLine.titles) {
        flags |= kFlagAddTitles;
    }
    const int addTitles = commandLine.titles ? 1 : 0;
    int abortRequested = 0;
    PageLauncher launcher(!commandLine.noOpen);
    SearchOutcome outcome;
    int warnings = 0;
    std::int64_t skipped = 0;
    {
        TerminalProgress progress(stderr, commandLine.quiet, !commandLine.noMessages,
                                  isatty(STDERR_FILENO) == 1, abortRequested, interrupted);
        InterruptGuard guard;
        const SearchRequest request{patterns,
                                    mode,
                                    commandLine.expression,
                                    commandLine.masks,
                                    commandLine.folder,
                                    flags,
                                    commandLine.recurse,
                                    addTitles,
                                    abortRequested,
                                    progress,
                                    nameDigits,
                                    progress,
                                    launcher};
        runSearchJob(request, outcome);
        warnings = progress.warningCount();
        skipped = progress.skippedCount();
    }
    releaseScanBuffer();
    releaseKeywordSet();
    if (!settings->problem().empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, settings->problem().c_str());
    }

    if (outcome.aborted) {
        return kExitInterrupted;
    }
    if (commandLine.list) {
        for (const std::string& path : outcome.files) {
            std::printf("%s\n", path.c_str());
        }
    } else if (!launcher.pagePath.empty()) {
        std::printf("%s\n", launcher.pagePath.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
        return kExitTrouble;
    }
    if (!commandLine.noOpen && !launcher.pagePath.empty() && !launcher.opened &&
        !commandLine.quiet) {
        std::fprintf(stderr, "%s: could not start the browser for %s\n", kProgram,
                     launcher.pagePath.c_str());
    }
    if (warnings != 0 || launcher.pagePath.empty()) {
        return kExitTrouble;  // no folder to search, or the page could not be written
    }
    if (skipped != 0) {
        return kExitTrouble;  // the answer may be incomplete
    }
    return outcome.files.empty() ? kExitNoneFound : kExitFound;
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    return korvalin::run(argc, argv);
}
