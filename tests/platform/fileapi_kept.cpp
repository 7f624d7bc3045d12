// An emulated drive's letter keeps the volume it read while the drive's files stay as they
// were; whatever changes them (another program writing the image, a change of the drive's
// state) is seen at the very next call, also when the volume was kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "platform/filestamp.h"
#include "platform/lasterror.h"
#include "support/fatdrive.h"
#include "support/fatimage.h"

using namespace platform;

namespace {

class KeptVolume : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZENTRIK_PREFIX", temp.path().c_str(), 1);
        ::setenv("ZENTRIK_SYS_BLOCK", (temp.path() + "/noblock").c_str(), 1);
        image = temp.path() + "/drive.img";
        emulator::CreateOptions options;
        options.sectors = 64 * 2048; // 64 MiB, shown whole: no zones yet
        options.driveId = "KEPT";
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive::create(image, options, error)) << error;
        // FAT32 over the whole disk, one sector per cluster.
        ASSERT_EQ(testsupport::runTool({"mkfs.fat", "-F", "32", "-s", "1", image}), 0);
        installDriveMap();
        letter = DriveMap::plugEmulated(image, 'E', error);
        ASSERT_EQ(letter, 'E') << error;
    }
    void TearDown() override { setVolumeResolver({}); }

    // Long enough for the drive's files to give a stamp, so the next call keeps the volume.
    static void leaveQuiet() {
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMilliseconds + 300));
    }
    static std::uint64_t freeBytes() {
        std::uint64_t free = 0;
        std::uint64_t total = 0;
        EXPECT_TRUE(getDiskFreeSpaceEx("E:\\", &free, &total, nullptr)) << getLastError();
        return free;
    }

    testsupport::TempFolder temp;
    std::string image;
    char letter = 0;
};

TEST_F(KeptVolume, ChangesByOthersAreSeenAtTheNextCall) {
    ASSERT_TRUE(putFile("E:\\OURS.TXT", "ours"));
    leaveQuiet();
    const std::uint64_t before = freeBytes();
    EXPECT_EQ(freeBytes(), before); // kept: the same answer
    EXPECT_EQ(getFile("E:\\OURS.TXT"), "ours");

    // Another program writes the image directly, behind the drive's back.
    const std::string source = temp.path() + "/theirs.txt";
    testsupport::writeHostFile(source, std::vector<std::uint8_t>(3000, 't'));
    ASSERT_EQ(
        testsupport::mtools(testsupport::FatImage{image, 0}, "mcopy", {source, "::/THEIRS.TXT"}),
        0);
    EXPECT_EQ(listNames("E:\\*"), "OURS.TXT|THEIRS.TXT");
    EXPECT_EQ(freeBytes(), before - 3072);
    EXPECT_EQ(getFile("E:\\THEIRS.TXT"), std::string(3000, 't'));

    // The drive's own state changes through another drive object: off line is felt at once.
    leaveQuiet();
    EXPECT_EQ(freeBytes(), before - 3072);
    std::string error;
    ASSERT_TRUE(emulator::EmulatedDrive(image).modify(
        [](emulator::DriveState& s) { s.mediaOffline = true; }, error))
        << error;
    std::uint64_t free = 0;
    std::uint64_t total = 0;
    EXPECT_FALSE(getDiskFreeSpaceEx("E:\\", &free, &total, nullptr));
    EXPECT_EQ(getLastError(), ERROR_NOT_READY);
}

} // namespace
