/*
 * SearchFeedback shows the wait cursor for its lifetime. Its destructor restores the cursor and
 * runs DropPendingInput. That function installs an application-wide filter that swallows input
 * events while queued events are processed. NormalPointer lifts the wait cursor for a while and
 * puts it back.
 */
#include "app/search_feedback.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace spisotek::app {

namespace {

class InputDropper : public QObject {
  protected:
    // Returning true stops delivery of these input types. Moves, paints and timers pass through.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

SearchFeedback::SearchFeedback() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

SearchFeedback::~SearchFeedback() {
    QApplication::restoreOverrideCursor();
    DropPendingInput();
}

// Records whether a cursor was overridden, so the destructor brings back the wait cursor only if
// it took one away.
NormalPointer::NormalPointer() : paused_(QApplication::overrideCursor() != nullptr) {
    if (paused_) {
        QApplication::restoreOverrideCursor();
    }
}

NormalPointer::~NormalPointer() {
    if (paused_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void DropPendingInput() {
    InputDropper dropper;
    qApp->installEventFilter(&dropper);
    // Twice: events delivered by the first pass may post more of their own.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The filter is removed before the local dropper goes out of scope.
    qApp->removeEventFilter(&dropper);
}

}  // namespace spisotek::app
