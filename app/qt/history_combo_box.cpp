#include "app/qt/history_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <algorithm>

namespace korvalin {

HistoryComboBox::HistoryComboBox(QWidget* parent) : QComboBox(parent) {
    // The drop-down list reports its picks as `activated`; so do Enter and
    // a focus change when the typed text equals an item, which happen while
    // `editing_` is set.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!editing_) {
            emit picked(index);
        }
    });
}

bool HistoryComboBox::step(int steps) {
    const int count = this->count();
    if (count == 0) {
        return false;
    }
    const int current = currentIndex();
    const bool showsCurrent = current >= 0 && currentText() == itemText(current);
    const int target = showsCurrent ? std::clamp(current + steps, 0, count - 1) : 0;
    if (target == current && showsCurrent) {
        return false;  // already at the end of the list
    }
    setCurrentIndex(target);
    // Also when the index did not change: the field shows the item again.
    setEditText(itemText(target));
    if (QLineEdit* edit = lineEdit()) {
        edit->selectAll();
    }
    emit picked(target);
    return true;
}

void HistoryComboBox::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain) {
        const int page = std::max(1, maxVisibleItems() - 1);
        int steps = 0;
        switch (event->key()) {
            case Qt::Key_Up:
                steps = -1;
                break;
            case Qt::Key_Down:
                steps = 1;
                break;
            case Qt::Key_PageUp:
                steps = -page;
                break;
            case Qt::Key_PageDown:
                steps = page;
                break;
            default:
                break;
        }
        if (steps != 0) {
            step(steps);
            event->accept();
            return;
        }
    }
    const QScopedValueRollback<bool> editing(editing_, true);
    QComboBox::keyPressEvent(event);
}

void HistoryComboBox::focusOutEvent(QFocusEvent* event) {
    const QScopedValueRollback<bool> editing(editing_, true);
    QComboBox::focusOutEvent(event);
}

void HistoryComboBox::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || (view() != nullptr && view()->isVisible())) {
        QComboBox::wheelEvent(event);
        return;
    }
    step(delta > 0 ? -1 : 1);
    event->accept();
}

}  // namespace korvalin
