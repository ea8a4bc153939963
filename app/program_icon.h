// The program's icon: the window's, the desktop menu's and the package's.
//
// Drawn in code so that the window, the installed icon files (written at
// build time by make_pictures) and every size of them are one picture.
#pragma once

#include <QIcon>
#include <QImage>

namespace spisotek::app {

// The icon at size x size pixels.
QImage ProgramIconImage(int size);

// The icon at the usual sizes from 16 to 256 pixels.
QIcon ProgramIcon();

}  // namespace spisotek::app
