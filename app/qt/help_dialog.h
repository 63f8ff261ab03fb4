// CHelpDialog: the modal help box, a read-only scrolling text in a
// monospaced font with one OK button. Owns its controls through Qt's
// parent chain; construction cannot fail.
#pragma once

#include <QDialog>
#include <string>

#include "ui/help_text.h"

class QPlainTextEdit;
class QPushButton;

namespace korvalin {

class CHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDialog(QWidget* parent = nullptr);

    // The text put into the edit control when the box opens.
    std::string helpText;

    QPlainTextEdit* textEdit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* edit_;
    QPushButton* ok_;
};

}  // namespace korvalin
