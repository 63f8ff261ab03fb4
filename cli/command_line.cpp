/*
 * Turns the program's argv into a CommandLine with getopt_long and returns what the program should
 * do. parseCommandLine hands each option to takeOption, which sets a field or stops the reading
 * with help, version or a usage error. After the options, takeIndexFolder (for --index-info and
 * --drop-index) or takeOperands checks what follows. Errors go into the caller's string and
 * nothing is printed, because opterr is cleared. helpText joins literal text, the option and
 * exit-status sections and the platform macros below into the --help page.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli/help_sections.h"
#include "job/matching_lines.h"

namespace korvalin {
namespace {

// Where the page and the name digit live on this system.
#ifdef _WIN32
#define kPageFolderHelp                                                            \
    "  (%TEMPDIR%, %TEMP%, %TMP% or the user's temporary folder, for example\n"    \
    "  C:\\Users\\<name>\\AppData\\Local\\Temp); the digit rotates through ten\n"  \
    "  names, shared with the Korvalin window (\"BaseChar\" in the registry key\n" \
    "  HKEY_CURRENT_USER\\Software\\Mivu\\Korvalin\\Settings).\n"
#define kConsoleCloseHelp "  Closing the console window stops the search the same way.\n"
#else
#define kPageFolderHelp                                                                 \
    "  ($TEMPDIR, $TEMP, $TMP, $TMPDIR or /tmp); the digit rotates through ten\n"       \
    "  names, shared with the Korvalin window (\"BaseChar\" in section [Settings] of\n" \
    "  $XDG_CONFIG_HOME/Mivu/Korvalin.conf).\n"
// Empty on this side, so helpText adds no line between the Ctrl-C paragraph and the exit statuses.
#define kConsoleCloseHelp ""
#endif

// Codes start at 256, above any byte a short option letter or getopt_long's ':' and '?' can be, so
// a long-only option never collides with a letter.
enum LongOnly {
    kNoOpen = 256,
    kVersionOption,
    kLinesOption,
    kBytes,
    kIndex,
    kIndexInfo,
    kDropIndex
};

// Matching lines shown per file when --lines gives no number.
constexpr int kDefaultLines = 10;

// More threads than this only wait for the disk.
constexpr long kMaxThreads = 256;

// The most matching lines --lines=N may ask for: as many as a file keeps.
constexpr long kMaxLines = static_cast<long>(kMaxKeptLines);

// The last field of each entry is what getopt_long returns, so an option with a letter returns it
// and takeOption handles -i and --ignore-case in one case. The all-null entry ends the table. An
// optional_argument such as --lines only takes its value when it is written as --lines=N; a
// following word is left as an operand.
const option kLongOptions[] = {
    {"masks", required_argument, nullptr, 'm'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"word", no_argument, nullptr, 'w'},
    {"recurse", no_argument, nullptr, 'r'},
    {"titles", no_argument, nullptr, 't'},
    {"list", no_argument, nullptr, 'l'},
    {"null", no_argument, nullptr, '0'},
    {"no-open", no_argument, nullptr, kNoOpen},
    {"lines", optional_argument, nullptr, kLinesOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-messages", no_argument, nullptr, 's'},
    {"threads", required_argument, nullptr, 'j'},
    {"bytes", no_argument, nullptr, kBytes},
    {"regex", no_argument, nullptr, 'E'},
    {"index", no_argument, nullptr, kIndex},
    {"index-info", no_argument, nullptr, kIndexInfo},
    {"drop-index", no_argument, nullptr, kDropIndex},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// Reads `text` as a whole decimal number from 0 to `max` into `count`;
// false for anything else.
bool readCount(const char* text, long max, int& count) {
    char* end = nullptr;
    // strtol reports overflow only through errno, so errno is zeroed first.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end == text rejects "", *end rejects trailing text such as "4x", and the range check rejects
    // "-1". With max 256, "300" fails and "0" passes. strtol skips leading blanks, so " 4" is
    // accepted.
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > max) {
        return false;
    }
    // `count` is written only on success, so a rejected number leaves the earlier value in place.
    count = static_cast<int>(value);
    return true;
}

// Takes the option getopt_long gave (`c`, its argument in optarg) into
// `commandLine`. Search: go on reading; anything else ends the reading.
CommandAction takeOption(int c, char** argv, CommandLine& commandLine, std::string& error) {
    // Repeated options are allowed. For masks, lines and threads the last one given wins, and a
    // flag stays set once it is seen.
    switch (c) {
        case 'm':
            // An empty mask field means every file, as in the window.
            commandLine.masks = optarg[0] == '\0' ? "*" : optarg;
            break;
        case 'i':
            commandLine.ignoreCase = true;
            break;
        case 'w':
            commandLine.word = true;
            break;
        case 'r':
            commandLine.recurse = true;
            break;
        case 't':
            commandLine.titles = true;
            break;
        case 'l':
            commandLine.list = true;
            break;
        case '0':
            commandLine.nullTerminated = true;
            break;
        case kNoOpen:
            commandLine.noOpen = true;
            break;
        case kLinesOption:
            // A bare --lines gives 10 lines per file. With "=0", all matching lines are shown, and
            // without the option `lines` stays -1.
            if (optarg == nullptr) {
                commandLine.lines = kDefaultLines;
            } else if (!readCount(optarg, kMaxLines, commandLine.lines)) {
                error = std::string("the line count '") + optarg + "' is not a number from 0 to " +
                        std::to_string(kMaxLines);
                return CommandAction::UsageError;
            }
            break;
        case kBytes:
            commandLine.bytes = true;
            break;
        case 'E':
            commandLine.regex = true;
            break;
        case kIndex:
            commandLine.index = true;
            break;
        case kIndexInfo:
            // This only records the action. parseCommandLine acts on it after every option is
            // read, so the later of --index-info and --drop-index wins.
            commandLine.indexAction = CommandAction::IndexInfo;
            break;
        case kDropIndex:
            commandLine.indexAction = CommandAction::DropIndex;
            break;
        case 'q':
            commandLine.quiet = true;
            break;
        case 's':
            commandLine.noMessages = true;
            break;
        case 'j':
            // 0: one thread per core
            if (!readCount(optarg, kMaxThreads, commandLine.threads)) {
                error = std::string("the thread count '") + optarg +
                        "' is not a number from 0 to " + std::to_string(kMaxThreads);
                return CommandAction::UsageError;
            }
            break;
        case 'h':
            return CommandAction::ShowHelp;
        case kVersionOption:
            return CommandAction::ShowVersion;
        case ':':
            // getopt_long has already moved optind past the word that held the option, so
            // argv[optind - 1] is that word as typed.
            error = std::string("option '") + argv[optind - 1] + "' needs an argument";
            return CommandAction::UsageError;
        default:
            // For an unknown short option, optopt holds its letter. For an unknown long option it
            // is 0, so the whole word is quoted instead.
            if (optopt != 0) {
                error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            } else {
                error = std::string("unknown option '") + argv[optind - 1] + "'";
            }
            return CommandAction::UsageError;
    }
    return CommandAction::Search;
}

// Takes the operands after the options, argv[optind] on: the expression,
// then the folder if one is given.
CommandAction takeOperands(int argc, char** argv, CommandLine& commandLine, std::string& error) {
    // GNU getopt_long by default moves operands behind the options, so argv[optind] onward are
    // only operands. A "--" ends the options, which lets an expression begin with "-".
    const int operands = argc - optind;
    if (operands < 1) {
        error = "no search expression given";
        return CommandAction::UsageError;
    }
    if (operands > 2) {
        // For example, "korvalin-search a . b" has three operands, and 'b' is named.
        error = std::string("unexpected argument '") + argv[optind + 2] + "'";
        return CommandAction::UsageError;
    }
    commandLine.expression = argv[optind];
    // An empty first operand ("") is rejected here, because getopt_long still counts it as an
    // operand.
    if (commandLine.expression.empty()) {
        error = "the search expression is empty";
        return CommandAction::UsageError;
    }
    if (operands == 2) {
        commandLine.folder = argv[optind + 1];
        if (commandLine.folder.empty()) {
            error = "no folder given (the FOLDER argument is empty)";
            return CommandAction::UsageError;
        }
    }
    return CommandAction::Search;
}

// --index-info and --drop-index: the folder is all that may follow.
CommandAction takeIndexFolder(int argc, char** argv, CommandAction action, CommandLine& commandLine,
                              std::string& error) {
    const char* name = action == CommandAction::IndexInfo ? "--index-info" : "--drop-index";
    // No expression is read in this mode. "--index-info ." sets the folder, and no operand keeps
    // the default ".".
    if (argc - optind > 1) {
        error = std::string("option '") + name + "' takes one folder at most";
        return CommandAction::UsageError;
    }
    if (argc - optind == 1) {
        commandLine.folder = argv[optind];
        if (commandLine.folder.empty()) {
            error = "no folder given (the FOLDER argument is empty)";
            return CommandAction::UsageError;
        }
    }
    return action;
}

}  // namespace

CommandAction parseCommandLine(int argc, char** argv, CommandLine& commandLine,
                               std::string& error) {
    optind = 0;  // full reset, so the parser may run more than once
    opterr = 0;  // errors are reported by the caller
    for (;;) {
        int longIndex = 0;
        // The leading ':' makes a missing required argument return ':' rather than '?', which lets
        // takeOption tell it apart from an unknown option.
        const int c = getopt_long(argc, argv, ":m:iwrtl0qsj:hE", kLongOptions, &longIndex);
        if (c == -1) {
            break;
        }
        const CommandAction action = takeOption(c, argv, commandLine, error);
        if (action != CommandAction::Search) {
            return action;
        }
    }
    // The index actions are checked before the --null rule and before the operands, so they need
    // no expression.
    if (commandLine.indexAction != CommandAction::Search) {
        return takeIndexFolder(argc, argv, commandLine.indexAction, commandLine, error);
    }
    // This check waits until every option is read, because -0 and -l may come in either order.
    if (commandLine.nullTerminated && !commandLine.list) {
        error = "option '--null' (-0) needs '--list' (-l)";
        return CommandAction::UsageError;
    }
    return takeOperands(argc, argv, commandLine, error);
}

std::string helpText() {
    // The raw strings are joined with std::string. The platform macros sit between adjacent string
    // literals, so the compiler joins them into one literal.
    return R"(Usage: korvalin-search [OPTIONS] EXPRESSION [FOLDER]

Searches the files below FOLDER (default: the current folder) whose names
match the masks for fixed strings (with -E, regular expressions), writes an
HTML page that links every file that qualifies, and opens it in the browser.

Expression:
  a|b|c       a file qualifies when it holds any of the strings
  a&b&c       a file qualifies when it holds all of the strings
  "&" and "|" cannot be mixed in one expression. Blanks around each string
  are ignored; put "--" before an expression that begins with "-". Write
  \& or \| for a literal "&" or "|" inside a string; any other backslash
  is an ordinary character. Strings are matched line by line; CR LF counts
  as one line end and a Ctrl-Z byte ends a file. Text is taken as UTF-8;
  a file that begins with a UTF-16 byte-order mark is read as UTF-16, and
  an .htm or .html page that declares a charset in its first 1024 bytes
  is read in that charset (titles too); one whose charset cannot be read
  (iso-2022-kr, hz-gb-2312) is listed as not searched.

Options:
)" + std::string(kOptionsHelp) +
           R"(
Output:
  Standard output gets the result page's path (or, with --list, the paths of
  the qualifying files). When standard error is a terminal it also gets the
  status texts and a progress bar (not with --quiet). Errors are reported
  there always, redirected or quiet, and so is each file or folder that
  could not be searched, as "korvalin-search: PATH: reason" (unless
  --no-messages). A FOLDER that cannot be listed is searched for nothing:
  no page is written. The page is "$RES$<digit>.html" in the temporary folder
)" kPageFolderHelp R"(
  Ctrl-C stops the search: no page is written. A second Ctrl-C ends the
  program at once.
)" kConsoleCloseHelp R"(
Exit status:
)" + kExitStatusHelp;
}

}  // namespace korvalin
