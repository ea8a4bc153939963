/*
 * Builds the engine's text dialogs as owned QDialogs that the host then runs with exec.
 * MakeTextDialog lays out the shared fixed 400 x 400 frame with a read-only text area. The
 * what's-new and licence builders add buttons or radio choices below it at absolute positions
 * derived from kSide. LicenseAccepted finds those widgets again by object name. MakePageDialog
 * uses a layout instead, with a browser that loads no resources.
 */
#include "webupdate/qt/text_dialogs.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "webupdate/qt/qt_text.h"

namespace spisotek::webupdate::qt {

namespace {

// The edge of the square dialog: the text area spans y 10 to 350 and the buttons y 362 to 388,
// leaving a 12 px margin at the bottom.
constexpr int kSide = 400;

// A viewer that never reaches outside the page it was given.
class ClosedTextBrowser final : public QTextBrowser {
  public:
    using QTextBrowser::QTextBrowser;
    // Every resource request gets an empty QVariant, so images, style sheets and the like named in
    // the HTML are never loaded, whether local or remote.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

void CentreOnScreen(QWidget& window) {
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The size is already set, so the rectangle being centred is the final one.
        QRect frame = window.geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

std::unique_ptr<QDialog> MakeTextDialog(const TextDialogTexts& texts,
                                        const std::vector<std::string>& lines, QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(FromCp1250(texts.caption));
    dialog->setFixedSize(kSide, kSide);
    dialog->setModal(true);
    // Parented to the dialog, so Qt deletes it together with the dialog; the same holds for every
    // widget created here.
    auto* text = new QPlainTextEdit(dialog.get());
    text->setObjectName(QStringLiteral("text"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With kSide 400 this gives x 10 to 390 and y 10 to 350, freeing a 50 px strip below for
    // buttons or choices.
    text->setGeometry(10, 10, kSide - 20, kSide - 60);
    QStringList paragraphs;
    for (const auto& line : lines) {
        paragraphs << FromCp1250(line);
    }
    // Each item of the vector becomes one line; an empty vector gives an empty text.
    text->setPlainText(paragraphs.join(QLatin1Char('\n')));
    // Called after setFixedSize, so the centre is computed for 400 x 400.
    CentreOnScreen(*dialog);
    return dialog;
}

QPushButton* AddButton(QDialog& dialog, const std::string& label, const char* name, int x) {
    auto* button = new QPushButton(FromCp1250(label), &dialog);
    button->setObjectName(QLatin1String(name));
    // y = 400 - 38 = 362. With x = 190 and x = 290, OK spans 190 to 280 and Cancel spans 290 to
    // 380, which leaves a 10 px right margin.
    button->setGeometry(x, kSide - 38, 90, 26);
    return button;
}

}  // namespace

std::unique_ptr<QDialog> MakeWhatsNewDialog(const TextDialogTexts& texts,
                                            const std::vector<std::string>& lines,
                                            QWidget* parent) {
    auto dialog = MakeTextDialog(texts, lines, parent);
    QPushButton* ok = AddButton(*dialog, texts.okButton, "ok", kSide - 210);
    // Default, so Enter accepts.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    QPushButton* cancel = AddButton(*dialog, texts.cancelButton, "cancel", kSide - 110);
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    return dialog;
}

std::unique_ptr<QDialog> MakeLicenseDialog(const TextDialogTexts& texts,
                                           const std::vector<std::string>& lines, QWidget* parent) {
    auto dialog = MakeTextDialog(texts, lines, parent);
    auto* accept = new QRadioButton(FromCp1250(texts.accept), dialog.get());
    accept->setObjectName(QStringLiteral("accept"));
    // The two radios sit at y 354 and y 376. They share a parent, so Qt's auto-exclusivity lets
    // only one be checked.
    accept->setGeometry(10, kSide - 46, 170, 20);
    auto* notAccept = new QRadioButton(FromCp1250(texts.notAccept), dialog.get());
    notAccept->setObjectName(QStringLiteral("notAccept"));
    notAccept->setGeometry(10, kSide - 24, 170, 20);
    // Starts declined, so pressing OK without a choice does not accept the licence.
    notAccept->setChecked(true);
    // There is only one button, at the right; accept and reject do not matter for the licence
    // answer.
    QPushButton* ok = AddButton(*dialog, texts.okButton, "ok", kSide - 110);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    return dialog;
}

bool LicenseAccepted(const QDialog& dialog) {
    // Looked up by name: a dialog with no "accept" child, such as a what's-new dialog, yields
    // false.
    const auto* accept = dialog.findChild<QRadioButton*>(QStringLiteral("accept"));
    return accept != nullptr && accept->isChecked();
}

std::unique_ptr<QDialog> MakePageDialog(const std::string& address, const std::string& page,
                                        QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(FromCp1250(address));
    dialog->setModal(true);
    // Only resized, not fixed, so the user can enlarge the page while the layout keeps the browser
    // filling it.
    dialog->resize(640, 480);
    auto* layout = new QVBoxLayout(dialog.get());
    auto* browser = new ClosedTextBrowser(dialog.get());
    browser->setObjectName(QStringLiteral("page"));
    // A click on a link goes nowhere: the browser neither navigates nor hands the link to the
    // desktop.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setHtml(FromCp1250(page));
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    // The Close button has the reject role, so it ends exec as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    CentreOnScreen(*dialog);
    return dialog;
}

}  // namespace spisotek::webupdate::qt
