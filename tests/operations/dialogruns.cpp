// Runs of the operations in the tabbed dialog's order against an emulated drive plugged as a
// removable drive, with the product CD in: the commands each run sends (read from the command
// trace), what the dialog shows (information text, system message boxes, the drive's own reason
// for a refusal), the public zone rounded down to its cylinder, and where the dialog's order
// differs from the main window's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "device/discovery.h"
#include "device/zonelayoutbuilder.h"
#include "emulator/emulateddrive.h"
#include "operations/bootfiles.h"
#include "operations/operationrunner.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "support/commandnames.h"
#include "support/productcd.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

namespace {

using operations::Operation;
using operations::Variant;
using operations::ZoneState;

constexpr std::uint64_t kSectors = 96ull * 2048; // 96 MB, a sparse image
const std::string kPleaseWait = "Please WAIT.........................";
const std::string kPleaseWaitErase =
    "Please WAIT for 10-15min while LED is BLINKING....................";
const std::string kReattach = "Offline TUR Online TUR";

std::uint32_t le32Hex(const std::string& hex, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | std::stoul(hex.substr((offset + i) * 2, 2), nullptr, 16);
    }
    return value;
}

// Keeps, in order, what the dialog shows: its information text, the system message boxes and
// the skinned messages (the drive's reasons), and how the window was told about the run.
class DialogFrontEnd : public testsupport::ScriptedFrontEnd {
public:
    int showMessage(const frontend::SkinnedMessage& message) override {
        log.push_back("message: " + message.text +
                      (message.secondText.empty() ? "" : "|" + message.secondText));
        return ScriptedFrontEnd::showMessage(message);
    }
    int messageBox(const frontend::SystemMessage& box) override {
        const bool stop = box.icon == frontend::BoxIcon::Error;
        log.push_back(std::string(stop ? "stop box " : "box ") + box.caption + ": " + box.text);
        return ScriptedFrontEnd::messageBox(box);
    }
    void showInformation(const std::string& text) override {
        if (text != kPleaseWait && text != kPleaseWaitErase) {
            log.push_back("info: " + text);
        }
        ScriptedFrontEnd::showInformation(text);
    }
    void operationBusy(bool busy) override { window.push_back(busy ? "busy" : "idle"); }
    void watcherRunning(bool running) override {
        window.push_back(running ? "watcher on" : "watcher off");
    }
    void driveStateChanged(bool capacityToo) override { capacity.push_back(capacityToo); }

    void reset() {
        clear();
        log.clear();
        window.clear();
        capacity.clear();
        information.clear();
        panelsClosed = 0;
    }

    std::vector<std::string> log;
    std::vector<std::string> window;
    std::vector<bool> capacity;
};

// A fresh prefix with an emulated 96 MB drive plugged as a removable drive, the product CD in a
// CD-ROM drive, the command trace on, and a runner of the given window's order.
class DriveUnderTest {
public:
    explicit DriveUnderTest(Variant variant) : state_(variant) {}
    ~DriveUnderTest() {
        device::CloseDevice(drive_);
        ::unsetenv("ZENTRIK_TRACE");
        platform::setVolumeResolver({});
    }

    void start() {
        image_ = prefix_.root() + "/drive.img";
        trace_ = prefix_.root() + "/trace.txt";
        std::string error;
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "DLG01";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image_, options, error)) << error;
        letter_ = platform::DriveMap::plugEmulated(image_, 0, error);
        ASSERT_NE(letter_, 0) << error;
        ASSERT_TRUE(cd_.build(prefix_.root() + "/cd", "", "", error)) << error;
        cdLetter_ = cd_.map(0, error);
        ASSERT_NE(cdLetter_, 0) << error;
        platform::installDriveMap();
        testsupport::TempPrefix::writeFile(prefix_.driveC() + "/App/Zentrik.exe", "MZ program");
        runner_.setProgramPath("C:\\App\\Zentrik.exe");
        drive_.driveLetter = letter_;
        drive_.selected = 1;
        state_.devices.count = 1;
        device::OpenDevice(drive_);
        runner_.setSettleSeconds(0);
        install::InstallContext context;
        context.ui = &ui_;
        long tick = 0;
        context.clock = [tick]() mutable { return tick += 10; };
        context.programPath = "C:\\App\\Zentrik.exe";
        runner_.setInstallContext(context);
        ::setenv("ZENTRIK_TRACE", trace_.c_str(), 1);
        ASSERT_EQ(runner_.RefreshZoneState(Operation::None), 0);
        takeTrace();
    }

    int run(Operation op) {
        state_.current = op;
        ui_.reset();
        return runner_.RunOperation();
    }

    // The dialog's resize with its slider at `position` (a one-zone layout at the maximum).
    int resize(std::uint32_t position, const std::string& password) {
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        EXPECT_TRUE(runner_.slider().setup(operations::megabytes(state_.diskLastSector)));
        runner_.slider().moveTo(position);
        ui_.panel = {};
        ui_.panel.password = password;
        ui_.panel.confirmation = password;
        ui_.panel.hint = "hint of " + password;
        runner_.input().password = password; // the main window's form
        runner_.input().secureMb = 40;
        return run(Operation::Resize);
    }

    int login(const std::string& password) {
        ui_.panel = {};
        ui_.panel.password = password;
        runner_.input().password = password;
        return run(Operation::Login);
    }

    int factoryDefault() {
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        return run(Operation::FactoryDefault);
    }

    // One zone, two zones shown public, or two zones logged in; the trace is emptied after.
    void bringTo(ZoneState zone) {
        ASSERT_EQ(factoryDefault(), 0);
        if (zone != ZoneState::PublicOnly) {
            ASSERT_EQ(resize(10, "pw1"), 0);
            if (zone == ZoneState::SecureLoggedIn) {
                ASSERT_EQ(login("pw1"), 0);
            }
        }
        ASSERT_EQ(state_.zone, zone);
        takeTrace();
    }

    void modify(const std::function<void(emulator::DriveState&)>& change) {
        emulator::EmulatedDrive drive(image_);
        std::string error;
        ASSERT_TRUE(drive.modify(change, error)) << error;
    }

    // The commands since the last call, without sector reads and writes and IdentifyDevice.
    std::string takeTrace() {
        std::ifstream in(trace_);
        std::string line;
        std::string names;
        lastLayoutData_.clear();
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string target, cdb, direction, length, result, data;
            std::getline(fields, target, '\t');
            std::getline(fields, cdb, '\t');
            std::getline(fields, direction, '\t');
            std::getline(fields, length, '\t');
            std::getline(fields, result, '\t');
            std::getline(fields, data, '\t');
            const std::string name = testsupport::commandName(cdb);
            if (name == "Layout") {
                lastLayoutData_ = data;
            }
            if (name != "R" && name != "W" && name != "Identify") {
                names += (names.empty() ? "" : " ") + name;
            }
        }
        in.close();
        std::ofstream(trace_, std::ios::trunc).close();
        return names;
    }

    // Zone 1's last sector as the last SetZoneLayout of a taken trace sent it.
    std::uint32_t sentPublicLastSector() const {
        // Descriptor 1 starts at byte 6: first sector - 63, then the last sector, each masked
        // with a tag word.
        return le32Hex(lastLayoutData_, 10) ^ device::kTagWord2;
    }

    bool onDrive(const std::string& name) const {
        return platform::getFileAttributes(std::string(1, letter_) + ":\\" + name) !=
               platform::INVALID_FILE_ATTRIBUTES;
    }

    testsupport::TempPrefix prefix_;
    std::string image_;
    std::string trace_;
    std::string lastLayoutData_;
    char letter_ = 0;
    char cdLetter_ = 0;
    testsupport::ProductCd cd_;
    device::DriveContext drive_;
    operations::OperationState state_;
    DialogFrontEnd ui_;
    operations::OperationRunner runner_{drive_, state_, ui_};
};

class DialogRuns : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(d.start()); }

    DriveUnderTest d{Variant::OperationsDialog};
};

// Each successful run on one drive, from blank to two zones and back: the commands, the
// dialog's information text, the panel closed, the operation code cleared, the zone read back.
TEST_F(DialogRuns, EachOperationSendsItsCommandsAndReportsInTheInformationText) {
    struct Case {
        const char* name;
        Operation op;
        std::string commands;
        std::string success;
        ZoneState zone;
        bool capacity; // the capacity texts are read anew
    };
    const std::string layout = "Layout " + kReattach + " Commit " + kReattach;
    const Case cases[] = {
        {"factory default of a blank drive", Operation::FactoryDefault, layout + " Status Flush",
         "Factory Default is restored", ZoneState::PublicOnly, true},
        {"factory default of one zone", Operation::FactoryDefault, layout + " Status Flush",
         "Factory Default is restored", ZoneState::PublicOnly, true},
        {"format of the only zone", Operation::Format, kReattach + " Status Flush",
         "Format is completed", ZoneState::PublicOnly, true},
        {"resize to two zones", Operation::Resize, layout + " Status Flush", "Disk is resized",
         ZoneState::PublicLoggedOff, true},
        {"login", Operation::Login, "Login " + kReattach + " Status Flush",
         "Login to secure partition is completed", ZoneState::SecureLoggedIn, true},
        {"change password", Operation::ChangePassword, "Change Status Flush", "Password is Changed",
         ZoneState::SecureLoggedIn, false},
        {"write-protect on", Operation::WriteProtectOn, "WpOn Status Flush", "Media is now Locked",
         ZoneState::SecureLoggedIn, false},
        {"write-protect off", Operation::WriteProtectOff, "WpOff Status Flush",
         "Media is now unLocked", ZoneState::SecureLoggedIn, false},
        {"logoff", Operation::Logoff, "Logoff " + kReattach + " Status Flush",
         "Logoff to public partition is completed", ZoneState::PublicLoggedOff, true},
        {"boot disk", Operation::BootDisk, kReattach + " Status Flush",
         "freeDos Boot Disk is created", ZoneState::PublicLoggedOff, false},
        {"login with the new password", Operation::Login, "Login " + kReattach + " Status Flush",
         "Login to secure partition is completed", ZoneState::SecureLoggedIn, true},
        {"factory default of two zones", Operation::FactoryDefault,
         "Prepare Erase " + layout + " Status Flush", "Factory Default is restored",
         ZoneState::PublicOnly, true},
    };
    ASSERT_TRUE(d.state_.noLayout);
    bool changed = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -99;
        switch (c.op) {
        case Operation::FactoryDefault:
            result = d.factoryDefault();
            break;
        case Operation::Resize:
            result = d.resize(10, "pw1");
            break;
        case Operation::Login:
            result = d.login(changed ? "pw2" : "pw1");
            break;
        case Operation::ChangePassword:
            d.ui_.panel = {};
            d.ui_.panel.oldPassword = "pw1";
            d.ui_.panel.newPassword = "pw2";
            d.ui_.panel.confirmation = "pw2";
            d.ui_.panel.hint = "second";
            result = d.run(c.op);
            changed = true;
            break;
        default:
            result = d.run(c.op);
            break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(d.takeTrace(), c.commands);
        EXPECT_EQ(d.ui_.log, std::vector<std::string>{"info: " + c.success});
        ASSERT_FALSE(d.ui_.information.empty());
        // Every run says "Please WAIT" first; a factory default then names the erase's length.
        EXPECT_EQ(d.ui_.information.front(), kPleaseWait);
        if (c.op == Operation::FactoryDefault) {
            ASSERT_GE(d.ui_.information.size(), 2u);
            EXPECT_EQ(d.ui_.information[1], kPleaseWaitErase);
        }
        EXPECT_EQ(d.ui_.panelsClosed, 1);
        EXPECT_EQ(d.ui_.capacity, std::vector<bool>{c.capacity});
        EXPECT_EQ(d.ui_.window, (std::vector<std::string>{"watcher off", "watcher on"}));
        EXPECT_EQ(d.state_.current, Operation::None);
        EXPECT_EQ(d.state_.step, 0);
        EXPECT_EQ(d.state_.zone, c.zone);
    }
    EXPECT_FALSE(d.state_.writeProtected);
}

TEST_F(DialogRuns, ChangePasswordAndWriteProtectKeepTheirStateInTheDrive) {
    ASSERT_NO_FATAL_FAILURE(d.bringTo(ZoneState::SecureLoggedIn));
    d.ui_.panel = {};
    d.ui_.panel.oldPassword = "pw1";
    d.ui_.panel.newPassword = "pw2";
    d.ui_.panel.confirmation = "pw2";
    d.ui_.panel.hint = "the second";
    ASSERT_EQ(d.run(Operation::ChangePassword), 0);
    EXPECT_EQ(d.state_.storedHint, "the second");
    ASSERT_EQ(d.run(Operation::WriteProtectOn), 0);
    EXPECT_TRUE(d.state_.writeProtected);
    EXPECT_EQ(d.state_.writeProtectText(), "Write-Protect ON");
    ASSERT_EQ(d.run(Operation::WriteProtectOff), 0);
    EXPECT_FALSE(d.state_.writeProtected);
    ASSERT_EQ(d.run(Operation::Logoff), 0);
    d.takeTrace();
    // The old password is refused now, the new one taken.
    EXPECT_EQ(d.login("pw1"), -1);
    EXPECT_EQ(d.login("pw2"), 0);
}

// The slider's public size ends on the cylinder end at or below it, never above: the dialog
// leaves the rest to the secure zone.
TEST(DialogResize, PublicZoneIsRoundedDownToItsCylinder) {
    struct Case {
        std::uint32_t position; // of 19 steps on a 95 MB disk: 5 MB each
        std::uint32_t publicMb;
        std::uint32_t lastSector; // the cylinder end at or below publicMb x 2048 + 63
    };
    const Case cases[] = {
        {2, 10, 20159},   // 20543 lies in cylinder 20 (20160-21167)
        {10, 50, 101807}, // 102463 in cylinder 101
        {18, 90, 183455}, // 184383 in cylinder 182
        {1, 10, 20159},   // below the slider's minimum: held at it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        DriveUnderTest d(Variant::OperationsDialog);
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.bringTo(ZoneState::PublicOnly));
        ASSERT_EQ(d.resize(c.position, "pw1"), 0);
        d.takeTrace();
        EXPECT_EQ(d.runner_.slider().publicMb(), c.publicMb);
        EXPECT_EQ(d.sentPublicLastSector(), c.lastSector);
        EXPECT_EQ((c.lastSector + 1) % device::kCylinderSectors, 0u);
        EXPECT_LE(c.lastSector, c.publicMb * 2048 + 63);
        // The drive keeps the layout as sent; the partition sector of zone 1 names it.
        emulator::DriveState kept;
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive(d.image_).readState(kept, error)) << error;
        EXPECT_EQ(kept.zone1.last, c.lastSector);
        EXPECT_EQ(kept.zone2.first, c.lastSector + 64);
        EXPECT_EQ(d.state_.zone, ZoneState::PublicLoggedOff);
    }
    // At the maximum the slider asks for one zone over the whole disk.
    DriveUnderTest d(Variant::OperationsDialog);
    ASSERT_NO_FATAL_FAILURE(d.start());
    ASSERT_NO_FATAL_FAILURE(d.bringTo(ZoneState::PublicOnly));
    ASSERT_EQ(d.resize(19, ""), 0);
    d.takeTrace();
    EXPECT_EQ(d.sentPublicLastSector(), kSectors - 1);
    EXPECT_EQ(d.state_.zone, ZoneState::PublicOnly);
}

// A run the drive or the disk refuses: the drive's reason first (a skinned message), then the
// failure in the information text and, for format, factory default and boot disk, a stop box.
// The panel, its operation and the zone state stay as they were.
TEST(DialogRefusals, ReasonThenFailureTextAndThePanelStays) {
    using Fault = std::function<void(emulator::DriveState&)>;
    struct Case {
        const char* name;
        ZoneState start;
        Operation op;
        Fault fault;
        const char* password; // login, or the old password of a change
        std::string commands;
        std::vector<std::string> shown;
    };
    const std::string again = "Please unplug the Velmo Drive, reconnect it and try again.";
    const Case cases[] = {
        {"wrong password",
         ZoneState::PublicLoggedOff,
         Operation::Login,
         {},
         "wrong1",
         "Login Status",
         {"message: Incorrect Password !|Please try again.", "info: Login Command FAILED"}},
        {"logoff without login",
         ZoneState::PublicLoggedOff,
         Operation::Logoff,
         {},
         "",
         "Logoff Status",
         {"message: You are not allow to logoff without login previously",
          "info: Logoff Command FAILED"}},
        {"wrong old password",
         ZoneState::SecureLoggedIn,
         Operation::ChangePassword,
         {},
         "wrong1",
         "Change Status",
         {"message: Incorrect Password !|Please try again.",
          "info: Change Password Command FAILED"}},
        {"change while write-protected",
         ZoneState::SecureLoggedIn,
         Operation::ChangePassword,
         [](emulator::DriveState& s) { s.writeProtect = true; },
         "pw1",
         "Change Status",
         {"message: \n\rThe Velmo Hard Drive Write Protect is ON! Please DISABLE it before "
          "proceed.",
          "info: Change Password Command FAILED"}},
        {"resize while logged off",
         ZoneState::PublicLoggedOff,
         Operation::Resize,
         {},
         "",
         "Layout Status",
         {"message: You can only manage partition when you login the Secure Partition !",
          "info: Resize Disk Command FAILED"}},
        {"write-protect refused",
         ZoneState::PublicOnly,
         Operation::WriteProtectOn,
         [](emulator::DriveState& s) { s.faults.checkConditionId = 4; },
         "",
         "WpOn Status",
         {"message: Your Velmo Drive unable to complete operation!|" + again,
          "info: Lock Media Command FAILED"}},
        {"erase refused",
         ZoneState::SecureLoggedIn,
         Operation::FactoryDefault,
         [](emulator::DriveState& s) { s.faults.checkConditionId = 13; },
         "",
         "Prepare Erase Status",
         {"message: Your Velmo Drive unable to complete operation!|" + again,
          "info: Restore to factory default FAILED",
          "stop box Zentrik - Restore to Factory Default FAIL: Restore to Factory Default Fail, "
          "Please unplug the Velmo Drive, reconnect it and try again."}},
        {"format write fails",
         ZoneState::PublicOnly,
         Operation::Format,
         [](emulator::DriveState& s) { s.faults.failWriteSector = 0; },
         "",
         "",
         {"info: Format FAILED", "stop box Zentrik - Format FAIL: Format Fail, Please unplug the "
                                 "Velmo Drive, reconnect it and try again."}},
        {"boot sector write fails",
         ZoneState::PublicOnly,
         Operation::BootDisk,
         [](emulator::DriveState& s) { s.faults.failWriteSector = 63; },
         "",
         "",
         {"info: Create Boot Disc FAILED",
          "stop box Zentrik - Create BOOT DISC FAIL: Create Boot disc Fail, Please unplug the "
          "Velmo Drive, reconnect it and try again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveUnderTest d(Variant::OperationsDialog);
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.bringTo(c.start));
        if (c.fault) {
            ASSERT_NO_FATAL_FAILURE(d.modify(c.fault));
        }
        d.ui_.panel = {};
        d.ui_.panel.password = c.password;
        d.ui_.panel.confirmation = c.password;
        d.ui_.panel.oldPassword = c.password;
        d.ui_.panel.newPassword = "pw9";
        d.ui_.panel.confirmation = "pw9";
        if (c.op == Operation::Resize || c.op == Operation::FactoryDefault) {
            ASSERT_EQ(d.runner_.IdentifySizes(), 0);
            ASSERT_TRUE(d.runner_.slider().setup(operations::megabytes(d.state_.diskLastSector)));
            d.runner_.slider().moveTo(10);
            d.ui_.panel.password = "pw9";
        }
        const ZoneState before = d.state_.zone;
        EXPECT_EQ(d.run(c.op), -1);
        EXPECT_EQ(d.takeTrace(), c.commands);
        EXPECT_EQ(d.ui_.log, c.shown);
        EXPECT_EQ(d.ui_.panelsClosed, 0) << "the panel stays for another try";
        EXPECT_EQ(d.state_.current, c.op);
        EXPECT_EQ(d.state_.step, 0);
        EXPECT_EQ(d.state_.zone, before) << "a failure does not read the state back";
        EXPECT_TRUE(d.ui_.capacity.empty());
        EXPECT_EQ(d.ui_.window, (std::vector<std::string>{"watcher off", "watcher on"}));
        if (c.op == Operation::BootDisk) {
            EXPECT_FALSE(d.onDrive("KERNEL.SYS")) << "no FreeDOS files after a failed boot disk";
        }
    }
}

// A cache the drive could not write out after the command worked is a failed run, not a
// success: the failure text instead of the success text, and the operation stays.
// The drive switched its protection on and then refused to write out its cache: the run fails,
// but its report says what the drive did (read back) instead of that the lock failed.
TEST(DialogRefusals, FailedCacheFlushFailsTheRun) {
    DriveUnderTest d(Variant::OperationsDialog);
    ASSERT_NO_FATAL_FAILURE(d.start());
    ASSERT_NO_FATAL_FAILURE(d.bringTo(ZoneState::PublicOnly));
    ASSERT_NO_FATAL_FAILURE(d.modify([](emulator::DriveState& s) {
        s.faults.checkConditionId = 231; // FLUSH CACHE
        s.faults.checkConditionCount = 1;
    }));
    EXPECT_EQ(d.run(Operation::WriteProtectOn), -1);
    EXPECT_EQ(d.takeTrace(), "WpOn Status Flush");
    const std::string said =
        "Media is now Locked, but the drive could not write out its cache. Eject the drive before "
        "you unplug it.";
    EXPECT_EQ(d.ui_.log,
              (std::vector<std::string>{"info: " + said, "box Zentrik - Device Error: " + said}));
    EXPECT_TRUE(d.state_.writeProtected);
    EXPECT_EQ(d.state_.current, Operation::WriteProtectOn);
    EXPECT_EQ(d.state_.step, 0);
}

// A drive that stops answering: the step in the information text and the stop box, the window
// told to disable itself, the watcher started again, the operation kept.
TEST(DialogNoResponse, ReportsTheStepInTheDialogsTexts) {
    struct Case {
        const char* name;
        ZoneState start;
        Operation op;
        int step;
        std::string commands; // the last one got no answer
    };
    const Case cases[] = {
        {"logoff", ZoneState::SecureLoggedIn, Operation::Logoff, 25, "Logoff"},
        {"write-protect off", ZoneState::PublicOnly, Operation::WriteProtectOff, 25, "WpOff"},
    };
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "300", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveUnderTest d(Variant::OperationsDialog);
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.bringTo(c.start));
        ASSERT_NO_FATAL_FAILURE(d.modify([](emulator::DriveState& s) {
            s.faults.noAnswerCount = 1;
            s.faults.noAnswerMs = 600; // past the time-out above
        }));
        EXPECT_EQ(d.run(c.op), -18);
        EXPECT_EQ(d.takeTrace(), c.commands);
        const std::string step = std::to_string(c.step);
        EXPECT_EQ(
            d.ui_.log,
            (std::vector<std::string>{
                "info: CRITICAL ERROR(" + step + "): Device No Response",
                "stop box Zentrik - CRITICAL ERROR: Device NO RESPONSE: Device NO RESPONSE(" +
                    step + "), Please plug-out and plug-in devic and perform the function again"}));
        EXPECT_EQ(d.ui_.noResponseSteps, std::vector<int>{c.step});
        EXPECT_EQ(d.ui_.panelsClosed, 0);
        EXPECT_EQ(d.state_.current, c.op);
        EXPECT_EQ(d.state_.step, 0);
        EXPECT_EQ(d.ui_.window, (std::vector<std::string>{"watcher off", "watcher on"}));
    }
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// Where the two windows run the same operation differently. Each case runs on a fresh drive
// in each window's order.
TEST(DialogAndMainWindow, DifferWhereTheirOrdersDiffer) {
    using Fault = std::function<void(emulator::DriveState&)>;
    struct Order {
        int result;
        std::string commands;
        std::vector<std::string> shown; // dialog: its log; main window: the texts shown
    };
    struct Case {
        const char* name;
        ZoneState start;
        Operation op;
        Fault fault;
        Order dialog;
        Order mainWindow;
    };
    const std::string again = "Please unplug the Velmo Drive, reconnect it and try again.";
    const std::string unable = "Your Velmo Drive unable to complete operation!|" + again;
    const std::string layout = "Layout " + kReattach + " Commit " + kReattach;
    const Case cases[] = {
        {"the state is read back before the cache is flushed",
         ZoneState::PublicOnly,
         Operation::WriteProtectOn,
         {},
         {0, "WpOn Status Flush", {"info: Media is now Locked"}},
         {0, "WpOn Flush Status", {}}},
        {"a failed erase has its reason read from the drive",
         ZoneState::SecureLoggedIn,
         Operation::FactoryDefault,
         [](emulator::DriveState& s) { s.faults.checkConditionId = 13; },
         {-1,
          "Prepare Erase Status",
          {"message: " + unable, "info: Restore to factory default FAILED",
           "stop box Zentrik - Restore to Factory Default FAIL: Restore to Factory Default Fail, "
           "Please unplug the Velmo Drive, reconnect it and try again."}},
         {-1,
          "Prepare Erase",
          {"Restore to Factory Default Fail, Please unplug the Velmo Drive, reconnect it and "
           "try again."}}},
        {"a refused MediaOnline after the command",
         ZoneState::SecureLoggedIn,
         Operation::Logoff,
         [](emulator::DriveState& s) {
             s.faults.checkConditionId = 243;
             s.faults.checkConditionCount = 1;
         },
         {0,
          "Logoff " + kReattach + " Status Flush",
          {"info: Logoff to public partition is completed"}},
         {-1, "Logoff Offline TUR Online", {"Logoff Command FAILED"}}},
    };
    for (const Case& c : cases) {
        for (const Variant variant : {Variant::OperationsDialog, Variant::MainWindow}) {
            const bool dialog = variant == Variant::OperationsDialog;
            SCOPED_TRACE(std::string(c.name) + (dialog ? " (dialog)" : " (main window)"));
            DriveUnderTest d(variant);
            ASSERT_NO_FATAL_FAILURE(d.start());
            ASSERT_NO_FATAL_FAILURE(d.bringTo(c.start));
            if (c.fault) {
                ASSERT_NO_FATAL_FAILURE(d.modify(c.fault));
            }
            if (c.op == Operation::FactoryDefault) {
                ASSERT_EQ(d.runner_.IdentifySizes(), 0);
            }
            const Order& want = dialog ? c.dialog : c.mainWindow;
            EXPECT_EQ(d.run(c.op), want.result);
            EXPECT_EQ(d.takeTrace(), want.commands);
            EXPECT_EQ(dialog ? d.ui_.log : d.ui_.texts(), want.shown);
            // The dialog stops the change watcher around the run; the main window shows its busy
            // picture (its requests stop the watcher themselves).
            const std::vector<std::string> window =
                dialog ? std::vector<std::string>{"watcher off", "watcher on"}
                       : std::vector<std::string>{"busy", "idle"};
            EXPECT_EQ(d.ui_.window, window);
        }
    }
}

// The capacity texts after a boot disk, and the program's files after a run made while logged
// in to the secure zone.
TEST(DialogAndMainWindow, CapacityAndCopiesAfterTheRun) {
    struct Case {
        const char* name;
        ZoneState start;
        Operation op;
        bool dialogCapacity, mainCapacity;
        bool dialogCopies, mainCopies;
    };
    const Case cases[] = {
        {"boot disk", ZoneState::PublicOnly, Operation::BootDisk, false, true, true, true},
        {"resize while logged in", ZoneState::SecureLoggedIn, Operation::Resize, true, true, true,
         false},
        {"factory default while logged in", ZoneState::SecureLoggedIn, Operation::FactoryDefault,
         true, true, true, false},
        {"format of the secure zone", ZoneState::SecureLoggedIn, Operation::Format, true, true,
         false, false},
    };
    for (const Case& c : cases) {
        for (const Variant variant : {Variant::OperationsDialog, Variant::MainWindow}) {
            const bool dialog = variant == Variant::OperationsDialog;
            SCOPED_TRACE(std::string(c.name) + (dialog ? " (dialog)" : " (main window)"));
            DriveUnderTest d(variant);
            ASSERT_NO_FATAL_FAILURE(d.start());
            ASSERT_NO_FATAL_FAILURE(d.bringTo(c.start));
            if (!dialog && c.op == Operation::BootDisk) {
                // The main window finds the folder before the run.
                ASSERT_TRUE(operations::FindFreeDosOnCd(d.drive_));
            }
            int result = -99;
            if (c.op == Operation::Resize) {
                result = d.resize(10, "pw2");
            } else if (c.op == Operation::FactoryDefault) {
                result = d.factoryDefault();
            } else {
                result = d.run(c.op);
            }
            ASSERT_EQ(result, 0);
            EXPECT_EQ(d.ui_.capacity,
                      std::vector<bool>{dialog ? c.dialogCapacity : c.mainCapacity});
            // Each layout writes the zones' file systems anew, and a format that of the zone shown:
            // what the zone shown holds now was copied by this run.
            const bool copies = dialog ? c.dialogCopies : c.mainCopies;
            const std::string file = c.op == Operation::BootDisk ? "KERNEL.SYS" : "Zentrik.exe";
            EXPECT_EQ(d.onDrive(file), copies) << file;
        }
    }
}

// The dialog looks for the FreeDOS folder as part of the run: the CD's folder, else the folder
// browser; with neither the run gives up without a drive command or an outcome.
TEST(DialogBootDisk, FindsTheFreeDosFolderDuringTheRun) {
    DriveUnderTest d(Variant::OperationsDialog);
    ASSERT_NO_FATAL_FAILURE(d.start());
    ASSERT_NO_FATAL_FAILURE(d.bringTo(ZoneState::PublicOnly));
    ASSERT_EQ(d.drive_.freeDosFolder[0], 0);
    ASSERT_EQ(d.run(Operation::BootDisk), 0);
    EXPECT_EQ(std::string(d.drive_.freeDosFolder), std::string(1, d.cdLetter_) + ":\\FreeDos");
    EXPECT_TRUE(d.onDrive("KERNEL.SYS"));
    EXPECT_TRUE(d.onDrive("COMMAND.COM"));
    d.takeTrace();

    // Without the CD's files and with the browser cancelled.
    std::filesystem::remove(d.cd_.folder() + "/freeDos/COMMAND.COM");
    d.drive_.freeDosFolder[0] = 0;
    d.ui_.browsedFolder.clear();
    EXPECT_EQ(d.run(Operation::BootDisk), 0);
    EXPECT_EQ(d.takeTrace(), "");
    EXPECT_EQ(d.ui_.log,
              (std::vector<std::string>{
                  "stop box Zentrik - Files not Found: Need to select a freedos path before "
                  "createing a boot disk",
                  "info: Need to select a freedos path before createing a boot disk"}));
    EXPECT_EQ(d.state_.current, Operation::BootDisk) << "nothing ran";
    EXPECT_EQ(d.ui_.panelsClosed, 0);
    EXPECT_EQ(d.ui_.window, (std::vector<std::string>{"watcher off", "watcher on"}));
}

// The drive check before a run: a message box and nothing sent.
TEST(DialogDriveCheck, RefusesWithoutATargetDrive) {
    struct Case {
        const char* name;
        int devices;
        bool ejected;
        int selected;
        std::string shown;
    };
    const Case cases[] = {
        {"no drive", 0, false, 1, "stop box Zentrik - Device Error: No Device Found"},
        {"ejected", 1, true, 1,
         "stop box Zentrik - Device Error: Device Eject, Please select Target device before "
         "proceed"},
        {"none selected", 1, false, 0,
         "stop box Zentrik - Target Device Error: Please Select a target device before proceed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveUnderTest d(Variant::OperationsDialog);
        ASSERT_NO_FATAL_FAILURE(d.start());
        d.state_.devices.count = c.devices;
        d.state_.ejected = c.ejected;
        d.drive_.selected = c.selected;
        EXPECT_EQ(d.run(Operation::WriteProtectOn), 0);
        EXPECT_EQ(d.takeTrace(), "");
        EXPECT_EQ(d.ui_.log, std::vector<std::string>{c.shown});
        EXPECT_FALSE(d.state_.writeProtected);
        EXPECT_EQ(d.state_.current, Operation::WriteProtectOn);
    }
}

} // namespace
