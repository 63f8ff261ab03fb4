/*
 * Creates the search form as a modeless dialog and routes its messages: create() passes the
 * CSearch pointer through CreateDialogParamW, WM_INITDIALOG stores it in DWLP_USER, and
 * dialogProcedure reads it back to forward commands and the opener timer to onCommand and logic_.
 * The FormView methods turn FormField, FormBox and FormButton values into control ids and call the
 * matching Win32 functions. The combo adapters exist only after create() succeeds, so
 * initialUpdate() and every field method must come after it.
 */
#include "app/win32/search_form.h"

#include "app/win32/folder_chooser.h"
#include "app/win32/resource_ids.h"
#include "platform/win32/wide_text.h"
#include "ui/help_text.h"

namespace korvalin {

namespace {

// The form's right and bottom edge in dialog units, with a margin: the
// template's own size is smaller than what it holds.
constexpr int kContentWidthUnits = 190;
constexpr int kContentHeightUnits = 88;
// The form's one timer: the page's opener is being watched.
constexpr UINT_PTR kOpenerTimer = 1;

// kRecurse, and any value outside the four named boxes, falls through to IDC_RECURSE, so every
// input yields a valid control id.
int boxId(FormBox box) {
    switch (box) {
        case FormBox::kIgnoreCase:
            return IDC_IGNORE_CASE;
        case FormBox::kWord:
            return IDC_WORD;
        case FormBox::kAddTitles:
            return IDC_ADD_TITLES;
        case FormBox::kRecurse:
            break;
    }
    return IDC_RECURSE;
}

// Returning FALSE for every other message leaves it to the default dialog handling; OK and Cancel
// (Escape or the close box) end the modal loop with that id.
INT_PTR CALLBACK helpProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextW(window, IDC_HELP_TEXT, toWide(helpBoxText()).c_str());
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::wstring applicationTitle(HINSTANCE instance) {
    const wchar_t* text = nullptr;
    // With a zero length, LoadString gives a pointer into the resource.
    const int length = LoadStringW(instance, IDS_APP_TITLE, reinterpret_cast<LPWSTR>(&text), 0);
    // The resource string is not null-terminated, so the returned length bounds the copy; a
    // missing string (length 0) falls back to the built-in name.
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : L"Korvalin";
}

// logic_ gets this form as its view before any window or combo adapter exists; those are made only
// in create().
CSearch::CSearch(HINSTANCE instance, Environment& environment, ProgressSink& progress)
    : instance_(instance), logic_(*this, environment) {
    logic_.setProgressSink(progress);
}

// The dialog outlives this object until the frame destroys it, so the stored pointer is cleared:
// later messages then find null in dialogProcedure and get FALSE instead of reaching a freed form.
CSearch::~CSearch() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, DWLP_USER, 0);
    }
}

// WM_INITDIALOG runs inside CreateDialogParamW, so the pointer is already stored when it returns;
// on failure no adapters are made and window_ stays null.
bool CSearch::create(HWND frame) {
    window_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_SEARCH_FORM), frame,
                                 dialogProcedure, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) {
        return false;
    }
    patterns_ = std::make_unique<ComboBoxControl>(GetDlgItem(window_, IDC_PATTERNS));
    masks_ = std::make_unique<ComboBoxControl>(GetDlgItem(window_, IDC_MASKS));
    folders_ = std::make_unique<ComboBoxControl>(GetDlgItem(window_, IDC_FOLDERS));
    // Enter in any field presses START.
    SendMessageW(window_, DM_SETDEFID, IDC_START, 0);
    return true;
}

void CSearch::initialUpdate(CKorvalinDoc& document, SettingsStore& settings) {
    patterns_->limitTyping(kPatternTypingLimit);
    masks_->limitTyping(kMaskTypingLimit);
    folders_->limitTyping(kFolderTypingLimit);
    logic_.OnInitialUpdate(document, settings);
}

// MapDialogRect scales by the dialog's font: a horizontal unit is a quarter of the average
// character width, so with an 8-pixel average width the 190 units become 380 pixels.
SIZE CSearch::contentSize() const {
    RECT units{0, 0, kContentWidthUnits, kContentHeightUnits};
    MapDialogRect(window_, &units);
    return SIZE{units.right, units.bottom};
}

// With no dialog yet, nothing is consumed and the frame dispatches the message itself.
bool CSearch::preTranslate(MSG& message) {
    return window_ != nullptr && IsDialogMessageW(window_, &message) != FALSE;
}

void CSearch::showHelp() {
    DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_HELP), GetAncestor(window_, GA_ROOT),
                    helpProcedure, 0);
}

INT_PTR CALLBACK CSearch::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return FALSE;  // the frame gives the focus
    }
    // Null for messages that arrive before WM_INITDIALOG or after the destructor has run.
    auto* form = reinterpret_cast<CSearch*>(GetWindowLongPtrW(window, DWLP_USER));
    if (form == nullptr) {
        return FALSE;
    }
    if (message == WM_COMMAND) {
        // TRUE tells the dialog manager the command was handled; FALSE lets its default processing
        // run.
        return form->onCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    }
    if (message == WM_TIMER && wParam == kOpenerTimer) {
        KillTimer(window, kOpenerTimer);  // once per start
        form->logic_.OnOpenerTimer();
        return TRUE;
    }
    return FALSE;
}

// Every known id reports true even when its notification is ignored (focus changes, edit changes),
// so only the listed notifications reach the logic; unknown ids return false.
bool CSearch::onCommand(int id, int notification) {
    switch (id) {
        case IDC_START:
            if (notification == BN_CLICKED) {
                logic_.OnStart();
            }
            return true;
        case IDC_STOP:
            if (notification == BN_CLICKED) {
                logic_.OnStop();
            }
            return true;
        case IDC_BROWSE:
            if (notification == BN_CLICKED) {
                onBrowse();
            }
            return true;
        case IDC_IGNORE_CASE:
        case IDC_RECURSE:
        case IDC_ADD_TITLES:
        case IDC_WORD:
            // Word too: a later history pick must not undo a click on it.
            if (notification == BN_CLICKED) {
                logic_.OnOptionClicked();
            }
            return true;
        case IDC_PATTERNS:
            if (notification == CBN_SELCHANGE) {
                logic_.OnSelChangePatterns();
            }
            return true;
        case IDC_MASKS:
            if (notification == CBN_SELCHANGE) {
                logic_.OnSelChangeMasks();
            }
            return true;
        case IDC_FOLDERS:
            if (notification == CBN_SELCHANGE) {
                logic_.OnSelChangeFolders();
            }
            return true;
        case IDCANCEL:
            // Escape stops a running search; it never closes the form.
            if (logic_.isSearching()) {
                logic_.OnStop();
            }
            return true;
        case IDOK:
            return true;
        default:
            return false;
    }
}

// The chooser starts at the folder field's current text; if it is cancelled, the field is left as
// it was.
void CSearch::onBrowse() {
    std::string folder;
    if (chooseFolder(GetAncestor(window_, GA_ROOT), folders_->editText(), folder)) {
        // The history takes it at the next START.
        folders_->setEditText(folder);
    }
}

// Any field other than patterns or masks selects the folders box.
ComboBoxControl& CSearch::combo(FormField field) {
    return field == FormField::kPatterns ? *patterns_
           : field == FormField::kMasks  ? *masks_
                                         : *folders_;
}

const ComboBoxControl& CSearch::combo(FormField field) const {
    return field == FormField::kPatterns ? *patterns_
           : field == FormField::kMasks  ? *masks_
                                         : *folders_;
}

std::string CSearch::fieldText(FormField field) const {
    return combo(field).editText();
}

ComboBox& CSearch::historyBox(FormField field) {
    return combo(field);
}

void CSearch::setFieldText(FormField field, const std::string& text) {
    combo(field).setEditText(text);
}

bool CSearch::boxChecked(FormBox box) const {
    return IsDlgButtonChecked(window_, boxId(box)) == BST_CHECKED;
}

void CSearch::setBoxChecked(FormBox box, bool checked) {
    CheckDlgButton(window_, boxId(box), checked ? BST_CHECKED : BST_UNCHECKED);
}

// The focus is moved before the button is disabled; disabling it first would leave the focused
// control unable to take keystrokes.
void CSearch::enableButton(FormButton button, bool enabled) {
    HWND control = GetDlgItem(window_, button == FormButton::kStart ? IDC_START : IDC_STOP);
    if (!enabled && GetFocus() == control) {
        // A disabled button cannot keep the focus: hand it on, so that the
        // keyboard still reaches the form.
        SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
    }
    EnableWindow(control, enabled ? TRUE : FALSE);
}

void CSearch::setWaitCursor(bool on) {
    // Recorded so that waitCursorShown() can report it; SetCursor changes only the cursor shown
    // now.
    waitCursor_ = on;
    SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void CSearch::searchEnded() {
    if (onSearchEnded_) {
        onSearchEnded_();
    }
}

void CSearch::closeWindowLater() {
    // Posted, so that the START handler has fully returned first.
    PostMessageW(GetAncestor(window_, GA_ROOT), WM_CLOSE, 0, 0);
}

void CSearch::startOpenerTimer(int milliseconds) {
    SetTimer(window_, kOpenerTimer, static_cast<UINT>(milliseconds), nullptr);
}

void CSearch::showWarning(const std::string& text) {
    // Before create() there is no window, so the message box has no owner.
    HWND owner = window_ != nullptr ? GetAncestor(window_, GA_ROOT) : nullptr;
    MessageBoxW(owner, toWide(text).c_str(), applicationTitle(instance_).c_str(),
                MB_OK | MB_ICONWARNING);
}

}  // namespace korvalin
