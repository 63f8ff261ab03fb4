// QtComboBox: the history lists' combo-box interface over a QComboBox.
// Items keep the order they are given; removing or inserting an item leaves
// the text in the edit field as it was, and only selecting an item puts that
// item's text there. Does not own the QComboBox, which must outlive it.
#pragma once

#include "ui/combo_box.h"

class QComboBox;

namespace korvalin {

class QtComboBox : public ComboBox {
  public:
    explicit QtComboBox(QComboBox* combo) : combo_(combo) {}

    void addString(const std::string& text) override;
    void insertString(int index, const std::string& text) override;
    void deleteString(int index) override;
    void selectFirst() override;

  private:
    QComboBox* combo_;
};

}  // namespace korvalin
