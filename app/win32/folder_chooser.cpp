/*
 * Shows the shell's folder-picking dialog and returns the picked path as UTF-8. ComRef and
 * ShellString release the dialog, the shell items and the returned path string on every return
 * path, so an early false leaves nothing held. The steps run in a fixed order: create the dialog,
 * add folder-only options to its existing ones, point it at the start folder, show it modally,
 * then read the result as a file-system path.
 */
#include "app/win32/folder_chooser.h"

#include <objbase.h>
#include <shobjidl.h>

#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

// Holds one COM interface pointer and releases it.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* get() const { return pointer_; }
    Interface** out() { return &pointer_; }
    // Serves the calls that take a void** out-parameter, such as CoCreateInstance and
    // SHCreateItemFromParsingName.
    void** outVoid() { return reinterpret_cast<void**>(&pointer_); }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// A string the shell allocated with the COM allocator.
class ShellString {
public:
    // CoTaskMemFree accepts null, so a string the shell never filled in is freed without harm.
    ~ShellString() { CoTaskMemFree(text_); }
    PWSTR* out() { return &text_; }
    const wchar_t* get() const { return text_; }

private:
    PWSTR text_ = nullptr;
};

}  // namespace

bool chooseFolder(HWND owner, const std::string& startFolder, std::string& folder) {
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.outVoid()))) {
        return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The current options are read first, so the dialog's defaults are kept and the folder flags
    // are added to them.
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                                  FOS_PATHMUSTEXIST))) {
        return false;
    }
    dialog->SetTitle(L"Choose Directory");
    if (!startFolder.empty()) {
        // A field naming no existing folder opens wherever the shell chooses.
        ComRef<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(toWide(startFolder).c_str(), nullptr,
                                                  IID_IShellItem, start.outVoid()))) {
            dialog->SetFolder(start.get());
        }
    }
    // Show returns a failing HRESULT for a cancel as well as for an error, so both give false.
    if (FAILED(dialog->Show(owner))) {
        return false;  // cancelled, or the dialog failed
    }
    ComRef<IShellItem> picked;
    ShellString path;
    if (FAILED(dialog->GetResult(picked.out())) ||
        FAILED(picked->GetDisplayName(SIGDN_FILESYSPATH, path.out())) || path.get() == nullptr) {
        return false;
    }
    folder = toUtf8(std::wstring(path.get()));
    return true;
}

}  // namespace korvalin
