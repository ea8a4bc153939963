/*
 * Runs the update wizard: Execute makes a fresh TWUWIZ for each run, gives it the component's
 * look, texts and flags, links it to the engine, places it and shows it modally. HandlerGuard
 * saves the engine's progress and cancel handlers before the window installs its own and puts them
 * back when Execute leaves, also by exception. The order at the end matters: the window is
 * unlinked and destroyed while the guard still exists, and only then are the saved handlers
 * restored.
 */
#include "wizard/web_update_wizard.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "wizard/wuwiz.h"

namespace spisotek {

namespace {

constexpr const char* kNoWebUpdate = "No WebUpdate component assigned";

// Gives the engine its own progress and cancel handlers back however the
// run ends.
class HandlerGuard {
  public:
    // Copies both handlers as they are at construction.
    explicit HandlerGuard(TWebUpdate& engine)
        : engine_(engine),
          onProgressCancel_(engine.OnProgressCancel),
          onFileProgress_(engine.OnFileProgress) {}
    ~HandlerGuard() {
        engine_.OnProgressCancel = onProgressCancel_;
        engine_.OnFileProgress = onFileProgress_;
    }
    HandlerGuard(const HandlerGuard&) = delete;
    HandlerGuard& operator=(const HandlerGuard&) = delete;

  private:
    TWebUpdate& engine_;
    TWebUpdateProgressCancel onProgressCancel_;
    TWebUpdateFileProgress onFileProgress_;
};

// Owner-centred positions use the owner's frame when there is an owner and fall back to the
// primary screen otherwise; poDesigned and poDefault leave the window where Qt puts it, as does an
// area that stays invalid (no screen).
void PlaceWindow(QWidget& window, TPosition position, QWidget* owner) {
    QRect area;
    if ((position == poMainFormCenter || position == poOwnerFormCenter) && owner != nullptr) {
        area = owner->frameGeometry();
    } else if (position == poScreenCenter || position == poMainFormCenter ||
               position == poOwnerFormCenter) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
    }
    if (area.isValid()) {
        window.move(area.center() - window.rect().center());
    }
}

}  // namespace

TWebUpdateWizard::TWebUpdateWizard(QWidget* owner)
    : owner_(owner), font_(QStringLiteral("Verdana"), 9, QFont::Bold), host_(&desktopHost_) {}

TWebUpdateWizard::~TWebUpdateWizard() = default;

void TWebUpdateWizard::SetHost(wizard::WizardHost* host) {
    // Passing null goes back to the built-in desktop host.
    host_ = host != nullptr ? host : &desktopHost_;
}

void TWebUpdateWizard::ApplyLanguage(TWUWIZ& window, const TWebUpdateWizardLanguage* language) {
    if (language != nullptr) {
        window.ApplyTexts(*language);
    } else {
        // A default-constructed language supplies the default texts.
        const TWebUpdateWizardLanguage defaults;
        window.ApplyTexts(defaults);
    }
}

void TWebUpdateWizard::Execute() {
    if (webUpdate_ == nullptr) {
        throw wizard::WizardError(kNoWebUpdate);
    }
    auto window = std::make_unique<TWUWIZ>(*host_, owner_);
    if (borderStyle_ == bsNone) {
        window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    }
    window->SetBillboardPicture(billBoard_);
    window->setFont(font_);
    ApplyLanguage(*window, language_);
    // A frameless window is fixed to Shape1's size plus one pixel on each side, after the font and
    // texts are applied.
    if (borderStyle_ == bsNone) {
        window->setFixedSize(window->Shape1->width() + 2, window->Shape1->height() + 2);
    }
    window->SetAutoRun(autoRun_);
    window->SetAutoStart(autoStart_);

    // Must be built before SetWebUpdate, which overwrites the engine's handlers with the window's.
    const HandlerGuard guard(*webUpdate_);
    window->SetWebUpdate(webUpdate_);
    window->setWindowTitle(caption_);
    PlaceWindow(*window, position_, owner_);
    if (OnWindowCreated) {
        OnWindowCreated(*window);
    }
    window->exec();
    // The window goes before the guard gives the handlers back, so no
    // handler of a freed window is ever left on the engine.
    window->SetWebUpdate(nullptr);
    window.reset();
}

}  // namespace spisotek
