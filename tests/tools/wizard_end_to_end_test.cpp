// The operator's publication taken through the window: the main window's data-update button
// runs the wizard (offscreen) against a real nginx serving what spisotek-publish wrote, with
// Basic authentication, and the new entries are found by the next search.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_form.h"
#include "publish_test_support.h"
#include "support/nginx_server.h"
#include "wizard/wizard_test_support.h"

namespace spisotek::publish::test {
namespace {

using spisotek::testing::NginxServer;

class NoDialogs : public app::Dialogs {
  public:
    void Message(const QString& text) override { messages.append(text); }
    void Error(const QString& text) override { messages.append(text); }
    bool Question(const QString&, const QString&) override { return false; }
    QStringList messages;
};

class NoStarter : public webupdate::os::ProgramLauncher {
  public:
    int Start(const webupdate::os::LaunchCommand&, const std::string&) override { return ENOENT; }
    std::optional<int> RunAndWait(const webupdate::os::LaunchCommand&, const std::string&, bool,
                                  const std::function<void()>&) override {
        return std::nullopt;
    }
};

TEST(WizardEndToEndTest, TheButtonTakesThePublishedUpdate) {
    ScratchDir scratch;
    spisotek::testing::OpenToNginx(scratch.Path());
    const std::string site = scratch.Sub("site");
    const std::string data = scratch.Sub("data");
    NginxServer server(site, scratch.Sub("nginx"));
    server.SetBasicAuth({{"abonent", "tajne"}});
    StartForTest(server);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    WriteFile(data + "/spisotek.ini",
              "[update]\r\nurl=" + server.Url("/softupdate/spisotek/spisotek.inf") +
                  "\r\nuser=abonent\r\npassword=tajne\r\n");
    const std::string a = MakeDirectory(scratch, "A");
    std::ofstream(a + "/baza.dat", std::ios::binary | std::ios::app)
        << "999001\tJan\tZUPE\xA3NIENOWY\tKrak\xF3w\tD\xA3UGA 1\t12 345 67 89\r\n";
    const RunResult published =
        RunProgram({PublishProgram(), "--from", a, "--to", site, "--base-url", server.Url(""),
                    "--compress", "--descr", "Nowe dane"});
    ASSERT_EQ(published.exitCode, 0) << published.output;

    NoDialogs dialogs;
    NoStarter starter;
    wizard::testing::RecordingHost host;
    TMainForm form(dialogs, starter, data + "/");
    form.WebUpdateWizard1.SetHost(&host);
    form.RzButton1->click();

    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    for (const char* name :
         {"baza.dat", "baza_firm.dat", "firmy_2.dat", "miejscowosci.dat", "firmy.dat"}) {
        EXPECT_EQ(ReadFile(data + "/" + name), ReadFile(a + "/" + name)) << name;
    }
    server.WaitForRequests(6);
    for (const auto& access : server.AccessLog()) {
        EXPECT_EQ(access.user, "abonent");
        EXPECT_EQ(access.status, 200) << access.path;
    }
    form.EditNazwisko->setText(QString::fromUtf8("ZUPEŁNIENOWY"));
    form.EditMiasto->setEditText(QString::fromUtf8("Kraków"));
    form.SzkuajIndywButton->click();
    EXPECT_FALSE(form.HTMLViewer1->isHidden());
    EXPECT_NE(form.HTMLViewer1->Source().find("ZUPE\xA3NIENOWY"), std::string::npos);
}

}  // namespace
}  // namespace spisotek::publish::test
