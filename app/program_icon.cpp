/*
 * Draws the program icon with vector shapes on a 64-unit grid scaled to the asked size, so every
 * size shows the same picture. ProgramIcon puts seven sizes into one QIcon.
 */
#include "app/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace spisotek::app {

QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Transparent fill so the corners outside the rounded square stay clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 16 one grid unit is a quarter pixel; at 256 it is four.
    painter.scale(size / 64.0, size / 64.0);

    // A blue book with white pages and the operator's orange mark.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x4e, 0x89));
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    painter.setBrush(QColor(0xf7, 0xf8, 0xfe));
    painter.drawRoundedRect(QRectF(12, 14, 19, 36), 2, 2);
    painter.drawRoundedRect(QRectF(33, 14, 19, 36), 2, 2);
    painter.setPen(QPen(QColor(0x8f, 0xa8, 0xc4), 2));
    // Four ruled lines per page at y 21, 28, 35 and 42, all inside the pages' span of 14 to 50.
    for (int line = 0; line < 4; ++line) {
        const qreal y = 21 + line * 7;
        painter.drawLine(QPointF(15, y), QPointF(28, y));
        painter.drawLine(QPointF(36, y), QPointF(49, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd7, 0x66, 0x13));
    painter.drawEllipse(QPointF(48, 48), 9, 9);
    // Ends painting before the image is returned.
    painter.end();
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    }
    return icon;
}

}  // namespace spisotek::app
