/*
 * Exercises local-file transfers and the two unpackers against real files in a scratch folder.
 * FileTransfer copies a source into a target folder through a temp file and reports codes,
 * progress and log lines to a RecordingHost. ExpandCompressedFile and CompressedFileExpandedName
 * turn SZDD files back into their originals, and ExtractCabinet unpacks cabinets. Inputs come from
 * the mscompress and gcab tools or from CompressSzdd, so the tests check against what those
 * produce rather than hand-made bytes. Settings changed in the middle of a test take effect on the
 * next call of the same transfer, and many checks end by asserting that no temp file is left
 * behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "support/http_test_server.h"
#include "transfer_test_support.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/file_transfer.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::transfer::test {
namespace {

// The mscompress tool writes broken data for inputs of a few bytes, so texts are longer.
const std::string kSzddText = "from szdd: Lorem ipsum dolor sit amet, lorem ipsum dolor sit amet.";

// Gives every test a scratch folder with source, target and temp subfolders. Transfers read
// settings_ when they run, so a test can switch the temp folder between two calls.
class CopyAndExpandTest : public ::testing::Test {
  protected:
    // Paths from Sub are joined directly with file names below, so they end in a separator. The
    // file transport makes DownloadFile copy from a local path.
    void SetUp() override {
        source_ = scratch_.Sub("source");
        target_ = scratch_.Sub("target");
        settings_.transport = Transport::kFile;
        settings_.tempDirectory = scratch_.Sub("temp");
    }

    // "name" compressed with the mscompress tool in the source folder: returns the .._ path.
    std::string Compressed(const std::string& name, const std::string& data) {
        WriteFile(source_ + name, data);
        // The name is single-quoted for the shell. The plain original is then unlinked, so only
        // the packed file whose name ends in "_" remains.
        EXPECT_TRUE(RunIn(source_, "mscompress '" + name + "'"));
        ::unlink((source_ + name).c_str());
        return source_ + name + "_";
    }

    // A cabinet made with gcab from files laid out under a work folder.
    std::string Cabinet(const std::string& cabName,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& touchDate = "2009-06-19 14:03:22") {
        // Each cabinet gets its own work folder named after it, so two cabinets in one test do not
        // mix their inputs.
        std::string work = scratch_.Sub("cabwork-" + cabName);
        std::string list;
        for (const auto& [name, data] : files) {
            std::string path = work + name;
            // The member's folder is created first, so a name such as "lists/deep/more.txt" keeps
            // its relative path inside the cabinet.
            EXPECT_TRUE(RunIn(work, "mkdir -p \"$(dirname '" + name + "')\""));
            WriteFile(path, data);
            // A fixed modification time is what gcab records for the member, which lets a test
            // compare the extracted file's time with a known value.
            EXPECT_TRUE(RunIn(work, "touch -d '" + touchDate + "' '" + name + "'"));
            list += " '" + name + "'";
        }
        // The -z option compresses the members. Names are passed relative to the work folder, so
        // the cabinet stores no absolute paths.
        EXPECT_TRUE(RunIn(work, "gcab -c -z '" + source_ + cabName + "'" + list));
        return source_ + cabName;
    }

    // tm_isdst set to -1 lets mktime decide whether daylight saving applies. The expected value
    // then matches a stored local time on either side of a change.
    static std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }

    // Gives the modification time in whole seconds; stat follows links.
    static std::time_t ModTime(const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mtime;
    }

    ScratchDir scratch_;
    std::string source_, target_;
    TransferSettings settings_;
    Credentials credentials_;
    RecordingHost host_;
};

// The old target content is replaced and the host sees exactly one status code. Progress reports
// name the source path, while the downloaded list holds the target path.
TEST_F(CopyAndExpandTest, CopyReportsProgressPerBlockAndReplacesTarget) {
    const std::string data = Pattern(40000);
    WriteFile(source_ + "baza.dat", data);
    WriteFile(target_ + "baza.dat", "old");
    FileTransfer transfer(settings_, credentials_, host_);
    ASSERT_TRUE(transfer.DownloadFile(nullptr, source_ + "baza.dat", target_, false));
    EXPECT_EQ(ReadFile(target_ + "baza.dat"), data);
    EXPECT_EQ(host_.Codes(), std::vector<int>{915});
    // 16384-byte blocks: 16384, 32768, 40000, then the final empty read.
    ASSERT_EQ(host_.progress.size(), 4u);
    EXPECT_EQ(host_.progress[0].pos, 16384);
    EXPECT_EQ(host_.progress[1].pos, 32768);
    EXPECT_EQ(host_.progress[2].pos, 40000);
    EXPECT_EQ(host_.progress[0].fileName, source_ + "baza.dat");
    EXPECT_EQ(host_.progress[0].size, 40000);
    EXPECT_EQ(host_.downloaded, std::vector<std::string>{target_ + "baza.dat"});
    // Aborted stays false after a completed copy.
    EXPECT_EQ(transfer.Aborted(), false);
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

TEST_F(CopyAndExpandTest, CopyFailuresReportAndKeepTarget) {
    WriteFile(source_ + "a.dat", "new");
    WriteFile(target_ + "a.dat", "old");
    FileTransfer transfer(settings_, credentials_, host_);

    // Copying a file onto itself is refused with code 912, status 10 and error 3.
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "a.dat", source_ + "a.dat"));
    // A source that does not exist gives 913 with the source path as its text, status 2 and error
    // 1.
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "none.dat", target_ + "a.dat"));
    ASSERT_EQ(host_.Codes(), (std::vector<int>{912, 913}));
    EXPECT_EQ(host_.statuses[0].statusCode, 10);
    EXPECT_EQ(host_.statuses[0].errCode, 3);
    EXPECT_EQ(host_.statuses[1].text, source_ + "none.dat");
    EXPECT_EQ(host_.statuses[1].statusCode, 2);
    EXPECT_EQ(host_.statuses[1].errCode, 1);

    // A folder or a pipe is no file to copy: both count as a missing source (and the pipe must
    // not block the copy).
    ASSERT_EQ(::mkfifo((source_ + "pipe").c_str(), 0666), 0);
    EXPECT_FALSE(transfer.CopyLocalFile(source_, target_ + "a.dat"));
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "pipe", target_ + "a.dat"));
    ASSERT_EQ(host_.Codes(), (std::vector<int>{912, 913, 913, 913}));
    EXPECT_EQ(host_.statuses[3].statusCode, 2);
    EXPECT_EQ(host_.statuses[3].errCode, 1);
    // The two reports for the folder and the pipe are dropped, so the size check below shows
    // whether a new report was added.
    host_.statuses.resize(2);

    // No temp file possible: fails without a report.
    settings_.tempDirectory = scratch_ / "missing";
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "a.dat", target_ + "a.dat"));
    EXPECT_EQ(host_.statuses.size(), 2u);

    // A target that is a folder: the rename fails and is logged; nothing is left behind.
    settings_.tempDirectory = scratch_.Sub("temp");
    // "target/a.dir" is made a folder with a file in it. Renaming the finished temp file onto it
    // therefore fails, and the folder's contents must survive.
    std::string folder = scratch_.Sub("target/a.dir");
    WriteFile(folder + "inside", "x");
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "a.dat", target_ + "a.dir"));
    ASSERT_EQ(host_.logLines.size(), 1u);
    EXPECT_EQ(host_.logLines[0].rfind("Unable to rename file ", 0), 0u);
    EXPECT_EQ(ReadFile(folder + "inside"), "x");
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
    EXPECT_EQ(ReadFile(target_ + "a.dat"), "old");
}

// Only a regular file is copied: a pipe or an endless device named as the source counts as a
// missing source instead of blocking or filling the disk.
TEST_F(CopyAndExpandTest, DeviceOrPipeSourceCountsAsMissing) {
    // Nothing ever writes to this pipe, so a reader waiting on it would hang the test. The test
    // finishing shows the copy does not wait on it.
    ASSERT_EQ(::mkfifo((source_ + "pipe").c_str(), 0600), 0);
    FileTransfer transfer(settings_, credentials_, host_);
    // /dev/zero never ends, so copying it would grow the temp file without bound.
    for (const std::string& path : {source_ + "pipe", std::string("/dev/zero")}) {
        EXPECT_FALSE(transfer.CopyLocalFile(path, target_ + "copy.dat")) << path;
        EXPECT_EQ(host_.Codes().back(), 913) << path;
        EXPECT_FALSE(Exists(target_ + "copy.dat"));
    }
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

// Lookup ignores letter case. "baza.dat" finds "Baza.DAT" when that is the only match, and the
// copy is stored under the requested name.
TEST_F(CopyAndExpandTest, SourceNamedInAnotherCaseIsFound) {
    WriteFile(source_ + "Baza.DAT", "found");
    FileTransfer transfer(settings_, credentials_, host_);
    ASSERT_TRUE(transfer.DownloadFile(nullptr, source_ + "baza.dat", target_, false));
    EXPECT_EQ(ReadFile(target_ + "baza.dat"), "found");

    // Two candidates: neither is guessed.
    WriteFile(source_ + "BAZA.dat", "other");
    // With "Baza.DAT" and "BAZA.dat" both present, "baza.Dat" matches two files. The download
    // fails with 913 instead of picking one.
    EXPECT_FALSE(transfer.DownloadFile(nullptr, source_ + "baza.Dat", target_, false));
    EXPECT_EQ(host_.Codes().back(), 913);
}

TEST_F(CopyAndExpandTest, CancelledCopyKeepsTarget) {
    WriteFile(source_ + "big.dat", Pattern(100000));
    WriteFile(target_ + "big.dat", "old");
    // The test expects the second cancel check to stop the 100000-byte copy. After that, Aborted
    // is set, the old target is untouched and no temp file remains.
    host_.cancelAfterChecks = 1;
    FileTransfer transfer(settings_, credentials_, host_);
    EXPECT_FALSE(transfer.CopyLocalFile(source_ + "big.dat", target_ + "big.dat"));
    EXPECT_EQ(transfer.Aborted(), true);
    EXPECT_EQ(host_.cancelChecks, 2);
    EXPECT_EQ(ReadFile(target_ + "big.dat"), "old");
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

TEST_F(CopyAndExpandTest, SzddFileExpandsUnderItsStoredName) {
    // The data is over 30000 bytes and ends with a 5000-byte run of spaces that the compressor can
    // shorten.
    const std::string data = Pattern(30000, 3) + std::string(5000, ' ') + "koniec";
    std::string packed = Compressed("upd.exe", data);
    ASSERT_TRUE(Exists(packed));
    // Expansion writes "upd.exe" beside the packed file and then removes the packed file.
    EXPECT_EQ(ExpandCompressedFile(packed), ExpandResult::kExpanded);
    EXPECT_EQ(ReadFile(source_ + "upd.exe"), data);
    EXPECT_FALSE(Exists(packed));

    // The stored last character restores the name: "upd.ex_" with 'e' gives "upd.exe".
    std::string bytes = ReadFile(Compressed("x.bin", "payload payload payload"));
    // Byte 9 of the SZDD header holds the stored last character of the name. Setting it to 'n'
    // turns "other.bi_" into "other.bin", whatever name the file was packed under.
    bytes[9] = 'n';
    WriteFile(source_ + "other.bi_", bytes);
    EXPECT_EQ(ExpandCompressedFile(source_ + "other.bi_"), ExpandResult::kExpanded);
    EXPECT_EQ(ReadFile(source_ + "other.bin"), "payload payload payload");
}

// Expanded names on disk: the stored character restores the name, and a
// trailing dot is dropped, with or without a stored character.
TEST_F(CopyAndExpandTest, ExpandedFilesDropATrailingDot) {
    struct Case {
        const char* compressed;
        char stored;
        const char* expanded;
    };
    // Worked cases: "dotless._" without "_" is "dotless.", and its trailing dot goes. "dotted._"
    // with '.' in place of "_" is "dotted..", and both dots go. "firmy.da_" with 't' is
    // "firmy.dat". "lista.tx_" with no stored character just loses the "_".
    const Case cases[] = {
        {"dotless._", '\0', "dotless"},
        {"dotted._", '.', "dotted"},
        {"firmy.da_", 't', "firmy.dat"},
        {"lista.tx_", '\0', "lista.tx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compressed);
        const std::string packed = source_ + c.compressed;
        // CompressSzdd writes the header with the given stored character, so these cases need no
        // external tool.
        WriteFile(packed, CompressSzdd(kSzddText, c.stored));
        EXPECT_EQ(CompressedFileExpandedName(packed), source_ + c.expanded);
        EXPECT_EQ(ExpandCompressedFile(packed), ExpandResult::kExpanded);
        EXPECT_EQ(ReadFile(source_ + c.expanded), kSzddText);
        EXPECT_FALSE(Exists(packed));
    }
    // Neither name with trailing dots is left on disk.
    EXPECT_FALSE(Exists(source_ + "dotless."));
    EXPECT_FALSE(Exists(source_ + "dotted.."));
}

TEST_F(CopyAndExpandTest, DamagedOrForeignFilesAreNeverDestroyed) {
    // A valid packed file is the base for the damaged variants below.
    const std::string good = ReadFile(Compressed("d.txt", Pattern(20000, 5)));
    ASSERT_GT(good.size(), 100u);
    std::string huge = good;
    // In SZDD, bytes 10 to 13 hold the little-endian expanded length. Four 0xff bytes give
    // 4294967295.
    huge[10] = huge[11] = huge[12] = huge[13] = '\xff';  // claims 4 GB
    struct Case {
        const char* name;
        std::string bytes;
        ExpandResult expected;
    };
    // "header only" is the full 14-byte header with no data, and "cut header" stops at 11 bytes,
    // inside the length field. Both are corrupt, while empty or foreign content counts as not
    // compressed.
    const std::vector<Case> cases = {
        {"plain text", "just a text file, not compressed", ExpandResult::kNotCompressed},
        {"empty", "", ExpandResult::kNotCompressed},
        {"truncated data", good.substr(0, good.size() / 2), ExpandResult::kCorrupt},
        {"header only", good.substr(0, 14), ExpandResult::kCorrupt},
        {"cut header", good.substr(0, 11), ExpandResult::kCorrupt},
        {"claims a huge size", huge, ExpandResult::kCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten each round, so every case starts from the same packed input and
        // the same existing output.
        WriteFile(source_ + "d.txt_", c.bytes);
        WriteFile(source_ + "d.txt", "existing expanded file");
        EXPECT_EQ(ExpandCompressedFile(source_ + "d.txt_"), c.expected);
        EXPECT_EQ(ReadFile(source_ + "d.txt_"), c.bytes);
        EXPECT_EQ(ReadFile(source_ + "d.txt"), "existing expanded file");
        // A failed expansion leaves no temp file and touches neither the input nor the existing
        // "d.txt".
        EXPECT_TRUE(TempFilesIn(source_).empty());
    }
    // A name without "_" expands onto itself only through a complete replacement.
    WriteFile(source_ + "same.dat", "not compressed at all");
    // A name without "_" expands onto itself. Plain content is left exactly as it was.
    EXPECT_EQ(ExpandCompressedFile(source_ + "same.dat"), ExpandResult::kNotCompressed);
    EXPECT_EQ(ReadFile(source_ + "same.dat"), "not compressed at all");
    WriteFile(source_ + "same.dat", good);
    // Valid packed content under the same name is replaced by its expansion.
    EXPECT_EQ(ExpandCompressedFile(source_ + "same.dat"), ExpandResult::kExpanded);
    EXPECT_EQ(ReadFile(source_ + "same.dat"), Pattern(20000, 5));
}

TEST_F(CopyAndExpandTest, CabinetExtractsFoldersWithStoredTimes) {
    // Two of the three members lie in nested folders, so extraction must create "lists" and
    // "lists/deep".
    std::string cab = Cabinet("pack.cab", {{"baza.dat", Pattern(7000)},
                                           {"lists/firmy.dat", "firma\r\n"},
                                           {"lists/deep/more.txt", "more"}});
    std::string out = scratch_.Sub("out");
    // An existing file with a member's name is overwritten.
    WriteFile(out + "baza.dat", "old");
    ASSERT_EQ(ExtractCabinet(cab, out), 0);
    EXPECT_EQ(ReadFile(out + "baza.dat"), Pattern(7000));
    EXPECT_EQ(ReadFile(out + "lists/firmy.dat"), "firma\r\n");
    EXPECT_EQ(ReadFile(out + "lists/deep/more.txt"), "more");
    // Cabinets store local time at two-second resolution.
    EXPECT_EQ(ModTime(out + "lists/firmy.dat"), LocalTime(2009, 6, 19, 14, 3, 22));
    EXPECT_TRUE(TempFilesIn(out).empty());
    // ExtractCabinet does not remove the cabinet.
    EXPECT_TRUE(Exists(cab));
}

// A folder link already in the target that points outside it is never written through; the
// whole cabinet is refused before anything is written. A link that stays inside is followed.
TEST_F(CopyAndExpandTest, CabinetNeverWritesThroughAFolderLinkLeavingTheTarget) {
    std::string cab = Cabinet("pack.cab", {{"baza.dat", "new"}, {"lists/firmy.dat", "escaped"}});
    std::string out = scratch_.Sub("out");
    std::string outside = scratch_.Sub("outside");
    WriteFile(out + "baza.dat", "old");
    // "out/lists" becomes a link to a folder outside "out". The member "lists/firmy.dat" would
    // land outside if the link were followed.
    ASSERT_EQ(::symlink(outside.c_str(), (out + "lists").c_str()), 0);
    EXPECT_EQ(ExtractCabinet(cab, out), -1);
    EXPECT_FALSE(Exists(outside + "firmy.dat"));
    EXPECT_TRUE(TempFilesIn(outside).empty());
    // "baza.dat" keeps "old" although it comes first and lies directly in "out". This shows the
    // check runs before any member is written.
    EXPECT_EQ(ReadFile(out + "baza.dat"), "old");

    std::string inner = scratch_.Sub("out2");
    scratch_.Sub("out2/real");
    // Here "lists" points at "out2/real", inside the target, so the member is written through it.
    ASSERT_EQ(::symlink((inner + "real").c_str(), (inner + "lists").c_str()), 0);
    EXPECT_EQ(ExtractCabinet(cab, inner), 0);
    EXPECT_EQ(ReadFile(inner + "real/firmy.dat"), "escaped");
}

TEST_F(CopyAndExpandTest, HostileOrDamagedCabinetsChangeNothing) {
    // Member names hold backslashes inside the cabinet, and the replacements below search for
    // them.
    std::string good = ReadFile(Cabinet("good.cab", {{"aa/x.txt", "escaped?"}, {"Zy.txt", "y"}}));
    // Each replacement keeps the name's length: "aa\x.txt" becomes "..\x.txt" and "Zy.txt" becomes
    // "\y.txt". Every offset and size in the cabinet stays consistent, and only the path changes.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string bytes = good;
        auto pos = bytes.find(from);
        EXPECT_NE(pos, std::string::npos);
        bytes.replace(pos, from.size(), to);
        return bytes;
    };
    std::string hugeLength = good;
    // The first file record starts after the 36-byte header and one 8-byte folder record.
    hugeLength[44] = hugeLength[45] = hugeLength[46] = '\xff';
    hugeLength[47] = '\x7f';
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"parent folder", replaced("aa\\x.txt", "..\\x.txt")},
        {"absolute path", replaced("Zy.txt", "\\y.txt")},
        {"truncated", good.substr(0, good.size() - 10)},
        {"claims a huge size", hugeLength},
        {"not a cabinet", "MSCF but not really a cabinet"},
        {"empty", ""},
    };
    std::string out = scratch_.Sub("out");
    // This is where "..\x.txt" would resolve from "out".
    std::string outside = scratch_.Path() + "/x.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(source_ + "bad.cab", c.bytes);
        WriteFile(out + "y.txt", "existing");
        // Every case is refused as a whole, leaving the existing "y.txt" and no temp file.
        EXPECT_EQ(ExtractCabinet(source_ + "bad.cab", out), -1);
        EXPECT_FALSE(Exists(outside));
        EXPECT_FALSE(Exists("/y.txt"));
        EXPECT_EQ(ReadFile(out + "y.txt"), "existing");
        EXPECT_TRUE(TempFilesIn(out).empty());
    }
    // A cabinet path that does not exist also gives -1.
    EXPECT_EQ(ExtractCabinet(source_ + "missing.cab", out), -1);
}

TEST_F(CopyAndExpandTest, CompressedCopyExpandsOrExtracts) {
    // fileUpdate: a ".CAB" anywhere in the upper-cased target path means a cabinet.
    std::string cab = Cabinet("data.cab", {{"inner.txt", "from cabinet"}});
    std::string packed = Compressed("list.dat", kSzddText);
    FileTransfer transfer(settings_, credentials_, host_);
    // With the compressed flag set, the cabinet is extracted into the target and then removed. The
    // host sees 915 and then 965, the latter naming the stored cabinet.
    ASSERT_TRUE(transfer.DownloadFile(nullptr, cab, target_, true));
    EXPECT_EQ(ReadFile(target_ + "inner.txt"), "from cabinet");
    EXPECT_FALSE(Exists(target_ + "data.cab"));
    EXPECT_EQ(host_.Codes(), (std::vector<int>{915, 965}));
    EXPECT_EQ(host_.statuses[1].text, target_ + "data.cab");

    // An SZDD file is expanded to "list.dat", and its "_" copy is removed.
    ASSERT_TRUE(transfer.DownloadFile(nullptr, packed, target_, true));
    EXPECT_EQ(ReadFile(target_ + "list.dat"), kSzddText);
    EXPECT_FALSE(Exists(target_ + "list.dat_"));

    // keepIntermediateFiles leaves the downloaded cabinet in the target after extraction.
    settings_.keepIntermediateFiles = true;
    ASSERT_TRUE(transfer.DownloadFile(nullptr, cab, target_, true));
    EXPECT_TRUE(Exists(target_ + "data.cab"));

    // Marked compressed but plain: stored as it is.
    WriteFile(source_ + "plain.txt", "plain text");
    ASSERT_TRUE(transfer.DownloadFile(nullptr, source_ + "plain.txt", target_, true));
    EXPECT_EQ(ReadFile(target_ + "plain.txt"), "plain text");
}

TEST_F(CopyAndExpandTest, CompressedHttpDownloadsExpandAfterStoring) {
    std::string cab = Cabinet("Pack.Cab", {{"sub/inner.txt", "inside"}});
    std::string packed = Compressed("list.dat", kSzddText + " over http");
    // The server root is the source folder without its trailing separator, so "/Pack.Cab" maps to
    // the file Cabinet wrote.
    spisotek::testing::HttpTestServer server(source_.substr(0, source_.size() - 1));
    ASSERT_TRUE(server.Start());
    auto session = Connection::OpenSession();
    settings_.transport = Transport::kHttp;
    FileTransfer transfer(settings_, credentials_, host_);

    // "Pack.Cab" in mixed case still counts as a cabinet, and its nested member lands in "sub".
    ASSERT_TRUE(transfer.DownloadFile(session.get(), server.Url("/Pack.Cab"), target_, true));
    EXPECT_EQ(ReadFile(target_ + "sub/inner.txt"), "inside");
    EXPECT_FALSE(Exists(target_ + "Pack.Cab"));
    ASSERT_TRUE(transfer.DownloadFile(session.get(), server.Url("/list.dat_"), target_, true));
    EXPECT_EQ(ReadFile(target_ + "list.dat"), kSzddText + " over http");
    // The downloaded list holds the names as stored, before extraction or expansion.
    EXPECT_EQ(host_.downloaded,
              (std::vector<std::string>{target_ + "Pack.Cab", target_ + "list.dat_"}));
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
