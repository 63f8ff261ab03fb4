// ComboBoxControl: the history lists' ComboBox over a drop-down combo box
// control (CBS_DROPDOWN, unsorted). Texts are UTF-8 here and UTF-16 in the
// control. Borrows the control's window, which must outlive it; a message
// the control refuses (out of memory) leaves the list as it was.
#pragma once

#include <windows.h>

#include <string>

#include "ui/combo_box.h"

namespace korvalin {

class ComboBoxControl : public ComboBox {
public:
    explicit ComboBoxControl(HWND control) : control_(control) {}

    void appendItem(const std::string& text) override;
    void insertFirstItem(const std::string& text) override;
    void deleteItem(int index) override;
    void selectFirstItem() override;
    int itemCount() const override;
    int currentIndex() const override;
    std::string editText() const override;

    // Replaces the edit field's text (the folder chooser's pick).
    void setEditText(const std::string& text);
    // The most characters the user can type into the edit field; texts put
    // in by the program may be longer.
    void limitTyping(int characters);

    HWND control() const { return control_; }

private:
    HWND control_;
};

// The whole text of a window (any length), as UTF-8.
std::string windowText(HWND window);

}  // namespace korvalin
