// The update wizard.
//
// TWebUpdateWizard walks the user through one run of the update engine in a
// modal window (TWUWIZ): connect, read the control file, compare versions,
// show the what's-new text and the licence, let the user choose components,
// download with progress, then finish or restart the application. The
// wizard does no network or file work of its own (apart from writing a memo
// for the user's editor): every step is a call into the engine, made by
// UpdateSteps in a fixed order. Texts come from a TWebUpdateWizardLanguage or
// its Polish defaults.
//
// With AutoStart and AutoRun set (as the main window sets them) a run goes
// from the window's first showing to its end without a click; it stops only
// on the licence page, on a message box, or on failure.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <functional>

#include "webupdate/session/web_update_wizard_language.h"
#include "webupdate/web_update.h"
#include "wizard/wizard_error.h"
#include "wizard/wizard_host.h"

class QWidget;

namespace spisotek {

class TWUWIZ;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

// Non-visual component. The engine, the language and the host are borrowed:
// whoever links them unlinks them (sets null) before destroying them. The
// window made by Execute is parented to `owner` and lives for one run.
class TWebUpdateWizard {
  public:
    explicit TWebUpdateWizard(QWidget* owner = nullptr);
    ~TWebUpdateWizard();
    TWebUpdateWizard(const TWebUpdateWizard&) = delete;
    TWebUpdateWizard& operator=(const TWebUpdateWizard&) = delete;

    bool AutoStart() const { return autoStart_; }
    void SetAutoStart(bool value) { autoStart_ = value; }
    bool AutoRun() const { return autoRun_; }
    void SetAutoRun(bool value) { autoRun_ = value; }
    // Assigning copies the picture; a null one leaves the built-in picture.
    const QPixmap& BillBoard() const { return billBoard_; }
    void SetBillBoard(const QPixmap& value) { billBoard_ = value; }
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value) { caption_ = value; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& value) { font_ = value; }
    TWebUpdateWizardLanguage* Language() const { return language_; }
    void SetLanguage(TWebUpdateWizardLanguage* value) { language_ = value; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    TWebUpdate* WebUpdate() const { return webUpdate_; }
    void SetWebUpdate(TWebUpdate* value) { webUpdate_ = value; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value) { borderStyle_ = value; }

    // Runs the wizard once on WebUpdate and returns when its window has
    // closed. Throws wizard::WizardError("No WebUpdate component assigned")
    // before any window is made when there is no engine. The engine's
    // OnFileProgress and OnProgressCancel handlers are given back in every
    // case, also when the run ends with an exception.
    void Execute();

    // Puts the texts of `language`, or the defaults when null, on `window`.
    void ApplyLanguage(TWUWIZ& window, const TWebUpdateWizardLanguage* language);

    // Message boxes, temp folder and desktop; the desktop's own until set.
    void SetHost(wizard::WizardHost* host);
    // Called with each run's window once it is set up, before it shows.
    std::function<void(TWUWIZ&)> OnWindowCreated;

  private:
    QWidget* owner_;
    bool autoStart_ = false;
    bool autoRun_ = false;
    QPixmap billBoard_;
    QString caption_;
    QFont font_;
    TWebUpdateWizardLanguage* language_ = nullptr;
    TPosition position_ = poScreenCenter;
    TWebUpdate* webUpdate_ = nullptr;
    TFormBorderStyle borderStyle_ = bsDialog;
    wizard::DesktopWizardHost desktopHost_;
    wizard::WizardHost* host_;
};

}  // namespace spisotek
