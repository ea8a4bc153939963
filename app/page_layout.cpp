/*
 * Lays out a results page, held as Windows-1250 HTML, as a stack of segments, one per block that
 * SplitResultsPage finds, or a single segment for the whole source when it finds none. Each
 * segment is laid out as its own QTextDocument and cropped so the stack shows the head once, at
 * the top, and the foot once, at the bottom. Measure first estimates every height from the first
 * block; a segment's height becomes exact when Layout builds its document. At most kKeptDocuments
 * documents are kept, and the least recently used one is dropped. Top, SegmentAt and HitTest map
 * page coordinates to a segment and a text position, and Text copies the plain text between two
 * such points. SetPage and SetWidth reset all of this state.
 */
#include "app/page_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

#include "app/block_text.h"
#include "platform/cp1250.h"

namespace spisotek::app {

namespace {

// A page built from data files must not reach the disk or the network: the
// document refuses every resource it names (images, style sheets).
class ClosedDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return {}; }
};

// Only the root frame's first child frame is checked; the result is null when there is no child
// frame or that frame is not a table.
QTextTable* FirstTable(const QTextDocument& document) {
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames.first());
}

// Where the rows of the document's table start: the first cell's top, less
// the table's spacing above it.
qreal RowsTop(const QTextDocument& document) {
    QTextTable* table = FirstTable(document);
    if (table == nullptr || table->rows() == 0) {
        return 0;
    }
    const QTextTableCell cell = table->cellAt(0, 0);
    const QTextBlock block = cell.firstCursorPosition().block();
    const QRectF box = document.documentLayout()->blockBoundingRect(block);
    // For example, a block top of 50 with top margin 0, cell padding 2 and cell spacing 3 gives
    // 45. A negative result is clamped to 0.
    const qreal top = box.top() - block.blockFormat().topMargin() -
                      cell.format().toTableCellFormat().topPadding() -
                      table->format().cellSpacing();
    return std::max<qreal>(0, top);
}

}  // namespace

// Resetting here means a layout with no page set still has one segment, over the empty source.
PageLayout::PageLayout(QFont font) : font_(std::move(font)) {
    Reset();
}

PageLayout::~PageLayout() = default;

// parts_ holds offsets into source_, which Measure and Text read at those offsets, so the two are
// always replaced together.
void PageLayout::SetPage(std::string cp1250Text) {
    source_ = std::move(cp1250Text);
    parts_ = SplitResultsPage(source_);
    Reset();
}

// Any change of width changes line wrapping, so every kept document and height is dropped. Setting
// the same width keeps them.
void PageLayout::SetWidth(qreal width) {
    if (width != width_) {
        width_ = width;
        Reset();
    }
}

void PageLayout::Reset() {
    // The count is the number of blocks, and at least 1.
    const std::size_t count = parts_ ? std::max<std::size_t>(parts_->blockBegins.size(), 1) : 1;
    segments_.clear();
    segments_.resize(count);
    kept_ = 0;
    heights_.assign(count, 0);
    dirty_ = true;
    rowsTop_ = 0;
    bottom_ = 0;
    if (parts_ && !parts_->blockBegins.empty()) {
        Measure();
    } else {
        // With a single segment there is nothing to estimate from, so it is laid out at once to
        // get its real height.
        Layout(0);
    }
}

// The first block alone and twice over give where rows start, how high the
// block is and what the foot adds; every other block is estimated from it.
void PageLayout::Measure() {
    const std::unique_ptr<QTextDocument> once = MakeDocument(0);
    std::string twiceSource = SegmentSource(0);
    // The twice document holds the segment-0 source with block 0 inserted again at headEnd. Its
    // extra height over the once document is the height that one more row adds.
    twiceSource.insert(parts_->headEnd, source_, parts_->blockBegins[0],
                       parts_->BlockEnd(0) - parts_->blockBegins[0]);
    auto twice = std::make_unique<ClosedDocument>();
    twice->setDefaultFont(font_);
    twice->setHtml(QString::fromStdU16String(platform::Cp1250ToUtf16(twiceSource)));
    twice->setTextWidth(width_);

    const qreal onceHeight = once->size().height();
    const qreal pitch = twice->size().height() - onceHeight;
    rowsTop_ = RowsTop(*once);
    // Example: a once height of 300, a twice height of 360 and rowsTop_ of 40 give a pitch of 60
    // and a bottom_ of 300 − 40 − 60 = 200.
    bottom_ = std::max<qreal>(0, onceHeight - rowsTop_ - pitch);
    estimate_ = pitch;
    const int last = SegmentCount() - 1;
    for (int k = 0; k <= last; ++k) {
        // With three segments these give estimated heights of 100, 60 and 260.
        heights_[k] = (k == 0 ? rowsTop_ : 0) + pitch + (k == last ? bottom_ : 0);
    }
    dirty_ = true;
}

std::string PageLayout::SegmentSource(int segment) const {
    if (!parts_ || parts_->blockBegins.empty()) {
        return source_;
    }
    return BlockDocument(source_, *parts_, static_cast<std::size_t>(segment));
}

std::unique_ptr<QTextDocument> PageLayout::MakeDocument(int segment) const {
    auto document = std::make_unique<ClosedDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font_);
    document->setDefaultStyleSheet(
        QStringLiteral("pre, code, tt { font-family: \"Courier New\"; }"));
    document->setHtml(QString::fromStdU16String(platform::Cp1250ToUtf16(SegmentSource(segment))));
    return document;
}

std::pair<int, int> PageLayout::TextRange(int segment, const QTextDocument& document) const {
    // characterCount counts the document's final paragraph separator, which the subtraction leaves
    // out.
    const int length = document.characterCount() - 1;
    QTextTable* table = parts_ ? FirstTable(document) : nullptr;
    if (table == nullptr) {
        return {0, length};
    }
    // Segment 0 also covers the head's text and the last segment the foot's text. Every other
    // segment covers only its table, matching the parts the crop leaves visible.
    const int first = segment == 0 ? 0 : table->firstPosition();
    const int end = segment == SegmentCount() - 1 ? length : table->lastPosition() + 1;
    return {first, std::max(first, end)};
}

const PageLayout::Segment& PageLayout::Layout(int segment) {
    std::unique_ptr<Segment>& slot = segments_.at(static_cast<std::size_t>(segment));
    if (!slot) {
        if (kept_ >= kKeptDocuments) {
            // Empty slots rank as UINT64_MAX, so the kept segment with the smallest lastUse, the
            // least recently used, is dropped.
            auto oldest = std::min_element(
                segments_.begin(), segments_.end(), [](const auto& a, const auto& b) {
                    return (a ? a->lastUse : UINT64_MAX) < (b ? b->lastUse : UINT64_MAX);
                });
            oldest->reset();
            --kept_;
        }
        slot = std::make_unique<Segment>();
        slot->document = MakeDocument(segment);
        slot->document->setTextWidth(width_);
        const qreal height = slot->document->size().height();
        const int last = SegmentCount() - 1;
        if (!parts_ || parts_->blockBegins.empty()) {
            slot->cropTop = 0;
            slot->cropHeight = height;
        } else {
            // Segments after the first cut off the repeated head (rowsTop_), and all but the last
            // cut off the repeated foot (bottom_).
            slot->cropTop = segment == 0 ? 0 : rowsTop_;
            const qreal bottomCut = segment == last ? 0 : bottom_;
            slot->cropHeight = std::max<qreal>(0, height - slot->cropTop - bottomCut);
        }
        std::tie(slot->first, slot->end) = TextRange(segment, *slot->document);
        // The real height replaces the estimate, and tops_ is marked for rebuilding.
        if (heights_[segment] != slot->cropHeight) {
            heights_[segment] = slot->cropHeight;
            dirty_ = true;
        }
        ++kept_;
    }
    slot->lastUse = ++clock_;
    return *slot;
}

qreal PageLayout::Top(int segment) {
    if (dirty_) {
        // tops_ holds prefix sums: heights of 100, 60 and 260 give 0, 100, 160 and 420, and 420 is
        // the TotalHeight.
        tops_.resize(heights_.size() + 1);
        tops_[0] = 0;
        for (std::size_t k = 0; k < heights_.size(); ++k) {
            tops_[k + 1] = tops_[k] + heights_[k];
        }
        dirty_ = false;
    }
    return tops_.at(static_cast<std::size_t>(segment));
}

qreal PageLayout::TotalHeight() {
    return Top(SegmentCount());
}

int PageLayout::SegmentAt(qreal y) {
    // Top(0) is called for its side effect of rebuilding tops_ when it is stale.
    Top(0);
    // With tops_ of 0, 100, 160 and 420, a y of 130 finds 160 and so segment 1. A y past the end
    // is clamped to the last segment, and a negative y to segment 0.
    const auto next = std::upper_bound(tops_.begin() + 1, tops_.end(), y);
    const auto segment = static_cast<int>(next - tops_.begin()) - 1;
    return std::clamp(segment, 0, SegmentCount() - 1);
}

PagePoint PageLayout::HitTest(QPointF point) {
    const int segment = SegmentAt(point.y());
    const qreal top = Top(segment);
    const Segment& shown = Layout(segment);
    // Subtracting the segment's page top and adding cropTop gives document coordinates, since the
    // cropped-off head still sits at the top of the document.
    const QPointF inDocument(point.x(), point.y() - top + shown.cropTop);
    int position = shown.document->documentLayout()->hitTest(inDocument, Qt::FuzzyHit);
    // The clamp keeps a hit in a cropped-off head or foot within the segment's visible text range.
    position = std::clamp(position, shown.first, shown.end);
    return {segment, position};
}

PagePoint PageLayout::End() {
    const int last = SegmentCount() - 1;
    return {last, Layout(last).end};
}

QString PageLayout::Text(PagePoint from, PagePoint to) {
    if (to < from) {
        std::swap(from, to);
    }
    QString text;
    for (int k = from.segment; k <= to.segment; ++k) {
        const std::unique_ptr<Segment>& kept = segments_.at(static_cast<std::size_t>(k));
        // A segment without a kept document can often give its text without any HTML parsing.
        if (!kept && parts_ && !parts_->blockBegins.empty()) {
            // A block of plain words has the text of "\n" + its cells, each
            // followed by "\n", without being parsed.
            if (const std::optional<QString> simple =
                    SimpleBlockText(BlockValues(source_, *parts_, static_cast<std::size_t>(k)))) {
                // Only segment 0 keeps the block's leading "\n".
                const int first = k == 0 ? 0 : 1;
                const auto end = static_cast<int>(simple->size());
                // Only the two end segments are cut at the given positions; the segments between
                // them are taken whole.
                const int begin = k == from.segment ? std::clamp(from.position, first, end) : first;
                const int stop = k == to.segment ? std::clamp(to.position, begin, end) : end;
                text += QStringView(*simple).mid(begin, stop - begin);
                continue;
            }
        }
        // A document built here is thrown away afterwards, so copying text never changes which
        // segments are kept.
        std::unique_ptr<QTextDocument> parsed;
        const QTextDocument* document = kept ? kept->document.get() : nullptr;
        if (document == nullptr) {
            parsed = MakeDocument(k);
            document = parsed.get();
        }
        const auto [first, end] = TextRange(k, *document);
        const int begin = k == from.segment ? std::clamp(from.position, first, end) : first;
        const int stop = k == to.segment ? std::clamp(to.position, begin, end) : end;
        text += document->toPlainText().mid(begin, stop - begin);
    }
    return text;
}

}  // namespace spisotek::app
