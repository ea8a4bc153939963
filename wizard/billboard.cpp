// The wizard's built-in billboard picture, drawn instead of shipped.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "wizard/wuwiz.h"

namespace spisotek::wizard {

// Paints a fixed 116 by 201 pixel picture in code rather than loading one: a top-to-bottom
// gradient background, arcs above a vertical mast, an open book with ruled lines, and a filled
// arrow at the bottom. Shapes are drawn with antialiasing in that order, so each later shape
// covers the earlier ones where they overlap.
QPixmap BuiltInBillboard() {
    constexpr int kWidth = 116;
    constexpr int kHeight = 201;
    QPixmap picture(kWidth, kHeight);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(1.0, QColor(0x8c, 0xb8, 0xe8));
    painter.fillRect(picture.rect(), sky);

    // Rings spreading from an aerial: the data coming down the cable.
    painter.setPen(QPen(QColor(255, 255, 255, 110), 2));
    // Four arcs with radii 14, 30, 46 and 62, all centred on (58, 54); Qt angles are in sixteenths
    // of a degree, so each arc starts at 30 degrees and spans 120.
    for (int radius = 14; radius <= 62; radius += 16) {
        painter.drawArc(QRectF(58 - radius, 54 - radius, 2 * radius, 2 * radius), 30 * 16,
                        120 * 16);
    }
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(58, 54, 58, 96);

    // An open book of numbers.
    QPainterPath book;
    book.moveTo(18, 116);
    book.quadTo(38, 108, 58, 118);
    book.quadTo(78, 108, 98, 116);
    book.lineTo(98, 170);
    book.quadTo(78, 162, 58, 172);
    book.quadTo(38, 162, 18, 170);
    book.closeSubpath();
    painter.setPen(QPen(QColor(0x1f, 0x3a, 0x60), 1.5));
    painter.setBrush(QColor(0xfb, 0xf8, 0xef));
    painter.drawPath(book);
    painter.drawLine(QPointF(58, 118), QPointF(58, 172));
    painter.setPen(QPen(QColor(0x7a, 0x8a, 0xa0), 1));
    // Five lines per page, at y 126, 134, ..., 158, each slanted by one pixel toward the spine.
    for (int line = 0; line < 5; ++line) {
        const int y = 126 + line * 8;
        painter.drawLine(24, y, 52, y + 1);
        painter.drawLine(64, y + 1, 92, y);
    }

    // A down arrow: the update arriving.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xa9, 0x00));
    // Seven points, symmetric about x = 58: a shaft 16 wide on top of a head 32 wide.
    const QPointF arrow[] = {{50, 176}, {66, 176}, {66, 186}, {74, 186},
                             {58, 198}, {42, 186}, {50, 186}};
    painter.drawPolygon(arrow, 7);
    return picture;
}

}  // namespace spisotek::wizard
