// The volume lock and a run's hold of a drive letter, within a process and across processes, and
// the standard streams a process makes sure of before it opens anything.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/drivehold.h"
#include "platform/drivemap.h"
#include "platform/drives.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/standardstreams.h"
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

namespace {

// A run's hold of a drive: it nests within the process, refuses another process at once, keeps
// its hold across the drive handle's closing, and ends with the last nested hold.
TEST_F(DrivesTest, ARunsHoldRefusesAnotherProcessAndNestsInItsOwn) {
    // Another process as it would take the hold: its own lock on the same file. (A child made
    // by fork also tries the hold itself: it is not its parent's.)
    const auto heldByChild = [] {
        pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(platform::driveHoldPath('E').c_str(), O_RDWR);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            platform::DriveHold hold('e');
            ::_exit(locked && hold.held() ? 0 : locked || hold.held() ? 2 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_NE(platform::driveHoldPath('e').find("/scratch/e.img.hold"), std::string::npos)
        << platform::driveHoldPath('e');
    {
        platform::DriveHold outer('E');
        ASSERT_TRUE(outer.held());
        platform::Handle h = platform::createFile("\\\\.\\E:");
        platform::closeHandle(h);
        {
            platform::DriveHold inner('e'); // a login inside a resize
            EXPECT_TRUE(inner.held());
        }
        EXPECT_FALSE(heldByChild()) << "the outer hold ended with the inner one";
    }
    EXPECT_TRUE(heldByChild());
    // Another letter is another drive.
    platform::DriveHold other('F');
    EXPECT_TRUE(other.held());
}

// Started with descriptors 0, 1 and 2 closed, a process gets /dev/null on each, so the next file
// it opens is not taken for standard output.
TEST(StandardStreams, ClosedOnesGetTheNullDevice) {
    for (const std::vector<int>& closed :
         std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}, {1, 2}}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int fd : closed) {
                ::close(fd);
            }
            if (!platform::openStandardStreams()) {
                ::_exit(10);
            }
            for (int fd = 0; fd <= 2; ++fd) {
                char target[64] = {};
                if (::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                               sizeof target - 1) < 0) {
                    ::_exit(20 + fd);
                }
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                if (wasClosed && std::string(target) != "/dev/null") {
                    ::_exit(30 + fd);
                }
            }
            if ((::fcntl(1, F_GETFL) & O_ACCMODE) == O_RDONLY) {
                ::_exit(40);
            }
            const int next = ::open("/proc/self/status", O_RDONLY);
            ::_exit(next > 2 ? 0 : 50);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "closed " << closed.size() << " starting at " << closed[0];
    }
}

} // namespace
