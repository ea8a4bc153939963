/*
 * Implements the scripted engine's recorded operations, along with helpers for tests that drive
 * the session and the window. Every scripted operation goes through Call, which appends its name
 * to `calls`, throws when the name equals `throwIn`, and otherwise returns the scripted answer;
 * Steps and Count read that record. BuildFileList fills the real FileList from `files`, and
 * CheckFileList and DownloadFiles read it afterwards. SlowDownload stands in for a transfer inside
 * `download`, reporting progress and asking for a cancel.
 */
#include "webupdate/session/scripted_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/cp1250.h"

namespace spisotek::webupdate::session::testing {

std::string Cp(const char* utf8) {
    return platform::Utf8ToCp1250(utf8);
}

int ScriptedEngine::Call(const std::string& name, int result) const {
    calls.push_back(name);
    // The name is recorded before the throw, so a throwing call still appears in `calls`.
    if (name == throwIn) {
        throw std::runtime_error("boom");
    }
    return result;
}

int ScriptedEngine::BuildFileList() {
    FileList().Clear();
    for (const ScriptedFile& file : files) {
        TFileDescription& entry = FileList().Add();
        entry.SetDescription(file.description);
        entry.SetURL("http://127.0.0.1/" + file.description);
        entry.SetHidden(file.hidden);
        entry.SetMandatory(file.mandatory);
        entry.SetFileSize(file.size);
    }
    // The answer is the entry count: two scripted files give 2.
    return Call("BuildFileList", FileList().Count());
}

int ScriptedEngine::CheckFileList() {
    if (checkKeepsNothing) {
        FileList().Clear();
    }
    // 0 when entries remain, -1 when the list is empty, including when `checkKeepsNothing` has
    // just cleared it.
    return Call("CheckFileList", FileList().Count() > 0 ? 0 : -1);
}

int ScriptedEngine::DownloadFiles() {
    Call("DownloadFiles", 0);
    for (int i = 0; i < FileList().Count(); ++i) {
        downloaded.push_back(FileList().Items(i).Description());
    }
    // The descriptions are recorded before the scripted answer; a set `download` callback replaces
    // `downloadResult`.
    return download ? download(*this) : downloadResult;
}

std::vector<std::string> ScriptedEngine::Steps() const {
    std::vector<std::string> steps;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(steps),
                 [](const std::string& call) {
                     return call != "StopConnection" && call != "RestartNeeded";
                 });
    return steps;
}

int ScriptedEngine::Count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

int SlowDownload(ScriptedEngine& engine, int steps, int blockMs) {
    TFileList& files = engine.FileList();
    for (int i = 0; i < files.Count(); ++i) {
        files.SetCurrentIndex(i);
        const std::int64_t size = files.Items(i).FileSize();
        for (int step = 1; step <= steps; ++step) {
            QElapsedTimer timer;
            timer.start();
            // The block keeps processing events for `blockMs`, so a window under test can repaint
            // and take clicks during the transfer.
            while (timer.elapsed() < blockMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(2);
            }
            if (engine.OnFileProgress) {
                // Integer progress: a size of 1000 over 4 steps reports 250, 500, 750 and 1000.
                engine.OnFileProgress(engine, "./data/" + files.Items(i).Description(),
                                      size * step / steps, size);
            }
            // As a transfer asks: the engine reports (and notes) a cancel itself,
            // not through the driver's SetAborted.
            if (engine.DoProgressCancel()) {
                // The qualified call skips the recording override, so no "SetAborted" entry
                // appears in `calls`.
                engine.TWebUpdate::SetAborted();
                return -1;
            }
        }
    }
    return 0;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace spisotek::webupdate::session::testing
