// CAboutDialog: the modal About box with the program's icon, its version
// and one line about it. Owns its controls through Qt's parent chain;
// construction cannot fail.
#pragma once

#include <QDialog>

namespace korvalin {

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

}  // namespace korvalin
