// CSearch: the search form as a modeless child dialog (template 130)
// filling the main frame's client area. It implements FormView over its
// controls and passes each control's notification to SearchFormLogic, which
// decides everything; "..." and the help box are its own.
//
// Ownership: the form owns its logic and the three combo-box adapters; the
// dialog window is a child of the frame and goes with it. The environment
// (folders, files, page, browser) and the progress sink are borrowed and
// must outlive the form. Creation
// failure is reported by create() returning false.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/win32/combo_box_control.h"
#include "ui/form_view.h"
#include "ui/search_form_logic.h"

namespace korvalin {

class CKorvalinDoc;
class Environment;
class ProgressSink;
class SettingsStore;

class CSearch : public FormView {
public:
    CSearch(HINSTANCE instance, Environment& environment, ProgressSink& progress);
    ~CSearch() override;
    CSearch(const CSearch&) = delete;
    CSearch& operator=(const CSearch&) = delete;

    // Creates the dialog as a child of `frame`; false when it cannot be.
    bool create(HWND frame);
    // Typing limits, STOP disabled, fields and boxes from the histories.
    void initialUpdate(CKorvalinDoc& document, SettingsStore& settings);

    HWND window() const { return window_; }
    SearchFormLogic& logic() { return logic_; }
    // The form's size in pixels, contents included (its template is smaller).
    SIZE contentSize() const;

    // The dialog's keyboard handling (Tab, mnemonics, Enter for START);
    // true when `message` was used up.
    bool preTranslate(MSG& message);
    // The modal help box (template 132).
    void showHelp();

    // Called after every search the form ran (the controls are idle).
    void setSearchEndedHandler(std::function<void()> handler) {
        onSearchEnded_ = std::move(handler);
    }

    // FormView
    std::string fieldText(FormField field) const override;
    ComboBox& historyBox(FormField field) override;
    void setFieldText(FormField field, const std::string& text) override;
    bool boxChecked(FormBox box) const override;
    void setBoxChecked(FormBox box, bool checked) override;
    void enableButton(FormButton button, bool enabled) override;
    void setWaitCursor(bool on) override;
    void searchEnded() override;
    void closeWindowLater() override;
    void startOpenerTimer(int milliseconds) override;
    void showWarning(const std::string& text) override;

    // True while the wait cursor is to be shown over the program.
    bool waitCursorShown() const { return waitCursor_; }

private:
    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    bool onCommand(int id, int notification);
    void onBrowse();
    ComboBoxControl& combo(FormField field);
    const ComboBoxControl& combo(FormField field) const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    SearchFormLogic logic_;
    std::unique_ptr<ComboBoxControl> patterns_;
    std::unique_ptr<ComboBoxControl> masks_;
    std::unique_ptr<ComboBoxControl> folders_;
    std::function<void()> onSearchEnded_;
    bool waitCursor_ = false;
};

// The application's title ("Korvalin", string 57344), used as the caption
// of its message boxes.
std::wstring applicationTitle(HINSTANCE instance);

}  // namespace korvalin
