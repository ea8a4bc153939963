// The wizard window's handlers: one step per page, chained under AutoRun.
#include "wizard/wuwiz.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QTimer>
#include <chrono>
#include <climits>
#include <exception>

#include "platform/cp1250.h"
#include "webupdate/session/failure_reason.h"
#include "webupdate/status_codes.h"

namespace spisotek {

namespace {

// Truncated to 32 bits, so it wraps about every 49.7 days; PauseFor subtracts in unsigned
// arithmetic, so a wrap does no harm: start 0xFFFFFF00 and now 0x00000100 give 512 ms passed.
std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Lets events through for up to `milliseconds`, sleeping while there are none.
void WaitProcessingEvents(std::uint32_t milliseconds) {
    // A nested event loop: clicks and repaints are handled while it waits, and it returns when the
    // single-shot timer fires.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

// Progress bars count in int; sizes beyond that are scaled down together.
void SetProgress(QProgressBar* bar, std::int64_t maximum, std::int64_t position) {
    // A negative maximum counts as zero and a negative position as zero; the position is not
    // capped yet.
    maximum = std::max<std::int64_t>(maximum, 0);
    position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(maximum, position));
    int shift = 0;
    // Finds the smallest shift that brings both numbers into int: a maximum of 5,000,000,000 needs
    // shift 2 and becomes 1,250,000,000.
    while ((std::max(maximum, position) >> shift) > INT_MAX) {
        ++shift;
    }
    const int max = static_cast<int>(maximum >> shift);
    bar->setRange(0, max);
    // A server that gives no size leaves the bar busy rather than overfull.
    bar->setValue(max == 0 ? 0 : static_cast<int>(std::min(position >> shift, maximum >> shift)));
}

// Keeps what follows the last '/' or '\\', or the whole path when there is neither, and converts
// it from CP1250.
QString FileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return wizard::FromCp1250(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Every button and menu action goes through Dispatch, so an exception in a step becomes a message
// box and a close asked for during a step waits until the step returns. Both licence radio buttons
// share one handler.
void TWUWIZ::ConnectHandlers() {
    const auto bind = [this](QAbstractButton* button, void (TWUWIZ::*handler)()) {
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, handler] { Dispatch([this, handler] { (this->*handler)(); }); });
    };
    bind(StartButton, &TWUWIZ::StartButtonClick);
    bind(ControlButton, &TWUWIZ::ControlButtonClick);
    bind(NewButton, &TWUWIZ::NewButtonClick);
    bind(EULAButton, &TWUWIZ::EULAButtonClick);
    bind(RAccept, &TWUWIZ::RAcceptClick);
    bind(RNoAccept, &TWUWIZ::RAcceptClick);
    bind(FilesButton, &TWUWIZ::FilesButtonClick);
    bind(CancelButton, &TWUWIZ::CancelButtonClick);
    bind(RestartButton, &TWUWIZ::RestartButtonClick);
    QObject::connect(ViewinNotepad1, &QAction::triggered, this,
                     [this] { Dispatch([this] { ViewinNotepad1Click(); }); });
    QObject::connect(ViewinNotepad2, &QAction::triggered, this,
                     [this] { Dispatch([this] { ViewinNotepad2Click(); }); });
}

// Resets the step state on every call; with null the engine's handlers are left as they are. The
// installed handlers capture this window, so the window must be unlinked or the handlers replaced
// before it is freed.
void TWUWIZ::SetWebUpdate(TWebUpdate* engine) {
    steps_.reset();
    cancelled_ = false;
    if (engine == nullptr) {
        return;
    }
    steps_.emplace(*engine);
    engine->OnFileProgress = [this](TWebUpdate&, const std::string& fileName, std::int64_t pos,
                                    std::int64_t size) {
        WebUpdateFileProgress(fileName, pos, size);
    };
    engine->OnProgressCancel = [this](TWebUpdate&, bool& cancel) { WebUpdateCancel(cancel); };
}

// depth_ counts nested dispatches (AutoRun chains steps inside each other). A handler runs only
// while steps exist, and a close deferred by done is carried out only when the outermost dispatch
// returns.
void TWUWIZ::Dispatch(const std::function<void()>& handler) {
    ++depth_;
    try {
        if (steps_) {
            handler();
        }
    } catch (const std::exception& error) {
        SetBusyCursor(false);
        Message(error.what());
    } catch (...) {
        SetBusyCursor(false);
        Message(platform::Utf8ToCp1250("Nieznany błąd."));
    }
    --depth_;
    if (depth_ == 0 && closePending_) {
        closePending_ = false;
        done(QDialog::Rejected);
    }
}

// While a step runs, closing only marks the run cancelled and the close as pending; closing_ stops
// a second entry while FormCloseQuery stops the steps.
void TWUWIZ::done(int result) {
    if (depth_ > 0) {
        // The engine is inside a step: stop its transfer, close afterwards.
        cancelled_ = true;
        closePending_ = true;
        return;
    }
    if (closing_) {
        return;
    }
    closing_ = true;
    FormCloseQuery();
    SetBusyCursor(false);
    QDialog::done(result);
    closing_ = false;
}

// Deferred with a zero timer so the window is on screen before the first step starts.
void TWUWIZ::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated_) {
        // Only the first activation starts the run; a later one (after a
        // message box) finds the run already on another page.
        activated_ = true;
        QTimer::singleShot(0, this, [this] { Dispatch([this] { FormActivate(); }); });
    }
}

// Puts the window back on the start page with no steps, so nothing runs until SetWebUpdate gives
// it an engine.
void TWUWIZ::FormCreate() {
    PageControl1->setCurrentIndex(webupdate::session::kPageStart);
    steps_.reset();
    cancelled_ = false;
}

// With AutoStart the run begins by itself after one pause, unless a close was asked for during
// that pause.
void TWUWIZ::FormActivate() {
    StartButton->setFocus();
    if (autoStart_) {
        PageControl1->setCurrentIndex(webupdate::session::kPageVersion);
        if (Pause()) {
            StartButtonClick();
        }
    }
}

void TWUWIZ::FormCloseQuery() {
    if (steps_) {
        steps_->Stop();
    }
}

// Loops because wait may return before the time is up; each round waits only for what is left.
void TWUWIZ::PauseFor(std::uint32_t duration, const std::function<std::uint32_t()>& ticks,
                      const std::function<void(std::uint32_t)>& wait) {
    const std::uint32_t start = ticks();
    for (;;) {
        const std::uint32_t passed = ticks() - start;
        if (passed >= duration) {
            return;
        }
        wait(duration - passed);
    }
}

// Returns false when a close was asked for during the pause, so the caller skips the step it was
// about to chain.
bool TWUWIZ::Pause() {
    PauseFor(kPauseMs, TickCount, WaitProcessingEvents);
    return !closePending_;
}

// Keeps the right edge fixed and grows to the left, to the text width plus 16 pixels; never
// shrinks the button.
void TWUWIZ::FitButton(QPushButton* button) {
    const int textWidth = QFontMetrics(button->font()).horizontalAdvance(button->text());
    const int width = std::max(textWidth + 16, button->width());
    const int right = button->x() + button->width();
    button->setGeometry(right - width, button->y(), width, button->height());
}

void TWUWIZ::FinishWizard() {
    steps_->Stop();
    done(QDialog::Rejected);
}

void TWUWIZ::Message(const std::string& text) {
    host_.Message(this, wizard::FromCp1250(text));
}

// Joins the engine's refused actions one per line and shows them in one box; nothing is shown when
// there are none.
void TWUWIZ::ShowRefusals() {
    std::string text;
    for (const std::string& refusal : steps_->Engine().TakeRefusedActions()) {
        text += (text.empty() ? "" : "\n") + refusal;
    }
    if (!text.empty()) {
        Message(text);
    }
}

// With nothing to download the user is told so and the wizard ends.
bool TWUWIZ::HasFiles() {
    if (!steps_->HasFiles()) {
        Message(texts_.NoFilesFound());
        FinishWizard();
        return false;
    }
    return true;
}

void TWUWIZ::FillComponentList() {
    CheckListBox1->clear();
    for (const webupdate::session::ComponentItem& component : steps_->Components()) {
        auto* item = new QListWidgetItem(wizard::FromCp1250(component.description));
        item->setSizeHint(QSize(item->sizeHint().width(), 14));
        item->setCheckState(Qt::Checked);
        // Holds the component's position, which FilesButtonClick passes back for each unchecked
        // item.
        item->setData(Qt::UserRole, component.position);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // NoItemFlags also disables the item, so a mandatory component always stays checked and is
        // never among the unchosen.
        if (component.mandatory) {
            // Checked for good: the item can be neither unchecked nor chosen.
            flags = Qt::NoItemFlags;
        }
        item->setFlags(flags);
        CheckListBox1->addItem(item);
    }
}

// busyCursor_ keeps Qt's override-cursor stack balanced: repeated calls with the same value push
// or pop nothing.
void TWUWIZ::SetBusyCursor(bool busy) {
    if (busy == busyCursor_) {
        return;
    }
    busyCursor_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TWUWIZ::OfferButton(QPushButton* button, const std::string& caption) {
    button->setText(wizard::FromCp1250(caption));
    FitButton(button);
    button->setEnabled(true);
    button->setFocus();
}

void TWUWIZ::StartButtonClick() {
    SetBusyCursor(true);
    StartButton->setEnabled(false);
    ViewinNotepad1->setText(wizard::FromCp1250(texts_.WhatsNewPopup()));
    ViewinNotepad2->setText(wizard::FromCp1250(texts_.LicensePopup()));

    // The callback lets the steps drop the busy cursor themselves, for instance before a dialog.
    const webupdate::session::UpdateSteps::StartResult started =
        steps_->Start([this] { SetBusyCursor(false); });
    SetBusyCursor(false);
    using Outcome = webupdate::session::UpdateSteps::StartOutcome;
    const webupdate::UpdateFailure& failure = steps_->Engine().Failure();
    std::string text;
    if (started.outcome == Outcome::kNoConnection) {
        text = webupdate::session::WithFailureReason(texts_.CannotConnect(), failure);
    } else if (started.outcome == Outcome::kNoControlFile) {
        text = webupdate::session::WithFailureReason(
            texts_.CannotConnect() + " " + texts_.NoUpdateOnServer(), failure);
    } else if (started.outcome == Outcome::kUnsignedControlFile) {
        text = texts_.InvalidSignature();
    } else {
        text = webupdate::session::VersionInfoText(started.checkResult, steps_->Facts(), texts_);
    }
    StartButton->setEnabled(true);
    PageControl1->setCurrentIndex(webupdate::session::kPageVersion);
    ShowVersionText(text);
    ShowRefusals();
    // A run that failed waits on its page until the user has read why and leaves.
    const bool failed = started.outcome != Outcome::kChecked;
    // A failed start and a check with no update both offer only the exit caption.
    const bool nothingToGet =
        failed || started.checkResult == webupdate::CheckVersionResult::kNoUpdate;
    OfferButton(ControlButton, nothingToGet ? texts_.ExitButton() : texts_.GetUpdateButton());
    // AutoRun does not go on past a failure; the user has to press the button.
    if (autoRun_ && !failed && Pause()) {
        ControlButtonClick();
    }
}

void TWUWIZ::ShowVersionText(const std::string& text) {
    QString shown = wizard::FromCp1250(text);
    // Each carriage return becomes a line break, so "a\r\nb" shows with an empty line between a
    // and b.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    VersionInfoLabel->setText(shown);
    // The text wraps within the label's 300 pixels; only a word wider than that
    // widens it. However long it is, the area around it scrolls to every line.
    const QRect needed = QFontMetrics(VersionInfoLabel->font())
                             .boundingRect(QRect(0, 0, kVersionTextWidth, INT_MAX / 2),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
    // Heights are measured at the final width, taking whichever of the two measurements is larger.
    const int width = std::max(kVersionTextWidth, needed.width());
    VersionInfoLabel->resize(width,
                             std::max(needed.height(), VersionInfoLabel->heightForWidth(width)));
}

void TWUWIZ::ControlButtonClick() {
    // The button's role is read from its caption: the exit caption means there is nothing left to
    // do but finish.
    if (ControlButton->text() == wizard::FromCp1250(texts_.ExitButton())) {
        FinishWizard();
        return;
    }
    const webupdate::session::UpdateSteps::Next next = steps_->Control();
    ShowRefusals();
    if (next.page == webupdate::session::kPageWhatsNew) {
        WhatsNewMemo->setPlainText(wizard::FromCp1250(wizard::JoinLines(next.text)));
        PageControl1->setCurrentIndex(webupdate::session::kPageWhatsNew);
        NewButton->setEnabled(true);
        NewButton->setFocus();
        if (autoRun_ && Pause()) {
            NewButtonClick();
        }
        return;
    }
    if (next.page == webupdate::session::kPageLicense) {
        ShowLicensePage(next.text);
        return;
    }
    // Reached when the steps produced neither a what's-new nor a licence page; a licence that
    // could not be fetched ends the run with a message.
    if (steps_->LicenceUnavailable()) {
        Message(webupdate::session::LicenceUnavailableMessage(steps_->Engine().Failure()));
        FinishWizard();
        return;
    }
    FillComponentList();
    if (HasFiles()) {
        PageControl1->setCurrentIndex(webupdate::session::kPageComponents);
        FilesButton->setEnabled(true);
        FilesButton->setFocus();
        // An empty component list moves on by itself even without AutoRun, since there is nothing
        // to choose.
        if ((autoRun_ || CheckListBox1->count() == 0) && Pause()) {
            FilesButtonClick();
        }
    }
}

void TWUWIZ::ShowLicensePage(const webupdate::session::TextLines& text) {
    EULAMemo->setPlainText(wizard::FromCp1250(wizard::JoinLines(text)));
    PageControl1->setCurrentIndex(webupdate::session::kPageLicense);
    // Without AutoRun the button is offered by RAcceptClick once the user picks one of the two
    // choices.
    if (autoRun_) {
        OfferButton(EULAButton, texts_.NextButton());
        // With neither choice made the licence step does nothing: the run
        // waits here for the user.
        if (Pause()) {
            EULAButtonClick();
        }
    }
}

void TWUWIZ::ShowComponentPage() {
    PageControl1->setCurrentIndex(webupdate::session::kPageComponents);
    FilesButton->setEnabled(true);
    FilesButton->setFocus();
    if (autoRun_ && Pause()) {
        FilesButtonClick();
    }
}

void TWUWIZ::NewButtonClick() {
    const webupdate::session::UpdateSteps::Next next = steps_->AfterWhatsNew();
    ShowRefusals();
    if (next.page == webupdate::session::kPageLicense) {
        ShowLicensePage(next.text);
        return;
    }
    if (steps_->LicenceUnavailable()) {
        Message(webupdate::session::LicenceUnavailableMessage(steps_->Engine().Failure()));
        FinishWizard();
        return;
    }
    FillComponentList();
    if (HasFiles()) {
        ShowComponentPage();
    }
}

// Both radio buttons come here; the caption offered follows whichever is checked.
void TWUWIZ::RAcceptClick() {
    if (RAccept->isChecked()) {
        OfferButton(EULAButton, texts_.NextButton());
    } else if (RNoAccept->isChecked()) {
        OfferButton(EULAButton, texts_.ExitButton());
    }
}

void TWUWIZ::EULAButtonClick() {
    // Accepting builds the file list before the components are shown; with neither button checked
    // nothing happens.
    if (RAccept->isChecked()) {
        steps_->BuildFiles();
        FillComponentList();
        ShowComponentPage();
    } else if (RNoAccept->isChecked()) {
        FinishWizard();
    }
}

void TWUWIZ::FilesButtonClick() {
    // Collects the positions of every unchecked item, not of the chosen ones.
    std::vector<int> unchosen;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = CheckListBox1->item(i);
        if (item->checkState() != Qt::Checked) {
            unchosen.push_back(item->data(Qt::UserRole).toInt());
        }
    }
    steps_->KeepChosen(unchosen);
    // Leaving every component out ends the wizard here through HasFiles.
    if (!HasFiles()) {
        return;
    }
    FileLabel->clear();
    SetProgress(FileProgress, 100, 0);
    SetProgress(TotalProgress, 100, 0);
    PageControl1->setCurrentIndex(webupdate::session::kPageDownload);
    CancelButton->setEnabled(true);
    CancelButton->setFocus();
    // Under AutoRun the cancel button is shown but stays disabled.
    if (autoRun_) {
        CancelButton->setEnabled(false);
    }

    SetBusyCursor(true);
    // A failed download is reported, yet Finish still runs, and its answer decides whether the
    // done page is shown.
    if (!steps_->Download()) {
        SetBusyCursor(false);
        Message(webupdate::session::DownloadFailureMessage(texts_, steps_->Engine().Failure()));
    }
    const bool finished = steps_->Finish();
    SetBusyCursor(false);
    ShowRefusals();
    if (!finished) {
        FinishWizard();
        return;
    }
    PageControl1->setCurrentIndex(webupdate::session::kPageDone);
    if (steps_->RestartNeeded()) {
        RestartButton->setEnabled(true);
        RestartButton->setFocus();
    } else {
        RestartButton->setText(wizard::FromCp1250(texts_.ExitButton()));
        FitButton(RestartButton);
        Label8->clear();
        RestartButton->setEnabled(true);
        RestartButton->setFocus();
    }
    if (autoRun_ && Pause()) {
        RestartButtonClick();
    }
}

void TWUWIZ::CancelButtonClick() {
    // Only sets the flag that the progress-cancel handler installed by SetWebUpdate hands on to
    // the engine; the transfer stops at its next cancel check.
    cancelled_ = true;
}

// With a restart due, the steps start the restart, and the window stays open meanwhile.
void TWUWIZ::RestartButtonClick() {
    if (steps_->RestartNeeded()) {
        steps_->Restart();
    } else {
        done(QDialog::Rejected);
    }
}

void TWUWIZ::WebUpdateFileProgress(const std::string& fileName, std::int64_t pos,
                                   std::int64_t size) {
    FileLabel->setText(FileNamePart(fileName));
    FileLabel->adjustSize();
    SetProgress(FileProgress, size, pos);
    if (steps_) {
        const TFileList& files = steps_->Engine().FileList();
        // The total bar counts the bytes already done plus the current file's position within the
        // whole list's size.
        SetProgress(TotalProgress, files.TotalSize(), files.DoneSize() + pos);
    }
    // Lets repaints and the cancel click through while the engine is inside a transfer.
    QCoreApplication::processEvents();
}

}  // namespace spisotek
