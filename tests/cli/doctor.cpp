// zentrikctl doctor and list on a machine whose USB disk this user cannot open: a sysfs tree
// laid out as files names a disk whose device node is not there.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempprefix.h"

namespace {

// Without the environment variable, the binary is looked for two directories above the test
// executable. For example, /b/tests/t becomes /b/bin/zentrikctl. If readlink fails, the path is
// empty and the result is /bin/zentrikctl.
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

// Standard input comes from /dev/null, so a prompt cannot wait, and standard error is merged into
// the text. code is left untouched if popen fails, and set to -1 when the process did not exit
// normally.
std::string run(const std::string& args, int& code) {
    std::string out;
    if (FILE* p = ::popen(("timeout 60 " + zentrikctl() + " " + args + " </dev/null 2>&1").c_str(),
                          "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        const int status = ::pclose(p);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

TEST(Doctor, ADiskThatCannotBeOpenedIsNamedAndListPointsToTheDoctor) {
    testsupport::TempPrefix prefix;
    int code = -1;
    // A fresh prefix has no block directory yet, so no disk is found.
    EXPECT_EQ(run("doctor", code), "No USB disk is present.\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run("--json doctor", code), "{\"disks\":[]}\n");

    const std::string sys = prefix.root() + "/block";
    // The disk directory sits under a usb path, and the block entry is a symlink to it, as in
    // sysfs.
    const std::string real = prefix.root() + "/devices/usb2/2-1/2-1:1.0/host3/block/sdzq";
    ASSERT_EQ(std::system(("mkdir -p '" + sys + "' '" + real + "/device'").c_str()), 0);
    std::ofstream(real + "/device/vendor") << "CORVANE \n";
    std::ofstream(real + "/device/model") << "CV-K3 USB DISK  \n";
    std::ofstream(real + "/removable") << "1\n";
    // The size is counted in 512-byte sectors: 4194304 × 512 bytes is 2 GiB, the 2.0 GiB expected
    // below.
    std::ofstream(real + "/size") << "4194304\n";
    // A device number is given, but no device node is created, so opening it fails with "No such
    // file or directory".
    std::ofstream(real + "/dev") << "66:160\n";
    ASSERT_EQ(::symlink(real.c_str(), (sys + "/sdzq").c_str()), 0);
    ::setenv("ZENTRIK_SYS_BLOCK", sys.c_str(), 1);

    const std::string text = run("doctor", code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(text.find("/dev/sdzq: CORVANE CV-K3 USB DISK, 2.0 GiB, drive D:"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Cannot be opened read-write: No such file or directory."),
              std::string::npos)
        << text;
    const std::string json = run("--json doctor", code);
    EXPECT_NE(json.find("\"node\":\"/dev/sdzq\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"readWrite\":false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"velmo\":null"), std::string::npos) << json;

    // list does not name the unopenable disk as a drive; it points the user to doctor for that
    // node.
    const std::string list = run("list", code);
    EXPECT_NE(list.find("No Velmo Hard Drive found."), std::string::npos) << list;
    EXPECT_NE(list.find("(/dev/sdzq): run 'zentrikctl doctor'"), std::string::npos) << list;
}

} // namespace
