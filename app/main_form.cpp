/*
 * Builds the directory's fixed-size main window and runs its handlers. A fixed-size client area
 * sits in a scroll area and holds the banner with a clock and a page control. The page control has
 * an update page, a hidden area-code page, a subscriber search page and a company search page.
 * Each search page reads its fields, converts them to Windows-1250 and passes them to the search
 * functions. Results come back through a ViewerPage wrapped around that page's HtmlViewer. Every
 * button handler runs through RunHandler, which shows any exception as an error dialog. Once the
 * pages exist, locality and company lists and background pictures are loaded from the program
 * folder.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

#include "app/enter_key.h"
#include "app/list_file.h"
#include "app/program_icon.h"
#include "app/search_feedback.h"
#include "app/window_fit.h"
#include "platform/cp1250.h"
#include "platform/error_text.h"
#include "search/directory_search.h"
#include "search/search_view.h"

namespace spisotek {

namespace app {

// Shown when the banner is double-clicked and when F1 is pressed.
QString CreditsText() {
    return QStringLiteral(
        "Książka telefoniczna abonentów Telewizji Kablowej Zorvan\n\n"
        "Program wykonała pracownia programistyczna Spisotek\n"
        "dla Telewizji Kablowej Zorvan.");
}

// Caption and question asked before the whole-application update starts the updater.
QString UpdateQuestionCaption() {
    return QStringLiteral("Uwaga");
}

QString UpdateQuestionText() {
    return QStringLiteral(
        "Uwaga. Aplikacja będzie zamknięta przed pobraniem aktualizacji. Po pobraniu "
        "aktualizacji musisz uruchomić ją ponownie. Czy kontunuować ?");
}

// Shown when the launcher does not report a successful start.
QString UpdaterNotStartedText() {
    return QStringLiteral("Nie można uruchomić aplikacji aktualizującej.");
}

// The size is set in pixels rather than points, matching the pixel geometry every control is
// placed by.
QFont FormFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// The search functions take Windows-1250 bytes, so every field's text passes through here first.
std::string Cp1250Text(const QString& text) {
    return platform::Utf16ToCp1250(text.toStdU16String());
}

namespace {

// The reverse conversion, used for list-file lines and for messages from the searches.
QString FromCp1250(std::string_view text) {
    return QString::fromStdU16String(platform::Cp1250ToUtf16(text));
}

// adjustSize runs after the font is set, so the label is sized for its own font rather than the
// form's.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int pixelHeight,
                  bool bold) {
    auto* label = new QLabel(text, parent);
    label->setFont(FormFont(pixelHeight, bold));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    return button;
}

// FitDropDown runs after the items are added, so it sees them.
QComboBox* MakeComboBox(QWidget* parent, const QRect& geometry, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Typing picks or filters; it never adds to the items.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The items that begin with what is typed are offered as a list to pick
    // from; the field keeps the typed text, which is what a search then looks
    // for ("Kra" finds Kraków, Kraśnik and Kraszewice), unless one is picked.
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    box->setFrame(true);
    box->setGeometry(geometry);
    box->addItems(items);
    FitDropDown(box);
    return box;
}

// The validator belongs to the edit, and every text typed or pasted is upper-cased as it arrives.
QLineEdit* MakeUpperCaseEdit(QWidget* parent, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setValidator(new UpperCaseValidator(edit));
    return edit;
}

// Created first on each page, so controls added to the page later are drawn above the picture.
PictureBox* MakePageBackground(QWidget* page) {
    auto* image = new PictureBox(page);
    image->SetStretch(false);
    image->setGeometry(0, 0, TMainForm::kClientWidth, 438);
    return image;
}

// Keeps the text the box shows, as the list controls do when their items are
// replaced wholesale.
void ReplaceItems(QComboBox* box, const std::vector<std::string>& lines) {
    // Each line is converted from Windows-1250. The current text is saved before clear() and
    // written back afterwards, with no item selected, so the field keeps what the user typed.
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        items.append(FromCp1250(line));
    }
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    FitDropDown(box);
}

// Items present from the start; a readable locality list file replaces them in
// LoadListsAndPictures.
QStringList DesignLocalities() {
    return {QStringLiteral("Wrzosogród"), QStringLiteral("Modrzyń"),
            QStringLiteral("Jarzębin Dolny"), QStringLiteral("Kłosowiec")};
}

}  // namespace

}  // namespace app

// One search page as the searches see it: its viewer and the message box.
class TMainForm::ViewerPage : public search::SearchView {
  public:
    // Connects the search code to one viewer and the shared dialogs; the searches never reach the
    // widgets any other way.
    ViewerPage(app::HtmlViewer* viewer, app::Dialogs& dialogs)
        : viewer_(viewer), dialogs_(dialogs) {}

    void LoadPage(const search::HtmlPage& page) override { viewer_->LoadDocument(page.Text()); }
    void SetViewerVisible(bool visible) override {
        viewer_->setVisible(visible);
        // The search that follows processes no events: the wait page is
        // painted now or never.
        if (visible) {
            viewer_->viewport()->repaint();
        }
    }
    void ShowMessage(const std::string& cp1250Text) override {
        const app::NormalPointer normal;
        dialogs_.Message(app::FromCp1250(cp1250Text));
    }

  private:
    app::HtmlViewer* viewer_;
    app::Dialogs& dialogs_;
};

// The window has only a title, a system menu and a close button, and on Windows it asks for a
// fixed size. The views need the viewers, so they are created after the pages. Handlers are
// connected after the views exist. FormCreate runs last, once every control it fills is in place.
TMainForm::TMainForm(app::Dialogs& dialogs, webupdate::os::ProgramLauncher& launcher,
                     std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs),
      launcher_(launcher),
      programFolder_(std::move(programFolder)),
      updateHost_(this),
      WebUpdateWizard1(this) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Książka telefoniczna TVK Zorvan"));
    setFont(app::FormFont(11, false));
    setWindowIcon(app::ProgramIcon());

    // If the screen is smaller than the client area, the window shrinks and this area scrolls
    // instead of hiding controls.
    ClientScroll = new QScrollArea(this);
    ClientScroll->setFrameShape(QFrame::NoFrame);
    ClientArea = new QWidget;
    ClientArea->setFixedSize(kClientWidth, kClientHeight);
    ClientScroll->setWidget(ClientArea);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ClientScroll);
    // Whatever takes the focus, by Tab, mnemonic or click, is scrolled into view.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && ClientArea->isAncestorOf(now)) {
            ClientScroll->ensureWidgetVisible(now, 0, 0);
        }
    });

    // The design position, unless part of the window would be off the
    // screen there (small or scaled screens).
    move(kDesignLeft, kDesignTop);
    // screenAt gives null when the design point lies on no screen; the primary screen is used
    // then.
    QScreen* screen = QGuiApplication::screenAt(QPoint(kDesignLeft, kDesignTop));
    FitToScreen(screen != nullptr ? screen : QGuiApplication::primaryScreen());

    CreateBanner();
    // Placed directly below the 97-pixel banner panel.
    cxPageControl1 = new app::PageControl(24, ClientArea);
    cxPageControl1->setGeometry(0, 97, kClientWidth, 462);
    CreateUpdatePage();
    cxTabSheet2 = new QWidget;
    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("   Numery kierunkowe   "));
    CreateSubscriberPage();
    CreateCompanyPage();
    // The area-code tab stays in the control between the update and subscriber tabs, but is never
    // shown.
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(cxTabSheet2), false);
    cxPageControl1->setCurrentWidget(cxTabSheet3);

    subscriberView_ = std::make_unique<ViewerPage>(HTMLViewer1, dialogs_);
    companyView_ = std::make_unique<ViewerPage>(HTMLViewer2, dialogs_);
    ConfigureUpdate();
    ConnectHandlers();
    DescribeForAccessibility();

    // Filled once here, so the clock never shows empty before the first tick.
    UpdateClock();
    // Several ticks a second so the shown seconds never lag or skip.
    clockTimer_.setInterval(250);
    QObject::connect(&clockTimer_, &QTimer::timeout, this, [this] { UpdateClock(); });
    clockTimer_.start();

    FormCreate(this);
    // Typing goes to the surname as soon as the window opens.
    EditNazwisko->setFocus();
}

TMainForm::~TMainForm() = default;

// The title label is created hidden. The banner picture is inset by 2 pixels inside the panel.
void TMainForm::CreateBanner() {
    RzPanel1 = new QFrame(ClientArea);
    RzPanel1->setFrameShape(QFrame::StyledPanel);
    RzPanel1->setGeometry(0, 0, kClientWidth, 97);

    ImageBanner = new app::PictureBox(RzPanel1);
    ImageBanner->SetStretch(true);
    ImageBanner->setGeometry(2, 2, 827, 93);

    RzLabel2 = new QLabel(
        QStringLiteral("Książka telefoniczna abonentów Telewizji Kablowej Zorvan"), RzPanel1);
    RzLabel2->setFont(app::FormFont(21, true));
    RzLabel2->setGeometry(10, 6, 536, 24);
    RzLabel2->setVisible(false);

    RzClockStatus1 = new QLabel(RzPanel1);
    RzClockStatus1->setFont(app::FormFont(13, false));
    RzClockStatus1->setGeometry(2, 78, 121, 16);
    RzClockStatus1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TMainForm::CreateUpdatePage() {
    cxTabSheet1 = new QWidget;
    Image3 = app::MakePageBackground(cxTabSheet1);
    RzLabel9 = app::MakeLabel(cxTabSheet1, QStringLiteral("Aktualizacja książki telefonicznej"), 13,
                              10, 16, true);
    // A CaptionButton, so the long caption wraps inside its 164 by 36 box.
    RzButton1 = new app::CaptionButton(QStringLiteral("Pobierz aktualizację książki telefonicznej"),
                                       cxTabSheet1);
    RzButton1->setGeometry(648, 317, 164, 36);
    RzButton2 =
        new app::CaptionButton(QStringLiteral("Pobierz aktualizację całej aplikacji"), cxTabSheet1);
    RzButton2->setGeometry(648, 368, 164, 36);
    QWidget::setTabOrder(RzButton1, RzButton2);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("   Aktualizacja danych   "));
}

void TMainForm::CreateSubscriberPage() {
    cxTabSheet3 = new QWidget;
    Image1 = app::MakePageBackground(cxTabSheet3);
    RzLabel1 = app::MakeLabel(cxTabSheet3, QStringLiteral("Spis klientów indywidualnych"), 13, 10,
                              16, true);
    RzLabel4 = app::MakeLabel(cxTabSheet3, QStringLiteral("Nazwisko:"), 653, 240, 11, true);
    RzLabel5 = app::MakeLabel(cxTabSheet3, QStringLiteral("Miejscowość:"), 652, 285, 11, true);
    RzLabel6 = app::MakeLabel(cxTabSheet3, QStringLiteral("Ulica:"), 653, 333, 11, false);

    EditNazwisko = app::MakeUpperCaseEdit(cxTabSheet3, QRect(650, 255, 165, 21));
    EditMiasto = app::MakeComboBox(cxTabSheet3, QRect(650, 303, 165, 21), app::DesignLocalities());
    // The subscriber locality starts on the first item; the company fields start empty.
    EditMiasto->setCurrentIndex(0);
    EditUlica = app::MakeUpperCaseEdit(cxTabSheet3, QRect(650, 348, 165, 21));
    SzkuajIndywButton =
        app::MakeButton(cxTabSheet3, QStringLiteral("Szukaj"), QRect(650, 385, 75, 23));
    WyczyscIndywButton =
        app::MakeButton(cxTabSheet3, QStringLiteral("Wyczyść"), QRect(740, 385, 75, 23));
    HTMLViewer1 = new app::HtmlViewer(cxTabSheet3);
    HTMLViewer1->setGeometry(9, 35, 622, 392);
    HTMLViewer1->setVisible(false);

    QWidget::setTabOrder(EditNazwisko, EditMiasto);
    QWidget::setTabOrder(EditMiasto, EditUlica);
    QWidget::setTabOrder(EditUlica, SzkuajIndywButton);
    QWidget::setTabOrder(SzkuajIndywButton, WyczyscIndywButton);
    QWidget::setTabOrder(WyczyscIndywButton, HTMLViewer1);
    cxPageControl1->addTab(cxTabSheet3, QStringLiteral("   Klienci indywidualni   "));
}

void TMainForm::CreateCompanyPage() {
    cxTabSheet4 = new QWidget;
    Image2 = app::MakePageBackground(cxTabSheet4);
    RzLabel3 = app::MakeLabel(cxTabSheet4, QStringLiteral("Spis klientów instytucjonalnych"), 13,
                              10, 16, true);
    RzLabel7 = app::MakeLabel(cxTabSheet4, QStringLiteral("Nazwa firmy:"), 644, 240, 11, true);
    RzLabel8 = app::MakeLabel(cxTabSheet4, QStringLiteral("Miejscowość:"), 645, 285, 11, false);

    EditMiasto2 = app::MakeComboBox(cxTabSheet4, QRect(642, 303, 175, 21), app::DesignLocalities());
    EditMiasto2->setCurrentIndex(-1);
    EditMiasto2->clearEditText();
    SzukajFirmyButton =
        app::MakeButton(cxTabSheet4, QStringLiteral("Szukaj"), QRect(644, 345, 84, 23));
    WyczyscFirmyButton =
        app::MakeButton(cxTabSheet4, QStringLiteral("Wyczyść"), QRect(733, 345, 84, 23));
    HTMLViewer2 = new app::HtmlViewer(cxTabSheet4);
    HTMLViewer2->setGeometry(9, 35, 622, 395);
    HTMLViewer2->setVisible(false);
    EditFirma = app::MakeComboBox(cxTabSheet4, QRect(642, 256, 175, 21), {});
    EditFirma->setCurrentIndex(-1);
    EditFirma->clearEditText();

    // The company name comes last in the tab order, after the viewer.
    QWidget::setTabOrder(EditMiasto2, SzukajFirmyButton);
    QWidget::setTabOrder(SzukajFirmyButton, WyczyscFirmyButton);
    QWidget::setTabOrder(WyczyscFirmyButton, HTMLViewer2);
    QWidget::setTabOrder(HTMLViewer2, EditFirma);
    cxPageControl1->addTab(cxTabSheet4, QStringLiteral("   Firmy i instytucje   "));
}

void TMainForm::ConnectHandlers() {
    // Each handler is wrapped in RunHandler, so an exception becomes an error dialog instead of
    // leaving the Qt event loop.
    QObject::connect(RzButton1, &QPushButton::clicked, this,
                     [this] { RunHandler([this] { UrlAktualizacjaClick(RzButton1); }); });
    QObject::connect(RzButton2, &QPushButton::clicked, this,
                     [this] { RunHandler([this] { RzURLLabel1Click(RzButton2); }); });
    QObject::connect(SzkuajIndywButton, &QPushButton::clicked, this, [this] {
        RunHandler([this] {
            // The feedback object lives for the whole search call and goes out of scope when the
            // call returns or throws.
            const app::SearchFeedback feedback;
            SzkuajIndywButtonClick(SzkuajIndywButton);
        });
    });
    QObject::connect(WyczyscIndywButton, &QPushButton::clicked, this, [this] {
        RunHandler([this] { WyczyscIndywButtonClick(WyczyscIndywButton); });
    });
    QObject::connect(SzukajFirmyButton, &QPushButton::clicked, this, [this] {
        RunHandler([this] {
            const app::SearchFeedback feedback;
            SzukajFirmyButtonClick(SzukajFirmyButton);
        });
    });
    // Runs after MakeComboBox has given the combo boxes their completers, which the Enter filter
    // on the completion list needs.
    app::ClickOnEnter(SzkuajIndywButton, {EditNazwisko, EditMiasto, EditUlica});
    app::ClickOnEnter(SzukajFirmyButton, {EditFirma, EditMiasto2});
    QObject::connect(WyczyscFirmyButton, &QPushButton::clicked, this, [this] {
        RunHandler([this] { WyczyscFirmyButtonClick(WyczyscFirmyButton); });
    });
    ImageBanner->onDoubleClick = [this] {
        RunHandler([this] { ImageBannerDblClick(ImageBanner); });
    };
}

void TMainForm::DescribeForAccessibility() {
    // Each label is made the buddy of its field, and the field takes the label's text as its
    // accessible name.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {RzLabel4, EditNazwisko}, {RzLabel5, EditMiasto},  {RzLabel6, EditUlica},
        {RzLabel7, EditFirma},    {RzLabel8, EditMiasto2},
    };
    for (const auto& [label, field] : buddies) {
        label->setBuddy(field);
        field->setAccessibleName(label->text().chopped(1));  // without the colon
    }
    HTMLViewer1->setAccessibleName(QStringLiteral("Wyniki wyszukiwania klientów indywidualnych"));
    HTMLViewer2->setAccessibleName(QStringLiteral("Wyniki wyszukiwania firm i instytucji"));
    RzClockStatus1->setAccessibleName(QStringLiteral("Zegar"));
    ImageBanner->setAccessibleName(
        QStringLiteral("Książka telefoniczna abonentów Telewizji Kablowej Zorvan"));
    ImageBanner->setAccessibleDescription(
        QStringLiteral("Informacje o programie: dwukrotne kliknięcie lub klawisz F1"));
    // The credits without a mouse.
    auto* credits = new QShortcut(QKeySequence(Qt::Key_F1), this);
    QObject::connect(credits, &QShortcut::activated, this,
                     [this] { RunHandler([this] { ImageBannerDblClick(ImageBanner); }); });
}

// Does nothing without a screen. The size comes from FitWindowSize, given the client size, the
// frame, the available area and the scroll-bar width. The window is then moved so that its
// frame-grown rectangle lies within the available area.
void TMainForm::FitToScreen(QScreen* screen) {
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = app::WindowFrame(*this);
    const int scrollBar =
        ClientScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ClientScroll);
    const QSize size =
        app::FitWindowSize(QSize(kClientWidth, kClientHeight), frame, available.size(), scrollBar);
    setFixedSize(size);
    move(app::PlaceOnScreen(QRect(pos(), size.grownBy(frame)), available));
}

// Fits again whenever the window moves to another screen, and once more on the next event-loop
// pass after each show.
void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWindow* window = windowHandle();
    if (window == nullptr) {
        return;
    }
    // The flag makes the connection once, however often the window is shown.
    if (!watchingScreen_) {
        watchingScreen_ = true;
        QObject::connect(window, &QWindow::screenChanged, this,
                         [this](QScreen* screen) { FitToScreen(screen); });
    }
    // The frame the desktop puts around the window is known once it is shown.
    QTimer::singleShot(0, this, [this] {
        if (windowHandle() != nullptr) {
            FitToScreen(windowHandle()->screen());
        }
    });
}

void TMainForm::UpdateClock() {
    RzClockStatus1->setText(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")));
}

// A std::exception is shown with its text; anything else gets a generic unknown-error message.
void TMainForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs_.Error(QString::fromStdString(platform::ExceptionText(error)));
    } catch (...) {
        dialogs_.Error(QStringLiteral("Nieznany błąd."));
    }
}

void TMainForm::FormCreate(QObject* /*sender*/) {
    LoadListsAndPictures();
}

// The viewers are hidden first, so no earlier result stays on screen.
void TMainForm::LoadListsAndPictures() {
    HTMLViewer1->setVisible(false);
    HTMLViewer2->setVisible(false);

    // Lists and pictures are optional: a failure ends its block silently and
    // leaves the rest of that block's controls as they were.
    try {
        // Both lists share one try block. If the locality list fails, the company list is not
        // tried, and both boxes keep their current items.
        app::ReplaceItems(EditMiasto,
                          app::LoadListFile(programFolder_ + search::kLocalityListFile));
        app::ReplaceItems(EditFirma, app::LoadListFile(programFolder_ + search::kCompanyListFile));
    } catch (...) {
    }

    try {
        const std::pair<app::PictureBox*, const char*> pictures[] = {{Image1, "tlo.jpg"},
                                                                     {Image2, "tlo2.jpg"},
                                                                     {Image3, "tlo3.jpg"},
                                                                     {ImageBanner, "banner.jpg"}};
        // Loading stops at the first picture that fails. A missing tlo2.jpg, for example, also
        // leaves tlo3.jpg and banner.jpg unloaded.
        for (const auto& [box, name] : pictures) {
            // Converts the path's bytes to a QString using the local file-name encoding.
            const QString fileName =
                QFile::decodeName(QByteArray::fromStdString(programFolder_ + name));
            if (!box->LoadJpeg(fileName)) {
                break;
            }
        }
    } catch (...) {
    }
}

// Closes the subscriber table and hides the results before clearing all three fields.
void TMainForm::WyczyscIndywButtonClick(QObject* /*sender*/) {
    tables_.tBaza.SetActive(false);
    HTMLViewer1->setVisible(false);
    EditNazwisko->clear();
    EditMiasto->setCurrentIndex(-1);
    EditMiasto->clearEditText();
    EditUlica->clear();
}

void TMainForm::WyczyscFirmyButtonClick(QObject* /*sender*/) {
    // A company search stopped by a bad data file may leave a table open;
    // closing both here keeps the page's clear command a clean start.
    tables_.tBaza_firm.SetActive(false);
    tables_.tFirmy.SetActive(false);
    HTMLViewer2->setVisible(false);
    EditFirma->setCurrentIndex(-1);
    EditFirma->clearEditText();
    EditMiasto2->setCurrentIndex(-1);
    EditMiasto2->clearEditText();
}

// The field texts are converted as typed, empty ones included, and the results reach HTMLViewer1
// through subscriberView_.
void TMainForm::SzkuajIndywButtonClick(QObject* /*sender*/) {
    search::SubscriberInput input;
    input.surname = app::Cp1250Text(EditNazwisko->text());
    input.locality = app::Cp1250Text(EditMiasto->currentText());
    input.street = app::Cp1250Text(EditUlica->text());
    search::RunSubscriberSearch(tables_, programFolder_, input, *subscriberView_);
}

// Same as the subscriber search, but with the company name and locality, and the results go to
// HTMLViewer2.
void TMainForm::SzukajFirmyButtonClick(QObject* /*sender*/) {
    search::CompanyInput input;
    input.company = app::Cp1250Text(EditFirma->currentText());
    input.locality = app::Cp1250Text(EditMiasto2->currentText());
    search::RunCompanySearch(tables_, programFolder_, input, *companyView_);
}

// Nothing starts unless the user agrees. When Start returns 0 the window closes so the updater can
// work; any other value only shows the failure message.
void TMainForm::RzURLLabel1Click(QObject* /*sender*/) {
    if (!dialogs_.Question(app::UpdateQuestionCaption(), app::UpdateQuestionText())) {
        return;
    }
    // The bare name: the updater is looked up in the data folder, then on PATH.
    if (launcher_.Start({{app::kUpdaterProgram}, {}}, programFolder_) == 0) {
        close();
    } else {
        dialogs_.Message(app::UpdaterNotStartedText());
    }
}

// The sender is ignored; F1 calls this too, passing the banner.
void TMainForm::ImageBannerDblClick(QObject* /*sender*/) {
    dialogs_.Message(app::CreditsText());
}

}  // namespace spisotek
