// Install, update and uninstall in a temporary prefix: the files, registry values, menu and
// log-on entries they leave, and that uninstall leaves nothing behind.
#include <gtest/gtest.h>

#include "frontend/recordingfrontend.h"
#include "install/fileops.h"
#include "install/installer.h"
#include "install/menucommands.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/autostart.h"
#include "platform/registry.h"
#include "platform/shelllink.h"
#include "platform/volumes.h"
#include "platform/winpath.h"
#include "resources/strings.h"
#include "support/tempprefix.h"

namespace {

using testsupport::TempPrefix;

// Install folder, relative to prefix.root(). The tests join the two to check host files.
const char* kInstalled = "/prefix/drive_c/Program Files/CorvaneZentrik";

// A program with its two support folders, in a host folder outside the prefix.
struct SourceProgram {
    // Host path of the folder holding the program, prefix.root() + "/cd".
    std::string folder;
    std::string exePath; // Windows path
    // Writes the program with mode 0755, so the installed copy can be checked for the execute bit.
    // content lets the update test tell versions apart.
    explicit SourceProgram(const TempPrefix& prefix, const std::string& content = "program v2") {
        folder = prefix.root() + "/cd";
        TempPrefix::writeFile(folder + "/Zentrik.exe", content, 0755);
        TempPrefix::writeFile(folder + "/UsersGuideHTML/index.html", "<html>guide</html>");
        TempPrefix::writeFile(folder + "/UsersGuideHTML/images/zones.svg", "<svg/>");
        TempPrefix::writeFile(folder + "/freeDos/KERNEL.SYS", "kernel");
        TempPrefix::writeFile(folder + "/freeDos/COMMAND.COM", "command");
        // The installer is given the Windows form of the host path.
        exePath = platform::windowsPathOf(folder + "/Zentrik.exe");
    }
};

// Install context wired to a recording front end, so the messages shown can be compared as data.
struct Harness {
    frontend::RecordingFrontEnd ui;
    install::InstallContext context;
    explicit Harness(const std::string& exePath,
                     install::WindowVariant variant = install::WindowVariant::MainWindow) {
        // context keeps a pointer to this Harness's own ui. Copying or moving a Harness would
        // leave that pointer on the old object.
        context.ui = &ui;
        context.variant = variant;
        context.osKind = 5;
        context.programPath = exePath;
        long seconds = 0;
        // The clock returns 0, 1, 2 … on successive calls, so each run sees the same sequence of
        // times instead of the real clock.
        context.clock = [seconds]() mutable { return seconds++; };
    }
    std::vector<std::string> texts() const { return ui.texts(); }
};

// Loads the resource string with this id, so expected texts follow whatever the resources hold.
std::string text(int id) {
    return resources::loadString(id);
}

TEST(InstallRoundTrip, MainWindowInstallThenUninstallLeavesNothing) {
    TempPrefix prefix;
    SourceProgram source(prefix);
    Harness harness(source.exePath);
    install::StartupItem item;
    install::TargetDrive drive;
    // Entries present before the install may remain after the uninstall.
    std::set<std::string> before = prefix.snapshot();

    // The same command installs when nothing is installed and uninstalls when called again further
    // down.
    EXPECT_EQ(install::RunInstallCommand(harness.context, item, drive),
              install::MenuOutcome::Installed);
    EXPECT_EQ(harness.texts(), std::vector<std::string>{text(462)});
    EXPECT_TRUE(item.checked);
    std::string installed = prefix.root() + kInstalled;
    EXPECT_EQ(TempPrefix::readFile(installed + "/Zentrik.exe"), "program v2");
    EXPECT_TRUE(::access((installed + "/Zentrik.exe").c_str(), X_OK) == 0);
    // An empty, hidden config file is created. UninstallWithoutMarkerKeepsTheFolder shows that a
    // full uninstall depends on this file being there.
    EXPECT_EQ(TempPrefix::readFile(installed + "/ZenTrik.cfg"), "");
    EXPECT_EQ(install::files::getFileAttributes("C:\\Program Files\\CorvaneZentrik\\ZenTrik.cfg") &
                  install::files::FILE_ATTRIBUTE_HIDDEN,
              install::files::FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(TempPrefix::readFile(installed + "/UsersGuideHTML/index.html"), "<html>guide</html>");
    EXPECT_EQ(TempPrefix::readFile(installed + "/UsersGuideHTML/images/zones.svg"), "<svg/>");
    EXPECT_EQ(TempPrefix::readFile(installed + "/freeDos/KERNEL.SYS"), "kernel");
    EXPECT_EQ(TempPrefix::readFile(installed + "/freeDos/COMMAND.COM"), "command");

    // The flags read 7 while the log-on entry is on; RunOnStartupSwitchesTheLogOnEntry shows 3
    // with it off.
    EXPECT_EQ(install::ReadInstallFlags(), 7);
    install::InstallInfo info;
    ASSERT_TRUE(install::ReadInstallInfo(info));
    EXPECT_EQ(info.installPath, "C:\\Program Files\\CorvaneZentrik");
    EXPECT_EQ(info.fileName, "Zentrik.exe");

    // The Start-menu link points at the installed program; the desktop's menu and log-on
    // entries run it.
    std::string link =
        platform::hostPathOf("C:\\Documents and Settings\\user\\Start Menu\\Programs\\Zentrik.lnk");
    std::string linkBytes = TempPrefix::readFile(link);
    std::string target;
    // parseShellLink turns the .lnk bytes back into the Windows target path.
    ASSERT_TRUE(platform::parseShellLink({linkBytes.begin(), linkBytes.end()}, target));
    EXPECT_EQ(target, "C:\\Program Files\\CorvaneZentrik\\Zentrik.exe");
    std::string menu = TempPrefix::readFile(platform::menuEntryPath("Zentrik.lnk"));
    // The menu entry runs the host path of the installed program, in quotes.
    EXPECT_NE(menu.find("Exec=\"" + installed + "/Zentrik.exe\"\n"), std::string::npos) << menu;
    std::string autostart = TempPrefix::readFile(platform::autostartEntryPath(true, "ZenTrik"));
    EXPECT_NE(autostart.find("Exec=\"" + installed + "/Zentrik.exe\" -L -S /silent\n"),
              std::string::npos)
        << autostart;

    // Cleared so that only the uninstall's texts are compared.
    harness.ui.clear();
    EXPECT_EQ(install::RunInstallCommand(harness.context, item, drive),
              install::MenuOutcome::Uninstalled);
    EXPECT_EQ(harness.texts(), std::vector<std::string>{text(460)});
    EXPECT_FALSE(item.checked);
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(install::ReadInstallFlags(), 0);
    platform::RegKey key;
    // A nonzero result means the company key no longer opens after the uninstall.
    EXPECT_NE(platform::regOpenKey(platform::RootKey::LocalMachine, "SOFTWARE\\Corvane Software",
                                   platform::KEY_READ, key),
              0);
    std::set<std::string> after = prefix.snapshot();
    // The prefix's standard folders stay, as they do on any system; nothing else is left.
    for (const std::string& entry : after) {
        // Allowed entries are those present before, anything under the prefix's C drive, and the
        // menu and autostart folders with their parents. Names containing the program folder, .lnk
        // or .desktop are rejected wherever they appear.
        bool standard = before.count(entry) || entry.find("/prefix/drive_c") == 0 ||
                        entry == "/data/applications" || entry == "/config/autostart" ||
                        entry == "/data" || entry == "/config" || entry == "/prefix";
        EXPECT_TRUE(standard) << entry;
        EXPECT_EQ(entry.find("CorvaneZentrik"), std::string::npos) << entry;
        EXPECT_EQ(entry.find(".lnk"), std::string::npos) << entry;
        EXPECT_EQ(entry.find(".desktop"), std::string::npos) << entry;
    }
}

TEST(InstallRoundTrip, OperationsWindowKeepsSupportFoldersAndSaysSo) {
    TempPrefix prefix;
    SourceProgram source(prefix);
    // OperationsWindow reports through captioned message boxes instead of the plain texts
    // MainWindow uses.
    Harness harness(source.exePath, install::WindowVariant::OperationsWindow);
    install::StartupItem item;
    install::TargetDrive drive;
    install::RunInstallCommand(harness.context, item, drive);
    ASSERT_EQ(harness.ui.boxes().size(), 1u);
    EXPECT_EQ(harness.ui.boxes()[0].text,
              "Utility installed to location - C:\\Program Files\\CorvaneZentrik\\Zentrik.exe");
    EXPECT_EQ(harness.ui.boxes()[0].caption, "Zentrik - Install Completed");

    harness.ui.clear();
    // Here the uninstall removes the program files but keeps the support folders, so it reports
    // UninstallIncomplete and asks for manual removal.
    EXPECT_EQ(install::RunInstallCommand(harness.context, item, drive),
              install::MenuOutcome::UninstallIncomplete);
    ASSERT_EQ(harness.ui.boxes().size(), 1u);
    EXPECT_EQ(harness.ui.boxes()[0].text,
              "Installation path (C:\\Program Files\\CorvaneZentrik) information is unable to "
              "remove, Please remove manually");
    EXPECT_EQ(harness.ui.boxes()[0].caption, "Zentrik - Uninstall Error");
    std::string installed = prefix.root() + kInstalled;
    EXPECT_FALSE(TempPrefix::exists(installed + "/Zentrik.exe"));
    EXPECT_FALSE(TempPrefix::exists(installed + "/ZenTrik.cfg")); // "Zentrik.cfg" matches
    EXPECT_TRUE(TempPrefix::exists(installed + "/freeDos/KERNEL.SYS"));
    // The registry flags are cleared even though folders remain.
    EXPECT_EQ(install::ReadInstallFlags(), 0);
}

TEST(InstallRoundTrip, UninstallWithoutMarkerKeepsTheFolder) {
    TempPrefix prefix;
    SourceProgram source(prefix);
    Harness harness(source.exePath);
    install::StartupItem item;
    // {} passes a default TargetDrive.
    install::RunInstallCommand(harness.context, item, {});
    std::string installed = prefix.root() + kInstalled;
    // Deleting the hidden config file makes the next uninstall keep the folder.
    ASSERT_EQ(::unlink((installed + "/ZenTrik.cfg").c_str()), 0);
    harness.ui.clear();
    EXPECT_EQ(install::RunInstallCommand(harness.context, item, {}),
              install::MenuOutcome::UninstallIncomplete);
    // Text 461 is shown in place of 460, which a complete uninstall shows.
    EXPECT_EQ(harness.texts(), std::vector<std::string>{text(461)});
    EXPECT_TRUE(TempPrefix::exists(installed));
    EXPECT_FALSE(TempPrefix::exists(installed + "/Zentrik.exe"));
}

TEST(InstallRoundTrip, InstallingFromTheInstallFolderCopiesNothing) {
    TempPrefix prefix;
    // The program already sits in the install folder, so programPath and the copy target are one
    // file.
    std::string installed = prefix.root() + kInstalled;
    TempPrefix::writeFile(installed + "/Zentrik.exe", "in place", 0755);
    TempPrefix::writeFile(prefix.root() + "/cd/UsersGuideHTML/index.html", "guide");
    // Drive E is a removable drive whose root holds the guide folder.
    prefix.mapLetter('E', prefix.root() + "/cd", platform::DRIVE_REMOVABLE);
    Harness harness("C:\\Program Files\\CorvaneZentrik\\Zentrik.exe");
    // With letter E, the guide is taken from that drive, and the program is not copied over
    // itself.
    EXPECT_TRUE(install::InstallProgram(harness.context, harness.context.programPath, 'E', false));
    EXPECT_EQ(TempPrefix::readFile(installed + "/Zentrik.exe"), "in place");
    EXPECT_TRUE(TempPrefix::exists(installed + "/ZenTrik.cfg"));
    EXPECT_EQ(TempPrefix::readFile(installed + "/UsersGuideHTML/index.html"), "guide");
    install::InstallInfo info;
    EXPECT_TRUE(install::ReadInstallInfo(info));
    EXPECT_TRUE(TempPrefix::exists(platform::menuEntryPath("Zentrik.lnk")));
}

TEST(InstallRoundTrip, CopyFailureShowsTheInstallFailure) {
    TempPrefix prefix;
    // This source program does not exist, so copying it fails.
    Harness harness(platform::windowsPathOf(prefix.root() + "/missing/Zentrik.exe"));
    // 0 passes no drive letter.
    EXPECT_FALSE(install::InstallProgram(harness.context, harness.context.programPath, 0, false));
    EXPECT_EQ(harness.texts(), std::vector<std::string>{text(463)});
    install::InstallInfo info;
    // A failed install records no install info.
    EXPECT_FALSE(install::ReadInstallInfo(info));
}

TEST(InstallRoundTrip, UpdateReplacesAnOlderInstallation) {
    TempPrefix prefix;
    {
        // The older install runs in its own scope, so its Harness is gone before the update's
        // Harness is built.
        SourceProgram old(prefix, "program v1");
        Harness harness(old.exePath);
        install::StartupItem item;
        install::RunInstallCommand(harness.context, item, {});
    }
    std::string installed = prefix.root() + kInstalled;
    // A page only the old install has. The update must remove it.
    TempPrefix::writeFile(installed + "/UsersGuideHTML/stale.html", "old page");
    platform::RegKey key;
    ASSERT_EQ(platform::regOpenKey(platform::RootKey::LocalMachine, install::kProgramKey,
                                   platform::KEY_WRITE, key),
              0);
    // Writing "1", one byte, to v_Minor makes IsUpdateNeeded report true.
    platform::regSetValue(key, "v_Minor", platform::REG_SZ, "1", 1);
    ASSERT_TRUE(install::IsUpdateNeeded());

    SourceProgram source(prefix, "program v2");
    Harness harness(source.exePath);
    // Queued answer to the update prompt; IDOK accepts it.
    harness.ui.queueAnswer(frontend::IDOK);
    // Replaces the program and its support folders: stale.html is gone and zones.svg is present.
    install::UpdateInstalledProgram(harness.context, source.exePath, 0, false);
    EXPECT_EQ(harness.texts(), std::vector<std::string>{text(466)});
    // The first message shown carries icon bitmap 447.
    EXPECT_EQ(harness.ui.messages()[0].iconBitmap, 447);
    EXPECT_EQ(TempPrefix::readFile(installed + "/Zentrik.exe"), "program v2");
    EXPECT_FALSE(install::IsUpdateNeeded());
    EXPECT_FALSE(TempPrefix::exists(installed + "/UsersGuideHTML/stale.html"));
    EXPECT_EQ(TempPrefix::readFile(installed + "/UsersGuideHTML/images/zones.svg"), "<svg/>");

    // Declining leaves everything as it was.
    platform::regSetValue(key, "v_Minor", platform::REG_SZ, "1", 1);
    // Reuses the key still open for writing to make the update needed again.
    Harness declined(source.exePath);
    // IDCANCEL declines the prompt.
    declined.ui.queueAnswer(frontend::IDCANCEL);
    // Marker content, to show that the program is not replaced.
    TempPrefix::writeFile(installed + "/Zentrik.exe", "kept", 0755);
    install::UpdateInstalledProgram(declined.context, source.exePath, 0, false);
    EXPECT_EQ(TempPrefix::readFile(installed + "/Zentrik.exe"), "kept");
    // Declining leaves v_Minor as written, so an update is still needed.
    EXPECT_TRUE(install::IsUpdateNeeded());
}

TEST(InstallRoundTrip, RunOnStartupSwitchesTheLogOnEntry) {
    TempPrefix prefix;
    SourceProgram source(prefix);
    Harness harness(source.exePath);
    install::StartupItem item;
    // Switching on when nothing is installed installs first.
    EXPECT_EQ(install::RunStartupCommand(harness.context, item, {}),
              install::MenuOutcome::StartupOn);
    EXPECT_TRUE(item.checked);
    // The first switch-on also installs, so the flags read 7, the same as after a plain install.
    EXPECT_EQ(install::ReadInstallFlags(), 7);
    EXPECT_TRUE(TempPrefix::exists(platform::autostartEntryPath(true, "ZenTrik")));

    EXPECT_EQ(install::RunStartupCommand(harness.context, item, {}),
              install::MenuOutcome::StartupOff);
    EXPECT_FALSE(item.checked);
    // Switching off takes the flags from 7 to 3 and removes the autostart entry. The install
    // itself stays.
    EXPECT_EQ(install::ReadInstallFlags(), 3);
    EXPECT_FALSE(TempPrefix::exists(platform::autostartEntryPath(true, "ZenTrik")));

    EXPECT_EQ(install::RunStartupCommand(harness.context, item, {}),
              install::MenuOutcome::StartupOn);
    EXPECT_EQ(install::ReadInstallFlags(), 7);
    EXPECT_TRUE(TempPrefix::exists(platform::autostartEntryPath(true, "ZenTrik")));
}

TEST(InstallRoundTrip, InstallCopiesTheProgramOntoALoggedOffDrive) {
    struct Case {
        // The drive has no layout, the drive is secure, a user is logged in, and whether the
        // program must land on the drive.
        bool noLayout, secure, loggedIn, copied;
    };
    const Case cases[] = {
        {true, false, false, true},
        {false, true, false, true},
        {false, true, true, false},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh prefix for each case, so one case's install does not carry into the next.
        TempPrefix prefix;
        SourceProgram source(prefix);
        prefix.mapLetter('E', prefix.root() + "/drive", platform::DRIVE_REMOVABLE);
        Harness harness(source.exePath);
        install::StartupItem item;
        install::TargetDrive drive{'E', false, c.noLayout, c.secure, c.loggedIn};
        install::RunInstallCommand(harness.context, item, drive);
        // The program is copied when the drive has no layout, or is secure and logged off. A
        // logged-in drive, and a drive with a layout that is not secure, get nothing.
        EXPECT_EQ(TempPrefix::exists(prefix.root() + "/drive/Zentrik.exe"), c.copied);
    }
}

} // namespace
