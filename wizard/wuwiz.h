// TWUWIZ: the update wizard's modal window.
//
// Seven pages with hidden tabs beside a billboard picture; one action button
// per page moves the run on, or, under AutoRun, the window moves on by itself
// after a pause of 350 ms. The engine work of every step is UpdateSteps'; this
// class shows what the steps answer and turns clicks into steps.
//
// Ownership: the widgets are the window's children; the engine and the host
// are borrowed and must outlive the window. The window installs its progress
// and cancel handlers on the engine (SetWebUpdate); whoever attached it gives
// the engine's previous handlers back (TWebUpdateWizard::Execute does).
//
// Re-entrancy: the window lets events through while the engine works (pauses,
// every transfer block), so a click or a close request can arrive inside a
// step. A close request while a step runs cancels the transfer in progress,
// stops the run at the next pause, and closes the window once the step has
// returned: the engine's connection is never closed under a running transfer.
// An error a step lets out is shown in a message box; the window stays on
// the page it had reached.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "webupdate/session/update_steps.h"
#include "webupdate/session/web_update_wizard_language.h"
#include "webupdate/web_update.h"
#include "wizard/wizard_host.h"

namespace spisotek {

class TWUWIZ : public QDialog {
  public:
    static constexpr int kClientWidth = 474;
    static constexpr int kClientHeight = 284;
    static constexpr int kPauseMs = 350;
    // The version text's width; longer texts wrap.
    static constexpr int kVersionTextWidth = 300;

    explicit TWUWIZ(wizard::WizardHost& host, QWidget* parent = nullptr);
    ~TWUWIZ() override;

    // Attaches the engine for one run: keeps it, installs the window's
    // progress and cancel handlers, clears Cancelled.
    void SetWebUpdate(TWebUpdate* engine);
    // Puts the texts on the window and keeps those it needs later.
    void ApplyTexts(const TWebUpdateWizardLanguage& language);
    void SetAutoRun(bool value) { autoRun_ = value; }
    void SetAutoStart(bool value) { autoStart_ = value; }
    bool AutoRun() const { return autoRun_; }
    bool AutoStart() const { return autoStart_; }
    bool Cancelled() const { return cancelled_; }
    int CurrentPage() const { return PageControl1->currentIndex(); }
    // The picture shown as billboard; a null pixmap keeps the built-in one.
    void SetBillboardPicture(const QPixmap& picture);

    // Handlers, as the window's controls and the engine call them.
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void StartButtonClick();
    void ControlButtonClick();
    void NewButtonClick();
    void EULAButtonClick();
    void RAcceptClick();
    void FilesButtonClick();
    void CancelButtonClick();
    void RestartButtonClick();
    void ViewinNotepad1Click();
    void ViewinNotepad2Click();
    void WebUpdateFileProgress(const std::string& fileName, std::int64_t pos, std::int64_t size);
    void WebUpdateCancel(bool& cancel) { cancel = cancelled_; }

    // Waits until `ticks` has advanced by `duration` (unsigned difference, so
    // a wrap of the counter does no harm), calling `wait` with the time left.
    static void PauseFor(std::uint32_t duration, const std::function<std::uint32_t()>& ticks,
                         const std::function<void(std::uint32_t)>& wait);
    // The button grows to fit its caption and keeps its right edge.
    static void FitButton(QPushButton* button);

    void done(int result) override;

    QFrame* Shape1;
    QLabel* Billboard;
    QTabWidget* PageControl1;
    QLabel* WelcomeLabel;
    QPushButton* StartButton;
    // The version text, in an area that scrolls when the text is longer than the page.
    QScrollArea* VersionInfoArea;
    QLabel* VersionInfoLabel;
    QPushButton* ControlButton;
    QLabel* Label1;
    QPlainTextEdit* WhatsNewMemo;
    QMenu* PopupMenu1;
    QAction* ViewinNotepad1;
    QPushButton* NewButton;
    QLabel* Label2;
    QPlainTextEdit* EULAMemo;
    QMenu* PopupMenu2;
    QAction* ViewinNotepad2;
    QRadioButton* RAccept;
    QRadioButton* RNoAccept;
    QPushButton* EULAButton;
    QLabel* Label3;
    QListWidget* CheckListBox1;
    QPushButton* FilesButton;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* FileLabel;
    QProgressBar* FileProgress;
    QLabel* Label6;
    QProgressBar* TotalProgress;
    QPushButton* CancelButton;
    QLabel* Label7;
    QLabel* Label8;
    QPushButton* RestartButton;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CreateControls();
    void ConnectHandlers();
    QWidget* AddPage();
    QPushButton* AddActionButton(QWidget* page);
    QPlainTextEdit* AddMemo(QWidget* page, QMenu*& menu, QAction*& item);

    // Runs a handler from a click or the window's own events.
    void Dispatch(const std::function<void()>& handler);
    // The pause between AutoRun steps; false when the run must stop because
    // the window was asked to close meanwhile.
    bool Pause();
    void FinishWizard();
    bool HasFiles();
    void FillComponentList();
    void ShowComponentPage();
    void ShowLicensePage(const webupdate::session::TextLines& text);
    void OfferButton(QPushButton* button, const std::string& caption);
    void ShowVersionText(const std::string& text);
    void SetBusyCursor(bool busy);
    void SaveAndOpen(const QPlainTextEdit* memo, const char* fileName);
    void Message(const std::string& text);
    // Says what the engine refused to do on the control file's unverified word, if anything.
    void ShowRefusals();

    wizard::WizardHost& host_;
    std::optional<webupdate::session::UpdateSteps> steps_;
    bool cancelled_ = false;
    bool autoRun_ = false;
    bool autoStart_ = false;
    bool activated_ = false;
    bool busyCursor_ = false;
    int depth_ = 0;  // handlers running (nested through pauses and transfers)
    bool closePending_ = false;
    bool closing_ = false;
    // The texts kept from the language for later use.
    TWebUpdateWizardLanguage texts_;
};

namespace wizard {

// Windows-1250 text to a widget's text and back.
QString FromCp1250(const std::string& text);
// The lines of a fetched text as one text with '\n' breaks.
std::string JoinLines(const webupdate::session::TextLines& lines);
// The built-in billboard: a 116 x 201 picture drawn at run time.
QPixmap BuiltInBillboard();

}  // namespace wizard

}  // namespace spisotek
