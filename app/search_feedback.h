// What a user sees and may do while a search runs.
//
// A search works on the GUI thread without processing events, so the window
// cannot answer meanwhile. SearchFeedback shows the busy pointer for its
// lifetime; when it ends, the clicks, keys and wheel turns the user gave in
// the meantime (queued by the window system) are dropped instead of being
// replayed into the window, where they would run the search again or type
// into the fields. Mouse moves still pass so hover states stay right.
//
// Create one on the GUI thread around the search, never nested in another.
#pragma once

#include <QObject>

namespace spisotek::app {

class SearchFeedback {
  public:
    SearchFeedback();
    ~SearchFeedback();
    SearchFeedback(const SearchFeedback&) = delete;
    SearchFeedback& operator=(const SearchFeedback&) = delete;
};

// The normal pointer back for a while inside a search, as for a message box
// the user must answer; a no-op when no busy pointer is shown.
class NormalPointer {
  public:
    NormalPointer();
    ~NormalPointer();
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;

  private:
    bool paused_;
};

// Delivers every event already waiting (window-system input included) and
// drops the user input among them.
void DropPendingInput();

}  // namespace spisotek::app
