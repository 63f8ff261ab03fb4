// korvalin-search's work apart from the process: reads the command line,
// runs the search job through the environment it is given, writes the
// result page's path (or the qualifying files with --list) and the messages
// to the streams it is given, and returns the exit status. main() hands it
// the system's environment, the standard streams and the token Ctrl-C sets;
// a test hands it its own.
//
// Nothing is owned: the environment, the streams and the token are borrowed
// for the call. Nothing is thrown for a bad file or a bad command line; the
// exit status and the error stream tell them.
#pragma once

#include <cstdio>

#include "engine/stop_token.h"

namespace korvalin {

class Environment;

struct CommandContext {
    Environment& environment;  // folders, files, page, browser, settings
    StopToken& stop;           // asked during the search; set means interrupted
    std::FILE* out;            // the page's path or the --list paths
    std::FILE* err;            // status texts (on a terminal) and errors
};

// Exit status: 0 something found and everything searched, 1 nothing found,
// 2 a usage error or anything that could not be searched or written, 130
// stopped. `argv` holds `argc` UTF-8 arguments, the program's name first.
int runSearchCommand(int argc, char** argv, const CommandContext& context);

}  // namespace korvalin
