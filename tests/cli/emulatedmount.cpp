// An emulated drive in the file manager: zentrikctl mounts its zone through FUSE, files copied
// into the folder land on the drive image (mtools reads them, fsck.fat finds the volume clean),
// and the volume lock is refused while it is mounted, with the holders named. Skipped where this
// machine cannot mount through FUSE.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/emulatedmount.h"
#include "platform/mountinfo.h"
#include "support/drivefiles.h"
#include "support/tempprefix.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out; // standard output and error together
};

std::string zentrikctl() {
    if (const char* dir = std::getenv("ZENTRIK_BINARY_DIR"); dir && *dir) {
        return std::string(dir) + "/bin/zentrikctl";
    }
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/'));
    return path + "/bin/zentrikctl";
}

// Runs zentrikctl with standard input closed, its output collected; bounded by `timeout`.
Outcome run(const std::vector<std::string>& args) {
    std::string command = "timeout 60 " + zentrikctl();
    for (const std::string& a : args) {
        command += " '" + a + "'";
    }
    command += " </dev/null 2>&1";
    Outcome r;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            r.out.append(buffer, n);
        }
        const int status = ::pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

bool isMounted(const std::string& folder) {
    for (const auto& m : platform::readMountInfo()) {
        if (m.mountPoint == folder) {
            return true;
        }
    }
    return false;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EmulatedMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!platform::fuseUsable(why)) {
            GTEST_SKIP() << "this machine cannot mount through FUSE: " << why;
        }
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        image = prefix.root() + "/scratch/fuse.img";
        ASSERT_EQ(run({"emulate", "create", image, "--size", "64M", "--id", "FUSE1"}).code, 0);
        Outcome plug = run({"emulate", "plug", image});
        ASSERT_EQ(plug.code, 0) << plug.out;
        letter = plug.out.substr(0, 2);
        Outcome reset = run({"--yes", "factory-reset", letter});
        ASSERT_EQ(reset.code, 0) << reset.out;
        folder = prefix.root() + "/in the file manager";
    }
    void TearDown() override {
        // Never leave a mount behind in a folder that is about to be removed.
        if (!folder.empty() && isMounted(folder)) {
            run({"emulate", "umount", letter});
            if (isMounted(folder)) {
                std::system(
                    ("timeout 10 fusermount3 -uz '" + folder + "' >/dev/null 2>&1").c_str());
            }
        }
    }
    testsupport::TempPrefix prefix;
    std::string image, letter, folder;
};

TEST_F(EmulatedMountTest, FilesCopiedThroughTheMountAreOnTheDrive) {
    Outcome m = run({"emulate", "mount", letter, folder});
    ASSERT_EQ(m.code, 0) << m.out;
    ASSERT_TRUE(isMounted(folder));
    EXPECT_NE(run({"emulate", "mount", letter, folder + "2"}).out.find("already mounted"),
              std::string::npos);

    // Copied in as a file manager does: a long name, a folder, a file of many clusters.
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 1024);
    }
    {
        std::ofstream(folder + "/Hello World.txt") << "written through FUSE\n";
        ASSERT_EQ(::mkdir((folder + "/Sub Folder").c_str(), 0755), 0);
        std::ofstream(folder + "/Sub Folder/big.bin", std::ios::binary) << big;
    }
    EXPECT_EQ(slurp(folder + "/Sub Folder/big.bin"), big);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Hello World.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/HELLO WORLD.TXT")); // names fold case
    EXPECT_FALSE(std::filesystem::exists(folder + "/Hello*"));         // not taken as a pattern
    {
        // A file removed through the mount is gone from the drive.
        std::ofstream(folder + "/gone.txt") << "x";
        ASSERT_EQ(::unlink((folder + "/gone.txt").c_str()), 0);
    }

    // While mounted, and a program has a file open there, a format is refused with both named.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::prctl(PR_SET_NAME, "zt-viewer");
        ::alarm(60);
        const int fd = ::open((folder + "/Hello World.txt").c_str(), O_RDONLY);
        const char c = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
        ::close(release[1]);
        char x;
        [[maybe_unused]] ssize_t r = ::read(release[0], &x, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 'n';
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    Outcome refused = run({"--yes", "format", letter});
    ::close(release[1]);
    ::waitpid(holder, nullptr, 0);
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.out.find("The Velmo Drive is in use."), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find(folder), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("zt-viewer (PID " + std::to_string(holder) + ")"), std::string::npos)
        << refused.out;

    Outcome u = run({"emulate", "umount", letter});
    ASSERT_EQ(u.code, 0) << u.out;
    EXPECT_FALSE(isMounted(folder));
    EXPECT_NE(run({"emulate", "umount", letter}).code, 0); // not mounted any more

    // What the drive holds, read by tools we did not write.
    const std::string volume = testsupport::mtoolsVolume(image);
    const std::string scratch = prefix.root() + "/scratch";
    const std::string listing = scratch + "/mdir.txt";
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 timeout 30 mdir -i '" + volume + "' -/ ::/ > '" +
                           listing + "' 2>&1")
                              .c_str()),
              0);
    const std::string dir = slurp(listing);
    EXPECT_NE(dir.find("Hello World.txt"), std::string::npos) << dir;
    EXPECT_NE(dir.find("Directory for ::/Sub Folder"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("gone.txt"), std::string::npos) << dir;
    auto bytes = testsupport::readWithMtools(image, "::/Sub Folder/big.bin", scratch + "/big");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
    const std::uint64_t start = testsupport::publicVolumeStart(image);
    ASSERT_EQ(std::system(("timeout 30 dd if='" + image + "' of='" + scratch +
                           "/zone.img' bs=512 skip=" + std::to_string(start) + " status=none")
                              .c_str()),
              0);
    EXPECT_EQ(
        std::system(("timeout 30 fsck.fat -n '" + scratch + "/zone.img' >/dev/null 2>&1").c_str()),
        0);
}

TEST_F(EmulatedMountTest, AMountAloneIsEndedForARunAndByAnUnplug) {
    ASSERT_EQ(run({"emulate", "mount", letter, folder}).code, 0);
    // Nothing but the mount holds the drive: the run asks, and with --yes unmounts and goes on.
    Outcome format = run({"--yes", "format", letter});
    EXPECT_EQ(format.code, 0) << format.out;
    EXPECT_NE(format.out.find("Unmount it and continue?"), std::string::npos) << format.out;
    EXPECT_FALSE(isMounted(folder));

    ASSERT_EQ(run({"emulate", "mount", letter, folder}).code, 0);
    Outcome unplug = run({"emulate", "unplug", letter});
    EXPECT_EQ(unplug.code, 0) << unplug.out;
    EXPECT_FALSE(isMounted(folder));
}

} // namespace
