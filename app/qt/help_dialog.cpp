/*
 * Builds the help box around an 8-point monospaced font. The font is set on the dialog and also
 * measures its dialog units. The text comes from helpBoxText when the box is constructed, and it
 * is loaded into the edit on every show, so any change to helpText made before showing is what
 * appears.
 */
#include "app/qt/help_dialog.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/qt/dialog_units.h"
#include "ui/help_text.h"

namespace korvalin {

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent), helpText(helpBoxText()) {
    setWindowTitle(QStringLiteral("&Help"));
    setModal(true);

    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    // Units are measured from this fixed font, not the inherited one, so the layout follows the
    // text's size.
    const DialogUnits units(font);

    edit_ = new QPlainTextEdit(this);
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines wrap at the widget's width, so a horizontal bar is never needed.
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setGeometry(units.toPixels(6, 7, 180, 121));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    ok_->setGeometry(units.toPixels(71, 132, 50, 14));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(edit_, ok_);
    setFixedSize(units.toPixelsX(192), units.toPixelsY(150));
}

void CHelpDialog::showEvent(QShowEvent* event) {
    // The edit control shows line feeds only; the stored text keeps CR LF.
    QString text = QString::fromStdString(helpText);
    // For example, "a\r\nb" becomes "a\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit_->setPlainText(text);
    // Focus goes to OK after the text is loaded, so the default button takes Enter.
    ok_->setFocus();
    QDialog::showEvent(event);
}

}  // namespace korvalin
