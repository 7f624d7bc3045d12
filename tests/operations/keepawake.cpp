// Long drive work keeps the machine awake: a factory default, a resize and a format hold the
// login manager's inhibitor for the run and let it go afterwards; other runs take none; and
// without a login manager the work goes on. The login manager is a stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "operations/operationrequests.h"
#include "operations/operationrunner.h"
#include "platform/desktopbus.h"
#include "platform/drivemap.h"
#include "platform/sleepinhibitor.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

namespace {

using operations::Operation;

// Hands out the write end of a pipe as the inhibitor; the test keeps the read end, which sees
// the end of the pipe once every copy of the inhibitor is closed.
class StandInLogind : public platform::DesktopBus {
public:
    bool present = true;
    std::vector<std::string> asked; // what was inhibited, with why
    int readEnd = -1;

    ~StandInLogind() override {
        if (readEnd >= 0) {
            ::close(readEnd);
        }
    }
    platform::BusResult unmount(const std::string&) override { return {}; }
    platform::BusResult mount(const std::string&, std::string&) override { return {}; }
    platform::BusResult rescan(const std::string&) override { return {}; }
    platform::BusResult inhibit(const std::string& what, const std::string& why, int& fd) override {
        asked.push_back(what + ": " + why);
        platform::BusResult r;
        fd = -1;
        if (!present) {
            r.absent = true;
            r.message = "the service org.freedesktop.login1 is not running";
            return r;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return r;
        }
        if (readEnd >= 0) {
            ::close(readEnd);
        }
        readEnd = ends[0];
        fd = ends[1];
        r.ok = true;
        return r;
    }
    // True once the inhibitor handed out last has been let go.
    bool released() const {
        ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
        char c;
        return ::read(readEnd, &c, 1) == 0;
    }
};

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = prefix_.root() + "/drive.img";
        std::string error;
        emulator::CreateOptions options;
        options.sectors = 64ull * 2048;
        options.driveId = "AWAKE1";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image_, options, error)) << error;
        letter_ = platform::DriveMap::plugEmulated(image_, 0, error);
        ASSERT_NE(letter_, 0) << error;
        platform::installDriveMap();
        platform::setDesktopBus(logind_);
        drive_.driveLetter = letter_;
        drive_.selected = 1;
        state_.devices.count = 1;
        device::OpenDevice(drive_);
        runner_.setSettleSeconds(0);
        ui_.setDefaultAnswer(frontend::IDOK);
        ASSERT_EQ(runner_.RefreshZoneState(Operation::None), 0);
    }
    void TearDown() override {
        platform::setDesktopBus(nullptr);
        device::CloseDevice(drive_);
        platform::setVolumeResolver({});
    }

    testsupport::TempPrefix prefix_;
    std::string image_;
    char letter_ = 0;
    std::shared_ptr<StandInLogind> logind_ = std::make_shared<StandInLogind>();
    device::DriveContext drive_;
    operations::OperationState state_{operations::Variant::MainWindow};
    testsupport::ScriptedFrontEnd ui_;
    operations::OperationRunner runner_{drive_, state_, ui_};
    operations::OperationRequests requests_{runner_, drive_, state_, ui_};
};

TEST_F(KeepAwake, LongRunsHoldTheInhibitorAndLetItGo) {
    ASSERT_EQ(requests_.factoryDefault(), 0);
    ASSERT_EQ(logind_->asked.size(), 1u);
    EXPECT_EQ(logind_->asked[0].rfind("sleep:idle: ", 0), 0u) << logind_->asked[0];
    EXPECT_TRUE(logind_->released());

    ASSERT_EQ(requests_.format(), 0);
    EXPECT_EQ(logind_->asked.size(), 2u);
    EXPECT_TRUE(logind_->released());

    // Write-protect is quick work: no inhibitor.
    ASSERT_EQ(requests_.writeProtect(true), 0);
    ASSERT_EQ(requests_.writeProtect(false), 0);
    EXPECT_EQ(logind_->asked.size(), 2u);
}

TEST_F(KeepAwake, WithoutALoginManagerTheWorkGoesOn) {
    logind_->present = false;
    EXPECT_EQ(requests_.factoryDefault(), 0);
    EXPECT_EQ(logind_->asked.size(), 1u);
}

TEST(SleepInhibitor, SaysWhyItIsNotHeld) {
    auto logind = std::make_shared<StandInLogind>();
    platform::setDesktopBus(logind);
    {
        platform::SleepInhibitor held("work");
        EXPECT_TRUE(held.held());
        EXPECT_EQ(held.note(), "");
        EXPECT_FALSE(logind->released());
    }
    EXPECT_TRUE(logind->released());
    logind->present = false;
    platform::SleepInhibitor absent("work");
    EXPECT_FALSE(absent.held());
    EXPECT_NE(absent.note().find("login1 is not running"), std::string::npos) << absent.note();
    platform::setDesktopBus(nullptr);
}

} // namespace
