// Draws the demonstration pictures of the program folder: the three page
// backgrounds and the banner, saved as JPEG files.
//
// With a second folder it also writes the program icon there as
// hicolor/<size>x<size>/apps/spisotek.png, the layout desktops look up.
//
// Usage: make_pictures <folder> [<icon folder>]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

#include "app/program_icon.h"

namespace {

// Shared palette: navy is the first page's accent and the left end of the banner band, orange is
// the rule, the banner's dot and the second page's accent, and pale is the bottom colour of every
// page ground.
const QColor kNavy(0x1d, 0x4e, 0x89);
const QColor kOrange(0xd7, 0x66, 0x13);
const QColor kPale(0xe8, 0xee, 0xf3);

// A light page with a panel on the right where the search fields sit and a
// faint motif behind the result viewer.
QImage PageBackground(const QString& motif, const QColor& accent) {
    // 831 is the same width as TMainForm::kClientWidth, so a background spans the window's client
    // width.
    QImage image(831, 438, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, image.height());
    ground.setColorAt(0.0, QColor(0xf7, 0xf8, 0xfe));
    ground.setColorAt(1.0, kPale);
    painter.fillRect(image.rect(), ground);

    painter.setPen(Qt::NoPen);
    // Pixels beyond the glow's radius of 260 take the end colour, which has alpha 0, so they stay
    // as the ground left them. The pen is turned off first, so drawRect fills the whole image with
    // the glow and draws no outline.
    QRadialGradient glow(QPointF(730, 120), 260);
    glow.setColorAt(0.0, QColor(accent.red(), accent.green(), accent.blue(), 90));
    glow.setColorAt(1.0, QColor(accent.red(), accent.green(), accent.blue(), 0));
    painter.setBrush(glow);
    painter.drawRect(image.rect());

    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(QPen(QColor(0xb8, 0xc7, 0xd9), 1));
    // The .5 offsets put the 1-pixel outline on pixel centres so it stays sharp under
    // antialiasing. The panel runs from x 636.5 to 824.5 and from y 225.5 to 425.5, inside the
    // 831×438 image.
    painter.drawRoundedRect(QRectF(636.5, 225.5, 188, 200), 8, 8);

    painter.setPen(QPen(kOrange, 3));
    painter.drawLine(13, 31, 300, 31);

    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    // At alpha 40 the motif is only a faint tint, centred in the box from x 640 to 820 and y 40 to
    // 210, above the panel.
    painter.setPen(QColor(accent.red(), accent.green(), accent.blue(), 40));
    painter.drawText(QRect(640, 40, 180, 170), Qt::AlignCenter, motif);
    painter.end();
    return image;
}

QImage Banner() {
    QImage image(827, 93, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, image.width(), 0);
    band.setColorAt(0.0, kNavy);
    band.setColorAt(1.0, QColor(0x6f, 0xa8, 0xdc));
    painter.fillRect(image.rect(), band);

    painter.setPen(Qt::NoPen);
    // The rings have radii 20, 42, 64 and 86 with alphas 40, 32, 24 and 16. The translucent fills
    // overlap, so the centre, covered by all four, is the brightest. The solid orange dot of
    // radius 14 is drawn over them.
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor(255, 255, 255, 40 - i * 8));
        painter.drawEllipse(QPointF(760, 46), 20.0 + i * 22, 20.0 + i * 22);
    }
    painter.setBrush(kOrange);
    painter.drawEllipse(QPointF(760, 46), 14, 14);

    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(22);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(12, 8, 660, 34), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Książka telefoniczna"));
    QFont subtitle(QStringLiteral("Verdana"));
    subtitle.setPixelSize(14);
    painter.setFont(subtitle);
    painter.drawText(QRect(12, 40, 660, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("abonentów Telewizji Kablowej Zorvan"));

    // A pale strip where the clock sits.
    painter.fillRect(QRect(0, 75, 74, 18), QColor(255, 255, 255, 210));
    painter.end();
    return image;
}

}  // namespace

// Exit codes are 2 for a wrong argument count, 1 for a folder or file that cannot be made, and 0
// on success. The QGuiApplication must exist before any QPainter draws text.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_pictures <folder> [<icon folder>]\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    // Every image is drawn when this array is built, before any file is written.
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"tlo.jpg", PageBackground(QStringLiteral("☎"), kNavy)},
        {"tlo2.jpg", PageBackground(QStringLiteral("✉"), kOrange)},
        {"tlo3.jpg", PageBackground(QStringLiteral("⟳"), QColor(0x3a, 0x8d, 0x3f))},
        {"banner.jpg", Banner()},
    };
    for (const auto& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        // Writing stops at the first file that fails, and files already written are kept.
        if (!picture.image.save(path, "JPEG", 90)) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (argc == 3) {
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QString sized = QStringLiteral("%1x%1").arg(size);
            // For size 48 the path is <icon folder>/hicolor/48x48/apps/spisotek.png. mkpath
            // creates any missing levels.
            QDir icons(QString::fromLocal8Bit(argv[2]) + "/hicolor/" + sized + "/apps");
            const QString path = icons.filePath(QStringLiteral("spisotek.png"));
            if (!QDir().mkpath(icons.path()) ||
                !spisotek::app::ProgramIconImage(size).save(path, "PNG")) {
                std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
