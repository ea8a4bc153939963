/*
 * Tests the publishing tool's text helpers: ProfileValue must write any single-line value up to
 * 2047 bytes so that ProfileFile reads it back unchanged; Utf8ToCp1250Strict converts UTF-8 to
 * Windows-1250 or throws PublishError naming the option; ControlFileText renders a Publication as
 * a CR LF control file holding every key a client reads; and ParsePublishArguments accepts or
 * refuses command lines with exact messages.
 */
#include "tools/publish/control_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/publish/publish_error.h"
#include "tools/publish/publish_options.h"
#include "webupdate/format/profile_file.h"

namespace spisotek::publish::test {
namespace {

TEST(ProfileValueTest, EveryValueReadsBackAsWritten) {
    // Each value is one a plain key=value writer could lose: surrounding blanks, quotes, a ';',
    // tabs, 8-bit bytes, and 2047 bytes, the longest accepted, since 2048 is refused below.
    const std::vector<std::string> values = {
        "",
        "Nowe dane",
        "  leading and trailing blanks  ",
        "\"quoted\"",
        "'single'",
        "\"only opening",
        "a = b ; not a comment",
        "\tTab\t",
        "\xA3\xF3"
        "d\x9F",  // Windows-1250 letters stay bytes
        std::string(2047, 'x'),
    };
    for (const std::string& value : values) {
        // Only the first 40 bytes go into the trace, so the long value does not flood a failure
        // message.
        SCOPED_TRACE(value.substr(0, 40));
        // The value goes through the same parser clients use; the "missing" default tells an
        // absent key from the empty value.
        const std::string text = "[s]\r\nk=" + ProfileValue(value, "k") + "\r\n";
        EXPECT_EQ(webupdate::format::ProfileFile::FromText(text).ReadString("s", "k", "missing"),
                  value);
    }
}

TEST(ProfileValueTest, RefusesWhatNoControlFileCarries) {
    // Line breaks of either kind and a 2048-byte value are refused, each reported against the
    // option name passed in.
    for (const std::string& value :
         {std::string("two\r\nlines"), std::string("a\nb"), std::string(2048, 'x')}) {
        EXPECT_THROW(ProfileValue(value, "--descr"), PublishError);
    }
}

TEST(Utf8ToCp1250Test, PolishLettersAndRefusals) {
    EXPECT_EQ(Utf8ToCp1250Strict("Zażółć gęślą jaźń ŁÓDŹ", "t"),
              "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA3\xD3"
              "D\x8F");
    // try and catch instead of EXPECT_THROW, so the message text, quoting the character and the
    // option, is checked too.
    try {
        Utf8ToCp1250Strict("Bałwan ☃", "--descr");
        FAIL() << "no error";
    } catch (const PublishError& error) {
        EXPECT_STREQ(error.what(), "--descr: the character \"☃\" has no Windows-1250 form");
    }
    // Windows-1250 bytes given where UTF-8 is expected are refused, not garbled.
    EXPECT_THROW(Utf8ToCp1250Strict("\xA3\xF3"
                                    "d\x9F",
                                    "--descr"),
                 PublishError);
    EXPECT_TRUE(LooksLikeUtf8Text("Łódź"));
    // Pure ASCII answers false, so only text with UTF-8 sequences beyond ASCII counts.
    EXPECT_FALSE(LooksLikeUtf8Text("plain ASCII"));
    EXPECT_FALSE(
        LooksLikeUtf8Text("\xA3\xF3"
                          "d\x9F"));
}

// Two files cover both shapes: baza has a time, mandatory and compressed set, while the picture
// has none of them, so its keys come out empty.
Publication SamplePublication() {
    Publication publication;
    publication.baseUrl = "http://aktualizacje.test:8080";
    // The folder name carries the same digits as the publication's date and time.
    publication.folder = "p20261212-140013";
    publication.descr = "Dane na stycze\xF1";
    publication.date = webupdate::format::MakeCivilTime({2026, 12, 12, 14, 0, 13});
    publication.hasTime = true;
    publication.updateLocalFile = "baza.dat";
    PublishedFile baza;
    baza.localName = "baza.dat";
    baza.storedName = "baza.da_";
    baza.descr = "Abonenci";
    baza.mandatory = true;
    baza.compressed = true;
    baza.storedSize = 1234;
    baza.date = publication.date;
    baza.hasTime = true;
    PublishedFile picture;
    picture.localName = "tlo.jpg";
    picture.storedName = "tlo.jpg";
    picture.descr =
        "Obraz t\xB3"
        "a";
    picture.storedSize = 99;
    picture.date = webupdate::format::MakeCivilTime({2026, 11, 2, 0, 0, 0});
    publication.files = {baza, picture};
    publication.whatsNewName = "nowosci.txt";
    publication.appName = "spisotek";
    publication.appComponents = "spisotek";
    return publication;
}

TEST(ControlFileTextTest, WindowsLineEndsAndEveryKeyAClientReads) {
    const std::string text = ControlFileText(SamplePublication());
    // Every line ends in CR LF, and no bare LF or CR is anywhere.
    size_t lines = 0;
    // Each LF must follow a CR and each CR precede an LF; the ASSERTs stop before a neighbour
    // outside the text is read.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r');
            ++lines;
        } else if (text[i] == '\r') {
            ASSERT_LT(i + 1, text.size());
            EXPECT_EQ(text[i + 1], '\n');
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // More than 20 lines catches a text cut short.
    EXPECT_GT(lines, 20u);

    const webupdate::format::ProfileFile control = webupdate::format::ProfileFile::FromText(text);
    struct Expected {
        const char* section;
        const char* key;
        const char* value;
    };
    // URLs join baseUrl, /softupdate/spisotek/, the folder and the stored name; localversion names
    // the local file under {APP} with a backslash; keys with nothing to say (file2's time,
    // mandatory and compressed, eula's file) read back as "".
    const Expected expected[] = {
        {"update", "descr", "Dane na stycze\xF1"},
        {"update", "date", "12/12/2026"},
        {"update", "time", "14:00:13"},
        {"update", "localversion", "{APP}\\baza.dat"},
        {"files", "count", "2"},
        {"file1", "url",
         "http://aktualizacje.test:8080/softupdate/spisotek/p20261212-140013/baza.da_"},
        {"file1", "localversion", "{APP}\\baza.dat"},
        {"file1", "date", "12/12/2026"},
        {"file1", "time", "14:00:13"},
        {"file1", "targetdir", "{APP}"},
        {"file1", "filesize", "1234"},
        {"file1", "mandatory", "1"},
        {"file1", "compressed", "1"},
        {"file2", "url",
         "http://aktualizacje.test:8080/softupdate/spisotek/p20261212-140013/tlo.jpg"},
        {"file2", "date", "02/11/2026"},
        {"file2", "time", ""},
        {"file2", "descr",
         "Obraz t\xB3"
         "a"},
        {"file2", "mandatory", ""},
        {"file2", "compressed", ""},
        {"whatsnew", "file",
         "http://aktualizacje.test:8080/softupdate/spisotek/p20261212-140013/nowosci.txt"},
        {"eula", "file", ""},
        {"application", "appupdate", "1"},
        {"application", "appname", "spisotek"},
        {"application", "appcomps", "spisotek"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.section) + "." + e.key);
        EXPECT_EQ(control.ReadString(e.section, e.key), e.value);
    }
}

struct ArgumentCase {
    std::vector<std::string> args;
    bool valid;
    const char* problem;  // when not valid
};

// The keep-minutes bounds are checked on both sides: 0 and 5270400 (3660 days of 1440 minutes)
// pass, while 5270401, a negative number and a suffixed "1h" get the same message.
TEST(PublishArgumentsTest, Table) {
    const std::vector<ArgumentCase> cases = {
        {{"--from", "A", "--to", "S"}, true, ""},
        {{"--from",     "A",        "--to",  "S",          "--compress",        "--date",
          "01/02/2026", "--descr",  "x",     "--base-url", "https://srv.test/", "--whatsnew",
          "n.txt",      "--eula",   "e.txt", "--app",      "bin/spisotek",      "--components",
          "spisotek",   "extra.txt"},
         true,
         ""},
        {{"--from", "A"}, false, "--from and --to are required"},
        {{"--from", "A", "--to"}, false, "--to needs a value"},
        {{"--from", "A", "--to", "S", "--fast"}, false, "unknown option --fast"},
        {{"--from", "A", "--to", "S", "--base-url", "ftp://srv"},
         false,
         "--base-url must be an http:// or https:// address without blanks"},
        {{"--from", "A", "--to", "S", "--components", "x"}, false, "--components belongs to --app"},
        {{"--from", "A", "--to", "S", "--keep-minutes", "0"}, true, ""},
        {{"--from", "A", "--to", "S", "--keep-minutes", "5270400"}, true, ""},
        {{"--from", "A", "--to", "S", "--keep-minutes", "5270401"},
         false,
         "--keep-minutes needs a number of minutes from 0 to 5270400"},
        {{"--from", "A", "--to", "S", "--keep-minutes", "-5"},
         false,
         "--keep-minutes needs a number of minutes from 0 to 5270400"},
        {{"--from", "A", "--to", "S", "--keep-minutes", "1h"},
         false,
         "--keep-minutes needs a number of minutes from 0 to 5270400"},
        {{"--from", "A", "--to", "S", "--keep-minutes"}, false, "--keep-minutes needs a value"},
    };
    for (const ArgumentCase& c : cases) {
        std::string problem;
        const auto options = ParsePublishArguments(c.args, problem);
        // Each case is labelled by its last argument, the one that mostly tells the cases apart.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(options.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(problem, c.problem);
        }
    }
    std::string problem;
    // The full command line is parsed again to check fields: the base URL loses its trailing
    // slash, and the bare "extra.txt" after the options becomes the one extra file.
    const auto full = ParsePublishArguments(cases[1].args, problem);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->baseUrl, "https://srv.test");
    EXPECT_TRUE(full->compress);
    EXPECT_EQ(full->date, "01/02/2026");
    EXPECT_EQ(full->app, "bin/spisotek");
    EXPECT_EQ(full->components, "spisotek");
    EXPECT_EQ(full->extraFiles, std::vector<std::string>{"extra.txt"});
    // A replaced publication stays a day unless the operator says otherwise.
    EXPECT_EQ(full->keepMinutes, 24 * 60);
    // cases[7] gives --keep-minutes 0, which must stay 0 instead of falling back to the default
    // day.
    const auto keepNone = ParsePublishArguments(cases[7].args, problem);
    ASSERT_TRUE(keepNone);
    EXPECT_EQ(keepNone->keepMinutes, 0);
}

}  // namespace
}  // namespace spisotek::publish::test
