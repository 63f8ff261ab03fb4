// Drives a running korvalin.exe from outside, for the smoke run under Wine:
// each call does one step and ends. Keys go through the system's input
// (SendInput), so they take the same way as a user's; button clicks and
// reads use the controls' own messages.
//
//   korvalin_window_driver wait-ready SECONDS    the window is up and idle
//   korvalin_window_driver type TEXT             types TEXT into the focus
//   korvalin_window_driver key enter|tab|escape|alt-LETTER|LETTER
//                                                presses the key (LETTER: a-z)
//   korvalin_window_driver wait-box SECONDS      a modal box of the window is
//                                                up and has the keyboard;
//                                                prints its title
//   korvalin_window_driver wait-no-box SECONDS   no modal box is up and the
//                                                window is active again
//   korvalin_window_driver focus                 prints the id of the form's
//                                                control that has the keyboard
//                                                (0: none of them)
//   korvalin_window_driver wait-searching SECONDS   STOP became enabled
//   korvalin_window_driver wait-idle SECONDS     START enabled, STOP not
//   korvalin_window_driver stop                  clicks STOP
//   korvalin_window_driver status                prints the status pane
//   korvalin_window_driver field patterns|masks|folders   prints a field
//   korvalin_window_driver set-field patterns|masks|folders TEXT
//                                                replaces a field's text
//   korvalin_window_driver wait-gone SECONDS     the window has closed
//   korvalin_window_driver screenshot FILE.bmp   saves the window's image
//
// Exit status 0 when the step was done, 1 when it failed or timed out, 2 on
// a usage error. Text arguments and printed texts are UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The ids of the form's controls, as the resource script gives them.
constexpr int kStart = 1000;
constexpr int kPatterns = 1002;
constexpr int kFolders = 1003;
constexpr int kMasks = 1011;
constexpr int kStop = 1013;
constexpr int kStatusBar = 59393;

std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], length);
    result.resize(result.size() - 1);
    return result;
}

void printUtf8(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

HWND frame() {
    return FindWindowW(L"KorvalinFrame", nullptr);
}

// The form: the frame's child that holds the START button.
HWND form(HWND frameWindow) {
    for (HWND child = GetWindow(frameWindow, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgItem(child, kStart) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

HWND control(int id) {
    HWND frameWindow = frame();
    HWND formWindow = frameWindow != nullptr ? form(frameWindow) : nullptr;
    return formWindow != nullptr ? GetDlgItem(formWindow, id) : nullptr;
}

std::wstring text(HWND window) {
    wchar_t buffer[1024] = L"";
    // WM_GETTEXT travels between processes (the system copies the text).
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    buffer[1023] = L'\0';
    return buffer;
}

template <typename Condition>
bool waitFor(double seconds, Condition condition) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!condition()) {
        if (GetTickCount64() >= end) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

bool idle() {
    HWND start = control(kStart);
    HWND stop = control(kStop);
    return start != nullptr && stop != nullptr && IsWindowVisible(frame()) &&
           IsWindowEnabled(start) && !IsWindowEnabled(stop);
}

void bringForward() {
    HWND frameWindow = frame();
    if (frameWindow != nullptr && GetForegroundWindow() != frameWindow) {
        SetForegroundWindow(frameWindow);
        waitFor(2, [frameWindow] { return GetForegroundWindow() == frameWindow; });
    }
}

bool sendInputs(std::vector<INPUT>& inputs) {
    bringForward();
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(200);  // the window's thread reads its input
    return sent == inputs.size();
}

INPUT keyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool typeText(const std::wstring& typed) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : typed) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = static_cast<WORD>(unit);
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    return sendInputs(inputs);
}

// The keyboard state of the window's thread: its active window and the
// window with the focus.
GUITHREADINFO threadInfo() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND frameWindow = frame();
    if (frameWindow != nullptr) {
        GetGUIThreadInfo(GetWindowThreadProcessId(frameWindow, nullptr), &info);
    }
    return info;
}

// The modal box in front of the window, when one is up and active.
HWND activeBox() {
    HWND frameWindow = frame();
    HWND active = threadInfo().hwndActive;
    if (frameWindow == nullptr || active == nullptr || active == frameWindow) {
        return nullptr;
    }
    return GetWindow(active, GW_OWNER) == frameWindow && IsWindowVisible(active) ? active : nullptr;
}

bool isLetter(const std::string& name) {
    return name.size() == 1 && name[0] >= 'a' && name[0] <= 'z';
}

bool pressKey(const std::string& name) {
    std::vector<INPUT> inputs;
    if (name == "enter" || name == "tab" || name == "escape") {
        const WORD key = name == "enter" ? VK_RETURN : name == "tab" ? VK_TAB : VK_ESCAPE;
        inputs = {keyInput(key, false), keyInput(key, true)};
    } else if (isLetter(name)) {
        const WORD key = static_cast<WORD>(name[0] - 'a' + 'A');
        inputs = {keyInput(key, false), keyInput(key, true)};
    } else if (name.rfind("alt-", 0) == 0 && isLetter(name.substr(4))) {
        const WORD key = static_cast<WORD>(name[4] - 'a' + 'A');
        inputs = {keyInput(VK_MENU, false), keyInput(key, false), keyInput(key, true),
                  keyInput(VK_MENU, true)};
    } else {
        return false;
    }
    // Keys go to whatever has the keyboard, as a user's: a modal box that
    // is up keeps it, else the window is brought to the front first.
    if (activeBox() == nullptr) {
        bringForward();
    }
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(200);  // the window's thread reads its input
    return sent == inputs.size();
}

// The id of the form's control that holds the focus (an edit inside a
// combo box counts as the combo box); 0 when no control of the form has it.
int focusedControl() {
    HWND focus = threadInfo().hwndFocus;
    HWND frameWindow = frame();
    HWND formWindow = frameWindow != nullptr ? form(frameWindow) : nullptr;
    while (focus != nullptr && formWindow != nullptr && GetParent(focus) != formWindow) {
        focus = GetParent(focus);
    }
    return focus != nullptr && formWindow != nullptr ? GetDlgCtrlID(focus) : 0;
}

// The window as the screen shows it, as a 24-bit bottom-up BMP file.
bool screenshot(const wchar_t* path) {
    HWND frameWindow = frame();
    RECT bounds{};
    if (frameWindow == nullptr || !GetWindowRect(frameWindow, &bounds)) {
        return false;
    }
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // What the screen shows there (the window is brought to the front
    // first, so nothing covers it).
    bringForward();
    UpdateWindow(frameWindow);
    BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<DWORD>(height));
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        return false;
    }
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = _wfopen(path, L"wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written;
}

int usage() {
    std::fprintf(stderr, "usage: korvalin_window_driver STEP [ARGUMENT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string step = argv[1];
    const char* argument = argc > 2 ? argv[2] : nullptr;
    const double seconds = argument != nullptr ? std::atof(argument) : 0;
    bool done = false;
    if (step == "wait-ready") {
        done = waitFor(seconds, idle);
    } else if (step == "wait-searching") {
        done = waitFor(seconds, [] {
            HWND stop = control(kStop);
            return stop != nullptr && IsWindowEnabled(stop);
        });
    } else if (step == "wait-idle") {
        done = waitFor(seconds, idle);
    } else if (step == "wait-gone") {
        done = waitFor(seconds, [] { return frame() == nullptr; });
    } else if (step == "type" && argument != nullptr) {
        done = typeText(wide(argument));
    } else if (step == "key" && argument != nullptr) {
        done = pressKey(argument);
    } else if (step == "wait-box") {
        done = waitFor(seconds, [] { return activeBox() != nullptr; });
        if (done) {
            printUtf8(text(activeBox()));
        }
    } else if (step == "wait-no-box") {
        done = waitFor(seconds,
                       [] { return activeBox() == nullptr && threadInfo().hwndActive == frame(); });
    } else if (step == "focus") {
        std::printf("%d\n", focusedControl());
        done = true;
    } else if (step == "stop") {
        HWND stop = control(kStop);
        done = stop != nullptr &&
               PostMessageW(GetParent(stop), WM_COMMAND, MAKEWPARAM(kStop, BN_CLICKED),
                            reinterpret_cast<LPARAM>(stop));
    } else if (step == "status") {
        HWND frameWindow = frame();
        HWND bar = frameWindow != nullptr ? GetDlgItem(frameWindow, kStatusBar) : nullptr;
        if (bar != nullptr) {
            printUtf8(text(bar));
            done = true;
        }
    } else if ((step == "field" || (step == "set-field" && argc > 3)) && argument != nullptr) {
        const std::string name = argument;
        const int id = name == "patterns" ? kPatterns : name == "masks" ? kMasks : kFolders;
        HWND field = control(id);
        if (field != nullptr && step == "field") {
            printUtf8(text(field));
            done = true;
        } else if (field != nullptr) {
            // WM_SETTEXT travels between processes (the system copies it).
            const std::wstring replacement = wide(argv[3]);
            DWORD_PTR result = 0;
            done = SendMessageTimeoutW(field, WM_SETTEXT, 0,
                                       reinterpret_cast<LPARAM>(replacement.c_str()),
                                       SMTO_ABORTIFHUNG, 5000, &result) != 0 &&
                   result == TRUE;
        }
    } else if (step == "screenshot" && argument != nullptr) {
        done = screenshot(wide(argument).c_str());
    } else {
        return usage();
    }
    if (!done) {
        std::fprintf(stderr, "korvalin_window_driver: %s failed\n", step.c_str());
    }
    return done ? 0 : 1;
}
