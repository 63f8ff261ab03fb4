// Draws the program's icons into PNG files: "korvalin" (a magnifier over a
// page of text, the window's icon) and "korvalin-page" (a result page of
// links, the document icon), each at 16, 32, 48 and 128 pixels.
// Usage: draw_icons OUTPUT_FOLDER. Exit status 1 when a file cannot be written.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <initializer_list>

namespace {

// Thin strokes vanish at small sizes: widen them as the icon shrinks.
double strokeScale(int size) {
    // Worked example: at 16 pixels the drawing is scaled by 16/128 = 0.125, so a 4-unit pen would
    // be 0.5 pixel; times 2.2 it is 1.1 pixels.
    return size <= 16 ? 2.2 : size <= 32 ? 1.5 : 1.0;
}

// Draws a white page in the 128-unit drawing space from x 20 to `right`, with its top-right corner
// cut 24 units, then fills that cut as a grey folded corner drawn over the outline.
void drawPage(QPainter& p, double right, double k) {
    QPainterPath page;
    page.moveTo(20, 8);
    page.lineTo(right - 24, 8);
    page.lineTo(right, 32);
    page.lineTo(right, 120);
    page.lineTo(20, 120);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 4 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(right - 24, 8);
    corner.lineTo(right - 24, 32);
    corner.lineTo(right, 32);
    corner.closeSubpath();
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawPath(corner);
}

// Every line shares one pen, 5 units times `k` wide with round ends; the painter's brush is left
// as it was.
void drawLines(QPainter& p, const QColor& color, double k, std::initializer_list<QLineF> lines) {
    p.setPen(QPen(color, 5 * k, Qt::SolidLine, Qt::RoundCap));
    for (const QLineF& line : lines) {
        p.drawLine(line);
    }
}

// The handle is drawn before the lens, so the translucent lens covers its inner end; pen widths
// grow with `radius`, so both magnifier sizes keep the same proportions.
void drawMagnifier(QPainter& p, QPointF centre, double radius, double k) {
    const QPointF handleStart = centre + QPointF(radius * 0.7, radius * 0.7);
    const QPointF handleEnd = centre + QPointF(radius * 1.6, radius * 1.6);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x1a), radius * 0.5 * k, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart, handleEnd);
    p.setPen(QPen(QColor(0x1f, 0x3f, 0x7f), radius * 0.28 * k));
    p.setBrush(QColor(0xbf, 0xe3, 0xff, 0xd8));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Qt::white, radius * 0.18 * k, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF glint(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2,
                       radius * 1.2);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock: this
    // glint runs from 100 to 170 degrees, on the lens's upper left.
    p.drawArc(glint, 100 * 16, 70 * 16);
}

QImage applicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Pixels the page does not cover stay fully transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 128-unit drawing space onto `size` pixels, e.g. 0.375 at 48.
    p.scale(size / 128.0, size / 128.0);
    const double k = strokeScale(size);
    drawPage(p, 100, k);
    drawLines(p, QColor(0x7a, 0x8a, 0x9a), k,
              {{32, 30, 64, 30},
               {32, 44, 88, 44},
               {32, 58, 88, 58},
               {32, 72, 56, 72},
               {32, 86, 48, 86},
               {32, 100, 52, 100}});
    // The handle ends at 76 + 1.6 × 27 ≈ 119, inside the page's bottom edge at 120.
    drawMagnifier(p, QPointF(76, 76), 27, k);
    return image;
}

QImage documentIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);
    const double k = strokeScale(size);
    // A wider page than the window icon's, leaving room for the longer link lines.
    drawPage(p, 108, k);
    p.fillRect(QRectF(30, 18, 44, 10), QColor(0x1f, 0x3f, 0x7f));
    drawLines(p, QColor(0x20, 0x60, 0xd0), k,
              {{32, 44, 92, 44}, {32, 58, 80, 58}, {32, 72, 92, 72}, {32, 86, 64, 86}});
    drawMagnifier(p, QPointF(80, 96), 15, k);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, apart from the status 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    int status = 0;
    // A failed size sets the status but does not stop the loop; when the "korvalin" file fails,
    // the "||" skips writing that size's "korvalin-page" file.
    for (int size : {16, 32, 48, 128}) {
        // For 32 the names become "korvalin-32.png" and "korvalin-page-32.png".
        const QString suffix = QStringLiteral("-%1.png").arg(size);
        if (!applicationIcon(size).save(folder.filePath(QStringLiteral("korvalin") + suffix)) ||
            !documentIcon(size).save(folder.filePath(QStringLiteral("korvalin-page") + suffix))) {
            std::fprintf(stderr, "draw_icons: cannot write into %s\n", argv[1]);
            status = 1;
        }
    }
    return status;
}
