#include "app/window_fit.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace spisotek::app {

void FitLabel(QLabel* label, const QRect& area) {
    const QPoint topLeft = label->pos();
    label->adjustSize();
    const QSize size = label->size();
    const int left = std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width()));
    const int top = std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height()));
    label->move(left, top);
}

void FitDropDown(QComboBox* box) {
    QAbstractItemView* view = box->view();
    view->setTextElideMode(Qt::ElideNone);
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    }
    // Room for the item's margins and frame and for a scroll bar.
    const int margins =
        4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) +
        2 * view->frameWidth() + 12;
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(std::max(box->width(), widest + margins + scrollBar));
}

QSize FitWindowSize(const QSize& client, const QMargins& frame, const QSize& available,
                    int scrollBar) {
    // Smaller than this the window would be of no use; a screen that small
    // gets a window that reaches past it, its top left corner kept on screen.
    constexpr QSize kSmallest(320, 240);
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    QSize wanted = client;
    if (client.height() > room.height()) {
        wanted.rwidth() += scrollBar;
    }
    if (client.width() > room.width()) {
        wanted.rheight() += scrollBar;
    }
    return wanted.boundedTo(room).expandedTo(kSmallest.boundedTo(client));
}

QMargins WindowFrame(const QWidget& window) {
    if (window.isVisible() && window.windowHandle() != nullptr) {
        return window.windowHandle()->frameMargins();
    }
    // A title bar and thin borders, as most desktops draw them.
    const int title = window.fontMetrics().height() + 16;
    return {2, title, 2, 2};
}

QPoint PlaceOnScreen(const QRect& wanted, const QRect& available) {
    if (available.contains(wanted)) {
        return wanted.topLeft();
    }
    const int left =
        std::max(available.left(), std::min(wanted.left(), available.right() + 1 - wanted.width()));
    const int top =
        std::max(available.top(), std::min(wanted.top(), available.bottom() + 1 - wanted.height()));
    return {left, top};
}

}  // namespace spisotek::app
