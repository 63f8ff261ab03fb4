// CMainFrame: the main window of korvalin.exe. A fixed-size frame titled
// "Korvalin" with the menu and Alt+X from the resources, the search form as
// its client area and a status bar whose message pane and progress bar
// report the running search (ProgressSink). Its placement is kept in
// "Settings" / "WindowPos" as ten numbers; the histories are saved when it
// closes. Closing during a search stops the search first and closes once it
// has ended.
//
// Ownership: the frame owns the form object and its windows; the document,
// the settings store and the environment the form searches through are
// borrowed and must outlive it. create() returns
// false when a window cannot be made (the program then ends).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/win32/progress_scale.h"
#include "job/progress_sink.h"
#include "ui/settings_warning.h"

namespace korvalin {

class CKorvalinDoc;
class Environment;
class SettingsStore;
class CSearch;

class CMainFrame : public ProgressSink {
public:
    static constexpr wchar_t kClassName[] = L"KorvalinFrame";

    CMainFrame(HINSTANCE instance, CKorvalinDoc& document, SettingsStore& settings,
               Environment& environment);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates and shows the window, the form and the status bar.
    bool create(int showCommand);

    // The keyboard's way to the menu keys and the form (accelerators, then
    // the dialog's keys); true when `message` was used up.
    bool preTranslate(MSG& message);

    // ProgressSink
    void showStatus(const std::string& text) override;
    void setProgressRange(std::int64_t upper) override;
    void setProgressPos(std::int64_t position) override;
    void drainMessages() override;
    // The window tells of skipped items through the job's closing status and
    // the page's list of them, not one by one.
    void skipped(const std::string& path, const std::string& reason) override;
    // Shows the count and drains, at most every kWalkDrainMilliseconds.
    void walking(std::int64_t filesFound) override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool onCreate();
    void onCommand(int id);
    void onClose();
    void onEndSession();
    void onMenuSelect(UINT item, UINT flags, HMENU menu);
    void saveFocus();
    void restoreFocus();
    void layout();
    void fitToForm();
    void toggleStatusBar();
    void showIdlePrompt();
    void savePlacement();
    void tellSettingsProblem();
    int scaled(int pixels) const;

    HINSTANCE instance_;
    CKorvalinDoc& document_;
    SettingsStore& settings_;
    Environment& environment_;
    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND progressBar_ = nullptr;
    HACCEL accelerators_ = nullptr;
    std::unique_ptr<CSearch> form_;
    ProgressScale progressScale_;
    ULONGLONG lastWalkDrain_ = 0;  // GetTickCount64 at the walk's last drain
    SettingsWarning settingsWarning_;
    bool closed_ = false;
    // The control that last had the keyboard (noted at each message and on
    // deactivation); it gets it back when the frame is active again after a
    // modal box or another program.
    HWND focusedControl_ = nullptr;
};

}  // namespace korvalin
