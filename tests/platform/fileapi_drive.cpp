// The file API on an emulated drive's FAT volume: what the program's copies and checks rely on.
#include <gtest/gtest.h>

#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "support/fatdrive.h"

using namespace platform;

namespace {

// Each test gets its own DriveFixture; E: is the emulated drive and C: the host folder.
class DriveFiles : public ::testing::TestWithParam<VolumeKind> {
protected:
    DriveFixture drive{GetParam()};
};

// Byte i is (i * 131 + seed * 7 + i / 511) mod 256; the i / 511 term shifts the pattern, so
// sectors differ. With seed 1, byte 0 is 7 and byte 511 is 66949 mod 256, 133.
std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 511) & 0xFF);
    return s;
}

TEST_P(DriveFiles, FilesOfEverySizeReadBackAsWritten) {
    ASSERT_TRUE(createDirectory("E:\\freeDos"));
    // Empty, sub-sector, exactly a sector, across sector and cluster ends, several clusters.
    const std::size_t sizes[] = {0, 1, 511, 512, 513, 4095, 4097, 70000, 300001};
    // Both loops restart seed at 0 and bump it before use, so the n-th size gets seed n in each.
    unsigned seed = 0;
    for (std::size_t size : sizes) {
        std::string name = "F" + std::to_string(size) + ".BIN";
        std::string data = pattern(size, ++seed);
        ASSERT_TRUE(putFile("E:\\" + name, data)) << name;
        ASSERT_TRUE(putFile("E:\\freeDos\\" + name, data)) << name;
    }
    seed = 0;
    for (std::size_t size : sizes) {
        std::string name = "F" + std::to_string(size) + ".BIN";
        std::string data = pattern(size, ++seed);
        EXPECT_EQ(getFile("E:\\" + name), data) << name;
        // Lower-case drive letter, '/' separators and an upper-case folder name must all reach the
        // same file.
        EXPECT_EQ(getFile("e:/FREEDOS/" + name), data) << name;
        FindData d;
        auto h = findFirstFile("E:\\freeDos\\" + name, d);
        ASSERT_TRUE(h);
        // The size comes from the folder listing, not from reading the file.
        EXPECT_EQ(d.size, size);
    }
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

TEST_P(DriveFiles, WritesAtOffsetsOverwriteExtendAndFillGapsWithZeros) {
    auto f = openFile("E:\\DATA.BIN", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(f);
    std::string a = pattern(10000, 1);
    ASSERT_TRUE(f->write(a.data(), static_cast<std::uint32_t>(a.size()), nullptr));
    // Writes inside the file, overwriting three bytes.
    ASSERT_TRUE(f->setPointer(5000));
    ASSERT_TRUE(f->write("XYZ", 3, nullptr));
    // 20000 is past the 10000-byte end, so bytes 10000 to 19999 become a gap that must read as
    // zeros.
    ASSERT_TRUE(f->setPointer(20000));
    ASSERT_TRUE(f->write("END", 3, nullptr));
    EXPECT_EQ(f->size(), 20003u);
    f.reset();
    std::string expected = a;
    expected.replace(5000, 3, "XYZ");
    // The pattern with XYZ at 5000, ten thousand zeros, then END: 20003 bytes.
    expected += std::string(10000, '\0') + "END";
    EXPECT_EQ(getFile("E:\\DATA.BIN"), expected);

    // Cutting it short gives the clusters back.
    std::uint64_t freeBefore = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &freeBefore, nullptr, nullptr));
    f = openFile("E:\\DATA.BIN", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->setPointer(100));
    // Cuts the file to 100 bytes, freeing every cluster after the first.
    ASSERT_TRUE(f->setEndOfFile());
    f.reset();
    std::uint64_t freeAfter = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &freeAfter, nullptr, nullptr));
    EXPECT_GT(freeAfter, freeBefore);
    EXPECT_EQ(getFile("E:\\DATA.BIN"), a.substr(0, 100));
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

TEST_P(DriveFiles, NamesKeepTheirCaseAndMatchWithoutIt) {
    struct Case {
        const char* name;
        const char* alternate; // the 8.3 name a listing gives besides the name
    };
    // An empty alternate means the name fits 8.3 as it stands. The two long names sharing a start
    // get ~1 and ~2 in the order written; '+' and each non-ASCII character become '_'.
    const Case cases[] = {
        {"KERNEL.SYS", ""},
        {"readme.txt", ""}, // lower case kept through the NT flags, no long name
        {"Autorun.inf", "AUTORUN.INF"},
        {"ZenTrik.cfg", "ZENTRIK.CFG"},
        {"Velmo Drive User Manual.html", "VELMOD~1.HTM"},
        {"Velmo Drive User Guide.html", "VELMOD~2.HTM"},
        {"a+b.txt", "A_B~1.TXT"},
        {"Ünïcødé.txt", "_N_C_D~1.TXT"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(putFile(std::string("E:\\") + c.name, c.name)) << c.name;
    for (const auto& c : cases) {
        FindData d;
        auto h = findFirstFile(std::string("E:\\") + c.name, d);
        ASSERT_TRUE(h) << c.name;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.alternateName, c.alternate) << c.name;
        // Found again by another case and by the 8.3 name.
        std::string upper = c.name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(getFile("E:\\" + upper), c.name);
        // Only names with an 8.3 alternate can be found by it.
        if (*c.alternate) {
            EXPECT_EQ(getFile(std::string("E:\\") + c.alternate), c.name);
        }
    }
    // A name taken in another case is the same file.
    EXPECT_FALSE(openFile("E:\\kernel.sys", GENERIC_WRITE, CREATE_NEW));
    EXPECT_EQ(getLastError(), ERROR_FILE_EXISTS);
}

TEST_P(DriveFiles, ListingsGiveDotEntriesFirstInSubFoldersOnly) {
    ASSERT_TRUE(createDirectory("E:\\freeDos"));
    ASSERT_TRUE(createDirectory("E:\\freeDos\\sub"));
    ASSERT_TRUE(putFile("E:\\freeDos\\KERNEL.SYS", "k"));
    ASSERT_TRUE(putFile("E:\\freeDos\\COMMAND.COM", "c"));
    ASSERT_TRUE(putFile("E:\\ROOT.TXT", "r"));
    // Dot entries first, then the order of creation: sub was made before the two files.
    EXPECT_EQ(listNames("E:\\freeDos\\*"), ".|..|sub|KERNEL.SYS|COMMAND.COM");
    EXPECT_EQ(listNames("E:\\freeDos\\sub\\*"), ".|..");
    EXPECT_EQ(listNames("E:\\*"), "freeDos|ROOT.TXT");
    EXPECT_EQ(listNames("E:\\freeDos\\*.SYS"), "KERNEL.SYS");
    // No match gives error 2, ERROR_FILE_NOT_FOUND; a missing folder gives error 3,
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(listNames("E:\\freeDos\\*.none"), "<error 2>");
    EXPECT_EQ(listNames("E:\\missing\\*"), "<error 3>");
    FindData d;
    // The first entry of a subfolder listing is ".", a folder.
    auto h = findFirstFile("E:\\freeDos\\*", d);
    ASSERT_TRUE(h);
    EXPECT_EQ(d.attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_P(DriveFiles, FolderCreationAndRemovalGiveWindowsResults) {
    ASSERT_TRUE(createDirectory("E:\\freeDos"));
    ASSERT_TRUE(putFile("E:\\freeDos\\KERNEL.SYS", "k"));
    ASSERT_TRUE(putFile("E:\\FILE.TXT", "f"));
    struct Case {
        bool (*op)(const std::string&);
        const char* path;
        bool ok;
        std::uint32_t error;
    };
    // Rows run in order and later ones depend on earlier ones: freeDos is not empty until
    // KERNEL.SYS is deleted, and FILE.TXT is deleted once, then again.
    const Case cases[] = {
        {createDirectory, "E:\\freeDos", false, ERROR_ALREADY_EXISTS},
        {createDirectory, "E:\\FREEDOS", false, ERROR_ALREADY_EXISTS},
        {createDirectory, "E:\\FILE.TXT", false, ERROR_ALREADY_EXISTS},
        {createDirectory, "E:\\no\\such", false, ERROR_PATH_NOT_FOUND},
        {createDirectory, "E:\\bad|name", false, ERROR_INVALID_NAME},
        {removeDirectory, "E:\\freeDos", false, ERROR_DIR_NOT_EMPTY},
        {removeDirectory, "E:\\FILE.TXT", false, ERROR_DIRECTORY},
        {removeDirectory, "E:\\nothing", false, ERROR_FILE_NOT_FOUND},
        {deleteFile, "E:\\freeDos", false, ERROR_ACCESS_DENIED},
        {deleteFile, "E:\\freeDos\\KERNEL.SYS", true, ERROR_SUCCESS},
        {removeDirectory, "E:\\freeDos", true, ERROR_SUCCESS},
        {deleteFile, "E:\\FILE.TXT", true, ERROR_SUCCESS},
        {deleteFile, "E:\\FILE.TXT", false, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // A value no call sets, so a success must really set the last error to ERROR_SUCCESS.
        setLastError(0xDEAD);
        EXPECT_EQ(c.op(c.path), c.ok) << c.path;
        EXPECT_EQ(getLastError(), c.error) << c.path;
    }
    // Everything is gone, so the root listing finds nothing.
    EXPECT_EQ(listNames("E:\\*"), "<error 2>");
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

TEST_P(DriveFiles, CopiesReplaceOnlyWhatWindowsWouldReplace) {
    ASSERT_TRUE(putFile("C:\\KERNEL.SYS", "new kernel"));
    ASSERT_TRUE(putFile("E:\\KERNEL.SYS", "old kernel"));

    // true fails when the target exists and leaves the old content.
    EXPECT_FALSE(copyFile("C:\\KERNEL.SYS", "E:\\KERNEL.SYS", true));
    EXPECT_EQ(getLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "old kernel");

    // A read-only, hidden or system copy on the drive stays until its attributes are cleared.
    for (std::uint32_t attribute :
         {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        // Each attribute alone must block an overwrite with ERROR_ACCESS_DENIED.
        ASSERT_TRUE(setFileAttributes("E:\\KERNEL.SYS", attribute));
        EXPECT_FALSE(copyFile("C:\\KERNEL.SYS", "E:\\KERNEL.SYS", false)) << attribute;
        EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "old kernel");
        // Normal and archive, as the boot-disk copy sets them.
        ASSERT_TRUE(
            setFileAttributes("E:\\KERNEL.SYS", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(getFileAttributes("E:\\KERNEL.SYS"), FILE_ATTRIBUTE_ARCHIVE);
    }
    EXPECT_TRUE(copyFile("C:\\KERNEL.SYS", "E:\\KERNEL.SYS", false));
    EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "new kernel");

    // A copy onto itself fails and leaves the file as it was.
    EXPECT_FALSE(copyFile("E:\\KERNEL.SYS", "e:\\kernel.sys", false));
    EXPECT_EQ(getLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "new kernel");

    // Attributes travel with the copy, with archive set; back to the host too.
    ASSERT_TRUE(putFile("E:\\ZenTrik.cfg", ""));
    ASSERT_TRUE(setFileAttributes("E:\\ZenTrik.cfg", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(copyFile("E:\\ZenTrik.cfg", "E:\\COPY.CFG", true));
    EXPECT_EQ(getFileAttributes("E:\\COPY.CFG"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(copyFile("E:\\KERNEL.SYS", "C:\\BACK.SYS", true));
    // Written as BACK.SYS, read back as back.sys on the host side.
    EXPECT_EQ(getFile("C:\\back.sys"), "new kernel");

    // A missing source reports ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(copyFile("E:\\MISSING", "E:\\X", false));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

TEST_P(DriveFiles, AttributesAreKeptAndReadOnlyFilesResistChange) {
    ASSERT_TRUE(putFile("E:\\FILE.TXT", "x"));
    EXPECT_EQ(getFileAttributes("E:\\FILE.TXT"), FILE_ATTRIBUTE_ARCHIVE);
    // Each set must read back exactly; NORMAL alone reads back as NORMAL. The last set leaves the
    // file read-only for the checks after the loop.
    const std::uint32_t sets[] = {
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY};
    for (std::uint32_t a : sets) {
        ASSERT_TRUE(setFileAttributes("E:\\FILE.TXT", a));
        EXPECT_EQ(getFileAttributes("E:\\FILE.TXT"), a);
    }
    EXPECT_FALSE(deleteFile("E:\\FILE.TXT"));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    // Opening a read-only file for writing is refused as well as deleting it.
    EXPECT_FALSE(openFile("E:\\FILE.TXT", GENERIC_WRITE, OPEN_EXISTING));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(getFile("E:\\FILE.TXT"), "x");
    EXPECT_EQ(getFileAttributes("E:\\NOPE.TXT"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getFileAttributes("E:\\NOPE\\X.TXT"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(getFileAttributes("E:\\"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_P(DriveFiles, FreeSpaceFollowsWritesInBothForms) {
    std::uint64_t free0 = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free0, &total, &totalFree));
    EXPECT_EQ(free0, totalFree);
    // Means total >= free0: free space never exceeds the volume.
    EXPECT_GT(total, free0 - 1);
    std::uint32_t spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(getDiskFreeSpace("E:\\", &spc, &bps, &freeClusters, &totalClusters));
    EXPECT_EQ(bps, 512u);
    // The two forms must agree: free clusters times cluster bytes equals the bytes form.
    EXPECT_EQ(std::uint64_t{freeClusters} * spc * bps, free0);
    EXPECT_EQ(std::uint64_t{totalClusters} * spc * bps, total);
    // The zone is sizeMiB; the volume fills most of it.
    EXPECT_LE(total, std::uint64_t{GetParam().sizeMiB} << 20);
    EXPECT_GT(total, (std::uint64_t{GetParam().sizeMiB} << 20) * 8 / 10);

    std::uint64_t clusterBytes = std::uint64_t{spc} * bps;
    // Three clusters and one byte: the last byte takes a fourth cluster. With 2048-byte clusters,
    // 6145 bytes take 8192.
    ASSERT_TRUE(putFile("E:\\BIG.BIN", pattern(static_cast<std::size_t>(clusterBytes * 3 + 1), 3)));
    std::uint64_t free1 = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free1, nullptr, nullptr));
    EXPECT_EQ(free0 - free1, clusterBytes * 4);
    ASSERT_TRUE(deleteFile("E:\\BIG.BIN"));
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free1, nullptr, nullptr));
    // Deleting gives back exactly the four clusters.
    EXPECT_EQ(free1, free0);
}

TEST_P(DriveFiles, WriteProtectAndOfflineAreFeltAsOnARealDisk) {
    ASSERT_TRUE(createDirectory("E:\\freeDos"));
    ASSERT_TRUE(putFile("E:\\KERNEL.SYS", "k"));
    auto image = testsupport::readHostFile(drive.image.path);

    // With write protection every kind of change is refused with ERROR_WRITE_PROTECT.
    drive.endpoint->writeProtected = true;
    EXPECT_FALSE(putFile("E:\\NEW.TXT", "n"));
    EXPECT_EQ(getLastError(), ERROR_WRITE_PROTECT);
    EXPECT_FALSE(createDirectory("E:\\NEWDIR"));
    EXPECT_EQ(getLastError(), ERROR_WRITE_PROTECT);
    EXPECT_FALSE(deleteFile("E:\\KERNEL.SYS"));
    EXPECT_EQ(getLastError(), ERROR_WRITE_PROTECT);
    EXPECT_FALSE(setFileAttributes("E:\\KERNEL.SYS", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(getLastError(), ERROR_WRITE_PROTECT);
    EXPECT_FALSE(copyFile("E:\\KERNEL.SYS", "E:\\COPY.SYS", true));
    EXPECT_EQ(getLastError(), ERROR_WRITE_PROTECT);
    // Reading goes on.
    EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "k");
    EXPECT_EQ(listNames("E:\\*"), "freeDos|KERNEL.SYS");
    std::uint64_t free = 0;
    EXPECT_TRUE(getDiskFreeSpaceEx("E:\\", &free, nullptr, nullptr));
    // The image file stays byte for byte as it was, so nothing at all was written while protected.
    EXPECT_EQ(testsupport::readHostFile(drive.image.path), image);

    drive.endpoint->writeProtected = false;
    drive.endpoint->offline = true;
    EXPECT_EQ(getFileAttributes("E:\\KERNEL.SYS"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(getLastError(), ERROR_NOT_READY);
    // Error 21 is ERROR_NOT_READY, as the listing renders it.
    EXPECT_EQ(listNames("E:\\*"), "<error 21>");
    EXPECT_FALSE(getDiskFreeSpaceEx("E:\\", &free, nullptr, nullptr));
    EXPECT_EQ(getLastError(), ERROR_NOT_READY);
    EXPECT_FALSE(putFile("E:\\NEW.TXT", "n"));
    EXPECT_EQ(getLastError(), ERROR_NOT_READY);

    drive.endpoint->offline = false;
    // Once back online, the file reads as before.
    EXPECT_EQ(getFile("E:\\KERNEL.SYS"), "k");
}

TEST_P(DriveFiles, AFullDiskRefusesTheWriteAndKeepsNothingHalfWritten) {
    std::uint64_t free0 = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free0, nullptr, nullptr));
    // One byte more than the free space, put on the host as C:\big.bin.
    std::string tooBig = pattern(static_cast<std::size_t>(free0 + 1), 9);
    testsupport::writeHostFile(drive.hostRoot + "/big.bin",
                               std::vector<std::uint8_t>(tooBig.begin(), tooBig.end()));
    EXPECT_FALSE(copyFile("C:\\big.bin", "E:\\BIG.BIN", false));
    EXPECT_EQ(getLastError(), ERROR_DISK_FULL);
    // A refused copy leaves no partial file behind and gives every cluster back.
    EXPECT_EQ(getFileAttributes("E:\\BIG.BIN"), INVALID_FILE_ATTRIBUTES);
    std::uint64_t free1 = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free1, nullptr, nullptr));
    EXPECT_EQ(free1, free0);

    // Filling it exactly works; one byte more is refused on its own.
    ASSERT_TRUE(putFile("E:\\FILL.BIN", tooBig.substr(0, static_cast<std::size_t>(free0))));
    ASSERT_TRUE(getDiskFreeSpaceEx("E:\\", &free1, nullptr, nullptr));
    EXPECT_EQ(free1, 0u);
    auto f = openFile("E:\\FILL.BIN", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(f);
    // The pointer at the file's end, so one more byte needs a new cluster that does not exist.
    ASSERT_TRUE(f->setPointer(free0));
    EXPECT_FALSE(f->write("x", 1, nullptr));
    EXPECT_EQ(getLastError(), ERROR_DISK_FULL);
    f.reset();
    // The refused write leaves the content as it was.
    EXPECT_EQ(getFile("E:\\FILL.BIN"), tooBig.substr(0, static_cast<std::size_t>(free0)));
    std::string report;
    EXPECT_TRUE(testsupport::fsckClean(drive.image, &report)) << report;
}

// FAT16 of 16 MiB with no partition, FAT16 of 20 MiB in a partition and FAT32 of 36 MiB in a
// partition.
INSTANTIATE_TEST_SUITE_P(Volumes, DriveFiles,
                         ::testing::Values(VolumeKind{16, false, 16}, VolumeKind{16, true, 20},
                                           VolumeKind{32, true, 36}),
                         [](const auto& info) { return PrintToString(info.param); });

} // namespace
