// The laid-out form of one page, built piece by piece as it is looked at.
//
// Laying out a whole results page of tens of thousands of entries with the
// rich-text engine takes tens of seconds and gigabytes, while only a few
// entries are ever on screen at once. So a results page (see page_parts.h)
// is shown as a column of segments, one per entry block: segment k is the
// document "head + block k + foot", laid out at the viewer's width and cut
// to the rows of its block (the first segment keeps the page's top, the
// last its bottom). Stacked, the cuts give the whole page's picture: every
// row has the page's fonts, colours and column widths, and the spacing
// between blocks is the table's own. Any other text is one segment, laid
// out whole.
//
// Heights of segments not laid out yet are estimated from the first block;
// laying a segment out corrects its height. At most kKeptDocuments laid-out
// documents are kept; others are made again when needed, so memory follows
// the screen, not the page. Plain text of a segment needs only parsing.
//
// Positions in the page are (segment, position in that segment's document)
// pairs; the text between two of them is what the whole page's document
// would give for the same stretch (QTextDocument::toPlainText).
#pragma once

#include <QFont>
#include <QString>
#include <QTextDocument>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/page_parts.h"

namespace spisotek::app {

struct PagePoint {
    int segment = 0;
    int position = 0;
    auto operator<=>(const PagePoint&) const = default;
};

class PageLayout {
  public:
    static constexpr std::size_t kKeptDocuments = 96;

    // A laid-out segment: the part [cropTop, cropTop + cropHeight) of its
    // document is what the page shows; positions [first, end) are its text.
    struct Segment {
        std::unique_ptr<QTextDocument> document;
        qreal cropTop = 0;
        qreal cropHeight = 0;
        int first = 0;
        int end = 0;
        std::uint64_t lastUse = 0;
    };

    explicit PageLayout(QFont font);
    ~PageLayout();

    // Replaces the page (Windows-1250, lines ended by CR LF).
    void SetPage(std::string cp1250Text);
    const std::string& Source() const { return source_; }
    // Lays everything out again at this text width.
    void SetWidth(qreal width);

    const QFont& Font() const { return font_; }
    int SegmentCount() const { return static_cast<int>(heights_.size()); }
    bool IsSplit() const { return parts_.has_value(); }

    qreal Top(int segment);
    qreal TotalHeight();
    // The segment shown at page height y (clamped to the page).
    int SegmentAt(qreal y);

    // Lays the segment out (once) and corrects its height.
    const Segment& Layout(int segment);

    // The page position under a point of the page (y from the page's top).
    PagePoint HitTest(QPointF point);
    PagePoint Start() const { return {0, 0}; }
    PagePoint End();
    // The text between two page positions, in page order.
    QString Text(PagePoint from, PagePoint to);

  private:
    std::unique_ptr<QTextDocument> MakeDocument(int segment) const;
    std::string SegmentSource(int segment) const;
    // first/end text positions of a segment's document.
    std::pair<int, int> TextRange(int segment, const QTextDocument& document) const;
    void Measure();
    void Reset();

    QFont font_;
    std::string source_;
    std::optional<PageParts> parts_;
    qreal width_ = 0;
    qreal rowsTop_ = 0;   // where a block's rows start in its document
    qreal bottom_ = 0;    // the page's height below the last block's rows
    qreal estimate_ = 0;  // height of a segment not laid out yet
    std::vector<qreal> heights_;
    std::vector<qreal> tops_;  // prefix sums of heights_, valid unless dirty_
    bool dirty_ = true;
    std::vector<std::unique_ptr<Segment>> segments_;
    std::size_t kept_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace spisotek::app
