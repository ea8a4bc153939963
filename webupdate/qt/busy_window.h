#pragma once

#include <QDialog>

namespace spisotek::webupdate::qt {

// The small window shown while the engine waits for a program: 300 x 170,
// centred, a dialog frame without title-bar buttons, a busy animation
// ("animation") at (10, 10) and the message ("message") 8 pixels below it.
// Application-modal: the windows behind it take no input while it shows.
class BusyWindow : public QDialog {
  public:
    BusyWindow(const QString& caption, const QString& message, QWidget* parent = nullptr);
};

}  // namespace spisotek::webupdate::qt
