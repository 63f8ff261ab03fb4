// TypingLimit: caps how many characters the user can type or paste into a
// line edit without cutting text that the program puts there itself (a long
// history entry or a chosen folder stays whole). A user edit that would grow
// the text past the cap keeps what fits: a typed key at the cap is refused
// and a paste inserts only its first characters. Each cut announces itself
// (`refused`), so the field can beep. Edits that shorten an over-long text
// are allowed. Owned by its line edit (Qt parent).
#pragma once

#include <QValidator>

class QLineEdit;

namespace korvalin {

class TypingLimit : public QValidator {
    Q_OBJECT
public:
    TypingLimit(QLineEdit* edit, int limit);
    State validate(QString& input, int& position) const override;
    int limit() const { return limit_; }

signals:
    // A user edit did not fit and was cut (or refused whole).
    void refused();

private:
    QLineEdit* edit_;
    int limit_;
    // Length of the line edit's text before the edit being validated.
    qsizetype previousLength_ = 0;
};

// Installs a TypingLimit of `limit` characters on `edit` and returns it.
TypingLimit* limitTyping(QLineEdit* edit, int limit);

}  // namespace korvalin
