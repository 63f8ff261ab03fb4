/*
 * Builds and runs the main window. The frame class is registered and the window is created with a
 * pointer back to the CMainFrame, which windowProcedure uses to route each message to handle.
 * onCreate builds the status bar, the progress bar inside it and the search form; create then
 * loads the form's state from the settings, sizes the frame to the form and shows it. While a
 * search runs, the ProgressSink methods update the status pane and the progress bar and pump
 * messages through drainMessages, which takes the same preTranslate path as the main loop. Closing
 * writes the placement, the view toggles and the histories to the borrowed settings store, and
 * closed_ limits that to one pass.
 */
#include "app/win32/main_frame.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "app/win32/resource_ids.h"
#include "app/win32/search_form.h"
#include "job/search_job.h"
#include "platform/settings_store.h"
#include "platform/win32/wide_text.h"
#include "ui/korvalin_doc.h"
#include "ui/regex_choice.h"
#include "ui/show_lines.h"
#include "ui/window_placement.h"

namespace korvalin {

namespace {

// The frame's size at 96 dots per inch; it grows when the form needs more.
constexpr int kWindowWidth = 390;
constexpr int kWindowHeight = 240;
// The progress bar inside the status bar, at 96 dots per inch.
constexpr RECT kProgressRect{200, 2, 380, 18};
// There is no sizing border and no maximize box, so the user cannot resize the frame.
// adjustFrameRect is given this same style, so the outer size it computes matches the real window.
constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// All pixel constants here are given at this DPI. scaled() multiplies by dpi/96, so 390 at 144 DPI
// becomes MulDiv(390, 144, 96) = 585.
constexpr int kDefaultDpi = 96;

// Per-monitor DPI calls exist from Windows 10 on; older systems use the
// system DPI.
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// The function is looked up by name at run time, so the program still loads where it is missing;
// the result is then null. The cast goes through void* to turn the FARPROC into the typed pointer.
template <typename Function>
Function user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC address = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

UINT windowDpi(HWND window) {
    // Being static, the lookup runs once, on the first call.
    static const DpiForWindow dpiForWindow = user32Function<DpiForWindow>("GetDpiForWindow");
    if (dpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = dpiForWindow(window);
        // GetDpiForWindow returns 0 for an invalid window, so that case also falls back to the
        // system DPI.
        if (dpi != 0) {
            return dpi;
        }
    }
    // The screen DC's LOGPIXELSX gives the system-wide DPI. A missing DC or a non-positive value
    // gives 96.
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : kDefaultDpi;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

void adjustFrameRect(RECT& rect, UINT dpi) {
    static const AdjustForDpi adjustForDpi =
        user32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    // AdjustWindowRectEx uses the system DPI and serves when the per-DPI call is missing or fails.
    // TRUE tells both calls that the frame has a menu bar.
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, kFrameStyle, TRUE, 0, dpi)) {
        AdjustWindowRectEx(&rect, kFrameStyle, TRUE, 0);
    }
}

// A string-table text up to its first "\n" (the status-bar prompt); empty
// when there is no such string.
std::wstring prompt(HINSTANCE instance, UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer length of 0, LoadStringW stores a pointer to the read-only resource text and
    // returns its length. That text is not null-terminated, so the length bounds the copy.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0) {
        return std::wstring();
    }
    const std::wstring whole(text, static_cast<std::size_t>(length));
    // When there is no newline, find returns npos and substr takes the whole text.
    return whole.substr(0, whole.find(L'\n'));
}

// The string id of a system-menu command's prompt: SC_SIZE (0xF000) has
// 61184 (0xEF00), and each next command (16 apart) the next id.
UINT systemCommandPrompt(UINT command) {
    // For example, SC_MOVE (0xF010) gives (0x10 >> 4) + 0xEF00 = 0xEF01.
    return ((command - SC_SIZE) >> 4) + 0xEF00;
}

// Returning TRUE from WM_INITDIALOG lets the dialog focus its default control. OK and Cancel,
// which Esc and the close box also send, both end the box.
INT_PTR CALLBACK aboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

CMainFrame::CMainFrame(HINSTANCE instance, CKorvalinDoc& document, SettingsStore& settings,
                       Environment& environment)
    : instance_(instance), document_(document), settings_(settings), environment_(environment) {}

// The frame pointer is cleared from the window first, so messages sent during DestroyWindow go to
// DefWindowProc instead of to an object that is being destroyed.
CMainFrame::~CMainFrame() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool CMainFrame::create(int showCommand) {
    WNDCLASSEXW frameClass{};
    frameClass.cbSize = sizeof frameClass;
    frameClass.lpfnWndProc = windowProcedure;
    frameClass.hInstance = instance_;
    frameClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));
    frameClass.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                       IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0));
    frameClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINFRAME);
    frameClass.lpszClassName = kClassName;
    // A class that is already registered in the process is reused rather than treated as a
    // failure.
    if (RegisterClassExW(&frameClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    accelerators_ = LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));

    // The stored left and top, where the title bar would be on a screen;
    // anything else leaves the place to the system.
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    WindowPlacement stored;
    // The stored position is used only when the parse yields 10, the ten numbers savePlacement
    // writes.
    if (parseWindowPlacement(settings_.readString("Settings", "WindowPos"), stored) == 10) {
        // The title bar is approximated from the fixed width and the caption height.
        // MONITOR_DEFAULTTONULL gives null when it touches no monitor, so a position on a detached
        // screen falls back to CW_USEDEFAULT. Only left and top are reused, because the size is
        // fixed.
        const RECT titleBar{stored.left, stored.top, stored.left + kWindowWidth,
                            stored.top + GetSystemMetrics(SM_CYCAPTION)};
        if (MonitorFromRect(&titleBar, MONITOR_DEFAULTTONULL) != nullptr) {
            x = stored.left;
            y = stored.top;
        }
    }
    const std::wstring title = applicationTitle(instance_);
    // Passing this lets windowProcedure attach the frame at WM_NCCREATE. WM_CREATE, and with it
    // onCreate, runs inside this call, so form_ exists when the call succeeds. If onCreate fails,
    // WM_CREATE returns -1 and the call returns null.
    if (CreateWindowExW(0, kClassName, title.c_str(), kFrameStyle, x, y, kWindowWidth,
                        kWindowHeight, nullptr, nullptr, instance_, this) == nullptr) {
        return false;
    }
    form_->initialUpdate(document_, settings_);
    form_->logic().showLinesState = readShowLines(settings_) ? 1 : 0;
    form_->logic().regexState = readRegularExpressions(settings_) ? 1 : 0;
    // Sizing comes after the form is created and initialised, because it reads
    // form_->contentSize().
    fitToForm();
    showIdlePrompt();
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(GetDlgItem(form_->window(), IDC_PATTERNS));
    tellSettingsProblem();
    return true;
}

bool CMainFrame::preTranslate(MSG& message) {
    // After WM_DESTROY window_ is null, so messages drained late go straight to TranslateMessage
    // and DispatchMessage.
    if (window_ == nullptr) {
        return false;
    }
    // Noted before any message is handled: a modal box disables the frame
    // (which takes the focus away) before the frame hears of it.
    saveFocus();
    // Accelerators are tried first, so menu keys such as Alt+X take precedence over the form's
    // dialog keys.
    if (accelerators_ != nullptr && TranslateAcceleratorW(window_, accelerators_, &message)) {
        return true;
    }
    return form_ != nullptr && form_->preTranslate(message);
}

LRESULT CALLBACK CMainFrame::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // Messages that come before WM_NCCREATE, or after the destructor has cleared the slot, find no
    // frame and go to DefWindowProc.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* frame = static_cast<CMainFrame*>(create->lpCreateParams);
        frame->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (frame == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return frame->handle(message, wParam, lParam);
}

LRESULT CMainFrame::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Returning -1 makes CreateWindowExW fail, so create() returns false.
            return onCreate() ? 0 : -1;
        case WM_SIZE:
            layout();
            return 0;
        case WM_COMMAND:
            onCommand(LOWORD(wParam));
            return 0;
        case WM_INITMENUPOPUP:
            // The check marks are set from the live state each time a popup opens, so the menu
            // resource itself never holds them.
            CheckMenuItem(reinterpret_cast<HMENU>(wParam), ID_VIEW_STATUS_BAR,
                          MF_BYCOMMAND | (IsWindowVisible(statusBar_) ? MF_CHECKED : MF_UNCHECKED));
            CheckMenuItem(
                reinterpret_cast<HMENU>(wParam), ID_VIEW_MATCHING_LINES,
                MF_BYCOMMAND | (form_->logic().showLinesState != 0 ? MF_CHECKED : MF_UNCHECKED));
            CheckMenuItem(
                reinterpret_cast<HMENU>(wParam), ID_VIEW_REGULAR_EXPRESSIONS,
                MF_BYCOMMAND | (form_->logic().regexState != 0 ? MF_CHECKED : MF_UNCHECKED));
            return 0;
        case WM_MENUSELECT:
            onMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
            return 0;
        case WM_EXITMENULOOP:
            // The pane shows again what the search (or the idle state) put
            // there; the status bar keeps it under the simple-mode text.
            SendMessageW(statusBar_, SB_SIMPLE, FALSE, 0);
            return 0;
        case WM_ACTIVATE:
            // As a dialog does: the focused control is kept across a
            // deactivation (and noted at every message, see preTranslate);
            // activating the frame focuses the frame itself (DefWindowProc),
            // and WM_SETFOCUS hands the keyboard on.
            if (LOWORD(wParam) == WA_INACTIVE) {
                saveFocus();
            }
            break;
        case WM_SETFOCUS:
            restoreFocus();
            return 0;
        case WM_SETCURSOR:
            // Returning TRUE stops DefWindowProc from setting the class's arrow cursor over the
            // wait cursor.
            if (form_ != nullptr && form_->waitCursorShown()) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_DPICHANGED: {
            // lParam points to the rectangle the system suggests for the new DPI. fitToForm then
            // grows the frame further if the form needs more at that DPI.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            fitToForm();
            return 0;
        }
        // WM_CLOSE is kept from DefWindowProc, which would destroy the window at once; onClose
        // decides whether the window may close yet.
        case WM_CLOSE:
            onClose();
            return 0;
        case WM_ENDSESSION:
            // Logging off or shutting down ends the process without a
            // close: stop any search and save now.
            if (wParam != FALSE) {
                onEndSession();
            }
            return 0;
        case WM_DESTROY:
            // Clearing window_ keeps the destructor from destroying the window a second time and
            // turns preTranslate and layout into no-ops. PostQuitMessage makes GetMessageW return
            // 0, which ends the main loop.
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool CMainFrame::onCreate() {
    // The bar is created with zero size; it places itself along the parent's bottom edge when it
    // gets WM_SIZE from layout.
    statusBar_ =
        CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(IDW_STATUS_BAR), instance_, nullptr);
    if (statusBar_ == nullptr) {
        return false;
    }
    // One pane, the message pane, over the whole bar.
    int edges[] = {-1};
    if (!SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(edges))) {
        return false;
    }
    // The progress bar is a child of the status bar, so its position is measured inside the bar.
    progressBar_ =
        CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, statusBar_,
                        reinterpret_cast<HMENU>(IDC_PROGRESS), instance_, nullptr);
    // With a range of 0 and position 0, the bar shows empty before any search.
    setProgressRange(0);
    form_ = std::make_unique<CSearch>(instance_, environment_, *this);
    if (!form_->create(window_)) {
        return false;
    }
    // After each search ends, any settings problem is reported through the same path as at
    // start-up and at close.
    form_->setSearchEndedHandler([this] { tellSettingsProblem(); });
    ShowWindow(form_->window(), SW_SHOW);
    return true;
}

int CMainFrame::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(windowDpi(window_)), kDefaultDpi);
}

void CMainFrame::layout() {
    if (window_ == nullptr || statusBar_ == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    // The status bar refits itself on WM_SIZE. This has to happen before its height is read below.
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    int statusHeight = 0;
    // A hidden bar counts as 0 high, so the form takes the whole client area.
    if (IsWindowVisible(statusBar_)) {
        RECT bar{};
        GetWindowRect(statusBar_, &bar);
        statusHeight = bar.bottom - bar.top;
    }
    if (progressBar_ != nullptr) {
        MoveWindow(progressBar_, scaled(kProgressRect.left), scaled(kProgressRect.top),
                   scaled(kProgressRect.right - kProgressRect.left),
                   scaled(kProgressRect.bottom - kProgressRect.top), TRUE);
    }
    if (form_ != nullptr && form_->window() != nullptr) {
        // The height is clamped at 0 for a client area smaller than the bar.
        MoveWindow(form_->window(), 0, 0, client.right,
                   std::max<LONG>(client.bottom - statusHeight, 0), TRUE);
    }
}

// The client area needed is the form's size plus the status bar's height, turned into an outer
// size by adjustFrameRect and never smaller than the scaled default. At 120 DPI that floor is
// MulDiv(390, 120, 96) = 488 by 300.
void CMainFrame::fitToForm() {
    if (window_ == nullptr || form_ == nullptr) {
        return;
    }
    const UINT dpi = windowDpi(window_);
    const SIZE form = form_->contentSize();
    RECT bar{};
    // The bar's height is counted whether or not the bar is shown.
    GetWindowRect(statusBar_, &bar);
    RECT needed{0, 0, form.cx, form.cy + (bar.bottom - bar.top)};
    adjustFrameRect(needed, dpi);
    const int width = std::max<int>(scaled(kWindowWidth), needed.right - needed.left);
    const int height = std::max<int>(scaled(kWindowHeight), needed.bottom - needed.top);
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos sends no WM_SIZE when the size is unchanged, so layout is called directly.
    layout();
}

void CMainFrame::onCommand(int id) {
    switch (id) {
        case ID_APP_EXIT:
            // Exit sends WM_CLOSE, so it goes through the same stop-and-save path as the close
            // box.
            SendMessageW(window_, WM_CLOSE, 0, 0);
            break;
        case ID_VIEW_STATUS_BAR:
            toggleStatusBar();
            break;
        case ID_VIEW_MATCHING_LINES:
            // This changes only the in-memory state; onClose and onEndSession write it to the
            // settings.
            form_->logic().showLinesState = form_->logic().showLinesState != 0 ? 0 : 1;
            break;
        case ID_VIEW_REGULAR_EXPRESSIONS:
            form_->logic().regexState = form_->logic().regexState != 0 ? 0 : 1;
            break;
        case ID_HELP_SHOW:
            form_->showHelp();
            break;
        case ID_APP_ABOUT:
            // The box is modal and disables the frame while it is shown; preTranslate has already
            // noted the focused control for when the frame becomes active again.
            DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ABOUTBOX), window_, aboutProcedure, 0);
            break;
        default:
            break;
    }
}

void CMainFrame::toggleStatusBar() {
    // The progress bar is the status bar's child: it goes and comes with it.
    ShowWindow(statusBar_, IsWindowVisible(statusBar_) ? SW_HIDE : SW_SHOW);
    // layout hands the space the bar frees, or takes back, to the form.
    layout();
}

void CMainFrame::onMenuSelect(UINT item, UINT flags, HMENU menu) {
    if (flags == 0xFFFF && menu == nullptr) {
        return;  // the menu closed; WM_EXITMENULOOP puts the pane back
    }
    std::wstring text;
    // Popups and separators have no prompt, so the empty text clears the simple pane.
    if ((flags & (MF_POPUP | MF_SEPARATOR)) == 0) {
        const UINT id =
            (flags & MF_SYSMENU) != 0 && item >= SC_SIZE ? systemCommandPrompt(item) : item;
        text = prompt(instance_, id);
    }
    // The simple mode shows the prompt over the pane without losing the
    // pane's own text.
    SendMessageW(statusBar_, SB_SIMPLE, TRUE, 0);
    SendMessageW(statusBar_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
}

void CMainFrame::saveFocus() {
    HWND focus = GetFocus();
    // IsChild limits this to the frame's own controls, so focus inside a modal box or another
    // window is not recorded.
    if (focus != nullptr && IsChild(window_, focus)) {
        focusedControl_ = focus;
    }
}

void CMainFrame::restoreFocus() {
    if (form_ == nullptr || form_->window() == nullptr) {
        return;
    }
    HWND target = focusedControl_;
    // A control that went away or cannot take the keyboard now (STOP after
    // the search) leaves it to the first field.
    if (target == nullptr || !IsWindow(target) || !IsChild(window_, target) ||
        !IsWindowEnabled(target) || !IsWindowVisible(target)) {
        target = GetDlgItem(form_->window(), IDC_PATTERNS);
    }
    SetFocus(target);
}

void CMainFrame::showIdlePrompt() {
    SendMessageW(statusBar_, SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(prompt(instance_, IDS_IDLE_PROMPT).c_str()));
}

void CMainFrame::onClose() {
    // closed_ is set here and in onEndSession, so the saves run once even if a close follows the
    // end of the session.
    if (closed_) {
        return;
    }
    // OnCloseRequested returns false while a search runs; closed_ stays false, so the later close
    // goes through this path again.
    if (form_ != nullptr && !form_->logic().OnCloseRequested()) {
        // A search runs: it is being stopped, and the form closes the
        // window once it has ended.
        return;
    }
    closed_ = true;
    document_.CanCloseFrame(settings_);
    savePlacement();
    if (form_ != nullptr) {
        writeShowLines(settings_, form_->logic().showLinesState != 0);
        writeRegularExpressions(settings_, form_->logic().regexState != 0);
    }
    // sync comes after every write, so all the changes reach the store together.
    settings_.sync();
    tellSettingsProblem();
    // This leads to WM_DESTROY and so to the end of the message loop.
    DestroyWindow(window_);
}

void CMainFrame::onEndSession() {
    if (closed_) {
        return;
    }
    // Unlike onClose, this does not wait for a running search to end; it stops the search and
    // saves at once, and never destroys the window.
    closed_ = true;
    if (form_ != nullptr) {
        // The job returns at its next stop test; the lists are saved now,
        // because the process may end before it has.
        form_->logic().OnStop();
    }
    savePlacement();
    if (form_ != nullptr) {
        writeShowLines(settings_, form_->logic().showLinesState != 0);
        writeRegularExpressions(settings_, form_->logic().regexState != 0);
    }
    document_.CanCloseFrame(settings_);
    settings_.sync();
}

void CMainFrame::savePlacement() {
    WINDOWPLACEMENT current{};
    current.length = sizeof current;
    // If the placement cannot be read, nothing is written and the stored placement stays as it
    // was.
    if (!GetWindowPlacement(window_, &current)) {
        return;
    }
    WindowPlacement placement;
    placement.flags = current.flags;
    placement.showCommand = current.showCmd;
    placement.minX = current.ptMinPosition.x;
    placement.minY = current.ptMinPosition.y;
    placement.maxX = current.ptMaxPosition.x;
    placement.maxY = current.ptMaxPosition.y;
    placement.left = current.rcNormalPosition.left;
    placement.top = current.rcNormalPosition.top;
    placement.right = current.rcNormalPosition.right;
    placement.bottom = current.rcNormalPosition.bottom;
    // Ten numbers are written: flags, show command, the minimized and maximized points and the
    // four edges of the normal rectangle. create() accepts only a parse that yields all ten.
    settings_.writeString("Settings", "WindowPos", formatWindowPlacement(placement));
}

void CMainFrame::tellSettingsProblem() {
    if (form_ != nullptr) {
        settingsWarning_.tellOnce(settings_, *form_);
    }
}

void CMainFrame::showStatus(const std::string& text) {
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(toWide(text).c_str()));
    // The pane is painted at once, because during a search the thread may not return to the
    // message loop until the next drain.
    UpdateWindow(statusBar_);
}

void CMainFrame::setProgressRange(std::int64_t upper) {
    // progressScale_ maps the 64-bit total onto the control's 32-bit range; the position goes back
    // to 0 for the new range.
    progressScale_.setUpper(upper);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, progressScale_.controlUpper());
    SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
}

void CMainFrame::setProgressPos(std::int64_t position) {
    // Positions are passed through the same scale as the range, so they stay inside it.
    SendMessageW(progressBar_, PBM_SETPOS,
                 static_cast<WPARAM>(progressScale_.controlPosition(position)), 0);
}

void CMainFrame::drainMessages() {
    MSG message;
    // Every pending message is handled, and keys go through preTranslate as in the main loop, so
    // the window keeps responding while a search runs.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to end here: the main loop must see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void CMainFrame::skipped(const std::string& /*path*/, const std::string& /*reason*/) {}

void CMainFrame::walking(std::int64_t filesFound) {
    // The unsigned tick difference throttles the updates. lastWalkDrain_ starts at 0, so the first
    // call of a run normally passes.
    if (GetTickCount64() - lastWalkDrain_ < static_cast<ULONGLONG>(kWalkDrainMilliseconds)) {
        return;
    }
    showStatus(walkStatusText(filesFound));
    drainMessages();
    // The time is taken after draining, so time spent draining does not count toward the next
    // interval.
    lastWalkDrain_ = GetTickCount64();
}

}  // namespace korvalin
