// TMainForm: the program's one window.
//
// A banner with a picture and a clock over a page control with the update
// page, a hidden page, the subscriber search page and the company search
// page. The window owns the three directory tables and runs every command of
// the program as a handler on the GUI thread. Its components are public
// under their design names so the entry point and the tests can reach them;
// Qt owns them as the window's children.
//
// Message and question boxes go through Dialogs and the whole-application
// updater is started through the program launcher; both must outlive the
// window.
// Optional files (lists and pictures) that fail to load are skipped without
// a message; any other error a handler does not catch is reported with its
// text, as the application's default error report.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/html_viewer.h"
#include "search/directory_tables.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/qt/qt_update_host.h"
#include "webupdate/web_update.h"
#include "wizard/web_update_wizard.h"

namespace spisotek {

class TMainForm : public QWidget {
  public:
    static constexpr int kClientWidth = 831;
    static constexpr int kClientHeight = 559;
    static constexpr int kDesignLeft = 154;
    static constexpr int kDesignTop = 74;

    // programFolder: where data, list and picture files live, ending with '/'
    // (the folder of the running executable for the real program).
    TMainForm(app::Dialogs& dialogs, webupdate::os::ProgramLauncher& launcher,
              std::string programFolder, QWidget* parent = nullptr);
    ~TMainForm() override;

    const std::string& ProgramFolder() const { return programFolder_; }
    search::DirectoryTables& Tables() { return tables_; }

    // Handlers; sender is the control that triggered them (may be null).
    void FormCreate(QObject* sender);
    void SzkuajIndywButtonClick(QObject* sender);
    void WyczyscIndywButtonClick(QObject* sender);
    void SzukajFirmyButtonClick(QObject* sender);
    void WyczyscFirmyButtonClick(QObject* sender);
    void UrlAktualizacjaClick(QObject* sender);
    void RzURLLabel1Click(QObject* sender);
    void ImageBannerDblClick(QObject* sender);

    void LoadListsAndPictures();

    // Runs a handler as the message loop would: an error it lets out is shown
    // in a message box with the error's text instead of ending the program.
    void RunHandler(const std::function<void()>& handler);

    // Sizes the window to the design's client size where the screen's free
    // area holds it, otherwise to what the area holds, the contents then
    // scrolling inside it; and keeps the whole window on that screen. Runs
    // when the window is made, shown, and moved to another screen.
    void FitToScreen(QScreen* screen);

    // The window's contents at their design size, in an area that scrolls
    // when the window is smaller than they are.
    QScrollArea* ClientScroll;
    QWidget* ClientArea;

    // Banner.
    QFrame* RzPanel1;
    app::PictureBox* ImageBanner;
    QLabel* RzLabel2;
    QLabel* RzClockStatus1;

    app::PageControl* cxPageControl1;
    QWidget* cxTabSheet1;
    QWidget* cxTabSheet2;
    QWidget* cxTabSheet3;
    QWidget* cxTabSheet4;

    // Data update page.
    app::PictureBox* Image3;
    QLabel* RzLabel9;
    app::CaptionButton* RzButton1;
    app::CaptionButton* RzButton2;

    // Subscriber page.
    app::PictureBox* Image1;
    QLabel* RzLabel1;
    QLabel* RzLabel4;
    QLabel* RzLabel5;
    QLabel* RzLabel6;
    QLineEdit* EditNazwisko;
    QComboBox* EditMiasto;
    QLineEdit* EditUlica;
    QPushButton* SzkuajIndywButton;
    QPushButton* WyczyscIndywButton;
    app::HtmlViewer* HTMLViewer1;

    // Company page.
    app::PictureBox* Image2;
    QLabel* RzLabel3;
    QLabel* RzLabel7;
    QLabel* RzLabel8;
    QComboBox* EditMiasto2;
    QPushButton* SzukajFirmyButton;
    QPushButton* WyczyscFirmyButton;
    app::HtmlViewer* HTMLViewer2;
    QComboBox* EditFirma;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    class ViewerPage;

    void CreateBanner();
    void CreateUpdatePage();
    void CreateSubscriberPage();
    void CreateCompanyPage();
    void ConnectHandlers();
    void DescribeForAccessibility();
    void UpdateClock();

    app::Dialogs& dialogs_;
    webupdate::os::ProgramLauncher& launcher_;
    std::string programFolder_;
    search::DirectoryTables tables_;

  public:
    // The data update: the engine with the main window's settings and the
    // configured address (main_form_update.cpp), what it shows and asks, and
    // the wizard that drives it.
    webupdate::qt::QtUpdateHost updateHost_;
    TWebUpdate WebUpdate1;
    TWebUpdateWizard WebUpdateWizard1;

  private:
    void ConfigureUpdate();
    // The main window's engine settings with the address and key that the data
    // folder's spisotek.ini names as it reads now.
    void ApplyFolderSettings();

    std::unique_ptr<ViewerPage> subscriberView_;
    std::unique_ptr<ViewerPage> companyView_;
    QTimer clockTimer_;
    bool watchingScreen_ = false;
};

namespace app {

// The texts the window shows.
QString CreditsText();
QString UpdateQuestionCaption();
QString UpdateQuestionText();
QString UpdaterNotStartedText();
QString DataUpdateFailedText();
inline constexpr char kUpdaterProgram[] = "Aktualizacja.exe";

// A font of "MS Sans Serif" family with the given pixel height.
QFont FormFont(int pixelHeight, bool bold);

// The text of an edit or combo box as Windows-1250 bytes.
std::string Cp1250Text(const QString& text);

}  // namespace app

}  // namespace spisotek
