// A real block device as the desktop uses it: a loop device with a partition sector, a FAT
// partition mounted on it, the exclusive claim that is the volume lock, the holders named, the
// unmount offered through a stand-in for the disk service, and the re-read of the partition
// table. Needs an administrator (loop devices, mount); skipped otherwise.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "device/discovery.h"
#include "device/volumeclaim.h"
#include "frontend/recordingfrontend.h"
#include "platform/blockclaim.h"
#include "platform/desktopbus.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/mountinfo.h"
#include "platform/volumeholders.h"
#include "support/tempprefix.h"

namespace {

// Runs a command line of fixed words (no user input in it), bounded in time.
int sh(const std::string& command) {
    return std::system(("timeout 30 " + command + " >/dev/null 2>&1").c_str());
}

std::string readAllOf(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(("timeout 30 " + command).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// The disk service, played by the test: it unmounts by the mount table, as udisks2 would.
class StandInBus : public platform::DesktopBus {
public:
    std::vector<std::string> unmounted;
    std::vector<std::string> rescanned;
    platform::BusResult unmount(const std::string& node) override {
        unmounted.push_back(node);
        platform::BusResult r;
        for (const auto& m : platform::readMountInfo()) {
            if (m.source == node && ::umount2(m.mountPoint.c_str(), 0) != 0) {
                r.message = "busy";
                return r;
            }
        }
        r.ok = true;
        return r;
    }
    platform::BusResult mount(const std::string&, std::string&) override { return absent(); }
    platform::BusResult rescan(const std::string& node) override {
        rescanned.push_back(node);
        return absent();
    }
    platform::BusResult inhibit(const std::string&, const std::string&, int& fd) override {
        fd = -1;
        return absent();
    }
    static platform::BusResult absent() {
        platform::BusResult r;
        r.absent = true;
        r.message = "not here";
        return r;
    }
};

class RealDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "loop devices and mounts need an administrator";
        }
        if (sh("which losetup sfdisk mkfs.fat") != 0) {
            GTEST_SKIP() << "losetup, sfdisk or mkfs.fat is not installed";
        }
        // One loop-device test at a time on this machine: another test's `losetup --find` opens
        // every loop device while it looks for a free one, and would rightly be named as a
        // holder of this test's mount.
        machineLock =
            ::open("/tmp/zentrik-loop-device-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(machineLock, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(machineLock, LOCK_EX), 0) << std::strerror(errno);
        // This test is about the machine's own block devices (the prefix restores the setting).
        ::unsetenv("ZENTRIK_SYS_BLOCK");
        image = prefix.root() + "/disk.img";
        { std::ofstream f(image); }
        ASSERT_EQ(::truncate(image.c_str(), 32 << 20), 0);
        // Two FAT partitions, as a drive's zone and a second one.
        ASSERT_EQ(
            sh("sh -c \"printf 'label: dos\\n2048,16384,c\\n18432,,c\\n' | sfdisk " + image + "\""),
            0);
        node = readAllOf("losetup --find --show --partscan " + image);
        if (node.rfind("/dev/loop", 0) != 0) {
            GTEST_SKIP() << "no loop device could be set up (" << node << ")";
        }
        disk = node.substr(5);
        std::string message;
        kernelReadsTables = platform::diskParts(disk).size() == 3;
        if (!kernelReadsTables) {
            // A kernel built without DOS partition tables: the partitions are added by hand.
            sh("partx -a " + node);
        }
        if (!platform::waitForPartitionNodes(disk, std::chrono::seconds(10), message) ||
            platform::diskParts(disk).size() != 3) {
            GTEST_SKIP() << "the loop device's partitions did not appear: " << message;
        }
        part1 = node + "p1";
        // The drive's zones carry FAT; a kernel without it shows the same claims with ext4.
        const std::string kernelFs = readAllOf("cat /proc/filesystems");
        if (kernelFs.find("\tvfat") == std::string::npos) {
            fsType = "ext4";
            if (kernelFs.find("\text4") == std::string::npos || sh("which mkfs.ext4") != 0) {
                GTEST_SKIP() << "the kernel mounts neither FAT nor ext4 here";
            }
        }
        ASSERT_EQ(makeFileSystem(), 0);
        folder = prefix.root() + "/mounted zone";
        ::mkdir(folder.c_str(), 0755);
        if (::mount(part1.c_str(), folder.c_str(), fsType.c_str(), 0, nullptr) != 0) {
            GTEST_SKIP() << "the FAT partition could not be mounted: " << std::strerror(errno);
        }
        mounted = true;
        platform::setDesktopBus(bus);
        ::setenv("ZENTRIK_DEVICE_R", node.c_str(), 1);
    }
    void TearDown() override {
        platform::setDesktopBus(nullptr);
        ::unsetenv("ZENTRIK_DEVICE_R");
        if (mounted) {
            ::umount2(folder.c_str(), MNT_DETACH);
        }
        if (!node.empty() && node.rfind("/dev/loop", 0) == 0) {
            sh("losetup -d " + node);
        }
        if (machineLock >= 0) {
            ::close(machineLock); // the lock goes with it
        }
    }
    int makeFileSystem() {
        return sh(fsType == "vfat" ? "mkfs.fat " + part1 : "mkfs.ext4 -q -F " + part1);
    }
    // Opens "\\.\R:" into the context as the operations do.
    void open(device::DriveContext& drive) {
        drive.driveLetter = 'R';
        drive.selected = 1;
        device::OpenDevice(drive);
        ASSERT_EQ(drive.handleOpen, 1);
    }

    testsupport::TempPrefix prefix;
    std::shared_ptr<StandInBus> bus = std::make_shared<StandInBus>();
    std::string image, node, disk, part1, folder;
    bool mounted = false;
    bool kernelReadsTables = true;
    int machineLock = -1;
    std::string fsType = "vfat";
};

// A child that keeps a file of the mounted zone open until released (at most 30 s).
class Holder {
public:
    explicit Holder(const std::string& file) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, "zt-holder");
            ::alarm(30);
            const int fd = ::open(file.c_str(), O_RDONLY);
            const char c = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
            ::close(release_[1]);
            char x;
            [[maybe_unused]] ssize_t r = ::read(release_[0], &x, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char c = 'n';
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(ready[0]);
    }
    ~Holder() {
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

TEST_F(RealDiskTest, AMountedPartitionRefusesTheClaimAndIsNamed) {
    std::ofstream(folder + "/NOTES.TXT") << "kept open";
    ASSERT_TRUE(std::ifstream(folder + "/NOTES.TXT").good());
    Holder holder(folder + "/NOTES.TXT");
    platform::VolumeHolders holders;
    int error = 0;
    EXPECT_EQ(platform::BlockClaim::take(node, holders, error), nullptr);
    EXPECT_EQ(error, EBUSY);
    EXPECT_EQ(holders.mountPoints, std::vector<std::string>{folder});
    EXPECT_EQ(holders.unmountNodes, std::vector<std::string>{part1});
    // The holder is named. A machine running other suites at the same time may show more
    // processes on a loop device of the same number, so the holder is looked for by its PID.
    const auto named = std::find_if(holders.processes.begin(), holders.processes.end(),
                                    [&](const auto& p) { return p.pid == holder.pid(); });
    ASSERT_NE(named, holders.processes.end());
    EXPECT_EQ(named->name, "zt-holder");
    EXPECT_FALSE(holders.onlyMounted());

    // Through the drive letter's handle: the same refusal, and the holders for the message.
    device::DriveContext drive;
    open(drive);
    frontend::RecordingFrontEnd ui;
    EXPECT_EQ(device::ClaimVolume(drive, ui), platform::ERROR_ACCESS_DENIED);
    ASSERT_EQ(ui.messages().size(), 1u); // no unmount offered while a program uses it
    const frontend::SkinnedMessage shown = ui.messages()[0];
    EXPECT_EQ(shown.pictureBitmap, 417);
    EXPECT_EQ(shown.text, device::kVolumeInUseText);
    EXPECT_NE(shown.secondText.find("\"" + folder + "\""), std::string::npos) << shown.secondText;
    EXPECT_NE(shown.secondText.find("zt-holder (PID " + std::to_string(holder.pid()) + ")"),
              std::string::npos)
        << shown.secondText;
    EXPECT_TRUE(bus->unmounted.empty());
    device::CloseDevice(drive);
}

TEST_F(RealDiskTest, AMountAloneIsOfferedToBeUnmountedAndTheClaimKeepsTheDesktopOff) {
    device::DriveContext drive;
    open(drive);
    {
        // Declined: nothing is unmounted and nothing locked.
        frontend::RecordingFrontEnd ui;
        ui.queueAnswer(frontend::IDCANCEL);
        EXPECT_NE(device::ClaimVolume(drive, ui), 0u);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_NE(ui.messages()[0].text.find("Unmount it and continue?"), std::string::npos);
        EXPECT_TRUE(bus->unmounted.empty());
    }
    frontend::RecordingFrontEnd ui;
    ui.queueAnswer(frontend::IDOK);
    ASSERT_EQ(device::ClaimVolume(drive, ui), 0u)
        << ui.texts().back() << " / " << device::VolumeHoldersText();
    EXPECT_EQ(bus->unmounted, std::vector<std::string>{part1});
    mounted = false;

    // Claimed: the partition cannot be mounted under the run, nor the disk claimed twice.
    EXPECT_NE(::mount(part1.c_str(), folder.c_str(), fsType.c_str(), 0, nullptr), 0);
    EXPECT_EQ(errno, EBUSY);
    platform::VolumeHolders holders;
    int error = 0;
    EXPECT_EQ(platform::BlockClaim::take(node, holders, error), nullptr);
    EXPECT_EQ(error, EBUSY);

    // The run gives the drive another partition sector (three partitions now) and brings the
    // media back: the system reads it again while the disk stays claimed.
    const std::string other = prefix.root() + "/other.img";
    { std::ofstream f(other); }
    ASSERT_EQ(::truncate(other.c_str(), 32 << 20), 0);
    ASSERT_EQ(sh("sh -c \"printf 'label: dos\\n2048,8192,c\\n10240,8192,c\\n18432,,c\\n' | "
                 "sfdisk " +
                 other + "\""),
              0);
    char sector[512];
    {
        const int in = ::open(other.c_str(), O_RDONLY);
        ASSERT_EQ(::read(in, sector, sizeof sector), 512);
        ::close(in);
        const int out = ::open(node.c_str(), O_WRONLY);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::pwrite(out, sector, sizeof sector, 0), 512);
        ::fsync(out);
        ::close(out);
    }
    std::string message;
    ASSERT_EQ(device::RescanPartitions(drive, &message), 0) << message;
    EXPECT_TRUE(bus->rescanned.empty()); // the kernel did it: an administrator asked
    if (kernelReadsTables) {
        struct stat st {};
        EXPECT_EQ(::stat((node + "p3").c_str(), &st), 0);
        EXPECT_EQ(platform::diskParts(disk).size(), 4u);
    }

    // Unlocked: the desktop may mount again.
    EXPECT_EQ(device::LockVolume(false, drive), 0u);
    device::CloseDevice(drive);
    if (!kernelReadsTables) {
        sh("partx -a " + node);
        std::string ignored;
        platform::waitForPartitionNodes(disk, std::chrono::seconds(10), ignored);
    }
    EXPECT_EQ(makeFileSystem(), 0);
    EXPECT_EQ(::mount(part1.c_str(), folder.c_str(), fsType.c_str(), 0, nullptr), 0)
        << std::strerror(errno);
    mounted = true;
}

} // namespace
