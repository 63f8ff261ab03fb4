// Command-line options of korvalin-search. Parsing owns nothing and never
// exits: it returns what the program should do, with a message for usage
// errors.
#pragma once

#include <string>

#include "job/shared_texts.h"

namespace korvalin {

// IndexInfo and DropIndex take the folder (default ".") as their only operand.
enum class CommandAction { Search, ShowHelp, ShowVersion, UsageError, IndexInfo, DropIndex };

struct CommandLine {
    std::string expression;
    std::string folder = ".";
    std::string masks = kDefaultMasks;
    bool ignoreCase = false;
    bool word = false;
    bool recurse = false;
    bool titles = false;
    bool list = false;
    bool nullTerminated = false;  // --list paths end in a zero byte
    bool noOpen = false;
    bool quiet = false;
    bool noMessages = false;  // no lines for files and folders that could not be searched
    int threads = 0;          // threads that read the files; 0: one per core
    int lines = -1;           // --lines: matching lines per file (0: all); -1 without it
    bool bytes = false;       // the byte rules: ASCII case and words, no decoding
    bool regex = false;       // -E: each string is a regular expression
    bool index = false;       // --index: search with the folder's index, refreshing it
    // --index-info or --drop-index (Search when neither was given)
    CommandAction indexAction = CommandAction::Search;
};

// Reads argv into `commandLine`. On UsageError `error` holds one line
// without the program name.
CommandAction parseCommandLine(int argc, char** argv, CommandLine& commandLine, std::string& error);

// The --help text; its options and exit statuses are made from
// cli/help_sections.txt, as the manual page's are (cli/help_sections.h).
std::string helpText();

}  // namespace korvalin
