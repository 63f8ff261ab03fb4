// korvalin-path-setup.exe: run by the installer to put the program's folder
// on the system's PATH (for every user, as the installation is), and by the
// uninstaller to take it off again:
//   korvalin-path-setup add|remove FOLDER
// Every other entry of PATH stays as it was, however long the list. Exit
// status 0 when PATH holds FOLDER (add) or no longer does (remove), 1 with
// a message on standard error when it could not be changed, 2 on a usage
// error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/path_variable.h"
#include "platform/win32/system_errors.h"

namespace {

const wchar_t kEnvironmentKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace korvalin;
    const std::wstring action = argc == 3 ? argv[1] : L"";
    if (action != L"add" && action != L"remove") {
        std::fputs("usage: korvalin-path-setup add|remove FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = argv[2];
    bool changed = false;
    const LONG error = editPathValue(
        HKEY_LOCAL_MACHINE, kEnvironmentKey, L"Path",
        [&](const std::wstring& list) {
            return action == L"add" ? addFolderToPathList(list, folder)
                                    : removeFolderFromPathList(list, folder);
        },
        changed);
    if (error != ERROR_SUCCESS) {
        std::fprintf(stderr, "korvalin-path-setup: cannot change the system's PATH: %s\n",
                     win32ErrorText(static_cast<unsigned long>(error)).c_str());
        return 1;
    }
    if (changed) {
        announceEnvironmentChange();
    }
    return 0;
}
