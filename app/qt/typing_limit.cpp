#include "app/qt/typing_limit.h"

#include <QLineEdit>
#include <algorithm>

namespace korvalin {

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QValidator(edit), edit_(edit), limit_(limit), previousLength_(edit->text().size()) {
    // The line edit validates its new text before it announces it, so the
    // length seen here at the last change is the length before this edit.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { previousLength_ = text.size(); });
}

QValidator::State TypingLimit::validate(QString& input, int& position) const {
    // Setting the text starts a new undo history, so a change with nothing
    // to undo comes from the program and is kept whole.
    if (!edit_->isUndoAvailable()) {
        return Acceptable;
    }
    const qsizetype allowed = std::max<qsizetype>(limit_, previousLength_);
    if (input.size() <= allowed) {
        return Acceptable;
    }
    // The new characters end at the cursor: drop as many of them as do not
    // fit, from their end.
    const qsizetype excess = input.size() - allowed;
    const qsizetype cut = std::clamp<qsizetype>(position - excess, 0, input.size() - excess);
    input.remove(cut, excess);
    position = static_cast<int>(cut);
    emit const_cast<TypingLimit*>(this)->refused();
    return Acceptable;
}

TypingLimit* limitTyping(QLineEdit* edit, int limit) {
    auto* validator = new TypingLimit(edit, limit);
    edit->setValidator(validator);
    return validator;
}

}  // namespace korvalin
