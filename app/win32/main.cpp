// korvalin.exe: the Win32 window program. Opens the settings in the
// registry through the system's environment, creates the main frame over
// that environment and runs the message loop; the exit
// status is 0 after a normal close and 1 when the window could not be made.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <memory>

#include "app/win32/main_frame.h"
#include "app/win32/search_form.h"
#include "platform/environment.h"
#include "platform/settings_store.h"
#include "ui/korvalin_doc.h"

namespace {

// COM for the shell's folder chooser, on this thread for the program's life.
class ComApartment {
public:
    ComApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    korvalin::Environment& environment = korvalin::systemEnvironment();
    std::unique_ptr<korvalin::SettingsStore> settings = environment.openSettings();
    if (!settings) {
        MessageBoxW(nullptr, L"The settings in the registry cannot be opened.",
                    korvalin::applicationTitle(instance).c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
    korvalin::CKorvalinDoc document;
    korvalin::CMainFrame frame(instance, document, *settings, environment);
    if (!frame.create(showCommand)) {
        // Seen where a console or Wine's terminal takes standard error (no
        // display, no window station); a message box could not be shown.
        std::fputs("korvalin: the window could not be created\n", stderr);
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!frame.preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
