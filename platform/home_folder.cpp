#include "platform/home_folder.h"

#include <cstdlib>

namespace korvalin {

std::string homeFolder() {
#ifdef _WIN32
    // A HOME that came from elsewhere (a Unix shell, Wine) is not the
    // user's folder on this system.
    const char* const names[] = {"USERPROFILE", "HOME"};
#else
    const char* const names[] = {"HOME", "USERPROFILE"};
#endif
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return std::string();
}

std::string expandHomeFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '~' || (folder.size() > 1 && folder[1] != '/')) {
        return folder;
    }
    std::string home = homeFolder();
    if (home.empty()) {
        return folder;
    }
    // "/home/me/" and "~/docs" join with one separator; a home of "/" stays
    // the root.
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    const std::string rest = folder.substr(1);  // "" or "/..."
    if (rest.empty()) {
        return home;
    }
    return home == "/" ? rest : home + rest;
}

}  // namespace korvalin
