#include "tools/publish/publication_check.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "publish_test_support.h"
#include "tools/publish/publish_error.h"
#include "tools/publish/publisher.h"

namespace spisotek::publish::test {
namespace {

// The read-back refuses a control file that does not say what the publisher meant: each case
// changes what was meant after the control file was written.
TEST(PublicationCheckTest, RefusesAControlFileThatSaysSomethingElse) {
    ScratchDir scratch;
    PublishOptions options;
    options.fromDir = MakeDirectory(scratch, "A");
    options.siteDir = scratch.Sub("site");
    options.compress = true;
    const std::time_t now = std::time(nullptr);
    const PublishResult result = Publish(options, now - 60);
    const Publication& meant = result.publication;
    ASSERT_NO_THROW(CheckPublication(result.controlPath, meant, std::nullopt, now));

    struct Case {
        const char* name;
        std::function<void(Publication&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"another address", [](Publication& p) { p.folder = "p20000101-000000"; },
         "would be fetched from"},
        {"one file more", [](Publication& p) { p.files.push_back(p.files.back()); },
         "5 file entries instead of 6"},
        {"not compressed", [](Publication& p) { p.files[0].compressed = false; },
         "baza.dat reads back with other flags"},
        {"not mandatory", [](Publication& p) { p.files[1].mandatory = false; },
         "baza_firm.dat reads back with other flags"},
        {"another size", [](Publication& p) { p.files[2].storedSize += 1; },
         "firmy_2.dat reads back with other flags"},
        {"another description", [](Publication& p) { p.descr = "inny opis"; },
         "the update's description"},
        {"a program update", [](Publication& p) { p.appName = "spisotek"; }, "the program update"},
        {"a what's-new text", [](Publication& p) { p.whatsNewName = "nowosci.txt"; },
         "the whatsnew text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publication changed = meant;
        c.change(changed);
        try {
            CheckPublication(result.controlPath, changed, std::nullopt, now);
            ADD_FAILURE() << "accepted";
        } catch (const PublishError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }

    // Against a client of a previous publication: meant as "nothing changed" while every file
    // is newer than that client's, the read-back refuses; meant as it is, it accepts.
    Publication later = meant;
    for (PublishedFile& file : later.files) {
        file.date.seconds -= 3600;
        file.changed = false;
    }
    later.date.seconds -= 3600;
    Publication previous = meant;
    previous.date.seconds -= 7200;
    for (PublishedFile& file : previous.files) {
        file.date.seconds -= 7200;
    }
    EXPECT_THROW(CheckPublication(result.controlPath, later, previous, now), PublishError);
    EXPECT_NO_THROW(CheckPublication(result.controlPath, meant, previous, now));
}

}  // namespace
}  // namespace spisotek::publish::test
