// Runs of the operations against the drive emulator: the command sequence each run sends, the
// outcome reports, and the step a drive that stops answering is reported at.
#include "operations/operationrunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/emulatedendpoint.h"
#include "support/commandnames.h"
#include "support/scriptedfrontend.h"

namespace {

using operations::Operation;

// The first sector of a READ(10) or WRITE(10), from CDB bytes 2-5 (big-endian).
std::int64_t firstSectorOf(const std::uint8_t* cdb) {
    // Any opcode other than these two yields -1, so a Hang rule with a sector of 0 or more never
    // matches a control command, whose first sector is always -1.
    if (cdb[0] != 0x28 && cdb[0] != 0x2A) {
        return -1;
    }
    // Only cdb[2] is widened to 64 bits before its shift by 24, so a top byte of 0x80 or more
    // stays positive; the other bytes stay under 2^24 as int. Bytes 00 00 00 3F give sector 63.
    return (std::int64_t(cdb[2]) << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5];
}

// Every command's time-out in these tests, and how long an unanswered command stalls: past it.
constexpr const char* kTimeoutMs = "1000";
// The stall outlasts the 1000 ms time-out by 300 ms, so the transport has already given up on the
// command when execute returns false.
constexpr auto kStall = std::chrono::milliseconds(1300);

// Which commands go unanswered: from the `occurrence`-th command of that name (and first sector,
// when given) on, `count` of them in a row. A write that is retried needs two.
struct Hang {
    // Compared with the name from testsupport::commandName; an empty name turns the rule off.
    std::string name;
    // Counts from 1 over matching commands only: occurrence 1 is the first command that matches
    // name and sector.
    int occurrence = 1;
    // With occurrence 2 and count 2, the second and third matching commands hang and the fourth is
    // answered.
    int count = 1;
    // -1 matches any sector; a value of 0 or more matches only reads and writes starting at that
    // sector.
    std::int64_t sector = -1;
};

// Hands commands to the emulated drive, keeps their names, and can leave some unanswered.
class TracingEndpoint : public platform::ScsiEndpoint {
public:
    explicit TracingEndpoint(const std::string& image) : drive_(image) {}

    bool execute(platform::ScsiExchange& exchange) override {
        const std::string name = testsupport::commandName(exchange.cdb, exchange.cdbLength);
        const std::int64_t sector = firstSectorOf(exchange.cdb);
        bool hang = false;
        {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            // seen_ counts matching commands, and one hangs while seen_ is in [occurrence,
            // occurrence + count). For {"W", 1, 2, 0} the first two writes at sector 0 hang and
            // the third goes through.
            if (!hang_.name.empty() && name == hang_.name &&
                (hang_.sector < 0 || sector == hang_.sector)) {
                ++seen_;
                hang = seen_ >= hang_.occurrence && seen_ < hang_.occurrence + hang_.count;
            }
            // hung_ rises under the same lock as the decision, so answerAgain cannot see zero
            // while a stall is about to begin.
            if (hang) {
                ++hung_;
            }
        }
        // The command's name was recorded above before the stall, so take() still lists the
        // unanswered command last.
        if (hang) {
            // Past the time-out of the command: the transport gives up on it first.
            std::this_thread::sleep_for(kStall);
            // The sleep ran without the lock, so other commands and answerAgain could proceed
            // meanwhile; the lock is taken again only to count the stall as finished and wake the
            // waiter.
            std::lock_guard lock(mutex_);
            --hung_;
            idle_.notify_all();
            // The emulated drive never sees a hung command; false is the only answer the caller
            // gets.
            return false;
        }
        return drive_.execute(exchange);
    }

    // seen_ restarts at zero, so occurrence counts from the moment this rule is set, not from
    // earlier traffic.
    void hang(const Hang& rule) {
        std::lock_guard lock(mutex_);
        hang_ = rule;
        seen_ = 0;
    }

    // Ends the hanging and waits for the commands still stalled.
    void answerAgain() {
        // Clearing the rule first stops new hangs; the wait then returns at once if nothing is
        // stalled, or when the last stalled command notifies idle_.
        std::unique_lock lock(mutex_);
        hang_ = Hang{};
        idle_.wait(lock, [this] { return hung_ == 0; });
    }

    // The names since the last call, without sector reads and writes.
    std::string take() {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const std::string& n : names_) {
            // Reads, writes and size queries are left out, so the expected strings list only the
            // control commands in order.
            if (n != "R" && n != "W" && n != "Identify") {
                out += (out.empty() ? "" : " ") + n;
            }
        }
        // Clearing makes each call cover only the commands since the previous call; start() uses
        // this to drop the setup traffic.
        names_.clear();
        return out;
    }

    // Tests reach the emulated drive through this to change its state, such as setting write
    // faults.
    platform::EmulatedEndpoint& emulated() { return drive_; }

private:
    platform::EmulatedEndpoint drive_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::string> names_;
    Hang hang_;
    int seen_ = 0;
    int hung_ = 0;
};

// At 2048 sectors of 512 bytes per megabyte, 300 * 2048 sectors is 300 MB.
constexpr std::uint64_t kSectors = 300ull * 2048 + 1; // 300 MB

// A fresh emulated drive bound to drive letter E:, with a main-window runner on it.
class OperationRunFixture {
public:
    void start() {
        // The process id and test name keep folders apart across processes and tests; every case
        // of the no-response test shares one name, so stop() removes the folder before the next
        // case reuses it.
        folder_ = std::filesystem::temp_directory_path() /
                  ("zentrik-runs-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        setenv("ZENTRIK_PREFIX", folder_.c_str(), 1);
        // Every command gets kTimeoutMs, the time-out that kStall is chosen to outlast.
        setenv("ZENTRIK_COMMAND_TIMEOUT_MS", kTimeoutMs, 1);
        const std::string image = (folder_ / "drive.img").string();
        std::string error;
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "TEST01";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image, options, error)) << error;
        endpoint_ = std::make_shared<TracingEndpoint>(image);
        // Each open of E: receives the same tracing endpoint held in endpoint_.
        platform::bindDeviceLetter('E', [this] { return endpoint_; });
        drive_.driveLetter = 'E';
        drive_.selected = 1;
        state_.devices.count = 1;
        device::OpenDevice(drive_);
        runner_.setSettleSeconds(0);
        install::InstallContext context;
        context.ui = &ui_;
        long tick = 0;
        // The lambda keeps its own copy of tick and adds 10 on each call, returning 10, 20, 30 and
        // so on, whatever the real time.
        context.clock = [tick]() mutable { return tick += 10; };
        runner_.setInstallContext(context);
        ASSERT_EQ(runner_.RefreshZoneState(Operation::None), 0);
        // Drops the commands that opening and the zone refresh sent, so each test's first take()
        // holds only its own commands.
        endpoint_->take();
    }

    void stop() {
        // The device is closed while E: is still bound, and the letter is unbound afterwards.
        device::CloseDevice(drive_);
        platform::unbindDeviceLetter('E');
        unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
        std::filesystem::remove_all(folder_);
    }

    int run(Operation op) {
        // The runner takes the operation from state_.current; clearing ui_ leaves texts() and
        // noResponseSteps holding only this run's reports.
        state_.current = op;
        ui_.clear();
        return runner_.RunOperation();
    }

    int factoryDefault() {
        // Sizes are read before the run; the no-response cases with sizesKnown false skip this so
        // the operation's own block builder sends the size query.
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        return run(Operation::FactoryDefault);
    }

    int resize(std::uint32_t secureMb, const std::string& password) {
        EXPECT_EQ(runner_.IdentifySizes(), 0);
        // secureMb is the secure zone's size in megabytes, and password is the one the new secure
        // zone gets.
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

class OperationRuns : public ::testing::Test, public OperationRunFixture {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }
};

// Media re-attach: offline, a poll, online, a poll; these are steps 41 to 44 in the no-response
// table.
const std::string kReattach = "Offline TUR Online TUR";

TEST_F(OperationRuns, FactoryDefaultOnABlankDriveSendsNoErase) {
    // A freshly created image has no layout, which is why the first factory default has nothing to
    // erase.
    ASSERT_TRUE(state_.noLayout);
    ASSERT_EQ(factoryDefault(), 0);
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicOnly);
    // Without a product CD the copy afterwards asks for it; the run's own report comes last.
    ASSERT_FALSE(ui_.texts().empty());
    EXPECT_EQ(ui_.texts().back(), "The Velmo Drive is now restored to its Factory Default "
                                  "configuration.");
    EXPECT_EQ(state_.current, Operation::None);
    EXPECT_EQ(state_.step, 0);

    // A one-zone drive: still no erase.
    ASSERT_EQ(factoryDefault(), 0);
    // The drive now has one zone, and the sequence still has neither Prepare nor Erase.
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
}

TEST_F(OperationRuns, TwoZoneLifeCycle) {
    ASSERT_EQ(factoryDefault(), 0);
    endpoint_->take();
    ASSERT_EQ(resize(100, "pw1"), 0);
    EXPECT_EQ(endpoint_->take(), "Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    ASSERT_FALSE(ui_.texts().empty());
    EXPECT_EQ(ui_.texts().back(), "The Public and Secure partitions are resized.");
    EXPECT_TRUE(state_.twoZones);

    // Whether the resize leaves the secure zone logged in is read from state_; a logoff is run
    // only then, so the next check starts logged off either way.
    if (state_.loggedIn) {
        ASSERT_EQ(run(Operation::Logoff), 0);
        EXPECT_EQ(endpoint_->take(), "Logoff " + kReattach + " Flush Status");
    }
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicLoggedOff);

    // A wrong password: the drive's reason first, then which command failed.
    runner_.input().password = "wrong1";
    // The failed login sends no re-attach or Flush; Status follows the refused Login to read the
    // drive's reason.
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
    // The sequence lacks kReattach.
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
    // Prepare and Erase come before Layout only when the drive has two zones.
    EXPECT_EQ(endpoint_->take(),
              "Prepare Erase Layout " + kReattach + " Commit " + kReattach + " Flush Status");
    EXPECT_EQ(state_.zone, operations::ZoneState::PublicOnly);
}

TEST_F(OperationRuns, FailedClearingEndsTheResizeBeforeCommit) {
    ASSERT_EQ(factoryDefault(), 0);
    endpoint_->take();
    std::string error;
    // The fault is set through the emulated drive after the factory default, so only the resize's
    // writes meet it.
    ASSERT_TRUE(endpoint_->emulated().drive().modify(
        [](emulator::DriveState& s) { s.faults.failWriteSector = 0; }, error));
    EXPECT_EQ(resize(100, "pw1"), -1);
    const std::string sent = endpoint_->take();
    // A failed write ends the run before Commit, so the drive never gets the new layout.
    EXPECT_EQ(sent.find("Commit"), std::string::npos) << sent;
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Resize Disk Command FAILED"});
}

// Every step a drive can stop answering at, with the step the report names. Each case starts
// from a fresh drive brought into the state the operation needs.
TEST(OperationNoResponse, NamesTheStepReachedAndStopsThere) {
    // OneZone follows one factory default; TwoZonesPublic adds a resize; TwoZonesSecure also logs
    // in with pw1.
    enum class Start { OneZone, TwoZonesPublic, TwoZonesSecure };
    struct Case {
        const char* name;
        Start start;
        Operation op;
        Hang hang;
        int step;
        const char* password = "pw1";
        // Only resize and factory default cases read this.
        bool sizesKnown = true; // false: the block's builder asks the drive for them
    };
    // Rules on "W" hang two writes in a row because a write is retried. "partition tables" skips
    // the first write at sector 0 and hangs the next two, so clearing succeeds.
    const Case cases[] = {
        {"prepare erase", Start::TwoZonesSecure, Operation::FactoryDefault, {"Prepare"}, 20},
        {"erase", Start::TwoZonesSecure, Operation::FactoryDefault, {"Erase"}, 21},
        {"format write", Start::OneZone, Operation::Format, {"W", 1, 2}, 22},
        {"boot sector write", Start::OneZone, Operation::BootDisk, {"W", 1, 2}, 23},
        {"write-protect", Start::OneZone, Operation::WriteProtectOn, {"WpOn"}, 25},
        {"layout", Start::OneZone, Operation::Resize, {"Layout"}, 25},
        {"size query of the block",
         Start::OneZone,
         Operation::Resize,
         {"Identify"},
         24,
         "pw1",
         false},
        {"size query of a factory default's block",
         Start::OneZone,
         Operation::FactoryDefault,
         {"Identify"},
         24,
         "pw1",
         false},
        {"login", Start::TwoZonesPublic, Operation::Login, {"Login"}, 25},
        {"clearing", Start::OneZone, Operation::Resize, {"W", 1, 2, 0}, 26},
        {"partition tables", Start::OneZone, Operation::Resize, {"W", 2, 2, 0}, 27},
        {"file systems", Start::OneZone, Operation::Resize, {"W", 2, 2, 63}, 28},
        {"commit", Start::OneZone, Operation::Resize, {"Commit"}, 29},
        {"status after a refusal",
         Start::TwoZonesPublic,
         Operation::Login,
         {"Status"},
         30,
         "wrong1"},
        {"follow-up offline", Start::OneZone, Operation::Resize, {"Offline"}, 41},
        {"follow-up first poll", Start::OneZone, Operation::Resize, {"TUR"}, 42},
        {"follow-up online", Start::OneZone, Operation::Resize, {"Online"}, 43},
        {"follow-up second poll", Start::OneZone, Operation::Resize, {"TUR", 2}, 44},
        {"offline", Start::TwoZonesSecure, Operation::Logoff, {"Offline"}, 41},
        {"first poll", Start::TwoZonesSecure, Operation::Logoff, {"TUR"}, 42},
        {"online", Start::TwoZonesSecure, Operation::Logoff, {"Online"}, 43},
        {"second poll", Start::TwoZonesSecure, Operation::Logoff, {"TUR", 2}, 44},
        {"flush", Start::OneZone, Operation::WriteProtectOn, {"Flush"}, 52},
        {"state read", Start::OneZone, Operation::WriteProtectOn, {"Status"}, 50},
    };
    // A new fixture per case keeps hang counters, drive image and runner state from passing
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationRunFixture f;
        ASSERT_NO_FATAL_FAILURE(f.start());
        ASSERT_EQ(f.factoryDefault(), 0);
        if (c.start != Start::OneZone) {
            ASSERT_EQ(f.resize(100, "pw1"), 0);
            if (c.start == Start::TwoZonesSecure) {
                f.runner_.input().password = "pw1";
                ASSERT_EQ(f.run(Operation::Login), 0);
            }
        }
        // snprintf limits the copy to the size of the array.
        std::snprintf(f.drive_.freeDosFolder, sizeof f.drive_.freeDosFolder, "%s",
                      (f.folder_ / "freeDos").c_str());
        f.state_.diskLastSector = 0;
        // The resize input is set after the setup runs, so pw2 and 100 MB apply only to the run
        // under test.
        if (c.op == Operation::Resize) {
            if (c.sizesKnown) {
                ASSERT_EQ(f.runner_.IdentifySizes(), 0);
            }
            f.runner_.input().secureMb = 100;
            f.runner_.input().password = "pw2";
        }
        if (c.op == Operation::Login) {
            f.runner_.input().password = c.password;
        }
        if (c.op == Operation::FactoryDefault && c.sizesKnown) {
            ASSERT_EQ(f.runner_.IdentifySizes(), 0);
        }
        f.endpoint_->take();
        // The rule is set after the setup and the take(), so only the run under test can hang.
        f.endpoint_->hang(c.hang);
        // Every case expects -18 together with exactly one no-response report.
        EXPECT_EQ(f.run(c.op), -18);
        // The stalled command finishes here, before the checks and stop(), so none is still asleep
        // when the fixture goes away.
        f.endpoint_->answerAgain();
        ASSERT_EQ(f.ui_.noResponseSteps.size(), 1u);
        EXPECT_EQ(f.ui_.noResponseSteps[0], c.step);
        ASSERT_FALSE(f.ui_.texts().empty());
        EXPECT_EQ(f.ui_.texts().back(), "There is no response from the Velmo Drive. Please "
                                        "unplug, reconnect and try again.");
        // The runner resets the step to 0 even after a run that got no answer.
        EXPECT_EQ(f.state_.step, 0);
        // The run stopped at the command that got no answer.
        const std::string sent = f.endpoint_->take();
        // Size queries are left out by take(), so an unanswered one leaves nothing at all.
        if (c.hang.name == "Identify") {
            EXPECT_EQ(sent, "") << "nothing follows the unanswered size query";
        } else if (c.hang.name != "W") {
            // When sent has no space, npos + 1 wraps to 0 and the whole string is taken as the
            // last name.
            const std::string last = sent.substr(sent.rfind(' ') + 1);
            EXPECT_EQ(last, c.hang.name) << sent;
        } else {
            // Writes are also left out of take(), so the check is that neither Commit nor Flush
            // was reached.
            EXPECT_EQ(sent.find("Commit"), std::string::npos) << sent;
            EXPECT_EQ(sent.find("Flush"), std::string::npos) << sent;
        }
        f.stop();
    }
}

} // namespace
