// Start-up: the operating-system check, the cleaning of the program's own command lines, the
// instance guard, the relaunch from the temporary folder and the choice of the main window.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>

#include "frontend/recordingfrontend.h"
#include "install/settings.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "resources/strings.h"
#include "shell/commandlinecleaning.h"
#include "shell/instanceguard.h"
#include "shell/oskind.h"
#include "shell/startup.h"
#include "shell/startupdecisions.h"
#include "support/tempprefix.h"

namespace {

using testsupport::TempPrefix;

// The kind comes from the platform id together with major and minor. Platform 1, version 4.0 gives
// 0, while 4.10 and later give 2. Platform 2, version 5.0 gives 4, while 4.0, 5.1 and 6.1 give 5.
// Platforms 0 and 3 give 0.
TEST(OsKind, FromTheReportedVersion) {
    struct Case {
        std::uint32_t platform, major, minor;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {0, 3, 10, 0}, {1, 4, 0, 0}, {1, 4, 10, 2}, {1, 4, 90, 2}, {1, 5, 0, 2},
        {2, 4, 0, 5},  {2, 5, 0, 4}, {2, 5, 1, 5},  {2, 6, 1, 5},  {3, 5, 0, 0},
    };
    for (const Case& c : cases) {
        platform::OsVersionInfo info;
        info.platformId = c.platform;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        EXPECT_EQ(shell::osKindOf(info), c.kind) << c.platform << " " << c.major << "." << c.minor;
    }
}

// DetectOsKind reads the version named in the layer's configuration. Each name must map to the
// same kind as the matching version numbers above, and "none" maps to 0.
TEST(OsKind, FollowsTheLayersConfiguration) {
    struct Case {
        const char* version;
        std::uint8_t kind;
    };
    const Case cases[] = {{"95", 0}, {"98", 2}, {"me", 2},  {"2000", 4},
                          {"xp", 5}, {"7", 5},  {"none", 0}};
    for (const Case& c : cases) {
        TempPrefix prefix;
        prefix.setLayerConfig(std::string("windows-version = ") + c.version + "\n");
        EXPECT_EQ(shell::DetectOsKind(), c.kind) << c.version;
    }
}

// The program path is made canonical, so a different case or a ".." step still gives
// C:\Temp\Zentrik.exe, and a missing file gives an empty path. /silent sets silent and
// quietUpdate. /install sets relaunched and quietUpdate. /removeE sets relaunched and the source
// drive E but not quietUpdate. -L -S alone sets nothing.
TEST(CommandLine, TheProgramsOwnCommandLines) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.driveC() + "/Temp/Zentrik.exe", "x", 0755);
    TempPrefix::writeFile(prefix.driveC() + "/Program Files/Corvane Zentrik/silent", "x", 0755);
    const std::string exe = "C:\\Temp\\Zentrik.exe";
    struct Case {
        std::string line;
        std::string exePath;
        bool silent, relaunched, quiet;
        char drive;
    };
    const Case cases[] = {
        {"\"" + exe + "\"", exe, false, false, false, 0},
        {"\"" + exe + "\" ", exe, false, false, false, 0},
        {"\"" + exe + "\" -L -S /silent", exe, true, false, true, 0},
        {"\"" + exe + "\" -L -S /install", exe, false, true, true, 0},
        {"\"" + exe + "\" -L -S /install /silent", exe, true, true, true, 0},
        {"\"" + exe + "\" -L -S /removeE", exe, false, true, false, 'E'},
        {"\"c:\\temp\\zentrik.exe\" -L -S", exe, false, false, false, 0}, // canonical case
        {"\"C:\\Temp\\..\\Temp\\Zentrik.exe\"", exe, false, false, false, 0},
        {"\"C:\\Temp\\Missing.exe\" -L -S", "", false, false, false, 0},
        // A program whose name ends in letters of a switch keeps them.
        {"\"C:\\Program Files\\Corvane Zentrik\\silent\" -L -S /silent",
         "C:\\Program Files\\Corvane Zentrik\\silent", true, false, true, 0},
    };
    for (const Case& c : cases) {
        shell::StartupValues values = shell::CleanCommandLine(c.line);
        EXPECT_EQ(values.exePath, c.exePath) << c.line;
        EXPECT_EQ(values.silent, c.silent) << c.line;
        EXPECT_EQ(values.relaunched, c.relaunched) << c.line;
        EXPECT_EQ(values.quietUpdate, c.quiet) << c.line;
        EXPECT_EQ(values.sourceDrive, c.drive) << c.line;
    }
}

// Only a line whose single argument is a registration switch counts. The switch is accepted with /
// or - and in any case, and an extra argument after it cancels it.
TEST(CommandLine, RegistrationSwitches) {
    struct Case {
        const char* line;
        bool registration;
    };
    const Case cases[] = {
        {"\"C:\\Zentrik.exe\" /RegServer", true},
        {"\"C:\\Zentrik.exe\" -unregserver", true},
        {"\"C:\\Zentrik.exe\" /RegServer x", false},
        {"\"C:\\Zentrik.exe\" -L -S", false},
        {"\"C:\\Zentrik.exe\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::hasRegistrationSwitch(c.line), c.registration) << c.line;
}

// For drive C the relaunch asks for /install, plus /silent when silent. For any other drive it
// asks for /remove with the letter, and the silent flag is not added.
TEST(Relaunch, CommandLines) {
    EXPECT_EQ(shell::relaunchCommand("C:\\Temp\\Zentrik.exe", 'C', false),
              "\"C:\\Temp\\Zentrik.exe\" -L -S /install");
    EXPECT_EQ(shell::relaunchCommand("C:\\Temp\\Zentrik.exe", 'C', true),
              "\"C:\\Temp\\Zentrik.exe\" -L -S /install /silent");
    EXPECT_EQ(shell::relaunchCommand("C:\\Temp\\Zentrik.exe", 'E', true),
              "\"C:\\Temp\\Zentrik.exe\" -L -S /removeE");
}

// A stand-in program that writes the arguments and working folder it was started with.
std::string recorderProgram(const TempPrefix& prefix, const std::string& folder) {
    // The script writes to a .tmp file and renames it at the end. waitForFile can then never see
    // half the output.
    std::string out = prefix.root() + "/started.txt";
    TempPrefix::writeFile(folder + "/Zentrik.exe",
                          "#!/bin/sh\npwd > '" + out +
                              ".tmp'\nfor a in \"$@\"; do echo \"$a\" "
                              ">> '" +
                              out + ".tmp'; done\nmv '" + out + ".tmp' '" + out + "'\n",
                          0755);
    return out;
}

// This waits up to 200 times 50 ms, about 10 seconds, then reads whatever is there. A file that
// never appears gives a read of a missing file, not a hang.
std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 200 && !TempPrefix::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return TempPrefix::readFile(path);
}

// E: is mapped as a removable drive holding the program. RelaunchFromTemp copies it to C:\Temp and
// starts the copy there with /removeE. It also releases the instance guard and posts quit, and
// shows no message.
TEST(Relaunch, FromARemovableDriveStartsTheTemporaryCopy) {
    TempPrefix prefix;
    std::string out = recorderProgram(prefix, prefix.root() + "/drive");
    prefix.mapLetter('E', prefix.root() + "/drive", platform::DRIVE_REMOVABLE);
    frontend::RecordingFrontEnd ui;
    install::InstallContext context;
    context.ui = &ui;
    bool released = false, quit = false;
    context.releaseInstanceGuard = [&] { released = true; };
    context.postQuit = [&] { quit = true; };
    std::string command;
    ASSERT_TRUE(shell::RelaunchFromTemp(context, 'E', "E:\\Zentrik.exe", false, &command));
    EXPECT_EQ(command, "\"C:\\Temp\\Zentrik.exe\" -L -S /removeE");
    EXPECT_TRUE(released);
    EXPECT_TRUE(quit);
    EXPECT_EQ(waitForFile(out), prefix.driveC() + "/Temp\n-L\n-S\n/removeE\n");
    EXPECT_TRUE(ui.texts().empty());
}

// With the configuration file and install flags in place, the decisions for an installed copy
// started with /silent end this process. They start the C:\Temp copy with /install /silent, and
// its working folder is C:\Temp.
TEST(Relaunch, StartupDecisionsRelaunchTheInstalledCopy) {
    TempPrefix prefix;
    std::string installed = prefix.driveC() + "/Program Files/CorvaneZentrik";
    std::string out = recorderProgram(prefix, installed);
    TempPrefix::writeFile(installed + "/ZenTrik.cfg", "");
    install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe");
    install::WriteInstallFlags(7);
    frontend::RecordingFrontEnd ui;
    install::InstallContext context;
    context.ui = &ui;
    shell::StartupValues values =
        shell::CleanCommandLine("\"C:\\Program Files\\CorvaneZentrik\\Zentrik.exe\" -L -S /silent");
    EXPECT_EQ(shell::RunStartupDecisions(context, values), shell::Decision::End);
    EXPECT_EQ(waitForFile(out), prefix.driveC() + "/Temp\n-L\n-S\n/install\n/silent\n");
    EXPECT_TRUE(ui.texts().empty());
}

// No E: drive is mapped here, so the copy fails. String 517 is shown once unless silent, in which
// case nothing is shown.
TEST(Relaunch, CopyFailureShowsItsMessageUnlessSilent) {
    TempPrefix prefix;
    for (bool silent : {false, true}) {
        frontend::RecordingFrontEnd ui;
        install::InstallContext context;
        context.ui = &ui;
        EXPECT_FALSE(shell::RelaunchFromTemp(context, 'E', "E:\\Zentrik.exe", silent));
        EXPECT_EQ(ui.texts().size(), silent ? 0u : 1u);
        if (!silent) {
            EXPECT_EQ(ui.texts()[0], resources::loadString(517));
        }
    }
}

// The first guard to open is first and records the current thread. Every open posts the shared
// message to the first's thread: once for the first itself, and once more with zero wParam and
// lParam when the second opens. Each guard keeps its own command line.
TEST(InstanceGuard, SecondInstanceWakesTheFirst) {
    TempPrefix prefix;
    shell::InstanceGuard first;
    std::uint32_t message = 0;
    ASSERT_TRUE(first.open(shell::kInstanceName, "\"C:\\a.exe\"", message));
    EXPECT_TRUE(first.isFirst());
    EXPECT_EQ(first.firstThreadId(), platform::currentThreadId());
    auto& queue = platform::ThreadMessageQueue::current();
    platform::ThreadMessage received;
    ASSERT_TRUE(queue.receive(received, 0)); // the first instance posts to itself
    EXPECT_EQ(received.message, message);

    shell::InstanceGuard second;
    std::uint32_t secondMessage = 0;
    ASSERT_TRUE(second.open(shell::kInstanceName, "\"C:\\b.exe\" -L -S", secondMessage));
    EXPECT_FALSE(second.isFirst());
    EXPECT_EQ(secondMessage, message);
    EXPECT_EQ(second.commandLine(), "\"C:\\b.exe\" -L -S");
    EXPECT_EQ(first.commandLine(), "\"C:\\a.exe\"");
    // This is the wake-up caused by the second open. The following empty receive shows exactly one
    // was posted.
    ASSERT_TRUE(queue.receive(received, 0));
    EXPECT_EQ(received.message, message);
    EXPECT_EQ(received.wParam, 0u);
    EXPECT_EQ(received.lParam, 0);
    EXPECT_FALSE(queue.receive(received, 0));

    // Once the first has closed its guard, the next start is the first again.
    first.close();
    // After close, the block no longer counts as held, so this guard becomes first.
    shell::InstanceGuard third;
    ASSERT_TRUE(third.open(shell::kInstanceName, "", message));
    EXPECT_TRUE(third.isFirst());
}

// A block whose owner is gone must not keep later starts out. A block written straight to its file
// with a foreign thread id is taken over. So is the block of a child that was killed while holding
// it.
TEST(InstanceGuard, BlockOfACrashedFirstInstanceIsTakenOver) {
    TempPrefix prefix;
    // A block left behind with another thread id and a command line.
    std::string block(shell::kInstanceBlockSize, '\0');
    block[0] = 0x39;
    block[1] = 0x30;
    // This writes the 10-character quoted path at offset 4, after the thread id.
    block.replace(4, 10, "\"C:\\x.exe\"");
    TempPrefix::writeFile(platform::NamedSharedBlock::blockFile(shell::kInstanceName), block);
    {
        shell::InstanceGuard guard;
        std::uint32_t message = 0;
        ASSERT_TRUE(guard.open(shell::kInstanceName, "\"C:\\y.exe\"", message));
        EXPECT_TRUE(guard.isFirst());
        EXPECT_EQ(guard.firstThreadId(), platform::currentThreadId());
    }

    // A first instance killed while it runs.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        shell::InstanceGuard guard;
        std::uint32_t message = 0;
        guard.open(shell::kInstanceName, "\"C:\\z.exe\"", message);
        char flag = guard.isFirst() ? '1' : '0';
        (void)!::write(ready[1], &flag, 1);
        ::pause();
        ::_exit(0);
    }
    char flag = 0;
    ASSERT_EQ(::read(ready[0], &flag, 1), 1);
    // The child became first because the guard in the block above closed when it left its scope.
    EXPECT_EQ(flag, '1');
    {
        shell::InstanceGuard whileAlive;
        std::uint32_t message = 0;
        ASSERT_TRUE(whileAlive.open(shell::kInstanceName, "", message));
        // While the child lives, its block is honoured and this guard is not first.
        EXPECT_FALSE(whileAlive.isFirst());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    shell::InstanceGuard afterCrash;
    std::uint32_t message = 0;
    // Once the child is killed and reaped, its stale block is taken over.
    ASSERT_TRUE(afterCrash.open(shell::kInstanceName, "", message));
    EXPECT_TRUE(afterCrash.isFirst());
    ::close(ready[0]);
    ::close(ready[1]);
}

// A program folder where the agreement was accepted and the user declined the installation.
std::string preparedProgram(const TempPrefix& prefix) {
    TempPrefix::writeFile(prefix.root() + "/app/Zentrik.exe", "x", 0755);
    TempPrefix::writeFile(prefix.root() + "/app/ZenTrik.cfg", "");
    install::WriteInstallFlags(1);
    return "\"" + platform::windowsPathOf(prefix.root() + "/app/Zentrik.exe") + "\"";
}

// The program runs with /silent under each configured version. 95 gives Unsupported with string
// 511, 98 gives the operations dialog, and 2000 and xp give the main window with silent set.
TEST(Startup, ChoosesTheWindowByOperatingSystem) {
    struct Case {
        const char* version;
        shell::StartupOutcome outcome;
        std::size_t messages;
    };
    const Case cases[] = {
        {"95", shell::StartupOutcome::Unsupported, 1},
        {"98", shell::StartupOutcome::OperationsDialog, 0},
        {"2000", shell::StartupOutcome::MainWindow, 0},
        {"xp", shell::StartupOutcome::MainWindow, 0},
    };
    for (const Case& c : cases) {
        TempPrefix prefix;
        prefix.setLayerConfig(std::string("windows-version = ") + c.version + "\n");
        std::string line = preparedProgram(prefix);
        shell::ShellApp app(line + " -L -S /silent");
        frontend::RecordingFrontEnd ui;
        shell::StartupResult result = app.Startup(ui);
        EXPECT_EQ(result.outcome, c.outcome) << c.version;
        EXPECT_EQ(ui.texts().size(), c.messages) << c.version;
        if (c.messages) {
            EXPECT_EQ(ui.texts()[0], resources::loadString(511));
        }
        if (c.outcome == shell::StartupOutcome::MainWindow) {
            EXPECT_TRUE(result.values.silent);
            EXPECT_EQ(app.programPath(),
                      platform::windowsPathOf(prefix.root() + "/app/Zentrik.exe"));
        }
    }
}

// "first" is only constructed, yet "second" reports SecondInstance. String 464 is shown only when
// v_Major in the program key is set to "1".
TEST(Startup, SecondInstanceEndsWithTheUpdateNoticeOnlyWhenOutdated) {
    for (bool outdated : {false, true}) {
        TempPrefix prefix;
        std::string line = preparedProgram(prefix);
        install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe");
        if (outdated) {
            platform::RegKey key;
            platform::regOpenKey(platform::RootKey::LocalMachine, install::kProgramKey,
                                 platform::KEY_WRITE, key);
            platform::regSetValue(key, "v_Major", platform::REG_SZ, "1", 1);
        }
        shell::ShellApp first(line);
        shell::ShellApp second(line);
        frontend::RecordingFrontEnd ui;
        EXPECT_EQ(second.Startup(ui).outcome, shell::StartupOutcome::SecondInstance);
        EXPECT_EQ(ui.texts().size(), outdated ? 1u : 0u);
        if (outdated) {
            EXPECT_EQ(ui.texts()[0], resources::loadString(464));
        }
    }
}

// Without a configuration file the agreement is asked first. Cancel ends start-up and writes no
// file. OK reaches the main window and creates the file, and later starts in the same folder are
// not asked again.
TEST(Startup, AgreementOnFirstRunAndRegistrationSwitches) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.root() + "/app/Zentrik.exe", "x", 0755);
    install::WriteInstallFlags(1);
    std::string line = "\"" + platform::windowsPathOf(prefix.root() + "/app/Zentrik.exe") + "\"";
    {
        shell::ShellApp app(line);
        frontend::RecordingFrontEnd ui;
        ui.queueAnswer(frontend::IDCANCEL);
        EXPECT_EQ(app.Startup(ui).outcome, shell::StartupOutcome::EndedByDecisions);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].agreement);
        EXPECT_FALSE(TempPrefix::exists(prefix.root() + "/app/ZenTrik.cfg"));
    }
    {
        shell::ShellApp app(line);
        frontend::RecordingFrontEnd ui;
        ui.queueAnswer(frontend::IDOK);
        EXPECT_EQ(app.Startup(ui).outcome, shell::StartupOutcome::MainWindow);
        EXPECT_EQ(ui.texts().size(), 1u);
        EXPECT_TRUE(TempPrefix::exists(prefix.root() + "/app/ZenTrik.cfg"));
    }
    {
        shell::ShellApp app(line + " -L -S");
        frontend::RecordingFrontEnd ui;
        EXPECT_EQ(app.Startup(ui).outcome, shell::StartupOutcome::MainWindow);
        EXPECT_TRUE(ui.texts().empty()); // accepted once in this folder: not asked again
    }
    {
        // The switches end the process without a window once the decisions are taken.
        shell::ShellApp app(line + " /RegServer");
        frontend::RecordingFrontEnd ui;
        // Every question is answered OK, so only the registration switch decides the outcome.
        ui.setDefaultAnswer(frontend::IDOK);
        EXPECT_EQ(app.Startup(ui).outcome, shell::StartupOutcome::RegistrationSwitch);
    }
}

// A hive that cannot be read stops start-up with its file and line, before the first-run
// questions could make an installed program look new; the file stays as it was.
TEST(Startup, DamagedSettingsEndWithTheirFileAndLine) {
    for (platform::RootKey root :
         {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser}) {
        TempPrefix prefix;
        std::string line = preparedProgram(prefix);
        const std::string damaged = "ZENTRIK REGISTRY HIVE 1\n[SOFTWARE]\n\"V\"=hex(1):3\n";
        TempPrefix::writeFile(platform::hiveFile(root), damaged);
        shell::ShellApp app(line);
        frontend::RecordingFrontEnd ui;
        ui.setDefaultAnswer(frontend::IDOK);
        EXPECT_EQ(app.Startup(ui).outcome, shell::StartupOutcome::DamagedSettings);
        ASSERT_EQ(ui.boxes().size(), 1u);
        EXPECT_TRUE(ui.messages().empty()); // neither the agreement nor the install question
        const std::string text = ui.boxes()[0].text;
        EXPECT_NE(text.find(platform::hiveFile(root)), std::string::npos) << text;
        EXPECT_NE(text.find("line 3"), std::string::npos) << text;
        EXPECT_EQ(TempPrefix::readFile(platform::hiveFile(root)), damaged);
    }
}

} // namespace
