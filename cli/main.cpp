// korvalin-search: the search job from the command line. Prints the result
// page's path (or the qualifying files with --list) and tells by its exit
// status whether anything was found.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/search_command.h"
#include "engine/stop_token.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace {

// Set by Ctrl-C at any moment; the job and the scanner ask it.
korvalin::StopToken stopToken;

// Called by the console's Ctrl-C handling; setting the lock-free token is
// all a signal handler may do.
void requestStop() {
    stopToken.requestStop();
}

}  // namespace

int main(int argc, char** argv) {
    korvalin::useUtf8Console();
    // The parser takes argv; these are the same arguments in UTF-8.
    std::vector<std::string> arguments = korvalin::commandArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // Ctrl-C (and on Windows closing the console) stops the search; held to
    // the end, so a console closed meanwhile waits for the output too.
    korvalin::StopRequests stopRequests(requestStop);
    const korvalin::CommandContext context{korvalin::systemEnvironment(), stopToken, stdout,
                                           stderr};
    return korvalin::runSearchCommand(static_cast<int>(arguments.size()), pointers.data(), context);
}
