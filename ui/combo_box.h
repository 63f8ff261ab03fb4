// ComboBox: the drop-down field a history list mirrors its entries in. The
// window's combo boxes implement it over their Qt widgets; tests use a plain
// recording implementation. Items keep insertion order (no sorting).
//
// The caller owns the combo box; the history list only borrows it for one
// call. Indices outside the item range are programming errors.
#pragma once

#include <string>

namespace korvalin {

class ComboBox {
public:
    virtual ~ComboBox() = default;
    // Adds an item behind the last one.
    virtual void appendItem(const std::string& text) = 0;
    // Adds an item in front of the first one; the selection is not changed.
    virtual void insertFirstItem(const std::string& text) = 0;
    // Removes item `index` (0..itemCount()-1).
    virtual void deleteItem(int index) = 0;
    // Selects item 0, which puts its text into the edit field; with no items
    // nothing is selected and the edit field stays as it is.
    virtual void selectFirstItem() = 0;
    virtual int itemCount() const = 0;
    // Index of the selected item, -1 when none is selected.
    virtual int currentIndex() const = 0;
    // The text in the edit field.
    virtual std::string editText() const = 0;
};

}  // namespace korvalin
