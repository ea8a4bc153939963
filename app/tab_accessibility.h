// What assistive technology is told about the tabs of a tab bar.
//
// Qt's own description of a tab bar reports every tab as shown, the hidden
// ones included, so a screen reader offers the window's hidden page as one
// more tab that cannot be reached. The description installed here reports a
// hidden tab as invisible, with no place on screen and no press action.
#pragma once

#include <QTabBar>

namespace spisotek::app {

// Gives `bar` the description above; call once, before anything has asked
// for its description (at construction). Qt's accessibility cache owns it and
// frees it with the bar.
void DescribeTabsForAccessibility(QTabBar* bar);

}  // namespace spisotek::app
