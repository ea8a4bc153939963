/*
 * Small widgets for the window and a helper that upper-cases text. PictureBox loads a JPEG and
 * forwards a left double-click to an optional callback. The upper-case function and its validator
 * map each character through Windows-1250. CaptionButton wraps its caption across lines.
 * PageControl gives every tab the same fixed height.
 */
#include "app/controls.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/tab_accessibility.h"
#include "platform/cp1250.h"

namespace spisotek::app {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool PictureBox::LoadJpeg(const QString& fileName) {
    // The file's extension names its format, so the content is read as JPEG
    // whatever it holds; anything else fails instead of being guessed at.
    QImageReader reader(fileName, "jpeg");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return false;
    }
    setPixmap(QPixmap::fromImage(image));
    return true;
}

bool PictureBox::HasPicture() const {
    return !pixmap().isNull();
}

// Only a left double-click goes to onDoubleClick, and only when a callback is set. In every other
// case QLabel's own handling runs.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDoubleClick && event->button() == Qt::LeftButton) {
        onDoubleClick();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

// Upper-cases one UTF-16 unit at a time by mapping it to a Windows-1250 byte, upper-casing that
// byte and mapping it back. A unit with no Windows-1250 byte is left as it is. Surrogates are
// skipped, so each half of a pair stays untouched.
QString ToUpperCp1250(const QString& text) {
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        QChar ch = result.at(i);
        if (ch.isSurrogate()) {
            continue;
        }
        unsigned char byte = 0;
        if (platform::UnicodeToCp1250(ch.unicode(), byte)) {
            result[i] = QChar(platform::Cp1250ToUnicode(platform::ToUpperCp1250(byte)));
        }
    }
    return result;
}

// Rewrites the input in place and never rejects it. The edit therefore shows upper-case text as it
// is typed.
QValidator::State UpperCaseValidator::validate(QString& input, int& /*pos*/) const {
    input = ToUpperCp1250(input);
    return Acceptable;
}

void UpperCaseValidator::fixup(QString& input) const {
    input = ToUpperCp1250(input);
}

CaptionButton::CaptionButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

// First draws the button frame with its text cleared, then draws the caption centred and
// word-wrapped inside the contents rectangle. The text colour follows the enabled state.
void CaptionButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

FixedHeightTabBar::FixedHeightTabBar(int height, QWidget* parent)
    : QTabBar(parent), height_(height) {}

// The width comes from QTabBar; only the height is replaced by the fixed one.
QSize FixedHeightTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(height_);
    return size;
}

// The fixed-height bar has to be set before any tab is added, so every tab is sized by it.
PageControl::PageControl(int tabHeight, QWidget* parent) : QTabWidget(parent) {
    setTabBar(new FixedHeightTabBar(tabHeight, this));
    DescribeTabsForAccessibility(tabBar());
    setDocumentMode(true);
}

}  // namespace spisotek::app
