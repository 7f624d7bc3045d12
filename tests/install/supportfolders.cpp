// Support folders, shortcut names, marker files and the self-delete batch.
#include <gtest/gtest.h>

#include "frontend/recordingfrontend.h"
#include "install/markerfile.h"
#include "install/programshortcut.h"
#include "install/selfdelete.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/volumes.h"
#include "resources/strings.h"
#include "support/tempprefix.h"

namespace {

using testsupport::TempPrefix;

// Trailing '.', 'e' and 'x' characters are stripped case-sensitively, and ".lnk" is appended. For
// example, "Tax.exe" loses "e", "x", "e", "." and then the "x" of "Tax", stopping at "a" to give
// "Ta.lnk". Upper-case "EXE" is kept.
TEST(Shortcut, NameDropsTrailingLettersOfExe) {
    struct Case {
        const char* file;
        const char* link;
    };
    const Case cases[] = {
        {"Zentrik.exe", "Zentrik.lnk"}, {"Sample.exe", "Sampl.lnk"}, {"zentrik", "zentrik.lnk"},
        {"Box.EXE", "Box.EXE.lnk"},     {"exe.exe", ".lnk"},         {"Tax.exe", "Ta.lnk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(install::shortcutName(c.file), c.link) << c.file;
}

// The batch loops over the delete until the file no longer exists, and each line ends in CRLF.
TEST(SelfDelete, BatchHoldsThreeLinesAndNothingAfter) {
    std::string text;
    ASSERT_TRUE(install::selfDeleteBatchText("C:\\Temp\\Zentrik.exe", text));
    EXPECT_EQ(text,
              ":Repeat\r\ndel \"C:\\Temp\\Zentrik.exe\"\r\nif exist \"C:\\Temp\\Zentrik.exe\" "
              "goto Repeat\r\n");
    // A path of 3 + 480 characters is refused, and the call returns false.
    EXPECT_FALSE(install::selfDeleteBatchText("C:\\" + std::string(480, 'x'), text));
}

// A CorUSB.cfg or a ZenTrik.cfg in the program's folder counts as a marker. CreateMarkerFile makes
// an empty ZenTrik.cfg there.
TEST(MarkerFile, EitherNameCounts) {
    TempPrefix prefix;
    const std::string program = "C:\\App\\Zentrik.exe";
    // The program file exists, so only the missing marker makes NoMarkerFile return true.
    TempPrefix::writeFile(prefix.driveC() + "/App/Zentrik.exe", "x");
    EXPECT_TRUE(install::NoMarkerFile(program));
    TempPrefix::writeFile(prefix.driveC() + "/App/CorUSB.cfg", "");
    EXPECT_FALSE(install::NoMarkerFile(program));
    ::unlink((prefix.driveC() + "/App/CorUSB.cfg").c_str());
    install::CreateMarkerFile(program);
    EXPECT_FALSE(install::NoMarkerFile(program));
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/App/ZenTrik.cfg"), "");
}

// On a drive, an empty folder is enough, and the path is returned in drive-letter form.
TEST(SupportFolders, EmptyFolderOnADriveIsFound) {
    TempPrefix prefix;
    prefix.mapLetter('E', prefix.root() + "/e", platform::DRIVE_REMOVABLE);
    std::string path;
    EXPECT_FALSE(install::FindFolderOnDrive('E', path, install::kUserGuide));
    std::filesystem::create_directories(prefix.root() + "/e/UsersGuideHTML");
    EXPECT_TRUE(install::FindFolderOnDrive('E', path, install::kUserGuide));
    EXPECT_EQ(path, "E:\\UsersGuideHTML");
}

// In the installed folder, the guide must hold a file with content. A folder of empty files is no
// source for FindInstalledFolder, although InstalledFolderExists already reports the folder.
TEST(SupportFolders, InstalledGuideOfEmptyFilesIsNoSource) {
    TempPrefix prefix;
    install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe");
    install::WriteInstallFlags(3);
    std::string guide = prefix.driveC() + "/Program Files/CorvaneZentrik/UsersGuideHTML";
    TempPrefix::writeFile(guide + "/empty.html", "");
    std::string path;
    EXPECT_FALSE(install::FindInstalledFolder(path, install::kUserGuide));
    EXPECT_TRUE(install::InstalledFolderExists(install::kUserGuide));
    TempPrefix::writeFile(guide + "/index.html", "guide");
    EXPECT_TRUE(install::FindInstalledFolder(path, install::kUserGuide));
    EXPECT_EQ(path, "C:\\Program Files\\CorvaneZentrik\\UsersGuideHTML");
}

TEST(SupportFolders, GuideFromTheCdAfterOneInsertMessage) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.driveC() + "/App/Zentrik.exe", "x");
    std::filesystem::create_directories(prefix.driveC() + "/Dest");
    frontend::RecordingFrontEnd ui;
    install::InstallContext context;
    context.ui = &ui;
    long now = 100;
    int readings = 0;
    // Each reading advances the clock by one second and is counted, so the distance now moved
    // shows how long the wait lasted.
    context.clock = [&] {
        ++readings;
        return now++;
    };
    // Nothing anywhere: the message once, a wait of more than two seconds, no copy.
    install::CopyHelpFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 0);
    // The insert message appears exactly once, with its own title picture.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{resources::loadString(459)});
    EXPECT_EQ(ui.messages()[0].titleBitmap, 348);
    EXPECT_GE(now - 100, 4); // start, then readings until more than 2 seconds have passed
    EXPECT_FALSE(TempPrefix::exists(prefix.driveC() + "/Dest/UsersGuideHTML"));

    // The FreeDOS search says nothing and does not wait.
    ui.clear();
    // The reading count is reset, so the FreeDOS search's use of the clock is checked on its own.
    readings = 0;
    install::CopyFreeDosFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 0);
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(readings, 0);

    // A CD holding the program gives both folders.
    prefix.mapLetter('F', prefix.root() + "/cd", platform::DRIVE_CDROM);
    TempPrefix::writeFile(prefix.root() + "/cd/Zentrik.exe", "x");
    TempPrefix::writeFile(prefix.root() + "/cd/UsersGuideHTML/index.html", "guide");
    TempPrefix::writeFile(prefix.root() + "/cd/UsersGuideHTML/images/a.svg", "<svg/>");
    TempPrefix::writeFile(prefix.root() + "/cd/freeDos/KERNEL.SYS", "kernel");
    ui.clear();
    install::CopyHelpFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 0);
    install::CopyFreeDosFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 0);
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/Dest/UsersGuideHTML/index.html"), "guide");
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/Dest/UsersGuideHTML/images/a.svg"),
              "<svg/>");
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/Dest/freeDos/KERNEL.SYS"), "kernel");
}

// The drive passed in is searched first, then removable drives from C upwards. With 0, G is the
// only drive holding the folder, so it is used.
TEST(SupportFolders, RemovableDrivesAreSearchedFromCUpwards) {
    TempPrefix prefix;
    prefix.mapLetter('E', prefix.root() + "/e", platform::DRIVE_REMOVABLE);
    prefix.mapLetter('G', prefix.root() + "/g", platform::DRIVE_REMOVABLE);
    TempPrefix::writeFile(prefix.root() + "/g/freeDos/KERNEL.SYS", "from g");
    TempPrefix::writeFile(prefix.driveC() + "/App/Zentrik.exe", "x");
    std::filesystem::create_directories(prefix.driveC() + "/Dest");
    install::InstallContext context;
    install::CopyFreeDosFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 0);
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/Dest/freeDos/KERNEL.SYS"), "from g");
    // The drive named first wins.
    TempPrefix::writeFile(prefix.root() + "/e/freeDos/KERNEL.SYS", "from e");
    install::CopyFreeDosFolder(context, "C:\\App\\Zentrik.exe", "C:\\Dest\\Zentrik.exe", 'E');
    EXPECT_EQ(TempPrefix::readFile(prefix.driveC() + "/Dest/freeDos/KERNEL.SYS"), "from e");
}

// The program and the destination are the same file in the install folder, which already holds the
// guide.
TEST(SupportFolders, SourceThatIsTheDestinationIsLeftAsItIs) {
    TempPrefix prefix;
    std::string folder = prefix.driveC() + "/Program Files/CorvaneZentrik";
    TempPrefix::writeFile(folder + "/Zentrik.exe", "x");
    TempPrefix::writeFile(folder + "/UsersGuideHTML/index.html", "guide");
    install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe");
    install::WriteInstallFlags(3);
    install::InstallContext context;
    install::CopyHelpFolder(context, "C:\\Program Files\\CorvaneZentrik\\Zentrik.exe",
                            "C:\\Program Files\\CorvaneZentrik\\Zentrik.exe", 0);
    EXPECT_EQ(TempPrefix::readFile(folder + "/UsersGuideHTML/index.html"), "guide");
}

// RemoveFreeDos deletes files with content and returns false while any file is left; here the
// empty file remains. Once only the folder is left, the folder goes and the call returns true.
TEST(SupportFolders, RemovalLeavesEmptyFilesAndTheirFolder) {
    TempPrefix prefix;
    std::string folder = prefix.driveC() + "/Dest";
    TempPrefix::writeFile(folder + "/freeDos/KERNEL.SYS", "kernel");
    TempPrefix::writeFile(folder + "/freeDos/EMPTY.TXT", "");
    EXPECT_FALSE(install::RemoveFreeDos("C:\\Dest", false));
    EXPECT_FALSE(TempPrefix::exists(folder + "/freeDos/KERNEL.SYS"));
    EXPECT_TRUE(TempPrefix::exists(folder + "/freeDos/EMPTY.TXT"));
    ::unlink((folder + "/freeDos/EMPTY.TXT").c_str());
    EXPECT_TRUE(install::RemoveFreeDos("C:\\Dest", false));
    EXPECT_FALSE(TempPrefix::exists(folder + "/freeDos"));
    // Nothing to remove: "freeDos" and "help" count as failures, a missing guide as done.
    EXPECT_FALSE(install::RemoveFreeDos("C:\\Dest", false));
    EXPECT_FALSE(install::RemoveGuide("C:\\Dest", 1));
    EXPECT_TRUE(install::RemoveGuide("C:\\Dest", 0));
}

// The source file is 0444, yet the copy must come out writable. The trailing backslash on the
// source path is accepted.
TEST(SupportFolders, ReadOnlyCopiesAreMadeWritable) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.driveC() + "/Src/freeDos/KERNEL.SYS", "kernel", 0444);
    std::filesystem::create_directories(prefix.driveC() + "/Dest");
    install::RefreshFreeDosFolder("C:\\Src\\", "C:\\Dest");
    std::string copy = prefix.driveC() + "/Dest/freeDos/KERNEL.SYS";
    EXPECT_EQ(TempPrefix::readFile(copy), "kernel");
    EXPECT_EQ(::access(copy.c_str(), W_OK), 0);
}

// The clock is read until it shows more than the given seconds past the start. Start 0 with 2
// seconds ends at reading 3, because 2 is not more than 2. Even 0 seconds needs one more reading:
// start 59 ends at 60.
TEST(WaitSeconds, EndsOnceMoreThanTheCountHasPassed) {
    struct Case {
        long start;
        int seconds;
        long end;
    };
    const Case cases[] = {{0, 2, 3}, {58, 2, 61}, {59, 0, 60}};
    for (const Case& c : cases) {
        long now = c.start;
        long last = now;
        // Each call advances now by one, and last keeps the final reading the wait took.
        install::WaitSeconds(c.seconds, [&] { return last = now++; });
        EXPECT_EQ(last, c.end) << c.start;
    }
}

} // namespace
