/*
 * Implements the combo-box interface by sending combo-box messages to the borrowed control window.
 * Each text is converted from UTF-8 to UTF-16 before it is sent and back again when it is read.
 * windowText serves editText and reads a window's whole text into a buffer sized from the reported
 * length.
 */
#include "app/win32/combo_box_control.h"

#include <vector>

#include "platform/win32/wide_text.h"

namespace korvalin {

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return std::string();
    }
    // The extra element holds the terminating null that GetWindowTextW writes; without it the last
    // character would be cut.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    // The count actually copied is used rather than the reported length, because the copied text
    // can come out shorter.
    return toUtf8(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void ComboBoxControl::appendItem(const std::string& text) {
    const std::wstring wide = toWide(text);
    // The wide string lives until SendMessageW returns, and the control keeps its own copy of the
    // item text.
    SendMessageW(control_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void ComboBoxControl::insertFirstItem(const std::string& text) {
    const std::wstring wide = toWide(text);
    SendMessageW(control_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void ComboBoxControl::deleteItem(int index) {
    SendMessageW(control_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void ComboBoxControl::selectFirstItem() {
    if (itemCount() > 0) {
        SendMessageW(control_, CB_SETCURSEL, 0, 0);
    }
}

int ComboBoxControl::itemCount() const {
    const LRESULT count = SendMessageW(control_, CB_GETCOUNT, 0, 0);
    // CB_ERR is turned into 0 for the count and into -1 for the selection, so callers get plain
    // numbers and never the error code.
    return count == CB_ERR ? 0 : static_cast<int>(count);
}

int ComboBoxControl::currentIndex() const {
    const LRESULT index = SendMessageW(control_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string ComboBoxControl::editText() const {
    return windowText(control_);
}

void ComboBoxControl::setEditText(const std::string& text) {
    SetWindowTextW(control_, toWide(text).c_str());
}

void ComboBoxControl::limitTyping(int characters) {
    SendMessageW(control_, CB_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

}  // namespace korvalin
