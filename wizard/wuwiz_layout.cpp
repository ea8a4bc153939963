// The wizard window's controls and their places.
#include <QAction>
#include <QTabBar>

#include "platform/cp1250.h"
#include "wizard/wuwiz.h"

namespace spisotek {

namespace wizard {

// Decodes the Windows-1250 bytes to UTF-16 with the platform converter, then wraps the result in a
// QString.
QString FromCp1250(const std::string& text) {
    return QString::fromStdU16String(platform::Cp1250ToUtf16(text));
}

}  // namespace wizard

namespace {

// Every action button shares one rectangle per page: 224 + 91 gives a right edge at 315 within the
// 329-wide page control. The memos and list are 313 wide and start at y 24, so 24 + 193 = 217 ends
// just above the button row.
constexpr int kButtonLeft = 224;
constexpr int kButtonTop = 224;
constexpr int kButtonWidth = 91;
constexpr int kButtonHeight = 25;
constexpr int kMemoWidth = 313;
constexpr int kMemoHeight = 193;

// The label gets a position but no size; ApplyTexts sizes it to its text afterwards.
QLabel* AddLabel(QWidget* page, int left, int top) {
    auto* label = new QLabel(page);
    label->move(left, top);
    return label;
}

// The bar works in percent (0 to 100) and shows no text of its own.
QProgressBar* AddProgress(QWidget* page, int top) {
    auto* bar = new QProgressBar(page);
    bar->setGeometry(0, top, kMemoWidth, 17);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

}  // namespace

// FormCreate must run last: it may touch any control and relies on the handlers already being
// connected.
TWUWIZ::TWUWIZ(wizard::WizardHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("WUWIZ"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

// Drops a busy cursor the window may still hold, so it is not left behind if the window goes away
// during a step.
TWUWIZ::~TWUWIZ() {
    SetBusyCursor(false);
}

// The page has no parent of its own; addTab gives it to the page control. Tab indexes follow the
// order of these calls, and CurrentPage reports that index.
QWidget* TWUWIZ::AddPage() {
    auto* page = new QWidget;
    PageControl1->addTab(page, QString());
    return page;
}

QPushButton* TWUWIZ::AddActionButton(QWidget* page) {
    auto* button = new QPushButton(page);
    button->setGeometry(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
    return button;
}

// The memo is read-only and unwrapped. Its context menu holds a single item with no caption yet,
// and both are handed back through the reference arguments.
QPlainTextEdit* TWUWIZ::AddMemo(QWidget* page, QMenu*& menu, QAction*& item) {
    auto* memo = new QPlainTextEdit(page);
    memo->setGeometry(0, 24, kMemoWidth, kMemoHeight);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    menu = new QMenu(memo);
    item = menu->addAction(QString());
    // The menu is the connection's context object, so the connection ends when the menu (a child
    // of the memo) is destroyed.
    QObject::connect(memo, &QWidget::customContextMenuRequested, menu,
                     [memo, menu](const QPoint& at) { menu->popup(memo->mapToGlobal(at)); });
    return memo;
}

void TWUWIZ::CreateControls() {
    Shape1 = new QFrame(this);
    Shape1->setGeometry(2, 1, 471, 281);
    Shape1->setFrameShape(QFrame::NoFrame);

    Billboard = new QLabel(this);
    Billboard->setGeometry(9, 27, 116, 201);
    Billboard->setScaledContents(true);
    Billboard->setPixmap(wizard::BuiltInBillboard());

    PageControl1 = new QTabWidget(this);
    // x 136 + 329 = 465, which leaves the control inside the 474-wide window, to the right of the
    // billboard.
    PageControl1->setGeometry(136, 8, 329, 265);
    PageControl1->setDocumentMode(true);
    // Only the code changes the page.
    PageControl1->tabBar()->hide();

    // The pages are created in run order: 0 welcome, 1 version, 2 what's new, 3 licence, 4
    // components, 5 download, 6 complete.
    QWidget* page = AddPage();
    WelcomeLabel = AddLabel(page, 0, 24);
    WelcomeLabel->resize(263, 28);
    WelcomeLabel->setWordWrap(true);
    WelcomeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StartButton = AddActionButton(page);
    StartButton->setDefault(true);

    page = AddPage();
    // From the label's top to just above the action button.
    VersionInfoArea = new QScrollArea(page);
    // Height 224 - 16 - 4 = 204, so the area ends at y 220, 4 pixels above the button's top.
    VersionInfoArea->setGeometry(0, 16, kMemoWidth, kButtonTop - 16 - 4);
    VersionInfoArea->setFrameShape(QFrame::NoFrame);
    VersionInfoArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VersionInfoArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VersionInfoArea->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget hands ownership of the label to the scroll area.
    VersionInfoLabel = new QLabel;
    VersionInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    VersionInfoLabel->setWordWrap(true);
    VersionInfoLabel->setAutoFillBackground(false);
    VersionInfoArea->setWidget(VersionInfoLabel);
    ControlButton = AddActionButton(page);

    page = AddPage();
    Label1 = AddLabel(page, 0, 8);
    WhatsNewMemo = AddMemo(page, PopupMenu1, ViewinNotepad1);
    NewButton = AddActionButton(page);

    page = AddPage();
    Label2 = AddLabel(page, 0, 8);
    EULAMemo = AddMemo(page, PopupMenu2, ViewinNotepad2);
    RAccept = new QRadioButton(page);
    RAccept->setGeometry(1, 220, 224, 17);
    RNoAccept = new QRadioButton(page);
    RNoAccept->setGeometry(1, 238, 224, 17);
    EULAButton = AddActionButton(page);
    // Starts disabled, and neither radio button is checked here.
    EULAButton->setEnabled(false);

    page = AddPage();
    Label3 = AddLabel(page, 0, 8);
    CheckListBox1 = new QListWidget(page);
    CheckListBox1->setGeometry(0, 24, kMemoWidth, kMemoHeight);
    CheckListBox1->setUniformItemSizes(true);
    FilesButton = AddActionButton(page);

    page = AddPage();
    Label4 = AddLabel(page, 0, 8);
    Label5 = AddLabel(page, 0, 56);
    FileLabel = AddLabel(page, 152, 56);
    FileProgress = AddProgress(page, 80);
    Label6 = AddLabel(page, 0, 136);
    TotalProgress = AddProgress(page, 160);
    CancelButton = AddActionButton(page);

    page = AddPage();
    Label7 = AddLabel(page, 0, 8);
    Label8 = AddLabel(page, 0, 96);
    RestartButton = AddActionButton(page);
}

void TWUWIZ::ApplyTexts(const TWebUpdateWizardLanguage& language) {
    using wizard::FromCp1250;
    // Pairs each widget with a pointer into `language`; the pointers are only used inside this
    // call.
    const std::pair<QWidget*, const std::string*> captions[] = {
        {WelcomeLabel, &language.Welcome()},
        {StartButton, &language.StartButton()},
        {ControlButton, &language.GetUpdateButton()},
        {Label1, &language.WhatsNew()},
        {NewButton, &language.NextButton()},
        {Label2, &language.License()},
        {RAccept, &language.AcceptLicense()},
        {RNoAccept, &language.NotAcceptLicense()},
        {EULAButton, &language.NextButton()},
        {Label3, &language.ComponentsAvail()},
        {FilesButton, &language.NextButton()},
        {Label4, &language.DownloadingFiles()},
        {Label5, &language.CurrentProgress()},
        {Label6, &language.TotalProgress()},
        {CancelButton, &language.CancelButton()},
        {Label7, &language.UpdateComplete()},
        {Label8, &language.RestartInfo()},
        {RestartButton, &language.RestartButton()},
    };
    for (const auto& [widget, text] : captions) {
        // QLabel is tested first; the radio buttons and push buttons all match QAbstractButton.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(FromCp1250(*text));
            // WelcomeLabel keeps its fixed 263 x 28 word-wrapped box. Every other label had no
            // size, so it is shrunk or grown to fit its text; buttons keep their size here.
            if (label != WelcomeLabel) {
                label->adjustSize();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(FromCp1250(*text));
        }
    }
    // The window keeps every text; only the fourteen it shows later are read
    // from this copy.
    texts_.Assign(&language);
}

void TWUWIZ::SetBillboardPicture(const QPixmap& picture) {
    // A null pixmap is ignored, so the built-in billboard set in CreateControls stays.
    if (!picture.isNull()) {
        Billboard->setPixmap(picture);
    }
}

}  // namespace spisotek
