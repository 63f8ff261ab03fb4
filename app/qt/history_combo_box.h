// HistoryComboBox: an editable drop-down field over a history list that
// tells the user's picks apart from typing. `picked` is emitted only when
// the user chooses an item: in the drop-down list, or with Up, Down, Page
// Up, Page Down or the wheel on the closed field. Enter, a focus change or
// typed text that happens to equal an item never count as a pick (plain
// QComboBox reports those as `activated` too).
//
// On the closed field, the keys and the wheel step from the current item;
// once the user has typed (the field no longer shows the current item), the
// first step goes to item 0, the most recent entry. Owned by its Qt parent.
#pragma once

#include <QComboBox>

namespace korvalin {

class HistoryComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit HistoryComboBox(QWidget* parent = nullptr);

signals:
    // The user picked item `index`, which is now current and shown.
    void picked(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Moves the selection `steps` items down (negative: up), clamped to the
    // list, and reports the pick. False when there is nothing to pick.
    bool step(int steps);

    // Set while the base class handles typing, Enter or a focus change: the
    // `activated` it may send then is not a pick.
    bool editing_ = false;
};

}  // namespace korvalin
