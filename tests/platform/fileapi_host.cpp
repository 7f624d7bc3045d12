// The file API on a host folder: Windows results and names matched in any case, as the program
// expects of drive_c and CD-ROM folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/fileapi.h"
#include "platform/fileapipath.h"
#include "platform/lasterror.h"
#include "support/fatdrive.h"

using namespace platform;

namespace {

// gtest builds a new fixture, and so a new DriveFixture, for every test in this suite.
class HostFiles : public ::testing::Test {
protected:
    DriveFixture drive{VolumeKind{16, false, 16}};
};

TEST_F(HostFiles, NamesMatchInAnyCaseAndNewNamesKeepTheirs) {
    ASSERT_TRUE(createDirectory("C:\\Program Files"));
    ASSERT_TRUE(createDirectory("c:\\program files\\CorvaneZentrik"));
    ASSERT_TRUE(putFile("C:\\PROGRAM FILES\\corvanezentrik\\Zentrik.exe", "exe"));
    // The host spelling is the one each part had when it was made: "Program Files" from the first
    // call and "CorvaneZentrik" from the second, though that call named the parent in lower case.
    EXPECT_TRUE(
        std::filesystem::exists(drive.hostRoot + "/Program Files/CorvaneZentrik/Zentrik.exe"));
    EXPECT_EQ(getFile("C:\\program files\\CORVANEZENTRIK\\zentrik.EXE"), "exe");
    // Windows path forms: doubled separators, forward slashes, "." and "..", \\?\ prefix,
    // trailing dots.
    for (const char* path : {"C:\\Program Files\\\\CorvaneZentrik\\Zentrik.exe",
                             "C:/Program Files/CorvaneZentrik/Zentrik.exe",
                             "C:\\Program Files\\.\\x\\..\\CorvaneZentrik\\Zentrik.exe",
                             "\\\\?\\C:\\Program Files\\CorvaneZentrik\\Zentrik.exe",
                             "C:\\Program Files\\CorvaneZentrik\\Zentrik.exe."})
        EXPECT_EQ(getFile(path), "exe") << path;
    // A create that differs only in case finds the existing folder and fails instead of making a
    // sibling.
    EXPECT_FALSE(createDirectory("C:\\PROGRAM FILES"));
    EXPECT_EQ(getLastError(), ERROR_ALREADY_EXISTS);
    // getFile gives a failure as its last error in angle brackets: 2 when only the file is
    // missing, 3 when a folder, the volume or the drive letter is.
    EXPECT_EQ(getFile("C:\\Program Files\\nothing.txt"), "<error 2>");
    EXPECT_EQ(getFile("C:\\Nothing\\nothing.txt"), "<error 3>");
    EXPECT_EQ(getFile("Q:\\x.txt"), "<error 3>");
    EXPECT_EQ(getFile("relative\\x.txt"), "<error 3>");
}

TEST_F(HostFiles, ListingsGiveDotEntriesFirstThenNamesInOrder) {
    ASSERT_TRUE(createDirectory("C:\\freeDos"));
    for (const char* name : {"KERNEL.SYS", "COMMAND.COM", "autoexec.bat"})
        ASSERT_TRUE(putFile(std::string("C:\\freeDos\\") + name, name));
    ASSERT_TRUE(createDirectory("C:\\freeDos\\sub"));
    // Dot entries come first, then names in byte order, so upper-case names sort before
    // autoexec.bat and sub.
    EXPECT_EQ(listNames("C:\\freeDos\\*"), ".|..|COMMAND.COM|KERNEL.SYS|autoexec.bat|sub");
    EXPECT_EQ(listNames("c:\\FREEDOS\\*.sys"), "KERNEL.SYS");
    EXPECT_EQ(listNames("C:\\*"), "freeDos");
    // An existing folder with no match gives error 2, and a missing folder gives error 3.
    EXPECT_EQ(listNames("C:\\freeDos\\*.none"), "<error 2>");
    EXPECT_EQ(listNames("C:\\none\\*"), "<error 3>");
}

TEST_F(HostFiles, ReadOnlyHiddenAndSystemFilesBehaveAsOnWindows) {
    ASSERT_TRUE(putFile("C:\\KERNEL.SYS", "old"));
    ASSERT_TRUE(putFile("C:\\NEW.SYS", "new"));
    // A freshly written file carries only the archive attribute.
    EXPECT_EQ(getFileAttributes("C:\\KERNEL.SYS"), FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(setFileAttributes("C:\\KERNEL.SYS", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(getFileAttributes("C:\\KERNEL.SYS") & FILE_ATTRIBUTE_READONLY,
              FILE_ATTRIBUTE_READONLY);
    // Refused even to the host's administrator, who could otherwise write anything.
    EXPECT_FALSE(deleteFile("C:\\KERNEL.SYS"));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(openFile("C:\\KERNEL.SYS", GENERIC_WRITE, OPEN_EXISTING));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(copyFile("C:\\NEW.SYS", "C:\\KERNEL.SYS", false));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    // Archive plus NORMAL clears read-only, after which copying over the file replaces its
    // content.
    ASSERT_TRUE(
        setFileAttributes("C:\\KERNEL.SYS", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(copyFile("C:\\NEW.SYS", "C:\\KERNEL.SYS", false));
    EXPECT_EQ(getFile("C:\\KERNEL.SYS"), "new");
    EXPECT_FALSE(copyFile("C:\\NEW.SYS", "C:\\KERNEL.SYS", true));
    EXPECT_EQ(getLastError(), ERROR_FILE_EXISTS);
    // Both names differ only in case and so are the same file; the copy is refused and the content
    // stays "new".
    EXPECT_FALSE(copyFile("C:\\KERNEL.SYS", "C:\\kernel.sys", false));
    EXPECT_EQ(getLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(getFile("C:\\KERNEL.SYS"), "new");
    EXPECT_TRUE(deleteFile("C:\\kernel.SYS"));
}

TEST_F(HostFiles, FoldersAreRemovedOnlyWhenEmpty) {
    ASSERT_TRUE(createDirectory("C:\\Guide"));
    ASSERT_TRUE(putFile("C:\\Guide\\index.html", "i"));
    // Each call refuses the other kind of entry: removeDirectory on a file gives ERROR_DIRECTORY,
    // and deleteFile on a folder gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(removeDirectory("C:\\Guide"));
    EXPECT_EQ(getLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(removeDirectory("C:\\Guide\\index.html"));
    EXPECT_EQ(getLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(deleteFile("C:\\Guide"));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(deleteFile("C:\\Guide\\INDEX.HTML"));
    EXPECT_TRUE(removeDirectory("C:\\guide"));
    // Once removed, the folder has no attributes left to read.
    EXPECT_EQ(getFileAttributes("C:\\Guide"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HostFiles, DrivesAndSpaceAreReported) {
    // One bit per letter with A as bit 0: C is 4 and E is 16, so the mask is 20 and no other
    // letter has a volume.
    EXPECT_EQ(getLogicalDrives(), (1u << 2) | (1u << 4));
    EXPECT_EQ(getDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(getDriveType("e:\\"), DRIVE_REMOVABLE);
    EXPECT_EQ(getDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
    std::uint64_t free = 0, total = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("C:\\", &free, &total, nullptr));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    std::uint32_t spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(getDiskFreeSpace("C:\\", &spc, &bps, &freeClusters, &totalClusters));
    EXPECT_EQ(bps, 512u);
    EXPECT_GT(totalClusters, 0u);
    // Asking for space on a letter with no volume fails with ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(getDiskFreeSpaceEx("Q:\\", &free, &total, nullptr));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
}

// Matching ignores case, and "*.*" also takes a name without a dot. "?" stands for exactly one
// character, so KRNEL.SYS fails, and the whole name must match, so KERNEL.SYSX is not *.sys.
TEST(WindowsPaths, PatternsMatchAsOnWindows) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "anything.txt", true},          {"*.*", "NODOT", true},
        {"*.SYS", "kernel.sys", true},        {"*.sys", "KERNEL.SYSX", false},
        {"K?RNEL.*", "KERNEL.SYS", true},     {"K?RNEL.*", "KRNEL.SYS", false},
        {"a*b*c", "aXXbYYc", true},           {"a*b*c", "aXXbYY", false},
        {"COMMAND.COM", "command.com", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

} // namespace
