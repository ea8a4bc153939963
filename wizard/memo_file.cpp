// "Podgląd w Notatniku": a memo's text handed to the user's editor.

#include "platform/cp1250.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/replacing_file.h"
#include "wizard/wizard_error.h"
#include "wizard/wuwiz.h"

namespace spisotek {

namespace wizard {

std::string JoinLines(const webupdate::session::TextLines& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

}  // namespace wizard

namespace {

// Writes `text` to `path` through a new file put in place in one step, so an
// editor never sees half a file and an old name is replaced, never followed.
void ReplaceWithText(const std::string& path, const std::string& text) {
    if (!webupdate::os::WriteFileReplacing(webupdate::os::RealFileSystem::Instance(), path, text)) {
        throw wizard::WizardError("Cannot create file " + path);
    }
}

}  // namespace

void TWUWIZ::SaveAndOpen(const QPlainTextEdit* memo, const char* fileName) {
    const std::string folder = host_.TempFolder();
    const std::string path = folder + fileName;
    // The file is for a Linux desktop editor: UTF-8 with one line per line.
    QString text = memo->toPlainText();
    if (!text.isEmpty()) {
        text += QLatin1Char('\n');
    }
    ReplaceWithText(path, text.toStdString());
    host_.OpenDocument(path);
}

void TWUWIZ::ViewinNotepad1Click() {
    SaveAndOpen(WhatsNewMemo, "whatsnew.txt");
}

void TWUWIZ::ViewinNotepad2Click() {
    SaveAndOpen(EULAMemo, "eula.txt");
}

}  // namespace spisotek
