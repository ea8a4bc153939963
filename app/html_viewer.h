// The result viewer of a search page.
//
// A page arrives as Windows-1250 text (lines ended by CR LF); the viewer
// decodes it and shows the document in its own fonts: "Times New Roman"
// 12 pt (fontconfig substitutes a metric-compatible serif) and "Courier New"
// for preformatted text, whatever font the window gives its controls. It is
// read-only, follows no link and loads nothing: images, style sheets and any
// other resource a page names are refused, so a page built from data files
// cannot reach the disk or the network.
//
// Results pages of any size are shown at once: only the entries on screen
// are laid out (page_layout.h). Text can be selected with the mouse across
// the whole page (a double-click takes a word), "Zaznacz wszystko" (Ctrl+A)
// selects all of it and Copy
// (Ctrl+C, context menu) puts the selection on the clipboard as plain text.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <string>

#include "app/page_layout.h"

namespace spisotek::app {

class HtmlViewer : public QAbstractScrollArea {
  public:
    explicit HtmlViewer(QWidget* parent = nullptr);

    // Replaces the document with this one (Windows-1250 bytes).
    void LoadDocument(std::string cp1250Text);

    // The document as last loaded, before any rendering (Windows-1250).
    const std::string& Source() const { return layout_.Source(); }

    // The font every document starts from.
    const QFont& DocumentFont() const { return layout_.Font(); }
    // The laid-out pieces of the page, for whoever needs to look closer.
    PageLayout& Layout() { return layout_; }

    // The whole page's text as shown, as the rich-text engine gives it.
    QString toPlainText();
    QString SelectedText();
    bool HasSelection() const { return anchor_ != cursor_; }
    void SelectAll();
    void Copy();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateWidth();
    void UpdateScrollRange();
    PagePoint PointAt(QPoint viewportPoint);

    PageLayout layout_;
    PagePoint anchor_;
    PagePoint cursor_;
    bool selecting_ = false;
};

// The document font of every viewer: "Times New Roman", 12 points, serif.
QFont ViewerFont();

}  // namespace spisotek::app
