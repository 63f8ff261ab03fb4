// The BROWSER list and the argument lists built from it (browser_launcher.h).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/browser_launcher.h"

namespace korvalin {

namespace {

// `entry` split at blanks and tabs; no word is empty.
std::vector<std::string> words(const std::string& entry) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while ((start = entry.find_first_not_of(" \t", start)) != std::string::npos) {
        const std::size_t end = entry.find_first_of(" \t", start);
        out.push_back(entry.substr(start, end - start));
        start = end;
    }
    return out;
}

// `word` with "%s" replaced by `path` and "%%" by "%"; `placed` tells
// whether a "%s" was there. Any other "%" stays as it is.
std::string fillIn(const std::string& word, const std::string& path, bool& placed) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
            if (word[i + 1] == 's') {
                out += path;
                placed = true;
            } else {
                out += '%';
            }
            ++i;
        } else {
            out += word[i];
        }
    }
    return out;
}

}  // namespace

std::vector<OpenerCommand> browserCommands(const std::string& value) {
    std::vector<OpenerCommand> commands;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        std::vector<std::string> entry = words(value.substr(start, end - start));
        if (!entry.empty()) {
            OpenerCommand command;
            command.program = entry.front();
            command.arguments.assign(entry.begin() + 1, entry.end());
            commands.push_back(std::move(command));
        }
        start = end + 1;
    }
    return commands;
}

std::vector<std::string> openerArguments(const OpenerCommand& command, const std::string& path) {
    std::vector<std::string> out{command.program};
    bool placed = false;
    for (const std::string& argument : command.arguments) {
        out.push_back(fillIn(argument, path, placed));
    }
    if (!placed) {
        out.push_back(path);
    }
    return out;
}

}  // namespace korvalin
