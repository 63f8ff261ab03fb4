/*
 * Builds the modal help dialog: a fixed-pitch font, a read-only wrapping text field and a default
 * OK button, laid out at a fixed size in dialog units taken from that font. The help text is
 * copied when the dialog is built and is put into the field each time the dialog is shown.
 */
#include "ui/form/help_dialog.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/form/dialog_units.h"

namespace korvalin {

// Built once on the first call; the returned reference stays valid for the rest of the run.
const std::string& helpBoxText() {
    static const std::string text =
        "Korvalin performs full-text search on your files, generates results in form of "
        "HTML-page, and starts your favourite browser to show it. It is especially designed to "
        "search on HTML-pages of downloaded sites, shows titles if AddTitles is checked. "
        "Use'|' to OR patterns, or '&' to AND them (e.g. pat1|pat2|pat3 or pat1&pat2&pat3 "
        "respectively). Check Word if you want to find only whole words. \r\n"
        "To search for '&' or '|' themselves, put a backslash before them (e.g. AT\\&T).\r\n"
        "Korvalin remembers your patterns, masks and folders: pick them from the lists.\r\n";
    return text;
}

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent), helpText(helpBoxText()) {
    setWindowTitle(QStringLiteral("&Help"));
    setModal(true);

    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    // The font is set before the units are built from it, so the rectangles below follow this
    // font.
    const DialogUnits units(font);

    edit_ = new QPlainTextEdit(this);
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With wrapping at the widget's width and no horizontal scroll bar, long help lines break
    // instead of running off to the side.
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
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit_->setPlainText(text);
    // Focus goes to OK rather than to the text field, which comes first in tab order.
    ok_->setFocus();
    QDialog::showEvent(event);
}

}  // namespace korvalin
