/*
 * Builds a fixed-size, application-modal busy dialog: an indeterminate progress bar on top, a
 * word-wrapped message below it, and the whole window centred on the primary screen.
 */
#include "webupdate/qt/busy_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace spisotek::webupdate::qt {

BusyWindow::BusyWindow(const QString& caption, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("BusyWindow"));
    setWindowTitle(caption);
    setFixedSize(300, 170);
    setWindowModality(Qt::ApplicationModal);
    // A progress bar without a range runs as an endless busy animation.
    auto* animation = new QProgressBar(this);
    animation->setObjectName(QStringLiteral("animation"));
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    animation->setGeometry(10, 10, 280, 50);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    // The message starts at 68 (10 margin + 50 bar + 8 gap) and is 92 high (170 - 68 - 10),
    // leaving a 10-pixel margin at the bottom.
    text->setGeometry(10, 10 + 50 + 8, 280, 170 - 68 - 10);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Centring uses geometry(), so it must follow setFixedSize; with no primary screen the window
    // stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace spisotek::webupdate::qt
