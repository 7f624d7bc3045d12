// zentrikctl as a user runs it: the binary, in a prefix of its own.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "support/drivefiles.h"
#include "support/productcd.h"
#include "support/tempprefix.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The build's zentrikctl: from ZENTRIK_BINARY_DIR, else next to this test program's folder
// (<build>/tests/.. /bin).
std::string zentrikctl() {
    if (const char* dir = std::getenv("ZENTRIK_BINARY_DIR"); dir && *dir) {
        return std::string(dir) + "/bin/zentrikctl";
    }
    char self[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    path = path.substr(0, path.rfind('/')); // <build>/tests
    path = path.substr(0, path.rfind('/')); // <build>
    return path + "/bin/zentrikctl";
}

class ZentrikctlTest : public ::testing::Test {
protected:
    // `input`, when given, is what the program reads on standard input (small: one pipe's
    // worth); without it standard input is closed, as with no terminal to answer questions.
    Outcome run(std::vector<std::string> args, const char* input = nullptr) {
        std::string binary = zentrikctl();
        int out[2], err[2], in[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        EXPECT_EQ(::pipe(in), 0);
        if (input != nullptr) {
            EXPECT_EQ(::write(in[1], input, std::strlen(input)), ssize_t(std::strlen(input)));
        }
        ::close(in[1]);
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            if (input != nullptr) {
                ::dup2(in[0], 0);
            } else {
                ::close(0);
            }
            ::close(in[0]);
            ::setsid(); // no controlling terminal: passwords come only from standard input
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        Outcome r;
        r.out = readAll(out[0]); // small outputs: stdout first, then stderr
        r.err = readAll(err[0]);
        ::close(out[0]);
        ::close(err[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    // Creates and plugs a drive; returns its letter as zentrikctl printed it ("D:").
    std::string newDrive(const std::string& id, const std::string& size = "8M") {
        std::string path = scratch(id + ".img");
        Outcome c = run({"emulate", "create", path, "--size", size, "--id", id});
        EXPECT_EQ(c.code, 0) << c.err;
        Outcome p = run({"emulate", "plug", path});
        EXPECT_EQ(p.code, 0) << p.err;
        return p.out.substr(0, p.out.find('\n'));
    }
    void changeState(const std::string& id, const std::function<void(emulator::DriveState&)>& f) {
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive(scratch(id + ".img")).modify(f, error)) << error;
    }
    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        return prefix.root() + "/scratch/" + name;
    }
};

TEST_F(ZentrikctlTest, BadUsageAndInput) {
    newDrive("USAGE");
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"status"}, 2},
        {{"status", "D:", "E:"}, 2},
        {{"status", "11"}, 2},
        {{"status", "D::"}, 2},
        {{"status", "A:"}, 2},
        {{"status", "D:", "--bogus"}, 2},
        {{"list", "extra"}, 2},
        {{"emulate"}, 2},
        {{"emulate", "explode"}, 2},
        {{"emulate", "create", scratch("x.img")}, 2},
        {{"emulate", "create", scratch("x.img"), "--size", "12X"}, 2},
        {{"emulate", "create", scratch("x.img"), "--size", "1000"}, 2},
        {{"emulate", "create", scratch("x.img"), "--size", "8M", "--firmware", "3.1"}, 2},
        {{"emulate", "create", scratch("x.img"), "--size", "8M", "--id", "TOOLONGANID"}, 2},
        {{"emulate", "create", scratch("x.img"), "--size"}, 2},
        {{"emulate", "plug", scratch("USAGE.img"), "--letter", "1"}, 2},
        {{"emulate", "fault", "D:", "--no-answer", "many"}, 2},
        {{"emulate", "fault", "D:", "--check-condition", "0"}, 2},
        {{"emulate", "fault", "D:", "--fail-write", "-3"}, 2},
        {{"emulate", "cdrom"}, 2},
        {{"emulate", "cdrom", prefix.root(), "--letter", "1"}, 2},
        // Refused: well formed, but not possible.
        {{"status", "Q:"}, 1},
        {{"emulate", "create", scratch("USAGE.img"), "--size", "8M"}, 1},
        {{"emulate", "create", scratch("tiny.img"), "--size", "512K"}, 1},
        {{"emulate", "plug", scratch("none.img")}, 1},
        {{"emulate", "plug", scratch("USAGE.img")}, 1},
        {{"emulate", "unplug", "Q"}, 1},
        {{"emulate", "fault", "C:", "--clear"}, 1},
        {{"emulate", "cdrom", scratch("USAGE.img")}, 1},           // not a folder
        {{"emulate", "cdrom", prefix.root(), "--letter", "D"}, 1}, // letter taken
        {{"emulate", "unplug", "C:"}, 1},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        std::string shown;
        for (auto& a : c.args) {
            shown += a + " ";
        }
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
        if (c.code != 0) {
            // One sentence on standard error, nothing on standard output.
            EXPECT_EQ(r.err.rfind("zentrikctl: ", 0), 0u) << shown << r.err;
            EXPECT_EQ(r.out, "") << shown;
        }
    }
}

TEST_F(ZentrikctlTest, ListShowsTheDrivesInTheProgramsForm) {
    Outcome none = run({"list"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "No Velmo Hard Drive found.\n");
    EXPECT_EQ(run({"--json", "list"}).out, "[]\n");

    std::string d = newDrive("FIRST");
    std::string e = newDrive("SECOND");
    ASSERT_EQ(d, "D:");
    ASSERT_EQ(e, "E:");
    Outcome r = run({"list"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "K3-USB (FIRST) - D:\nK3-USB (SECOND) - E:\n");
    Outcome j = run({"list", "--json"});
    EXPECT_EQ(j.out,
              "[{\"letter\":\"D\",\"identity\":\"FIRST\",\"line\":\"K3-USB (FIRST) - D:\"},\n"
              " {\"letter\":\"E\",\"identity\":\"SECOND\",\"line\":\"K3-USB (SECOND) - E:\"}]\n");

    ASSERT_EQ(run({"emulate", "unplug", "d"}).code, 0);
    EXPECT_EQ(run({"list"}).out, "K3-USB (SECOND) - E:\n");
}

TEST_F(ZentrikctlTest, StatusNamesTheZoneState) {
    newDrive("STATES", "16M"); // 32768 sectors
    struct Case {
        const char* name;
        std::function<void(emulator::DriveState&)> change;
        std::string json;
        std::string zoneLine;
    };
    const Case cases[] = {
        {"blank", [](emulator::DriveState&) {},
         "{\"letter\":\"D\",\"zoneState\":\"blank\",\"writeProtected\":false,\"hint\":\"\","
         "\"zoneCount\":0,\"securePresent\":false,\"locked\":false,\"diskLastSector\":32767,"
         "\"zoneLastSector\":32767}\n",
         "Zone:           (blank: the drive holds no zone information)\n"},
        {"public zone only",
         [](emulator::DriveState& s) {
             s.zoneCount = 1;
             s.zone1 = {63, 32767};
         },
         "{\"letter\":\"D\",\"zoneState\":\"public-only\",\"writeProtected\":false,\"hint\":\"\","
         "\"zoneCount\":1,\"securePresent\":false,\"locked\":false,\"diskLastSector\":32767,"
         "\"zoneLastSector\":32767}\n",
         "Zone:           Public Zone Only\n"},
        {"public zone, secure zone locked",
         [](emulator::DriveState& s) {
             s.zoneCount = 2;
             s.securePresent = true;
             s.zone1 = {63, 10079};
             s.zone2 = {10143, 32767};
             std::memcpy(s.hint.data(), "my \"pet\"", 8);
             s.writeProtect = true;
         },
         "{\"letter\":\"D\",\"zoneState\":\"public\",\"writeProtected\":true,"
         "\"hint\":\"my \\\"pet\\\"\",\"zoneCount\":2,\"securePresent\":true,\"locked\":true,"
         "\"diskLastSector\":32767,\"zoneLastSector\":10079}\n",
         "Zone:           Public Zone\n"},
        {"secure zone",
         [](emulator::DriveState& s) {
             s.zoneCount = 2;
             s.securePresent = true;
             s.zone1 = {63, 10079};
             s.zone2 = {10143, 32767};
             s.loggedIn = true;
         },
         "{\"letter\":\"D\",\"zoneState\":\"secure\",\"writeProtected\":false,\"hint\":\"\","
         "\"zoneCount\":2,\"securePresent\":true,\"locked\":false,\"diskLastSector\":32767,"
         "\"zoneLastSector\":22687}\n",
         "Zone:           Secure Zone\n"},
    };
    for (const Case& c : cases) {
        changeState("STATES", [&](emulator::DriveState& s) {
            emulator::DriveState fresh;
            fresh.sectors = s.sectors;
            fresh.firmware = s.firmware;
            fresh.driveId = s.driveId;
            fresh.eraseMs = s.eraseMs;
            s = fresh;
            c.change(s);
        });
        // Every way of writing the letter gives the same answer.
        for (const char* letter : {"D", "D:", "d:", "d"}) {
            Outcome r = run({"status", letter, "--json"});
            EXPECT_EQ(r.code, 0) << c.name << r.err;
            EXPECT_EQ(r.out, c.json) << c.name << " " << letter;
        }
        Outcome text = run({"status", "D:"});
        EXPECT_EQ(text.code, 0) << c.name;
        EXPECT_NE(text.out.find(c.zoneLine), std::string::npos) << c.name << "\n" << text.out;
        EXPECT_EQ(text.out.rfind("K3-USB (STATES) - D:\n", 0), 0u) << text.out;
    }
}

TEST_F(ZentrikctlTest, StatusReportsRefusalsAndSilence) {
    newDrive("FAULTY");
    ASSERT_EQ(run({"emulate", "fault", "D:", "--check-condition", "8:1"}).code, 0);
    Outcome refused = run({"status", "D:"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("refused"), std::string::npos) << refused.err;
    EXPECT_EQ(run({"status", "D:"}).code, 0); // the fault was used up

    ASSERT_EQ(run({"emulate", "fault", "D:", "--no-answer", "1"}).code, 0);
    Outcome silent = run({"status", "D:"});
    EXPECT_EQ(silent.code, 3);
    EXPECT_NE(silent.err.find("did not answer"), std::string::npos) << silent.err;

    // Another disk at a removable letter is not ours: no status.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--clear"}).code, 0);
    changeState("FAULTY", [](emulator::DriveState& s) { s.firmware = "3.01.023"; });
    Outcome old = run({"status", "D:"});
    EXPECT_EQ(old.code, 1);
}

TEST_F(ZentrikctlTest, EmulateListAndFaults) {
    newDrive("LISTED");
    Outcome l = run({"emulate", "list"});
    EXPECT_EQ(l.code, 0);
    EXPECT_EQ(l.out, "D: " + scratch("LISTED.img") + " (8 MB, firmware 3.02.000, id LISTED)\n");
    Outcome f = run(
        {"emulate", "fault", "d", "--fail-write", "77", "--slow-erase", "1500", "--short", "2"});
    EXPECT_EQ(f.code, 0) << f.err;
    emulator::DriveState s;
    std::string error;
    ASSERT_TRUE(emulator::EmulatedDrive(scratch("LISTED.img")).readState(s, error));
    EXPECT_EQ(s.faults.failWriteSector.value_or(0), 77u);
    EXPECT_EQ(s.eraseMs, 1500u);
    EXPECT_EQ(s.faults.shortTransferCount, 2u);
    ASSERT_EQ(run({"emulate", "fault", "D", "--clear"}).code, 0);
    ASSERT_TRUE(emulator::EmulatedDrive(scratch("LISTED.img")).readState(s, error));
    EXPECT_FALSE(s.faults.failWriteSector.has_value());
    EXPECT_EQ(s.faults.shortTransferCount, 0u);
}

// Every operation on an emulated drive: the exit code, what it printed, and the state read back
// from the drive afterwards by `status`.
TEST_F(ZentrikctlTest, OperationsChangeTheDriveAsStatusShowsIt) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    newDrive("OPS", "64M");
    auto zoneState = [this] {
        Outcome s = run({"--json", "status", "D:"});
        EXPECT_EQ(s.code, 0) << s.err;
        const std::size_t at = s.out.find("\"zoneState\":\"");
        return at == std::string::npos ? s.out
                                       : s.out.substr(at + 13, s.out.find('"', at + 13) - at - 13);
    };
    auto writeProtected = [this] {
        return run({"--json", "status", "D:"}).out.find("\"writeProtected\":true") !=
               std::string::npos;
    };
    struct Step {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        int code;
        std::string state; // zone state afterwards
        std::string said;  // in standard output or error, "" anything
    };
    const Step steps[] = {
        {"factory reset of a blank drive",
         {"--yes", "factory-reset", "D:"},
         nullptr,
         0,
         "public-only",
         "The Velmo Drive is now restored to its Factory Default configuration."},
        {"no answer to the question",
         {"factory-reset", "D:"},
         nullptr,
         1,
         "public-only",
         "RESTORE FACTORY DEFAULT will erase all your data !"},
        {"resize to two zones",
         {"--yes", "resize", "D:", "--secure-mb", "20", "--hint", "pet", "--password-stdin"},
         "pw1\npw1\n",
         0,
         "public",
         "The Public and Secure partitions are resized."},
        {"wrong password",
         {"login", "D:", "--password-stdin"},
         "wrong1\n",
         1,
         "public",
         "Incorrect Password !"},
        {"password with refused characters",
         {"login", "D:", "--password-stdin"},
         "a b!\n",
         2,
         "public",
         ""},
        {"missing password lines", {"login", "D:", "--password-stdin"}, "", 2, "public", ""},
        {"login", {"login", "D:", "--password-stdin"}, "pw1\n", 0, "secure", ""},
        {"change password",
         {"passwd", "D:", "--hint", "two", "--password-stdin"},
         "pw1\npw2\npw2\n",
         0,
         "secure",
         "Password has been changed."},
        {"logoff", {"logoff", "D:"}, nullptr, 0, "public", ""},
        {"old password no longer works",
         {"login", "D:", "--password-stdin"},
         "pw1\n",
         1,
         "public",
         ""},
        {"new password", {"login", "D:", "--password-stdin"}, "pw2\n", 0, "secure", ""},
        {"format the secure zone",
         {"--yes", "format", "D:"},
         nullptr,
         0,
         "secure",
         "The Velmo Hard Drive is successfully formatted."},
        {"write-protect on", {"write-protect", "D:", "on"}, nullptr, 0, "secure", ""},
        {"format refused while write-protected",
         {"--yes", "format", "D:"},
         nullptr,
         1,
         "secure",
         "Device is in WRITE-PROTECT mode! Format Disk is NOT ALLOWED."},
        {"write-protect off", {"write-protect", "D:", "off"}, nullptr, 0, "secure", ""},
        {"bad write-protect word", {"write-protect", "D:", "maybe"}, nullptr, 2, "secure", ""},
        {"resize without a size", {"--yes", "resize", "D:"}, nullptr, 2, "secure", ""},
        {"drive information",
         {"info", "D:"},
         nullptr,
         0,
         "secure",
         "Temperature (Norminal/Lowest/Hightest) :  36 / 18 / 49"},
        {"factory reset of two zones",
         {"--yes", "factory-reset", "D:"},
         nullptr,
         0,
         "public-only",
         "The Velmo Drive is now restored to its Factory Default configuration."},
    };
    for (const Step& step : steps) {
        Outcome r = run(step.args, step.input);
        EXPECT_EQ(r.code, step.code) << step.name << "\n" << r.out << r.err;
        if (!step.said.empty()) {
            EXPECT_NE((r.out + r.err).find(step.said), std::string::npos) << step.name << "\n"
                                                                          << r.out << r.err;
        }
        EXPECT_EQ(zoneState(), step.state) << step.name;
    }
    EXPECT_FALSE(writeProtected());

    // A drive that stops answering: exit code 3.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--no-answer", "1"}).code, 0);
    Outcome silent = run({"logoff", "D:"});
    EXPECT_EQ(silent.code, 3) << silent.out << silent.err;
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// With the product CD in: what layout changes, formats and boot disks leave on the drive, the
// boot disk's refusals, and an eject that takes the medium away until the drive is replugged.
TEST_F(ZentrikctlTest, DriveFilesAfterOperationsBootDiskAndEject) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    // Room for the program file as a sanitizer build makes it.
    ASSERT_EQ(newDrive("FILES", "160M"), "D:");
    testsupport::ProductCd cd;
    std::string error;
    ASSERT_TRUE(cd.build(scratch("cd"), testsupport::ProductCd::buildProgram(),
                         testsupport::ProductCd::buildGuide(), error))
        << error;
    Outcome mapped = run({"emulate", "cdrom", cd.folder()});
    ASSERT_EQ(mapped.code, 0) << mapped.err;
    ASSERT_EQ(mapped.out, "E:\n");
    EXPECT_EQ(run({"emulate", "list"}).out, "D: " + scratch("FILES.img") +
                                                " (160 MB, firmware 3.02.000, id FILES)\nE: " +
                                                cd.folder() + " (CD-ROM folder)\n");
    platform::installDriveMap(); // this process reads the drive's files as well

    const std::string image = scratch("FILES.img");
    const std::string copied = scratch("copied");
    const std::vector<unsigned char> program =
        testsupport::readHostFile(testsupport::ProductCd::buildProgram());
    ASSERT_FALSE(program.empty());
    const auto programFiles = [&] {
        testsupport::expectProgramFiles('D', image, "zentrik", program, cd, copied);
    };
    const auto bootFiles = [&] {
        testsupport::expectBootFiles('D', image, cd, copied);
        testsupport::expectBootsIntoKernel(image, cd);
    };
    const auto noBootFiles = [&] {
        EXPECT_EQ(platform::getFileAttributes("D:\\KERNEL.SYS"), platform::INVALID_FILE_ATTRIBUTES);
    };
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string said; // in standard output or error, "" anything
        std::function<void()> check;
    };
    const Step steps[] = {
        {"factory reset of a blank drive",
         {"--yes", "factory-reset", "D:"},
         0,
         "The Velmo Drive is now restored to its Factory Default configuration.",
         programFiles},
        {"format", {"--yes", "format", "D:"}, 0, "successfully formatted", programFiles},
        {"resize to one zone", {"--yes", "resize", "D:", "--secure-mb", "0"}, 0, "", programFiles},
        {"boot disk from a folder without the files",
         {"--yes", "bootdisk", "D:", "--freedos", "C:\\nothing"},
         2,
         "holds no KERNEL.SYS and COMMAND.COM",
         noBootFiles},
        {"boot disk with FreeDOS from the CD",
         {"--yes", "bootdisk", "D:"},
         0,
         "Your Velmo Hard Drive is now bootable with FREEDOS.",
         bootFiles},
        {"boot disk again, the folder given",
         {"--yes", "bootdisk", "D:", "--freedos", "E:\\freeDos"},
         0,
         "Your Velmo Hard Drive is now bootable with FREEDOS.",
         bootFiles},
        {"format takes the boot files away", {"--yes", "format", "D:"}, 0, "", noBootFiles},
        {"write-protect on", {"write-protect", "D:", "on"}, 0, "", nullptr},
        {"boot disk refused while write-protected",
         {"--yes", "bootdisk", "D:"},
         1,
         "WRITE-PROTECT",
         noBootFiles},
        {"write-protect off", {"write-protect", "D:", "off"}, 0, "", nullptr},
        {"eject",
         {"eject", "D:"},
         0,
         "can now be safely removed from the system.",
         [&] {
             EXPECT_TRUE(testsupport::readDriveFile("D:\\zentrik").empty())
                 << "the medium is still readable after the eject";
         }},
        {"eject of a letter that is not a drive", {"eject", "E:"}, 1, "", nullptr},
        {"replug brings the medium back",
         {"emulate", "replug", "D:"},
         0,
         "",
         [&] { EXPECT_EQ(testsupport::readDriveFile("D:\\zentrik"), program); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Outcome r = run(step.args);
        EXPECT_EQ(r.code, step.code) << r.out << r.err;
        if (!step.said.empty()) {
            EXPECT_NE((r.out + r.err).find(step.said), std::string::npos) << r.out << r.err;
        }
        if (step.check) {
            step.check();
        }
    }
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

} // namespace
