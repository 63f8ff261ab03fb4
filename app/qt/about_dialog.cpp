/*
 * Builds the modal About box. An icon, two plain-text labels and an OK button are placed at fixed
 * rectangles given in dialog units, which are converted to pixels from the dialog's own font. Each
 * label is then grown to at least the height of its text, and the dialog's size is fixed so that
 * the notice still fits.
 */
#include "app/qt/about_dialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/qt/dialog_units.h"
#include "app/qt/resources.h"
#include "job/shared_texts.h"

namespace korvalin {

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Korvalin"));
    setWindowIcon(applicationIcon());
    setModal(true);
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    const QRect iconRect = units.toPixels(11, 17, 20, 20);
    // The side is the shorter edge, so the square pixmap fits the rectangle; with base sizes 6 and
    // 13, 20 by 20 units becomes 30 by 33 pixels, giving a side of 30.
    const int side = std::min(iconRect.width(), iconRect.height());
    icon->setPixmap(applicationIcon().pixmap(side, side));
    icon->setGeometry(iconRect);

    auto* version = new QLabel(QStringLiteral("Korvalin Version ") + QLatin1String(kVersion), this);
    version->setObjectName(QStringLiteral("versionText"));
    // Plain text keeps the version string from being read as rich text.
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(units.toPixels(40, 10, 119, 8));

    auto* notice =
        new QLabel(QStringLiteral("Full-text search for folders of pages and texts"), this);
    notice->setObjectName(QStringLiteral("noticeText"));
    notice->setTextFormat(Qt::PlainText);
    notice->setGeometry(units.toPixels(40, 25, 170, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(units.toPixels(178, 7, 32, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Labels whose font is taller than their cell keep their whole line.
    for (QLabel* label : {version, notice}) {
        QRect r = label->geometry();
        r.setHeight(std::max(r.height(), label->sizeHint().height()));
        label->setGeometry(r);
    }
    // The notice may have grown in the loop above, so the height takes whichever is larger: 47
    // units, or the notice's bottom edge plus 4 pixels.
    setFixedSize(units.toPixelsX(217),
                 std::max(units.toPixelsY(47), notice->geometry().bottom() + 4));
}

}  // namespace korvalin
