// Enter runs a page's search.
//
// Pressing Enter (Return or the keypad's Enter) in any input field of a
// search page, or on its focused "Szukaj" button, clicks that button, as
// users expect of a form. An open drop-down list keeps Enter for choosing
// its item; the list of completions a combo box offers while typing keeps it
// only when an item of it is chosen, otherwise Enter searches for the text as
// typed. Call after the combo boxes have their completers. The filter belongs to the button; the
// fields must outlive it or be its siblings.
#pragma once

#include <QObject>
#include <QPushButton>
#include <initializer_list>

namespace spisotek::app {

void ClickOnEnter(QPushButton* button, std::initializer_list<QWidget*> fields);

}  // namespace spisotek::app
