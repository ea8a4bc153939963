/*
 * Shows a Windows-1250 page through a PageLayout inside a scroll area. The vertical scroll bar's
 * value is the page offset at the viewport's top. Painting asks the layout only for the segments
 * that fall in view and shifts each one into place. A selection is a pair of PagePoints, anchor_
 * and cursor_; it is empty when the two are equal. Mouse events set that pair, and painting and
 * the text methods read it through the layout. The layout width follows the viewport width on
 * loading, on resizing and when the viewer is shown.
 */
#include "app/html_viewer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <cmath>

namespace spisotek::app {

// The serif style hint lets font matching choose a serif face when the named family is not
// installed.
QFont ViewerFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSize(12);
    return font;
}

// The base is white and the text black whatever the desktop palette is. There is no horizontal
// scroll bar, because the layout is wrapped to the viewport width.
HtmlViewer::HtmlViewer(QWidget* parent) : QAbstractScrollArea(parent), layout_(ViewerFont()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(20);
}

// The width is set after the page so the new page is laid out at the current viewport width. The
// selection is reset to an empty default pair, and the view scrolls back to the top.
void HtmlViewer::LoadDocument(std::string cp1250Text) {
    layout_.SetPage(std::move(cp1250Text));
    layout_.SetWidth(viewport()->width());
    anchor_ = cursor_ = {};
    verticalScrollBar()->setValue(0);
    UpdateScrollRange();
    viewport()->update();
}

void HtmlViewer::UpdateWidth() {
    layout_.SetWidth(viewport()->width());
    UpdateScrollRange();
}

// The range runs to the rounded-up total height minus one screenful. For example, a total of
// 1000.4 rounds to 1001, and with a viewport 392 high the maximum is 609. A page shorter than the
// viewport gives a maximum of 0.
void HtmlViewer::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int total = static_cast<int>(std::ceil(layout_.TotalHeight()));
    bar->setRange(0, std::max(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

void HtmlViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll bar appearing or going changes the width, and with it the
    // layout, once more at most.
    UpdateWidth();
    UpdateWidth();
}

void HtmlViewer::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    UpdateWidth();
}

// Nothing is moved pixel by pixel. Painting places every segment from the scroll value, so the
// whole viewport is drawn again.
void HtmlViewer::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

// Starts at the segment under the scroll top and stops at the first segment whose top lies below
// the viewport's bottom, so only the visible segments are drawn.
void HtmlViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const qreal scrollTop = verticalScrollBar()->value();
    const qreal bottom = scrollTop + viewport()->height();
    const PagePoint low = std::min(anchor_, cursor_);
    const PagePoint high = std::max(anchor_, cursor_);
    const int count = layout_.SegmentCount();
    bool heightsChanged = false;
    for (int k = layout_.SegmentAt(scrollTop); k < count && layout_.Top(k) < bottom; ++k) {
        const qreal before = layout_.Top(k + 1) - layout_.Top(k);
        const PageLayout::Segment& shown = layout_.Layout(k);
        // The height a segment takes once laid out may differ from the span its Top values gave
        // before. Any such change makes the scroll range be recomputed after the loop.
        heightsChanged = heightsChanged || before != shown.cropHeight;
        const qreal y = layout_.Top(k) - scrollTop;

        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.clip = QRectF(0, shown.cropTop, viewport()->width(), shown.cropHeight);
        // Selection is drawn only when it is non-empty and this segment lies between its two ends.
        // The end segments use the selection's own positions; segments in between are covered from
        // their first to their end position.
        if (low != high && low.segment <= k && k <= high.segment) {
            QTextCursor cursor(shown.document.get());
            cursor.setPosition(k == low.segment ? low.position : shown.first);
            cursor.setPosition(k == high.segment ? high.position : shown.end,
                               QTextCursor::KeepAnchor);
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = cursor;
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selection);
        }
        painter.save();
        // Shifts the segment so that its crop top lands at its place on screen. The clip keeps its
        // crop band only.
        painter.translate(0, y - shown.cropTop);
        painter.setClipRect(context.clip);
        shown.document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (heightsChanged) {
        UpdateScrollRange();
    }
}

// A point above the page is clamped to its top before the hit test.
PagePoint HtmlViewer::PointAt(QPoint viewportPoint) {
    const qreal y = verticalScrollBar()->value() + viewportPoint.y();
    return layout_.HitTest(QPointF(viewportPoint.x(), std::max<qreal>(0, y)));
}

void HtmlViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const PagePoint point = PointAt(event->position().toPoint());
    cursor_ = point;
    // Shift keeps the old anchor, so a click with Shift held extends the selection to the clicked
    // point.
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        anchor_ = point;
    }
    selecting_ = true;
    viewport()->update();
}

void HtmlViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    QPoint at = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    QScrollBar* bar = verticalScrollBar();
    // The overshoot is the scroll amount. Dragging to y = -30 scrolls up 30 pixels. With a
    // viewport 392 high, y = 420 scrolls down 28. The point is then clamped back into the
    // viewport.
    if (at.y() < 0) {
        bar->setValue(bar->value() + at.y());
    } else if (at.y() > viewport()->height()) {
        bar->setValue(bar->value() + at.y() - viewport()->height());
    }
    at.setY(std::clamp(at.y(), 0, viewport()->height()));
    cursor_ = PointAt(at);
    viewport()->update();
}

void HtmlViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        // On platforms that have a primary selection, the finished mouse selection is placed there
        // as well.
        if (HasSelection() && QApplication::clipboard()->supportsSelection()) {
            QApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
        }
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void HtmlViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const PagePoint point = PointAt(event->position().toPoint());
    // The word is looked up in the clicked segment's own document, so a double-click selects
    // within one segment only.
    QTextCursor word(layout_.Layout(point.segment).document.get());
    word.setPosition(point.position);
    word.select(QTextCursor::WordUnderCursor);
    anchor_ = {point.segment, word.selectionStart()};
    cursor_ = {point.segment, word.selectionEnd()};
    selecting_ = false;
    viewport()->update();
}

void HtmlViewer::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->key() == Qt::Key_Home ||
               event->matches(QKeySequence::MoveToStartOfDocument)) {
        // Home and End jump to the top and the bottom of the page, not to the start or end of a
        // line.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void HtmlViewer::contextMenuEvent(QContextMenuEvent* event) {
    // The texts Qt's own text controls use, so the Polish translation names
    // them as users know them ("Kopiuj", "Zaznacz wszystko").
    QMenu menu(this);
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                   QKeySequence::Copy, this, [this] { Copy(); });
    copy->setEnabled(HasSelection());
    menu.addSeparator();
    menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                   QKeySequence::SelectAll, this, [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

QString HtmlViewer::toPlainText() {
    return layout_.Text(layout_.Start(), layout_.End());
}

QString HtmlViewer::SelectedText() {
    return layout_.Text(anchor_, cursor_);
}

void HtmlViewer::SelectAll() {
    anchor_ = layout_.Start();
    cursor_ = layout_.End();
    viewport()->update();
}

void HtmlViewer::Copy() {
    if (!HasSelection()) {
        return;
    }
    // The wait cursor covers only the building of the text, which can take a while on a large
    // selection.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString text = SelectedText();
    QApplication::restoreOverrideCursor();
    QApplication::clipboard()->setText(text);
}

}  // namespace spisotek::app
