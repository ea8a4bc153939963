#include "webupdate/transfer/names.h"

#include <gtest/gtest.h>

#include "webupdate/transfer/expand.h"

namespace spisotek::webupdate::transfer {
namespace {

TEST(TransferNames, FileNameFromURLTakesTheLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://host/softupdate/spisotek/spisotek.inf", "spisotek.inf"},
        {"http://host/a\\b\\c.dat", "c.dat"},
        {"C:\\Program Files\\App\\baza.dat", "baza.dat"},
        {"dir\\sub/x.cab", "x.cab"},
        {"http://host/dir/", ""},
        {"plain.txt", "plain.txt"},
        {"", ""},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(DefaultFileNameFromURL(url), name) << url;
    }
}

TEST(TransferNames, HostOfAddress) {
    EXPECT_EQ(HostOfAddress("http://update.example:8080/x/y"), "update.example:8080");
    EXPECT_EQ(HostOfAddress("http://host\\path"), "host");
    EXPECT_EQ(HostOfAddress("http://host"), "host");
}

TEST(TransferNames, Base64FollowsRfc4648) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"jan:", "amFuOg=="},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base64Encode(in), out) << in;
    }
}

TEST(TransferNames, ProxyCredentialsRewriteOnlyPlainHttp) {
    EXPECT_EQ(RewriteWithProxyCredentials("http://host/a.inf", "u", "p"), "http://u:p@host/a.inf");
    EXPECT_EQ(RewriteWithProxyCredentials("HTTP://host/a.inf", "u", "p"), "http://u:p@host/a.inf");
    EXPECT_EQ(RewriteWithProxyCredentials("https://host/a.inf", "u", "p"), "https://host/a.inf");
    EXPECT_EQ(RewriteWithProxyCredentials("ftp://host/a.inf", "u", "p"), "ftp://host/a.inf");
    EXPECT_EQ(RewriteWithProxyCredentials("http://host/a.inf", "", "p"), "http://host/a.inf");
    EXPECT_EQ(RewriteWithProxyCredentials("http://host/", "a@b", "c:d"),
              "http://a%40b:c%3Ad@host/");
}

TEST(TransferNames, UpperExtensionAndLines) {
    EXPECT_EQ(UpperExtension("dir/pack.cab"), ".CAB");
    EXPECT_EQ(UpperExtension("dir.x/noext"), "");
    EXPECT_EQ(UpperExtension("a\\b.Pat"), ".PAT");
    EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(SplitLines("one\r\n"), (std::vector<std::string>{"one"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(TransferNames, ExpandedNameRestoresTheStoredCharacter) {
    EXPECT_EQ(ExpandedName("/t/upd.ex_", 'e'), "/t/upd.exe");
    EXPECT_EQ(ExpandedName("/t/a.txt_", '\0'), "/t/a.txt");
    EXPECT_EQ(ExpandedName("/t/plain.dat", 'x'), "/t/plain.dat");
    EXPECT_EQ(ExpandedName("/t/_", '\0'), "/t/_");
    EXPECT_EQ(ExpandedName("/t_/abc", 'q'), "/t_/abc");
}

// A trailing dot is dropped from the expanded name, as the system the files
// come from drops it from any file name; dots inside a name or a folder stay.
TEST(TransferNames, ExpandedNameDropsATrailingDot) {
    struct Case {
        const char* compressed;
        char stored;
        const char* expanded;
    };
    const Case cases[] = {
        {"/t/dotless._", '\0', "/t/dotless"},
        {"/t/dotless._", '.', "/t/dotless"},
        {"/t/two.._", '\0', "/t/two"},
        {"/t/abc_", '.', "/t/abc"},
        {"/t/baza.da_", 't', "/t/baza.dat"},
        {"/t/baza.da_", '\0', "/t/baza.da"},
        {"/t/a.b._", 'c', "/t/a.b.c"},
        {"/t.d/x_", '\0', "/t.d/x"},
        {"dotless._", '\0', "dotless"},
        {"/t/._", '\0', "/t/._"},  // nothing would be left to name
        {"/t/_", '.', "/t/_"},
        {"/t/._", 'x', "/t/.x"},
        {"/t/plain.", '\0', "/t/plain."},  // not a compressed name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandedName(c.compressed, c.stored), c.expanded)
            << c.compressed << " stored '" << c.stored << "'";
    }
}

}  // namespace
}  // namespace spisotek::webupdate::transfer
