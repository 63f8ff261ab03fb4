#include "cli/search_command.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/index_command.h"
#include "cli/terminal_progress.h"
#include "engine/stop_token.h"
#include "job/indexed_strings.h"
#include "job/matching_lines.h"
#include "job/result_page.h"
#include "job/search_job.h"
#include "job/shared_texts.h"
#include "platform/browser_launcher.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/home_folder.h"
#include "platform/page_file.h"
#include "platform/settings_store.h"

namespace korvalin {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNoneFound = 1;
constexpr int kExitTrouble = 2;
constexpr int kExitInterrupted = 128 + SIGINT;

const char kProgram[] = "korvalin-search";

// Remembers the path of the written page and opens it with `browser`
// unless told not to.
class PageLauncher : public BrowserLauncher {
public:
    PageLauncher(BrowserLauncher& browser, bool open) : browser_(browser), open_(open) {}
    PageOpening openPage(const std::string& path) override {
        pagePath = path;
        if (open_) {
            opening = browser_.openPage(path);
        }
        return opening;
    }

    std::string pagePath;                         // empty until a page was written
    PageOpening opening = PageOpening::failed();  // as it stays when nothing was opened

private:
    BrowserLauncher& browser_;
    bool open_;
};

int usageError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
                 kProgram);
    return kExitTrouble;
}

// The digit source of a run that writes no page: never asked.
class NoNameDigits : public NameDigitSource {
public:
    char takeNameDigit() override { return '0'; }
};

// --list: prints each qualifying path as the job finds it, so a long search
// shows its first files early. Where someone reads the output as it comes
// (a terminal, a pipe), each path is flushed at once; into a file the paths
// go in the stream's blocks, one write for many of them. A write that fails
// is remembered.
class PathPrinter : public ResultSink {
public:
    PathPrinter(const CommandContext& context, char terminator, TerminalProgress& progress)
        : out_(context.out),
          err_(context.err),
          terminator_(terminator),
          progress_(progress),
          eachAtOnce_(isReadAsWritten(context.out)),
          stop_(context.stop) {}
    void fileQualified(const std::string& path) override {
        if (withLines) {
            return;  // the lines name the file
        }
        progress_.clearBar();  // both may go to one terminal
        if (std::fwrite(path.data(), 1, path.size(), out_) != path.size() ||
            std::fputc(terminator_, out_) == EOF || (eachAtOnce_ && std::fflush(out_) != 0)) {
            fail();
        }
    }
    // PATH:LINE:TEXT for each shown line (the zero byte for the first colon
    // with -0); a file without shown lines as a path alone; why its lines
    // could not be read on standard error.
    void linesFound(const std::string& path, const FileLines& lines) override {
        if (!withLines) {
            return;
        }
        progress_.clearBar();
        if (!lines.error.empty()) {
            std::fprintf(err_, "%s: %s: %s\n", kProgram, path.c_str(), lines.error.c_str());
        }
        const char separator = terminator_ == '\0' ? '\0' : ':';
        std::string out;
        if (lines.lines.empty()) {
            out = path + terminator_;
        }
        std::size_t size = 0;
        for (const ShownLine& line : lines.lines) {
            size += path.size() + line.text.size() + 24;
        }
        out.reserve(size);
        for (const ShownLine& line : lines.lines) {
            char number[24];
            const auto written = std::to_chars(number, number + sizeof number, line.number);
            out += path;
            out += separator;
            out.append(number, written.ptr);
            out += ':';
            out += line.text;
            out += '\n';
        }
        if (std::fwrite(out.data(), 1, out.size(), out_) != out.size() ||
            (eachAtOnce_ && std::fflush(out_) != 0)) {
            fail();
        }
    }
    bool failed = false;
    bool readerGone = false;  // the pipe's reader has closed it (EPIPE)
    bool withLines = false;

private:
    // Nothing more can be listed: the search ends at once, as after Ctrl-C
    // (where SIGPIPE is ignored, a reader that has gone away, as `head`
    // does, would otherwise let the search run to its end).
    void fail() {
        if (!failed && stop_.stopRequested()) {
            return;  // Ctrl-C came first and cut the write short: the run ends as interrupted
        }
        readerGone = readerGone || errno == EPIPE;
        failed = true;
        stop_.requestStop();
    }

    std::FILE* out_;
    std::FILE* err_;
    char terminator_;
    TerminalProgress& progress_;
    bool eachAtOnce_;
    StopToken& stop_;
};

// Request building: the window's flag bits for the options given.
SearchFlags searchFlags(const CommandLine& commandLine) {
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
    return flags;
}

// Validation: reads the command line and splits the expression. Returns
// kGoOn when a search is to run, else the exit status (help and version
// are printed here, usage errors reported).
constexpr int kGoOn = -1;

int validate(int argc, char** argv, const CommandContext& context, CommandLine& commandLine,
             TextList& patterns, PatternMode& mode) {
    std::string error;
    switch (parseCommandLine(argc, argv, commandLine, error)) {
        case CommandAction::ShowHelp:
            std::fputs(helpText().c_str(), context.out);
            return std::fflush(context.out) == 0 ? kExitFound : kExitTrouble;
        case CommandAction::ShowVersion:
            std::fprintf(context.out, "%s %s\n", kProgram, kVersion);
            return std::fflush(context.out) == 0 ? kExitFound : kExitTrouble;
        case CommandAction::UsageError:
            return usageError(context.err, error);
        case CommandAction::IndexInfo:
            return showIndexInfo(expandHomeFolder(commandLine.folder), context.out, context.err);
        case CommandAction::DropIndex:
            return dropIndex(expandHomeFolder(commandLine.folder), context.out, context.err);
        case CommandAction::Search:
            break;
    }
    if (commandLine.index && !indexAvailable()) {
        std::fprintf(context.err, "%s: %s\n", kProgram, kIndexUnavailable);
        return kExitTrouble;
    }
    mode = splitPatternExpression(commandLine.expression, patterns, commandLine.regex);
    if (mode == kMixedOperators) {
        std::fprintf(context.err, "%s: %s\n", kProgram, kMixedOperatorsWarning);
        return kExitTrouble;
    }
    if (commandLine.regex) {
        // A pattern the regular-expression engine refuses: nothing is searched.
        const std::string problem =
            regularExpressionProblem(patterns, searchFlags(commandLine), commandLine.bytes);
        if (!problem.empty()) {
            std::fprintf(context.err, "%s: %s\n", kProgram, problem.c_str());
            return kExitTrouble;
        }
    }
    // A leading "~" names the home folder, as in the window.
    commandLine.folder = expandHomeFolder(commandLine.folder);
    return kGoOn;
}

// What the run gave, for the output step.
struct RunResult {
    SearchOutcome outcome;
    std::string pagePath;  // empty when no page was written
    PageOpening pageOpening = PageOpening::failed();
    bool listFailed = false;  // a --list path could not be written
    bool readerGone = false;  // ... because the pipe's reader had closed it
    int warnings = 0;
    std::int64_t skipped = 0;
};

// Runs the job for the validated command line. The page digit is read
// before and stored after, only when a page is wanted.
RunResult search(const CommandContext& context, const CommandLine& commandLine,
                 const TextList& patterns, PatternMode mode) {
    const bool wantsPage = !commandLine.list;
    // The profile is opened only for a page, whose name digit is taken from
    // it; a list leaves it alone.
    std::unique_ptr<SettingsStore> settings =
        wantsPage ? context.environment.openSettings() : nullptr;
    if (settings) {
        const StopToken& stop = context.stop;
        settings->stopWaitingWhen(
            [&stop] { return stop.stopRequested(); });  // Ctrl-C ends a wait for the lock
    }
    std::optional<StoredNameDigits> storedDigits;
    NoNameDigits noDigits;
    if (settings) {
        storedDigits.emplace(*settings);
    }
    NameDigitSource& nameDigits =
        storedDigits ? static_cast<NameDigitSource&>(*storedDigits) : noDigits;

    const int addTitles = commandLine.titles ? 1 : 0;
    PageLauncher launcher(context.environment.browser(), !commandLine.noOpen);
    RunResult result;
    SearchIndexUse index;
    {
        // Status texts and the bar are for a person at a terminal; a
        // redirected standard error carries only the errors.
        TerminalProgress progress(context.err, commandLine.quiet || !isTerminal(context.err),
                                  !commandLine.noMessages, true);
        PathPrinter printer(context, commandLine.nullTerminated ? '\0' : '\n', progress);
        printer.withLines = commandLine.lines >= 0;
        SearchRequest request{patterns,
                              mode,
                              commandLine.expression,
                              commandLine.masks,
                              commandLine.folder,
                              searchFlags(commandLine),
                              commandLine.recurse,
                              addTitles,
                              context.stop,
                              progress,
                              nameDigits,
                              progress,
                              launcher,
                              commandLine.list ? &printer : nullptr,
                              wantsPage,
                              commandLine.threads};
        request.showLines = commandLine.lines;
        request.lineLinks = !commandLine.list;
        request.byteRules = commandLine.bytes;
        request.regularExpressions = commandLine.regex;
        request.environment = &context.environment;
        if (commandLine.index) {
            request.index = index.open(
                commandLine.folder,
                indexedStrings(patterns, commandLine.regex, request.flags, commandLine.bytes), mode,
                commandLine.bytes, context.err);
        }
        runSearchJob(request, result.outcome);
        index.finish(context.err);
        result.warnings = progress.warningCount();
        result.skipped = progress.skippedCount();
        result.listFailed = printer.failed;
        result.readerGone = printer.readerGone;
    }
    if (settings && !settings->problem().empty()) {
        std::fprintf(context.err, "%s: %s\n", kProgram, settings->problem().c_str());
    }
    result.pagePath = launcher.pagePath;
    result.pageOpening = launcher.opening;
    return result;
}

// Waits for the page's opener to decide (at most its patience, see
// browser_launcher.h); Ctrl-C ends the wait (the caller then takes the page
// back).
bool pageOpened(const CommandContext& context, const PageOpening& opening) {
    PageOpening::State state = opening.state();
    while (state == PageOpening::kPending && !context.stop.stopRequested()) {
        state = opening.waitFor(std::chrono::milliseconds(100));
    }
    return state != PageOpening::kFailed;
}

// Output: the page's path (the --list paths are out already), the browser
// note, and the exit status by the common searchers' rule.
int report(const CommandContext& context, const CommandLine& commandLine, const RunResult& result) {
    if (result.listFailed) {
        // A reader that has had enough is no trouble to tell of.
        if (!result.readerGone) {
            std::fprintf(context.err, "%s: cannot write to standard output\n", kProgram);
        }
        return kExitTrouble;
    }
    if (result.outcome.aborted || context.stop.stopRequested()) {
        // Ctrl-C once the search had ended: the page goes as after one
        // during the search (where the job has taken it back already).
        if (!result.pagePath.empty()) {
            context.environment.pageFiles().withdraw(result.pagePath);
        }
        return kExitInterrupted;
    }
    // The opener decides before the page's path goes out, so that Ctrl-C
    // while the browser is being started leaves neither a page nor its path.
    bool opened = true;
    if (!commandLine.list && !commandLine.noOpen && !result.pagePath.empty()) {
        opened = pageOpened(context, result.pageOpening);
        if (context.stop.stopRequested()) {
            context.environment.pageFiles().withdraw(result.pagePath);
            return kExitInterrupted;
        }
    }
    if (!commandLine.list && !result.pagePath.empty()) {
        std::fprintf(context.out, "%s\n", result.pagePath.c_str());
    }
    if (std::fflush(context.out) != 0 || std::ferror(context.out)) {
        std::fprintf(context.err, "%s: cannot write to standard output\n", kProgram);
        return kExitTrouble;
    }
    if (!opened) {
        std::fprintf(context.err, "%s: could not start the browser for %s\n", kProgram,
                     result.pagePath.c_str());
    }
    if (result.warnings != 0 || (!commandLine.list && result.pagePath.empty())) {
        return kExitTrouble;  // no folder to search, or the page could not be written
    }
    if (result.skipped != 0) {
        return kExitTrouble;  // the answer may be incomplete
    }
    return result.outcome.files.empty() ? kExitNoneFound : kExitFound;
}

}  // namespace

int runSearchCommand(int argc, char** argv, const CommandContext& context) {
    CommandLine commandLine;
    TextList patterns;
    PatternMode mode = kSinglePattern;
    const int status = validate(argc, argv, context, commandLine, patterns, mode);
    if (status != kGoOn) {
        return status;
    }
    return report(context, commandLine, search(context, commandLine, patterns, mode));
}

}  // namespace korvalin
