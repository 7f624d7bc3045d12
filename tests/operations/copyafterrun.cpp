// What a run leaves on the drive's public zone when the product CD is in: the program's own
// files after a layout change or format, the FreeDOS files after a boot disk, and a drive that
// then boots into the kernel from the CD. Read through our FAT view and with mtools.
#include <gtest/gtest.h>

#include <filesystem>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "operations/bootfiles.h"
#include "operations/operationrunner.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "support/drivefiles.h"
#include "support/productcd.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

namespace {

using operations::Operation;

constexpr std::uint64_t kSectors = 96ull * 2048; // 96 MB, a sparse image

class CopyAfterRun : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = prefix_.root() + "/drive.img";
        std::string error;
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "COPY01";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image_, options, error)) << error;
        letter_ = platform::DriveMap::plugEmulated(image_, 0, error);
        ASSERT_NE(letter_, 0) << error;
        ASSERT_TRUE(cd_.build(prefix_.root() + "/cd", "", "", error)) << error;
        ASSERT_NE(cd_.map(0, error), 0) << error;
        platform::installDriveMap();

        // The program runs from a folder without support folders: they come from the CD.
        program_ = {'M', 'Z', 0, 1, 2, 3, 'p', 'r', 'o', 'g'};
        testsupport::TempPrefix::writeFile(prefix_.driveC() + "/App/Zentrik.exe",
                                           std::string(program_.begin(), program_.end()));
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
        ASSERT_EQ(runner_.RefreshZoneState(Operation::None), 0);
    }
    void TearDown() override {
        device::CloseDevice(drive_);
        platform::setVolumeResolver({});
    }

    int run(Operation op) {
        state_.current = op;
        ui_.clear();
        return runner_.RunOperation();
    }
    std::string root() const { return std::string(1, letter_) + ":\\"; }

    testsupport::TempPrefix prefix_;
    std::string image_;
    char letter_ = 0;
    testsupport::ProductCd cd_;
    std::vector<unsigned char> program_;
    device::DriveContext drive_;
    operations::OperationState state_{operations::Variant::MainWindow};
    testsupport::ScriptedFrontEnd ui_;
    operations::OperationRunner runner_{drive_, state_, ui_};
};

// Each run writes a new file system, so a file left before it must be gone and the program's
// files there anew.
TEST_F(CopyAfterRun, LayoutAndFormatRunsPutTheProgramsFilesOnTheDrive) {
    struct Case {
        const char* name;
        Operation op;
        std::uint32_t secureMb; // for a resize
    };
    const Case cases[] = {
        {"factory default of a blank drive", Operation::FactoryDefault, 0},
        {"format of the public zone", Operation::Format, 0},
        {"resize to two zones", Operation::Resize, 16},
        {"format of the public zone of two", Operation::Format, 0},
        {"factory default of two zones", Operation::FactoryDefault, 0},
    };
    const std::string scratch = prefix_.root() + "/copied";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.op != Operation::FactoryDefault || !state_.noLayout) {
            auto old = platform::openFile(root() + "OLD.TXT", platform::GENERIC_WRITE,
                                          platform::CREATE_ALWAYS);
            ASSERT_TRUE(old) << "the drive has no volume before the run";
        }
        if (c.op == Operation::Resize || c.op == Operation::FactoryDefault) {
            ASSERT_EQ(runner_.IdentifySizes(), 0);
            runner_.input().secureMb = c.secureMb;
            runner_.input().password = "pw1";
        }
        ASSERT_EQ(run(c.op), 0);
        ASSERT_FALSE(state_.loggedIn && state_.twoZones) << "the public zone must be shown";
        EXPECT_EQ(platform::getFileAttributes(root() + "OLD.TXT"),
                  platform::INVALID_FILE_ATTRIBUTES)
            << "the volume was not written anew";
        testsupport::expectProgramFiles(letter_, image_, "Zentrik.exe", program_, cd_, scratch);
    }
}

TEST_F(CopyAfterRun, BootDiskPutsFreeDosOnTheDriveAndItBoots) {
    ASSERT_EQ(runner_.IdentifySizes(), 0);
    ASSERT_EQ(run(Operation::FactoryDefault), 0);
    // The main window's search: the installed copy, then the CD that holds the program.
    ASSERT_TRUE(operations::LocateFreeDos(ui_, drive_, runner_.installContext()));
    EXPECT_EQ(std::string(drive_.freeDosFolder).substr(1), ":\\freeDos");
    ASSERT_EQ(run(Operation::BootDisk), 0);
    ASSERT_FALSE(ui_.texts().empty());
    EXPECT_EQ(ui_.texts().back(), "Your Velmo Hard Drive is now bootable with FREEDOS.");
    const std::string scratch = prefix_.root() + "/copied";
    testsupport::expectBootFiles(letter_, image_, cd_, scratch);
    // What the factory default put there stays.
    testsupport::expectProgramFiles(letter_, image_, "Zentrik.exe", program_, cd_, scratch);
    device::CloseDevice(drive_);
    testsupport::expectBootsIntoKernel(image_, cd_);
}

// The tabbed dialog's own search takes the CD's FreeDOS folder straight away.
TEST_F(CopyAfterRun, FreeDosFoundOnTheCdOnlyWithBothFiles) {
    EXPECT_TRUE(operations::FindFreeDosOnCd(drive_));
    std::filesystem::remove(cd_.folder() + "/freeDos/COMMAND.COM");
    device::DriveContext other;
    EXPECT_FALSE(operations::FindFreeDosOnCd(other));
    EXPECT_EQ(other.freeDosFolder[0], 0);
}

} // namespace
