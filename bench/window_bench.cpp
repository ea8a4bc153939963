// The subscriber search as a user meets it in the real window: how long the
// results take to be on screen after the search itself has ended, how long
// scrolling steps take, and the process's peak memory. "page to painted" is
// the time from a finished results page to the painted viewer.
//
//   window_bench [--entries N] [--surname S --locality L]
//
// Without a surname it runs NOWAK/Kraków and K/K, each in a child process
// of its own so that each peak memory figure is that search's alone. The
// directory is generated once into the temp folder (bench_data.h). Runs on
// whatever Qt platform the environment names; offscreen when none.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_form.h"
#include "bench/bench_data.h"
#include "search/directory_search.h"
#include "search/html_page.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::bench {
namespace {

class SilentDialogs : public app::Dialogs {
  public:
    void Message(const QString& text) override { std::printf("message: %s\n", qPrintable(text)); }
    void Error(const QString& text) override { std::printf("error: %s\n", qPrintable(text)); }
    bool Question(const QString&, const QString&) override { return false; }
};

// The benchmark starts no program.
class NoStarter : public webupdate::os::ProgramLauncher {
  public:
    int Start(const webupdate::os::LaunchCommand&, const std::string&) override { return ENOENT; }
    std::optional<int> RunAndWait(const webupdate::os::LaunchCommand&, const std::string&, bool,
                                  const std::function<void()>&) override {
        return std::nullopt;
    }
};

class CountingView : public search::SearchView {
  public:
    void LoadPage(const search::HtmlPage& page) override { text = page.Text(); }
    void SetViewerVisible(bool) override {}
    void ShowMessage(const std::string&) override {}
    std::string text;
};

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int RunCase(const std::string& folder, const QString& surname, const QString& locality) {
    SilentDialogs dialogs;
    NoStarter starter;
    TMainForm form(dialogs, starter, folder);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "window not exposed\n");
        return 1;
    }

    // The search alone, as the command line runs it.
    search::DirectoryTables tables;
    CountingView counting;
    QElapsedTimer timer;
    timer.start();
    const search::SearchResult result = search::RunSubscriberSearch(
        tables, folder,
        search::SubscriberInput{app::Cp1250Text(surname), app::Cp1250Text(locality), ""}, counting);
    const double searchMs = Ms(timer);

    // The same search through the window, until the viewer has painted.
    form.EditNazwisko->setText(surname);
    form.EditMiasto->setEditText(locality);
    timer.restart();
    form.SzkuajIndywButton->click();
    form.HTMLViewer1->viewport()->repaint();
    const double clickMs = Ms(timer);

    // From the finished page to the painted viewer: what the user waits for
    // after the search itself. Median of five, the machine may be busy.
    std::vector<double> shown;
    for (int i = 0; i < 5; ++i) {
        form.HTMLViewer1->LoadDocument(search::BuildWaitPage().Text());
        form.HTMLViewer1->viewport()->repaint();
        std::string text = counting.text;
        timer.restart();
        form.HTMLViewer1->LoadDocument(std::move(text));
        form.HTMLViewer1->viewport()->repaint();
        shown.push_back(Ms(timer));
    }
    std::sort(shown.begin(), shown.end());
    const double shownMs = shown[shown.size() / 2];

    // Scrolling: to the end and back, then page by page from the top.
    QScrollBar* bar = form.HTMLViewer1->verticalScrollBar();
    timer.restart();
    bar->setValue(bar->maximum());
    form.HTMLViewer1->viewport()->repaint();
    const double toEndMs = Ms(timer);
    timer.restart();
    bar->setValue(0);
    form.HTMLViewer1->viewport()->repaint();
    const double backMs = Ms(timer);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        timer.restart();
        bar->triggerAction(i % 10 == 9 ? QAbstractSlider::SliderPageStepAdd
                                       : QAbstractSlider::SliderSingleStepAdd);
        form.HTMLViewer1->viewport()->repaint();
        steps.push_back(Ms(timer));
    }
    std::sort(steps.begin(), steps.end());
    const double medianStepMs = steps[steps.size() / 2];
    const double worstStepMs = steps.back();

    // "Zaznacz wszystko" and Copy of the whole result.
    timer.restart();
    form.HTMLViewer1->SelectAll();
    form.HTMLViewer1->Copy();
    const double copyMs = Ms(timer);

    std::printf(
        "%-6s %-8s entries %7zu  page %5.1f MB  search %7.1f ms  click to painted %8.1f ms  "
        "page to painted %8.1f ms  to end %6.1f ms  back %6.1f ms  scroll step median %5.1f worst "
        "%5.1f ms  "
        "select all and copy %7.1f ms  peak %6.0f MB\n",
        qPrintable(surname), qPrintable(locality), result.acceptedEntries,
        static_cast<double>(counting.text.size()) / 1e6, searchMs, clickMs, shownMs, toEndMs,
        backMs, medianStepMs, worstStepMs, copyMs, PeakMegabytes());
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace spisotek::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    std::size_t entries = 1000000;
    QString surname;
    QString locality;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--entries") {
            entries = args[i + 1].toULongLong();
        } else if (args[i] == "--surname") {
            surname = args[i + 1];
        } else if (args[i] == "--locality") {
            locality = args[i + 1];
        }
    }
    const std::string folder = spisotek::bench::SubscriberFolder(entries);
    if (!surname.isEmpty()) {
        return spisotek::bench::RunCase(folder, surname, locality);
    }
    const QStringList cases[] = {{"NOWAK", "Kraków"}, {"K", "K"}};
    for (const QStringList& c : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QApplication::applicationFilePath(),
                    {"--entries", QString::number(entries), "--surname", c[0], "--locality", c[1]});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            return 1;
        }
    }
    return 0;
}
