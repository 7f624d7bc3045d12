// Runs of the operations against the drive emulator: the command sequence each run sends, the
// outcome reports, and the step a drive that stops answering is reported at.
#include "operations/operationrunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/emulatedendpoint.h"
#include "support/scriptedfrontend.h"

namespace {

using operations::Operation;

// The drive's commands by name, from their CDBs.
std::string commandName(const std::uint8_t* cdb) {
    switch (cdb[0]) {
    case 0x00:
        return "TUR";
    case 0x28:
        return "R";
    case 0x2A:
        return "W";
    case 0xF3:
        return "Online";
    case 0xF4:
        return "Offline";
    case 0xF0:
        break;
    default:
        return "?";
    }
    switch (cdb[2]) {
    case 0xE7:
        return "Flush";
    case 0xEC:
        return "Identify";
    case 0x61:
        break;
    default:
        return "?";
    }
    switch (cdb[12]) {
    case 0x01:
        return "Login";
    case 0x02:
        return "Change";
    case 0x04:
        return "WpOn";
    case 0x05:
        return "WpOff";
    case 0x07:
        return "Layout";
    case 0x08:
        return "Status";
    case 0x09:
        return "Logoff";
    case 0x0B:
        return "Commit";
    case 0x0C:
        return "Prepare";
    case 0x0D:
        return "Erase";
    default:
        return "?";
    }
}

// Hands commands to the emulated drive, keeps their names, and can leave one unanswered.
class TracingEndpoint : public platform::ScsiEndpoint {
public:
    explicit TracingEndpoint(const std::string& image) : drive_(image) {}

    bool execute(platform::ScsiExchange& exchange) override {
        const std::string name = commandName(exchange.cdb);
        bool hang = false;
        {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            if (name == hangName_ && ++seen_ == hangOccurrence_) {
                hang = true;
            }
        }
        if (hang) {
            // Past the 5-second time-out of the command: the transport gives up on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5600));
            return false;
        }
        return drive_.execute(exchange);
    }

    void hangAt(const std::string& name, int occurrence) {
        std::lock_guard lock(mutex_);
        hangName_ = name;
        hangOccurrence_ = occurrence;
        seen_ = 0;
    }

    // The names since the last call, without sector reads and writes.
    std::string take() {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const std::string& n : names_) {
            if (n != "R" && n != "W" && n != "Identify") {
                out += (out.empty() ? "" : " ") + n;
            }
        }
        names_.clear();
        return out;
    }

    platform::EmulatedEndpoint& emulated() { return drive_; }

private:
    platform::EmulatedEndpoint drive_;
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::string hangName_;
    int hangOccurrence_ = 0;
    int seen_ = 0;
};

constexpr std::uint64_t kSectors = 300ull * 2048 + 1; // 300 MB

class OperationRuns : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("zentrik-runs-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        setenv("ZENTRIK_PREFIX", folder_.c_str(), 1);
        const std::string image = (folder_ / "drive.img").string();
        std::string error;
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "TEST01";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image, options, error)) << error;
        endpoint_ = std::make_shared<TracingEndpoint>(image);
        platform::bindDeviceLetter('E', [this] { return endpoint_; });
        drive_.driveLetter = 'E';
        drive_.selected = 1;
        state_.devices.count = 1;
        device::OpenDevice(drive_);
        runner_.setSettleSeconds(0);
        install::InstallContext context;
        context.ui = &ui_;
        long tick = 0;
        context.clock = [tick]() mutable { return tick += 10; };
        runner_.setInstallContext(context);
        ASSERT_EQ(runner_.RefreshZoneState(Operation::None), 0);
        endpoint_->take();
    }

    void TearDown() override {
        device::CloseDevice(drive_);
        platform::unbindDeviceLetter('E');
        std::filesystem::remove_all(folder_);
    }

    int run(Operation op) {
        state_.current = op;
        ui_.clear();
        return runner_.RunOperation();
    }

    int factoryDefault() {
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        return run(Operation::FactoryDefault);
    }

    int resize(std::uint32_t secureMb, const std::string& password) {
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        runner_.input().secureMb = secureMb;
        runner_.input().password = password;
        return run(Operation::Resize);
    }

    std::filesystem::path folder_;
    std::shared_ptr<TracingEndpoint> endpoint_;
    device::DriveContext drive_;
    operations::OperationState state_{operations::Variant::MainWindow};
    testsupport::ScriptedFrontEnd ui_;
    operations::OperationRunner runner_{drive_, state_, ui_};
};

const std::string kReattach = "Offline TUR Online TUR";

TEST_F(OperationRuns, FactoryDefaultOnABlankDriveSendsNoErase) {
    ASSERT_TRUE(state_.noLayout);
    ASSERT_EQ(factoryDefault(), 0);
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicOnly);
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"The Velmo Drive is now restored to its "
                                                    "Factory Default configuration."});
    EXPECT_EQ(state_.current, Operation::None);
    EXPECT_EQ(state_.step, 0);

    // A one-zone drive: still no erase.
    ASSERT_EQ(factoryDefault(), 0);
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
}

TEST_F(OperationRuns, TwoZoneLifeCycle) {
    ASSERT_EQ(factoryDefault(), 0);
    endpoint_->take();
    ASSERT_EQ(resize(100, "pw1"), 0);
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    EXPECT_EQ(ui_.texts(),
              std::vector<std::string>{"The Public and Secure partitions are resized."});
    EXPECT_TRUE(state_.twoZones);

    if (state_.loggedIn) {
        ASSERT_EQ(run(Operation::Logoff), 0);
        EXPECT_EQ(endpoint_->take(), "Logoff " + kReattach + " Flush Status");
    }
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicLoggedOff);

    // A wrong password: the drive's reason first, then which command failed.
    runner_.input().password = "wrong1";
    EXPECT_EQ(run(Operation::Login), -1);
    EXPECT_EQ(endpoint_->take(), "Login Status");
    EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Incorrect Password !|Please try again.",
                                                     "Login Command FAILED"}));
    EXPECT_EQ(state_.current, Operation::Login) << "a failed run keeps its operation";

    runner_.input().password = "pw1";
    ASSERT_EQ(run(Operation::Login), 0);
    EXPECT_EQ(endpoint_->take(), "Login " + kReattach + " Flush Status");
    EXPECT_EQ(state_.zone, operations::ZoneState::SecureLoggedIn);
    EXPECT_TRUE(ui_.texts().empty()) << "a login reports nothing";

    // Change password and write-protect make no media re-attach.
    runner_.input().oldPassword = "pw1";
    runner_.input().newPassword = "pw2";
    runner_.input().hint = "two";
    ASSERT_EQ(run(Operation::ChangePassword), 0);
    EXPECT_EQ(endpoint_->take(), "Change Flush Status");
    EXPECT_EQ(state_.storedHint, "two");
    ASSERT_EQ(run(Operation::WriteProtectOn), 0);
    EXPECT_EQ(endpoint_->take(), "WpOn Flush Status");
    EXPECT_TRUE(state_.writeProtected);
    ASSERT_EQ(run(Operation::WriteProtectOff), 0);
    EXPECT_EQ(endpoint_->take(), "WpOff Flush Status");
    EXPECT_FALSE(state_.writeProtected);

    // Factory default from two zones erases the secure zone first.
    ASSERT_EQ(factoryDefault(), 0);
    EXPECT_EQ(endpoint_->take(),
              "Prepare Erase Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicOnly);
}

TEST_F(OperationRuns, FailedClearingEndsTheResizeBeforeCommit) {
    ASSERT_EQ(factoryDefault(), 0);
    endpoint_->take();
    std::string error;
    ASSERT_TRUE(endpoint_->emulated().drive().modify(
        [](emulator::DriveState& s) { s.faults.failWriteSector = 0; }, error));
    EXPECT_EQ(resize(100, "pw1"), -1);
    const std::string sent = endpoint_->take();
    EXPECT_EQ(sent.find("Commit"), std::string::npos) << sent;
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Resize Disk Command FAILED"});
}

TEST_F(OperationRuns, NoResponseNamesTheStepReached) {
    struct Case {
        Operation op;
        const char* command;
        int occurrence;
        int step;
    };
    const Case cases[] = {
        {Operation::WriteProtectOn, "WpOn", 1, 25},
        {Operation::Logoff, "Offline", 1, 41},
        {Operation::Logoff, "TUR", 1, 42},
        {Operation::Logoff, "Online", 1, 43},
        {Operation::Logoff, "TUR", 2, 44},
        {Operation::WriteProtectOn, "Flush", 1, 52},
        {Operation::WriteProtectOn, "Status", 1, 50},
    };
    for (const Case& c : cases) {
        endpoint_->hangAt(c.command, c.occurrence);
        EXPECT_EQ(run(c.op), -18) << c.command;
        ASSERT_EQ(ui_.noResponseSteps.size(), 1u) << c.command;
        EXPECT_EQ(ui_.noResponseSteps[0], c.step) << c.command;
        EXPECT_EQ(ui_.texts().back(), "There is no response from the Velmo Drive. Please "
                                      "unplug, reconnect and try again.");
        EXPECT_EQ(state_.step, 0);
        ui_.noResponseSteps.clear();
        endpoint_->hangAt("", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the hung command ends
        endpoint_->take();
        run(Operation::WriteProtectOff); // leave the drive writable for the next case
        endpoint_->take();
    }
}

} // namespace
