// The FAT view against tools no one here wrote: what it writes, mtools reads and fsck.fat finds
// clean; what mtools writes, it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "support/fatdrive.h"

using namespace platform;

namespace {

// Each test gets its own DriveFixture for the VolumeKind, so writes never carry over between
// tests.
class FatInterop : public ::testing::TestWithParam<VolumeKind> {
protected:
    DriveFixture drive{GetParam()};

    // mdir -/ -b lists the whole tree, one path per line. Only lines starting with "::/" are kept,
    // without that prefix, so paths look like those in the tests; a set makes the order not
    // matter.
    std::set<std::string> mtoolsTree() {
        std::string out;
        EXPECT_EQ(testsupport::mtools(drive.image, "mdir", {"-/", "-b", "::/"}, &out), 0) << out;
        std::set<std::string> paths;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("::/", 0) == 0) {
                std::string path = line.substr(3);
                // Folders end in '/', which is dropped so they equal the names in expected.
                if (!path.empty() && path.back() == '/') // folders end in '/'
                    path.pop_back();
                paths.insert(path);
            }
        return paths;
    }
    // Returns what mtype prints, the file's content, after checking that the tool exited with 0.
    std::string mtype(const std::string& path) {
        std::string out;
        EXPECT_EQ(testsupport::mtools(drive.image, "mtype", {"::/" + path}, &out), 0) << out;
        return out;
    }
};

// Files with many long names make a folder grow past its first cluster.
std::vector<std::string> manyNames() {
    // Each name is far longer than 8.3, so each takes a long-name entry of several slots.
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back("Support file number " + std::to_string(i) + " of the guide.htm");
    return names;
}

TEST_P(FatInterop, WhatTheViewWritesMtoolsReadsAndFsckFindsClean) {
    ASSERT_TRUE(createDirectory("E:\\freeDos"));
    ASSERT_TRUE(createDirectory("E:\\UsersGuideHTML"));
    ASSERT_TRUE(createDirectory("E:\\UsersGuideHTML\\images"));
    const std::pair<std::string, std::string> files[] = {
        {"KERNEL.SYS", "kernel"},
        {"COMMAND.COM", "command"},
        {"Autorun.inf", "[autorun] \r\nicon= Zentrik.exe,0"},
        {"readme.txt", "lower case name"},
        {"freeDos/KERNEL.SYS", "kernel copy"},
        {"freeDos/A long name here.txt", "long"},
        {"UsersGuideHTML/images/Logo picture.png", std::string(5000, 'p')},
    };
    for (const auto& [path, text] : files) {
        std::string windows = "E:\\" + path;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        ASSERT_TRUE(putFile(windows, text)) << path;
    }
    for (const auto& name : manyNames())
        ASSERT_TRUE(putFile("E:\\UsersGuideHTML\\" + name, name)) << name;
    // Some removed again, so the folder has holes that later names reuse.
    for (int i = 0; i < 60; i += 7)
        ASSERT_TRUE(deleteFile("E:\\UsersGuideHTML\\" + manyNames()[i]));
    ASSERT_TRUE(putFile("E:\\UsersGuideHTML\\index.html", "index"));

    // Built on its own: the three folders, every file, the manyNames whose index is not a multiple
    // of 7, and index.html.
    std::set<std::string> expected = {"freeDos", "UsersGuideHTML", "UsersGuideHTML/images"};
    for (const auto& [path, text] : files)
        expected.insert(path);
    for (int i = 0; i < 60; ++i)
        if (i % 7 != 0)
            expected.insert("UsersGuideHTML/" + manyNames()[i]);
    expected.insert("UsersGuideHTML/index.html");
    EXPECT_EQ(mtoolsTree(), expected);
    for (const auto& [path, text] : files)
        EXPECT_EQ(mtype(path), text) << path;
    // Name 59 is the last one written, after the folder had grown past its first cluster.
    EXPECT_EQ(mtype("UsersGuideHTML/" + manyNames()[59]), manyNames()[59]);
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

TEST_P(FatInterop, WhatMtoolsWritesTheViewReads) {
    std::string source = drive.temp.path() + "/source.txt";
    std::string big = drive.temp.path() + "/big.bin";
    testsupport::writeHostFile(source, {'m', 't', 'o', 'o', 'l', 's'});
    std::vector<std::uint8_t> bigData(150000);
    // Byte i is i * 7 mod 256, so a cluster read from the wrong place gives the wrong bytes.
    for (std::size_t i = 0; i < bigData.size(); ++i)
        bigData[i] = static_cast<std::uint8_t>(i * 7);
    testsupport::writeHostFile(big, bigData);
    ASSERT_EQ(testsupport::mtools(drive.image, "mmd", {"::/freeDos"}), 0);
    ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {source, "::/freeDos/KERNEL.SYS"}), 0);
    ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {source, "::/Mixed Case Long Name.txt"}),
              0);
    ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {source, "::/lower.txt"}), 0);
    ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {big, "::/freeDos/BIG.BIN"}), 0);
    for (const auto& name : manyNames())
        ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {source, "::/freeDos/" + name}), 0);

    EXPECT_EQ(getFile("E:\\freeDos\\KERNEL.SYS"), "mtools");
    // Asked in another case than mtools wrote it; the view must match names without case.
    EXPECT_EQ(getFile("E:\\mixed case long name.TXT"), "mtools");
    EXPECT_EQ(getFile("E:\\freeDos\\" + manyNames()[42]), "mtools");
    EXPECT_EQ(getFile("E:\\freeDos\\BIG.BIN"), std::string(bigData.begin(), bigData.end()));
    // The root has no dot entries; names come in the order mtools wrote them.
    EXPECT_EQ(listNames("E:\\*"), "freeDos|Mixed Case Long Name.txt|lower.txt");
    std::string listing = listNames("E:\\freeDos\\*");
    // rfind at 0 tests a prefix only: the dot entries, then entries in the order written; the
    // remaining support files are not compared.
    EXPECT_EQ(listing.rfind(".|..|KERNEL.SYS|BIG.BIN|Support file number 0 of the guide.htm", 0),
              0u)
        << listing;

    // And the view changes it in ways mtools and fsck.fat still accept.
    ASSERT_TRUE(deleteFile("E:\\freeDos\\BIG.BIN"));
    // true makes the copy fail if the target exists.
    ASSERT_TRUE(copyFile("E:\\lower.txt", "E:\\freeDos\\Copied back.txt", true));
    EXPECT_EQ(mtype("freeDos/Copied back.txt"), "mtools");
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

// A FAT16 volume of 16 MiB with no partition and a FAT32 volume of 36 MiB inside a partition.
INSTANTIATE_TEST_SUITE_P(Volumes, FatInterop,
                         ::testing::Values(VolumeKind{16, false, 16}, VolumeKind{32, true, 36}),
                         [](const auto& info) { return PrintToString(info.param); });

} // namespace
