// ComboBoxControl: the history lists' combo-box interface over a QComboBox.
// Items keep the order they are given; removing or inserting an item leaves
// the text in the edit field as it was, and only selecting an item puts that
// item's text there. Does not own the QComboBox, which must outlive it.
#pragma once

#include "ui/combo_box.h"

class QComboBox;

namespace korvalin {

class ComboBoxControl : public ComboBox {
public:
    explicit ComboBoxControl(QComboBox* combo) : combo_(combo) {}

    void appendItem(const std::string& text) override;
    void insertFirstItem(const std::string& text) override;
    void deleteItem(int index) override;
    void selectFirstItem() override;
    int itemCount() const override;
    int currentIndex() const override;
    std::string editText() const override;

private:
    QComboBox* combo_;
};

}  // namespace korvalin
