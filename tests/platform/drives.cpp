// The volume lock of a drive letter, within a process and across processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/drivemap.h"
#include "platform/drives.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/volumeholders.h"
#include "platform/volumes.h"
#include "support/fatimage.h"
#include "support/tempprefix.h"

namespace {

class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installDriveMap();
        std::string path = scratch("e.img");
        emulator::CreateOptions o;
        o.sectors = 8192;
        o.driveId = "LOCKME";
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive::create(path, o, error)) << error;
        ASSERT_EQ(platform::DriveMap::plugEmulated(path, 'E', error), 'E') << error;
    }
    void TearDown() override {
        platform::setVolumeResolver({});
        platform::setDeviceResolver({});
    }
    bool ioctl(platform::Handle h, std::uint32_t code) {
        std::uint32_t returned = 0;
        return platform::deviceIoControl(h, code, nullptr, 0, nullptr, 0, &returned);
    }
    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        return prefix.root() + "/scratch/" + name;
    }
};

TEST_F(DrivesTest, LockAndUnlockPairUp) {
    platform::Handle h = platform::createFile("\\\\.\\E:");
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ioctl(h, platform::FSCTL_UNLOCK_VOLUME));
    EXPECT_EQ(platform::getLastError(), platform::ERROR_NOT_LOCKED);
    EXPECT_TRUE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    EXPECT_TRUE(ioctl(h, platform::FSCTL_UNLOCK_VOLUME));
    EXPECT_TRUE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    platform::closeHandle(h);
}

TEST_F(DrivesTest, OpenFilesKeepTheVolumeFromBeingLocked) {
    platform::Handle h = platform::createFile("\\\\.\\E:");
    {
        platform::VolumeUse file('e');
        ASSERT_TRUE(file.held());
        EXPECT_FALSE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
        EXPECT_EQ(platform::getLastError(), platform::ERROR_ACCESS_DENIED);
    }
    ASSERT_TRUE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    // While locked no file opens, and no other handle locks it.
    platform::VolumeUse refused('E');
    EXPECT_FALSE(refused.held());
    EXPECT_EQ(platform::getLastError(), platform::ERROR_ACCESS_DENIED);
    platform::Handle other = platform::createFile("\\\\.\\E:");
    EXPECT_FALSE(ioctl(other, platform::FSCTL_LOCK_VOLUME));
    // Closing the locking handle releases the lock.
    platform::closeHandle(h);
    EXPECT_TRUE(ioctl(other, platform::FSCTL_LOCK_VOLUME));
    platform::closeHandle(other);
}

TEST_F(DrivesTest, FilesOpenInAnotherProcessKeepTheVolumeFromBeingLocked) {
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::VolumeUse file('E');
        char c = file.held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    platform::Handle h = platform::createFile("\\\\.\\E:");
    EXPECT_FALSE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    EXPECT_EQ(platform::getLastError(), platform::ERROR_ACCESS_DENIED);
    // The refusal names the process with the file open, and no mount.
    const platform::VolumeHolders holders = platform::lastLockHolders();
    ASSERT_EQ(holders.processes.size(), 1u);
    EXPECT_EQ(holders.processes[0].pid, child);
    EXPECT_TRUE(holders.mountPoints.empty());
    (void)!::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    platform::closeHandle(h);
}

// Files opened through the file API count as open files of the volume: the lock waits for them,
// and a locked volume opens no file.
TEST_F(DrivesTest, FilesOpenThroughTheFileApiKeepTheVolumeFromBeingLocked) {
    ASSERT_EQ(testsupport::runTool({"mkfs.fat", "-F", "16", "-s", "1", scratch("e.img")}), 0);
    platform::Handle h = platform::createFile("\\\\.\\E:");
    {
        auto file =
            platform::openFile("E:\\NOTE.TXT", platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
        ASSERT_NE(file, nullptr) << platform::getLastError();
        EXPECT_FALSE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
        EXPECT_EQ(platform::getLastError(), platform::ERROR_ACCESS_DENIED);
    }
    ASSERT_TRUE(ioctl(h, platform::FSCTL_LOCK_VOLUME));
    EXPECT_EQ(platform::openFile("E:\\NOTE.TXT", platform::GENERIC_READ, platform::OPEN_EXISTING),
              nullptr);
    EXPECT_EQ(platform::getLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ioctl(h, platform::FSCTL_UNLOCK_VOLUME));
    EXPECT_NE(platform::openFile("E:\\NOTE.TXT", platform::GENERIC_READ, platform::OPEN_EXISTING),
              nullptr);
    platform::closeHandle(h);
}

} // namespace
