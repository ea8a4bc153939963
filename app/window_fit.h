// Making the window's fixed design fit the fonts and screens it meets.
//
// The layout was drawn for one face and one screen. fontconfig substitutes
// other faces with other widths, and a scaled desktop has fewer logical
// pixels than the design position assumes; these helpers keep texts whole
// and the window on screen without changing anything that already fits.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace spisotek::app {

// Sizes the label to its whole text at its current top left; if the text
// then reaches past `area` (in the parent's coordinates), the label moves
// left and up just enough to stay inside it.
void FitLabel(QLabel* label, const QRect& area);

// Lets the drop-down list of the box be as wide as its widest item, so long
// names show whole instead of cut in the middle. Call after items change.
void FitDropDown(QComboBox* box);

// The size a window whose contents want `client` gets when the frame around
// it is `frame` and the screen's free area is `available`: `client` where it
// fits, otherwise as much of it as the area holds, the contents then
// scrolling. A scroll bar (`scrollBar` thick) takes room across the window; it
// gets that room where the screen has it, so that the other one is not needed.
QSize FitWindowSize(const QSize& client, const QMargins& frame, const QSize& available,
                    int scrollBar);

// The frame the desktop draws around a top-level window: measured once the
// window is shown, before that the usual title bar and border.
QMargins WindowFrame(const QWidget& window);

// Where a window whose frame is `wanted` goes on a screen whose free area is
// `available`: where it wants to be when it fits there whole, otherwise
// moved the least distance to lie fully on the screen (its top left corner
// kept on screen when it is larger than the screen).
QPoint PlaceOnScreen(const QRect& wanted, const QRect& available);

}  // namespace spisotek::app
