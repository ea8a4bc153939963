// A data folder with a small directory and an update server on 127.0.0.1
// publishing a newer one, shared by the end-to-end tests of the wizard and
// of the update command.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/http_test_server.h"

namespace spisotek::testing {

// Windows-1250 lines joined with CR LF, from UTF-8 source text.
std::string Lines(std::initializer_list<const char*> lines);

class UpdateServerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes a file under /softupdate/spisotek/.
    void Publish(const std::string& name, const std::string& bytes);
    std::string Address(const std::string& name) const;
    // The control file: `update` is the [update] section's body; each file
    // entry is "name|extra keys" (keys separated by '\n').
    void PublishControl(const std::string& update, const std::vector<std::string>& entries,
                        const std::string& more = {});
    // Two ways a download fails half-way, each after miejscowosci.dat came
    // whole, with `update` as the [update] section: baza.dat's bytes differ from
    // the sha256 the control file pins, or the server breaks the connection
    // off after 20000 of its bytes.
    void PublishChangedBaza(const std::string& update);
    void PublishDroppedBaza(const std::string& update);
    // The operator's key for signed runs, made for the test: UseOperatorKey names its public
    // half in the data folder's spisotek.ini; SignControl signs the served control file as it
    // is now; Pin is the sha256 line an entry of a signed control file needs.
    void UseOperatorKey();
    void SignControl();
    static std::string Pin(const std::string& bytes);
    // The data folder (with '/') and a file in it.
    std::string Data(const std::string& name = {}) const { return data_ + name; }
    std::optional<std::string> DataFile(const std::string& name) const;
    void WriteDataFile(const std::string& name, const std::string& bytes) const;
    // Every file of the data folder with its contents, for "unchanged" checks.
    std::vector<std::pair<std::string, std::string>> Snapshot() const;

    static const std::string kOldBaza;
    static const std::string kNewBaza;
    static const std::string kNewLocalities;

    QTemporaryDir root_;
    std::string data_;
    std::string served_;
    std::string temp_;
    std::unique_ptr<spisotek::testing::HttpTestServer> server_;
    std::string operatorPublicKey_;  // hexadecimal
    std::string operatorSecretKey_;  // bytes
    std::optional<std::string> oldTmp_;
};

}  // namespace spisotek::testing
