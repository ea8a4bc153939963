// Shared pieces of the window tests: a QApplication for the whole run, fake
// dialogs and process starter, and a temporary program folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_form.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::app::testing {

class FakeDialogs : public Dialogs {
  public:
    void Message(const QString& text) override { messages.append(text); }
    void Error(const QString& text) override { errors.append(text); }
    bool Question(const QString& caption, const QString& text) override {
        questions.append(caption + "|" + text);
        return answer;
    }

    bool answer = false;
    QStringList messages;
    QStringList errors;
    QStringList questions;
};

// Records what the window starts and answers as told; starts nothing.
class FakeStarter : public webupdate::os::ProgramLauncher {
  public:
    int Start(const webupdate::os::LaunchCommand& command, const std::string& folder) override {
        started.push_back(command.arguments.empty() ? std::string() : command.arguments.front());
        folders.push_back(folder);
        return result;
    }
    std::optional<int> RunAndWait(const webupdate::os::LaunchCommand&, const std::string&, bool,
                                  const std::function<void()>&) override {
        return std::nullopt;
    }

    int result = ENOENT;
    std::vector<std::string> started;
    std::vector<std::string> folders;
};

// A temporary program folder; files are written as raw bytes.
class ProgramFolder {
  public:
    ProgramFolder();
    // Path with a trailing '/'.
    std::string Path() const;
    void Write(const std::string& name, const std::string& bytes) const;
    void WriteJpeg(const std::string& name) const;
    void MakeDirectory(const std::string& name) const;

  private:
    QTemporaryDir dir_;
};

// A main window over a program folder with fake dialogs and starter.
struct FormFixture {
    explicit FormFixture(const ProgramFolder& folder);
    FakeDialogs dialogs;
    FakeStarter starter;
    std::unique_ptr<TMainForm> form;
};

// Types the text into the widget key by key, any character included.
void TypeText(QWidget* widget, const QString& text);

// Converts UTF-8 source text to Windows-1250 bytes for fixture files.
std::string Cp(const char* utf8);
// UTF-8 lines as a Windows-1250 file with CR LF line ends.
std::string Lines(std::initializer_list<const char*> lines);

}  // namespace spisotek::app::testing
