/*
 * Tests for HtmlViewer, which takes a Windows-1250 page through LoadDocument, keeps its bytes as
 * Source() and lays it out in segments reached through Layout(). Each test checks the viewer
 * against one QTextDocument built from the same page after conversion to UTF-16: its text, its
 * height and its pixels, and what selection and copying yield. ResultsPage builds the pages from
 * search::HtmlPage pieces, and WholeDocumentText gives the reference text. Tests that read
 * Layout() first show the viewer, wait until it is exposed and repaint it, so the segments on
 * screen have been laid out.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include "app/html_viewer.h"
#include "app/main_form.h"
#include "app_test_support.h"
#include "platform/cp1250.h"
#include "search/html_page.h"

namespace spisotek::app::testing {
namespace {

// A results page of `entries` entries with varied values: Polish letters,
// entities, an address long enough to wrap, marked and plain blocks.
std::string ResultsPage(int entries, bool marked = false) {
    search::HtmlPage page;
    search::AppendHead(page);
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        // Every seventh entry, counting from 3 (entries 3, 10, 17 and so on), gets the long
        // address that wraps; the rest get a short one.
        const std::string address =
            i % 7 == 3 ? Cp("ALEJA NAJŚWIĘTSZEJ MARII PANNY KRÓLOWEJ POLSKI I ŚWIĘTEGO JÓZEFA ") + n
                       : Cp("ŁĄKOWA ") + n;
        // Entries 0, 5, 10 and so on carry the "&amp;" entity in the first name, and every block
        // gets the same marked flag.
        search::AppendEntryBlock(page, Cp("NOWAK-ŻÓŁW") + n, i % 5 == 0 ? "JAN &amp; ANNA" : "EWA",
                                 address, "12-" + n, Cp("Kraków"), marked);
    }
    search::AppendFoot(page);
    return page.Text();
}

// The reference text: the whole page in one document, which the viewer's displayed and copied text
// must equal.
QString WholeDocumentText(const std::string& page) {
    QTextDocument document;
    document.setHtml(QString::fromStdU16String(platform::Cp1250ToUtf16(page)));
    return document.toPlainText();
}

// Source() must return the page's bytes unchanged, and a second LoadDocument replaces the first
// page's text.
TEST(HtmlViewerTest, ShowsAWindows1250PageAndKeepsItsSource) {
    HtmlViewer viewer;
    const std::string page =
        Cp("<HTML>\r\n<body>\r\n<p>Łódź, ulica Źródlana</p>\r\n</body>\r\n</html>\r\n");
    viewer.LoadDocument(page);
    EXPECT_EQ(viewer.Source(), page);
    EXPECT_EQ(viewer.toPlainText().trimmed(), QString("Łódź, ulica Źródlana"));
    viewer.LoadDocument(Cp("<p>Druga</p>\r\n"));
    EXPECT_EQ(viewer.toPlainText().trimmed(), QString("Druga"));
}

// A real JPEG sits at the URL the img names, so a null resource after painting means the viewer's
// document did not fetch it.
TEST(HtmlViewerTest, LoadsNoResourceAPageNames) {
    ProgramFolder folder;
    folder.WriteJpeg("picture.jpg");
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.Path() + "picture.jpg"));
    HtmlViewer viewer;
    viewer.resize(300, 200);
    viewer.LoadDocument("<p><img src=\"" + url.toString().toStdString() + "\"></p>\r\n");
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewport()->repaint();
    // The first segment's document, the one holding the img.
    QTextDocument* document = viewer.Layout().Layout(0).document.get();
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, url).isNull());
}

// The click at (20, 12) lands on the link text, and afterwards the source and the text must be
// unchanged.
TEST(HtmlViewerTest, ClickingALinkGoesNowhere) {
    HtmlViewer viewer;
    viewer.resize(300, 200);
    const std::string page = "<p><a href=\"http://127.0.0.1:9/x\">LINK LINK LINK</a></p>\r\n";
    viewer.LoadDocument(page);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(viewer.Source(), page);
    EXPECT_EQ(viewer.toPlainText().trimmed(), QString("LINK LINK LINK"));
}

// The window's control font ("MS Sans Serif", 11 px) must not reach the
// documents: they start from "Times New Roman" 12 pt, a serif face.
TEST(HtmlViewerTest, DocumentsUseTheViewersFontNotTheWindows) {
    QWidget window;
    window.setFont(FormFont(11, false));
    auto* viewer = new HtmlViewer(&window);
    viewer->setGeometry(0, 0, 622, 392);
    for (const std::string& page : {ResultsPage(30), search::BuildWaitPage().Text()}) {
        viewer->LoadDocument(page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        viewer->viewport()->repaint();
        // The first segment's document font, read after painting.
        const QFont font = viewer->Layout().Layout(0).document->defaultFont();
        EXPECT_EQ(font.family(), QString("Times New Roman"));
        EXPECT_EQ(font.pointSize(), 12);
        const QFontInfo shown(font);
        // The pixel size follows from 12 pt at the viewer's DPI: at 96 DPI, 12 × 96 / 72 = 16 px.
        EXPECT_EQ(shown.pixelSize(), qRound(12.0 * viewer->logicalDpiY() / 72.0));
        // The resolved face is checked only on systems where that family is installed.
        if (QFontDatabase::families().contains("Liberation Serif")) {
            EXPECT_EQ(shown.family(), QString("Liberation Serif"));
        }
        // The viewer widget's own font must resolve to a different face from the documents'.
        EXPECT_NE(QFontInfo(viewer->font()).family(), shown.family());
    }
}

// Block by block layout must give the picture the whole document gives.
TEST(HtmlViewerTest, DrawsTheSamePixelsAsTheWholeDocument) {
    const std::string page = ResultsPage(24, true);
    HtmlViewer viewer;
    // Without a scroll bar the viewport width equals the text width given to the reference
    // document below, and no bar covers any pixels.
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.resize(622, 1800);
    viewer.LoadDocument(page);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewport()->repaint();
    const QImage shown = viewer.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QTextDocument whole;
    // The same default font the viewer gives its documents, so any difference comes from layout
    // alone.
    whole.setDefaultFont(ViewerFont());
    whole.setHtml(QString::fromStdU16String(platform::Cp1250ToUtf16(page)));
    whole.setTextWidth(viewer.viewport()->width());
    ASSERT_LT(whole.size().height(), shown.height()) << "the whole page must fit the viewer";
    // The sum of the segment heights must match the single document's height.
    EXPECT_NEAR(viewer.Layout().TotalHeight(), whole.size().height(), 0.01);
    QImage expected(shown.size(), QImage::Format_RGB32);
    // The reference starts white and is painted with the viewer's palette, so a mismatch in the
    // background also counts.
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = viewer.palette();
        whole.documentLayout()->draw(&painter, context);
    }
    // Every pixel is compared and no differing pixel is allowed.
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// The text a user sees and copies is the whole page's, for a result too large
// to lay out at once.
TEST(HtmlViewerTest, DisplayedAndCopiedTextIsThePagesTextForALargeResult) {
    const std::string page = ResultsPage(1500);
    HtmlViewer viewer;
    viewer.resize(622, 392);
    viewer.LoadDocument(page);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QString expected = WholeDocumentText(page);
    // A guard that the reference text reaches the last entry, so the equality below covers the
    // whole result.
    ASSERT_TRUE(expected.contains("NOWAK-ŻÓŁW1499"));
    EXPECT_EQ(viewer.toPlainText(), expected);

    // Ctrl+A must select across every segment, and Ctrl+C must put the whole page's text on the
    // clipboard.
    QTest::keyClick(viewer.viewport(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(viewer.HasSelection());
    QTest::keyClick(viewer.viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // Scrolled to the end, the last entry is on screen and laid out.
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum());
    viewer.viewport()->repaint();
    const int last = viewer.Layout().SegmentCount() - 1;
    // 391 is one less than the 392 the viewer was resized to, so this is a row at the bottom of
    // the view, which must fall in the last segment.
    EXPECT_EQ(viewer.Layout().SegmentAt(viewer.verticalScrollBar()->value() + 391), last);
    // The scroll range plus the view height must reach the total height, or the end of the page
    // could not be scrolled into view.
    EXPECT_GE(viewer.verticalScrollBar()->maximum() + 392,
              static_cast<int>(viewer.Layout().TotalHeight()));
}

TEST(HtmlViewerTest, MouseSelectsAcrossEntriesAndCopies) {
    const std::string page = ResultsPage(40);
    HtmlViewer viewer;
    viewer.resize(622, 392);
    viewer.LoadDocument(page);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewport()->repaint();
    // The drag runs from near the first heading down to (300, 250), across several entries.
    QTest::mousePress(viewer.viewport(), Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseMove(viewer.viewport(), QPoint(300, 250));
    QTest::mouseRelease(viewer.viewport(), Qt::LeftButton, {}, QPoint(300, 250));
    const QString selected = viewer.SelectedText();
    EXPECT_TRUE(selected.startsWith("NOWAK-ŻÓŁW0")) << selected.toStdString();
    EXPECT_TRUE(selected.contains("NOWAK-ŻÓŁW2"));
    // The selection must be one contiguous piece of the page's text.
    EXPECT_TRUE(WholeDocumentText(page).contains(selected));
    viewer.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
}

TEST(HtmlViewerTest, DoubleClickSelectsAWord) {
    HtmlViewer viewer;
    viewer.resize(622, 392);
    viewer.LoadDocument(ResultsPage(10));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.viewport()->repaint();
    // The second entry's heading, a little in from the left.
    const int second = static_cast<int>(viewer.Layout().Top(1));
    QTest::mouseDClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(20, second + 14));
    EXPECT_EQ(viewer.SelectedText(), QString("NOWAK"));  // the word ends at the hyphen
    viewer.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("NOWAK"));
}

// The context menu offers Copy (only with a selection) and Select All, under
// the names Qt's own text controls use so the Polish translation applies.
TEST(HtmlViewerTest, ContextMenuSelectsAllAndCopies) {
    const std::string page = ResultsPage(60);
    HtmlViewer viewer;
    viewer.resize(622, 392);
    viewer.LoadDocument(page);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QStringList seen;
    // The zero-delay timer is queued before the menu opens, and the test relies on it firing while
    // that menu is the active popup. It records the menu's items, triggers the wanted one and
    // closes the menu.
    const auto pick = [&seen](const QString& wanted) {
        QTimer::singleShot(0, [&seen, wanted] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            seen.clear();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    // Disabled actions are recorded with " (off)", so the expected list also
                    // checks each item's enabled state.
                    seen.append(action->text() + (action->isEnabled() ? "" : " (off)"));
                }
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == wanted) {
                    action->trigger();
                }
            }
            // Closing the menu ends the event's handling, so openMenu returns to the test.
            menu->close();
        });
    };
    const auto openMenu = [&viewer] {
        // A mouse context-menu event at (20, 20) in the viewport, with the matching global
        // position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                viewer.viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewer.viewport(), &event);
    };
    // The names are translated in Qt's own text-control context, so they match whatever
    // translation is installed, or the source text if none is.
    const QString selectAll = QCoreApplication::translate("QWidgetTextControl", "Select All");
    const QString copy = QCoreApplication::translate("QWidgetTextControl", "&Copy");
    pick(selectAll);
    openMenu();
    // With nothing selected yet, Copy is listed but disabled; Select All is then triggered.
    EXPECT_EQ(seen, (QStringList{copy + " (off)", selectAll}));
    EXPECT_TRUE(viewer.HasSelection());
    // Clearing the clipboard first means the final equality can only hold if Copy wrote to it.
    QApplication::clipboard()->clear();
    pick(copy);
    openMenu();
    EXPECT_EQ(seen, (QStringList{copy, selectAll}));
    EXPECT_EQ(QApplication::clipboard()->text(), WholeDocumentText(page));
}

}  // namespace
}  // namespace spisotek::app::testing
