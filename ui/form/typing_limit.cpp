#include "ui/form/typing_limit.h"

#include <QLineEdit>
#include <algorithm>

namespace korvalin {

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QValidator(edit), limit_(limit), previousLength_(edit->text().size()) {
    // The line edit validates its new text before it announces it, so the
    // length seen here at the last change is the length before this edit.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { previousLength_ = text.size(); });
}

QValidator::State TypingLimit::validate(QString& input, int& /*position*/) const {
    // Text the program sets is kept whatever this answers; a user edit that
    // would grow the text past the cap is undone.
    const qsizetype allowed = std::max<qsizetype>(limit_, previousLength_);
    return input.size() <= allowed ? Acceptable : Invalid;
}

void limitTyping(QLineEdit* edit, int limit) {
    edit->setValidator(new TypingLimit(edit, limit));
}

}  // namespace korvalin
