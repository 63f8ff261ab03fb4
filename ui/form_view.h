// FormView: what the search form's logic needs of the controls that show it.
// The Qt form implements it over its widgets (and a Win32 dialog could over
// its controls); tests implement it with plain records. The logic borrows
// the view for its whole life and owns nothing of it. None of the calls
// fails; showWarning (from WarningSink) returns once the user has seen the
// warning.
#pragma once

#include <string>

#include "job/progress_sink.h"
#include "ui/combo_box.h"

namespace korvalin {

// The three input fields, each with its history list.
enum class FormField { kPatterns, kMasks, kFolder };
// The four option check boxes.
enum class FormBox { kIgnoreCase, kWord, kAddTitles, kRecurse };
enum class FormButton { kStart, kStop };

// The most characters the user can type into each field; texts the program
// puts in (a pick of the folder chooser, a stored history) may be longer.
constexpr int kPatternTypingLimit = 128;
constexpr int kMaskTypingLimit = 32;
constexpr int kFolderTypingLimit = 128;

class FormView : public WarningSink {
public:
    // The text in the field's edit part, and the drop-down list that mirrors
    // the field's history (which also knows the picked item).
    virtual std::string fieldText(FormField field) const = 0;
    virtual ComboBox& historyBox(FormField field) = 0;
    // Puts `text` into the field's edit part; its list is not changed.
    virtual void setFieldText(FormField field, const std::string& text) = 0;

    virtual bool boxChecked(FormBox box) const = 0;
    virtual void setBoxChecked(FormBox box, bool checked) = 0;
    virtual void enableButton(FormButton button, bool enabled) = 0;
    // The wait cursor over the whole program while `on`.
    virtual void setWaitCursor(bool on) = 0;
    // A search job started by START has returned (the controls are idle
    // again).
    virtual void searchEnded() = 0;
    // Closes the window once the current handler has returned (a close the
    // user asked for while a search ran).
    virtual void closeWindowLater() = 0;
    // Calls the logic's OnOpenerTimer once, about `milliseconds` from now,
    // from the window's event loop (a page's opener is being watched).
    virtual void startOpenerTimer(int milliseconds) = 0;
};

}  // namespace korvalin
