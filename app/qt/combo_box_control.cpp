/*
 * Implements the history list's ComboBox calls on a QComboBox. Each item change runs through
 * keepingEditText, which notes the edit text, makes the change with the box's signals blocked, and
 * puts the text back if the change altered it.
 */
#include "app/qt/combo_box_control.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace korvalin {

namespace {

// Runs an item change without letting the box rewrite its edit field.
template <typename Change>
void keepingEditText(QComboBox* combo, Change change) {
    const QString text = combo->currentText();
    {
        // With signals blocked, listeners see none of the index and text changes that adding or
        // removing items causes.
        const QSignalBlocker quiet(combo);
        change();
    }
    // The text is written back only when it differs, so an unchanged field is not rewritten.
    if (combo->currentText() != text) {
        combo->setEditText(text);
    }
}

}  // namespace

void ComboBoxControl::appendItem(const std::string& text) {
    keepingEditText(combo_, [&] { combo_->addItem(QString::fromStdString(text)); });
}

void ComboBoxControl::insertFirstItem(const std::string& text) {
    keepingEditText(combo_, [&] { combo_->insertItem(0, QString::fromStdString(text)); });
}

void ComboBoxControl::deleteItem(int index) {
    // An index outside 0 to count minus 1 is ignored and leaves the box untouched.
    if (index >= 0 && index < combo_->count()) {
        keepingEditText(combo_, [&] { combo_->removeItem(index); });
    }
}

void ComboBoxControl::selectFirstItem() {
    if (combo_->count() > 0) {
        // Blocking keeps this selection from reaching the box's listeners as a change.
        const QSignalBlocker quiet(combo_);
        combo_->setCurrentIndex(0);
        // Also when item 0 was already current: the field shows its text.
        combo_->setEditText(combo_->itemText(0));
    }
}

int ComboBoxControl::itemCount() const {
    return combo_->count();
}

int ComboBoxControl::currentIndex() const {
    return combo_->currentIndex();
}

std::string ComboBoxControl::editText() const {
    return combo_->currentText().toStdString();
}

}  // namespace korvalin
