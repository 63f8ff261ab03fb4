// TypingLimit: caps how many characters the user can type or paste into a
// line edit without cutting text that the program puts there itself (a long
// history entry or a chosen folder stays whole). An edit that would grow the
// text past the cap is refused; edits that shorten an over-long text are
// allowed. Owned by its line edit (Qt parent).
#pragma once

#include <QValidator>

class QLineEdit;

namespace korvalin {

class TypingLimit : public QValidator {
    Q_OBJECT
public:
    TypingLimit(QLineEdit* edit, int limit);
    State validate(QString& input, int& position) const override;

private:
    int limit_;
    // Length of the line edit's text before the edit being validated.
    qsizetype previousLength_ = 0;
};

// Installs a TypingLimit of `limit` characters on `edit`.
void limitTyping(QLineEdit* edit, int limit);

}  // namespace korvalin
