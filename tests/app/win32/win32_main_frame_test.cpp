// The Win32 frame's View > Matching Lines item on a real window: the item
// toggles the form's choice and its check mark, the choice is stored as
// Settings/ShowLines when the window closes, and the next window starts
// with it.
#include "app/win32/main_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "app/win32/resource_ids.h"
#include "platform/environment.h"
#include "tests/support/recorders.h"
#include "ui/korvalin_doc.h"

namespace korvalin {
namespace {

// The frame made by create(): the only window of its class in this process.
HWND frameWindow() {
    return FindWindowW(CMainFrame::kClassName, nullptr);
}

// Whether View > Matching Lines shows its check mark, as the menu is about
// to open (the frame sets the marks then).
bool linesItemChecked(HWND frame) {
    HMENU view = GetSubMenu(GetMenu(frame), 1);
    EXPECT_NE(view, nullptr);
    SendMessageW(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), MAKELPARAM(1, FALSE));
    const UINT state = GetMenuState(view, ID_VIEW_MATCHING_LINES, MF_BYCOMMAND);
    EXPECT_NE(state, static_cast<UINT>(-1)) << "no Matching Lines item in the View menu";
    return (state & MF_CHECKED) != 0;
}

void closeFrame(HWND frame) {
    SendMessageW(frame, WM_CLOSE, 0, 0);
    // The frame ends the message loop it would run in; none runs here.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST(Win32MainFrame, MatchingLinesTogglesItsMarkAndIsStored) {
    test::MemorySettingsStore settings;
    {
        CKorvalinDoc document;
        CMainFrame frame(GetModuleHandleW(nullptr), document, settings, systemEnvironment());
        ASSERT_TRUE(frame.create(SW_HIDE));
        HWND window = frameWindow();
        ASSERT_NE(window, nullptr);
        wchar_t label[64] = L"";
        GetMenuStringW(GetMenu(window), ID_VIEW_MATCHING_LINES, label, 64, MF_BYCOMMAND);
        EXPECT_EQ(std::wstring(label), L"Matching &Lines");
        EXPECT_FALSE(linesItemChecked(window));  // off when nothing is stored
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(ID_VIEW_MATCHING_LINES, 0), 0);
        EXPECT_TRUE(linesItemChecked(window));
        EXPECT_EQ(settings.values.count("Settings/ShowLines"), 0u);  // written at close
        closeFrame(window);
        EXPECT_EQ(frameWindow(), nullptr);
    }
    EXPECT_EQ(settings.values["Settings/ShowLines"], "1");
    {
        CKorvalinDoc document;
        CMainFrame frame(GetModuleHandleW(nullptr), document, settings, systemEnvironment());
        ASSERT_TRUE(frame.create(SW_HIDE));
        HWND window = frameWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(linesItemChecked(window));  // the next start has it on
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(ID_VIEW_MATCHING_LINES, 0), 0);
        EXPECT_FALSE(linesItemChecked(window));
        closeFrame(window);
    }
    EXPECT_EQ(settings.values["Settings/ShowLines"], "0");
}

}  // namespace
}  // namespace korvalin
