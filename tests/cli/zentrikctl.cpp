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
#include "support/fatimage.h"
#include "support/productcd.h"
#include "support/tempprefix.h"

namespace {

// code is -1 when the child did not exit normally (for example when it was killed by a signal);
// out and err hold everything it wrote.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads until read returns 0 (every write end closed) or -1 (error); what arrived before an error
// is kept.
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
    // The variable wins only when set and non-empty; an empty value is treated as unset.
    if (const char* dir = std::getenv("ZENTRIK_BINARY_DIR"); dir && *dir) {
        return std::string(dir) + "/bin/zentrikctl";
    }
    char self[4096] = {};
    // readlink writes no terminating NUL and returns -1 on failure. The length guard then leaves
    // the path empty, and since rfind finds no '/', the result becomes "/bin/zentrikctl".
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Two cuts drop first the test program's own name and then its folder, as in
    // "<build>/tests/<program>" becoming "<build>".
    path = path.substr(0, path.rfind('/')); // <build>/tests
    path = path.substr(0, path.rfind('/')); // <build>
    return path + "/bin/zentrikctl";
}

// Each test gets a fixture of its own, and so a fresh prefix, which is why the first drive a test
// plugs is D: in every test.
class ZentrikctlTest : public ::testing::Test {
protected:
    // `input`, when given, is what the program reads on standard input (small: one pipe's
    // worth); without it standard input is closed, as with no terminal to answer questions.
    // A started zentrikctl whose output has not been read yet.
    struct Started {
        // The pid is the child's; out and err are the parent's read ends of its standard output
        // and error. finish closes them and reaps the child.
        pid_t pid = -1;
        int out = -1;
        int err = -1;
    };
    // `closed`: descriptors the program starts without (as with `>&-`).
    Started start(std::vector<std::string> args, const char* input = nullptr,
                  const std::vector<int>& closed = {}) {
        // The path and argv are built from this frame's data, and `args` is taken by value so
        // a.data() gives the non-const char* execv wants.
        std::string binary = zentrikctl();
        int out[2], err[2], in[2];
        // Three pipes: two carry the child's output and errors back, and one carries `input` to
        // it.
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        EXPECT_EQ(::pipe(in), 0);
        // The input is written before any reader exists, so it must fit in the pipe's buffer or
        // this write blocks forever.
        if (input != nullptr) {
            EXPECT_EQ(::write(in[1], input, std::strlen(input)), ssize_t(std::strlen(input)));
        }
        ::close(in[1]);
        // The write end of the input pipe is closed before forking, so once the child has read
        // `input` it sees end of input instead of waiting.
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            // Without `input`, descriptor 0 is closed outright, so the program finds no standard
            // input at all.
            if (input != nullptr) {
                ::dup2(in[0], 0);
            } else {
                ::close(0);
            }
            ::close(in[0]);
            ::setsid(); // no controlling terminal: passwords come only from standard input
            // The listed descriptors are closed last, undoing the dup2 for 1 or 2 where asked, so
            // the program starts with those slots free and its next open may take them.
            for (int fd : closed) {
                ::close(fd);
            }
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            // execv needs a null-terminated argv. If exec fails, _exit(127) ends the child without
            // running this test process's exit handlers, and the test sees exit code 127.
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // The parent has closed its copies of the child's ends, so reads on out and err end when
        // the child exits.
        return {child, out[0], err[0]};
    }
    // Reads standard output until `text` has appeared; what was read goes into `seen`.
    static bool waitForOutput(const Started& started, const std::string& text, std::string& seen) {
        // Stops as soon as `text` has appeared, or on end of file or error; bytes read past `text`
        // stay in `seen` for finish to prepend.
        char buffer[256];
        ssize_t n;
        while (seen.find(text) == std::string::npos &&
               (n = ::read(started.out, buffer, sizeof buffer)) > 0) {
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        // False when the program ended or its output failed before `text` appeared.
        return seen.find(text) != std::string::npos;
    }
    // Standard output is drained to its end before standard error is read. A child that filled the
    // error pipe first would wait for this side while this side waits for the output's end, hence
    // small outputs only.
    static Outcome finish(const Started& started, std::string seen = {}) {
        Outcome r;
        r.out = seen + readAll(started.out); // small outputs: stdout first, then stderr
        r.err = readAll(started.err);
        ::close(started.out);
        ::close(started.err);
        // waitpid comes after both pipes are drained, so the child is never blocked on a full pipe
        // while being waited for, and is reaped.
        int status = 0;
        ::waitpid(started.pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    // `input`, when given, is what the program reads on standard input (small: one pipe's
    // worth); without it standard input is closed, as with no terminal to answer questions.
    Outcome run(std::vector<std::string> args, const char* input = nullptr) {
        // The same as start with no descriptors closed, followed at once by finish.
        return finish(start(std::move(args), input));
    }
    // Creates and plugs a drive; returns its letter as zentrikctl printed it ("D:").
    std::string newDrive(const std::string& id, const std::string& size = "8M") {
        // The image lives under scratch, outside the prefix, named after the drive's id; its state
        // file sits beside it as "<image>.state".
        std::string path = scratch(id + ".img");
        Outcome c = run({"emulate", "create", path, "--size", size, "--id", id});
        EXPECT_EQ(c.code, 0) << c.err;
        Outcome p = run({"emulate", "plug", path});
        EXPECT_EQ(p.code, 0) << p.err;
        // The letter is plug's first output line; if no newline was printed, the whole output is
        // returned.
        return p.out.substr(0, p.out.find('\n'));
    }
    // Edits the drive's recorded state from this process through EmulatedDrive::modify, without
    // running the binary; a failure ends the test with the error text.
    void changeState(const std::string& id, const std::function<void(emulator::DriveState&)>& f) {
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive(scratch(id + ".img")).modify(f, error)) << error;
    }
    // The temporary prefix of this test; scratch files go under its root but outside the prefix
    // itself.
    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        // mkdir runs on every call, and its failure when the folder already exists is ignored.
        return prefix.root() + "/scratch/" + name;
    }
};

TEST_F(ZentrikctlTest, BadUsageAndInput) {
    // A plugged drive at D: lets cases that name D: get past the letter and reach the drive.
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
        {{"emulate", "create", scratch("tiny.img"), "--size", "512K"}, 2},
        {{"emulate", "create", scratch("tiny.img"), "--size", "5M"}, 2},
        {{"emulate", "create", scratch("huge.img"), "--size", "3T"}, 2},
        {{"emulate", "create", scratch("a\nD: emulated /etc/passwd"), "--size", "8M"}, 2},
        {{"emulate", "cdrom", prefix.root() + "/x\ny"}, 2},
        {{"emulate", "plug", scratch("none.img")}, 1},
        {{"emulate", "plug", scratch("USAGE.img")}, 1},
        {{"emulate", "unplug", "Q"}, 1},
        {{"emulate", "fault", "C:", "--clear"}, 1},
        {{"emulate", "cdrom", scratch("USAGE.img")}, 1},           // not a folder
        {{"emulate", "cdrom", prefix.root(), "--letter", "D"}, 1}, // letter taken
        {{"emulate", "unplug", "C:"}, 1},
        {{"emulate", "unplug", "11"}, 2},
    };
    // Exit code 2 marks input that is malformed or outside the accepted ranges, and 1 a
    // well-formed request the machine or drive cannot carry out.
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        std::string shown;
        // The arguments joined with spaces, only for the failure messages.
        for (auto& a : c.args) {
            shown += a + " ";
        }
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
        // Every failure is a single line starting with the program's prefix on standard error, and
        // nothing on standard output.
        if (c.code != 0) {
            // One sentence on standard error, nothing on standard output.
            EXPECT_EQ(r.err.rfind("zentrikctl: ", 0), 0u) << shown << r.err;
            EXPECT_EQ(r.out, "") << shown;
        }
    }
}

// A prefix that cannot be written is named, whatever the command.
TEST_F(ZentrikctlTest, UnwritablePrefixIsNamed) {
    // The old value is kept to set back afterwards. /proc accepts no new folders even for root, so
    // the refusal holds whoever runs the test.
    const char* saved = std::getenv("ZENTRIK_PREFIX");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("ZENTRIK_PREFIX", "/proc/zentrik-prefix", 1);
    // Three commands that reach the prefix in different ways; each must stop with the same message
    // naming the folder.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list"}, {"settings"}, {"emulate", "plug", scratch("none.img")}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.err, "zentrikctl: The prefix folder /proc/zentrik-prefix cannot be written "
                         "(set ZENTRIK_PREFIX to a folder of yours).\n")
            << args[0];
    }
    ::setenv("ZENTRIK_PREFIX", savedValue.c_str(), 1);
    // After the variable is set back, list succeeds again.
    EXPECT_EQ(run({"list"}).code, 0);
}

TEST_F(ZentrikctlTest, ListShowsTheDrivesInTheProgramsForm) {
    // With no drive plugged, the text form prints a sentence and the JSON form an empty array.
    Outcome none = run({"list"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "No Velmo Hard Drive found.\n");
    EXPECT_EQ(run({"--json", "list"}).out, "[]\n");

    // Letters are given in plug order, from D: on.
    std::string d = newDrive("FIRST");
    std::string e = newDrive("SECOND");
    ASSERT_EQ(d, "D:");
    ASSERT_EQ(e, "E:");
    Outcome r = run({"list"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "K3-USB (FIRST) - D:\nK3-USB (SECOND) - E:\n");
    // --json works after the command as well as before it, as at 506.
    Outcome j = run({"list", "--json"});
    // One object per drive in plug order; each later element starts a new line indented by one
    // space, and the array closes on the last line.
    EXPECT_EQ(j.out,
              "[{\"letter\":\"D\",\"identity\":\"FIRST\",\"line\":\"K3-USB (FIRST) - D:\"},\n"
              " {\"letter\":\"E\",\"identity\":\"SECOND\",\"line\":\"K3-USB (SECOND) - E:\"}]\n");

    // Unplug takes a lower-case letter without a colon; only the second drive is listed
    // afterwards.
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
    // diskLastSector is always 32767, one less than the 32768 sectors, and zoneLastSector ends the
    // zone in use. "locked" is true only when a secure zone exists and nobody is logged in.
    const Case cases[] = {
        {"blank", [](emulator::DriveState&) {},
         "{\"letter\":\"D\",\"zoneState\":\"blank\",\"writeProtected\":false,\"hint\":\"\","
         "\"zoneCount\":0,\"securePresent\":false,\"locked\":false,\"diskLastSector\":32767,"
         "\"zoneLastSector\":32767}\n",
         "Zone:           (blank: the drive holds no zone information)\n"},
        {"public zone only",
         [](emulator::DriveState& s) {
             // One zone covering sectors 63 to 32767 gives "public-only".
             s.zoneCount = 1;
             s.zone1 = {63, 32767};
         },
         "{\"letter\":\"D\",\"zoneState\":\"public-only\",\"writeProtected\":false,\"hint\":\"\","
         "\"zoneCount\":1,\"securePresent\":false,\"locked\":false,\"diskLastSector\":32767,"
         "\"zoneLastSector\":32767}\n",
         "Zone:           Public Zone Only\n"},
        {"public zone, secure zone locked",
         [](emulator::DriveState& s) {
             // Not logged in, so the public zone is the one shown: zoneLastSector is zone1's end,
             // 10079.
             s.zoneCount = 2;
             s.securePresent = true;
             s.zone1 = {63, 10079};
             s.zone2 = {10143, 32767};
             // The eight bytes of the hint; JSON escapes the quotes and the text form prints them
             // plainly.
             std::memcpy(s.hint.data(), "my \"pet\"", 8);
             s.writeProtect = true;
         },
         "{\"letter\":\"D\",\"zoneState\":\"public\",\"writeProtected\":true,"
         "\"hint\":\"my \\\"pet\\\"\",\"zoneCount\":2,\"securePresent\":true,\"locked\":true,"
         "\"diskLastSector\":32767,\"zoneLastSector\":10079}\n",
         "Zone:           Public Zone\n"},
        {"secure zone",
         [](emulator::DriveState& s) {
             // Logged in, the secure zone is shown. 22687 equals 63 + (32767 - 10143): zone2's
             // span counted from sector 63, as zone1 begins.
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
        // Each case starts from a default state that keeps only the sector count, firmware, id and
        // erase time, so no earlier case's zones, hint or write-protection carry over.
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
        // The text form begins with the list line for the drive and holds the zone line somewhere
        // below it.
        Outcome text = run({"status", "D:"});
        EXPECT_EQ(text.code, 0) << c.name;
        EXPECT_NE(text.out.find(c.zoneLine), std::string::npos) << c.name << "\n" << text.out;
        EXPECT_EQ(text.out.rfind("K3-USB (STATES) - D:\n", 0), 0u) << text.out;
    }
}

TEST_F(ZentrikctlTest, StatusReportsRefusalsAndSilence) {
    newDrive("FAULTY");
    // A one-shot refusal from the drive gives exit code 1 and an error naming it.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--check-condition", "8:1"}).code, 0);
    Outcome refused = run({"status", "D:"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("refused"), std::string::npos) << refused.err;
    EXPECT_EQ(run({"status", "D:"}).code, 0); // the fault was used up

    // A drive that does not answer gives exit code 3.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--no-answer", "1"}).code, 0);
    Outcome silent = run({"status", "D:"});
    EXPECT_EQ(silent.code, 3);
    EXPECT_NE(silent.err.find("did not answer"), std::string::npos) << silent.err;
    // A stall that the drive's own time-out ends, before this side stops waiting, is no answer
    // all the same.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--no-answer", "1", "--no-answer-ms", "20"}).code, 0);
    Outcome stalled = run({"status", "D:"});
    EXPECT_EQ(stalled.code, 3) << stalled.err;
    EXPECT_NE(stalled.err.find("did not answer"), std::string::npos) << stalled.err;

    // A drive that answers with half the data it was asked for: said so, not "not ours".
    ASSERT_EQ(run({"emulate", "fault", "D:", "--short", "1"}).code, 0);
    // 18 of the 36 requested bytes: reported as a short answer with exit 1, and the one-time fault
    // is gone for the next status.
    Outcome cut = run({"status", "D:"});
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.err.find("Drive D: gave a short answer (18 of 36 bytes)"), std::string::npos)
        << cut.err;
    EXPECT_EQ(run({"status", "D:"}).code, 0);

    // Another disk at a removable letter is not ours: no status.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--clear"}).code, 0);
    // 3.01.023 is just below the 3.01.024 minimum named in the message, so this disk is refused as
    // not usable by this program.
    changeState("FAULTY", [](emulator::DriveState& s) { s.firmware = "3.01.023"; });
    Outcome old = run({"status", "D:"});
    EXPECT_EQ(old.code, 1);
    EXPECT_EQ(old.err, "zentrikctl: Drive D: answers with firmware 3.01.023, which this program "
                       "cannot use (it needs 3.01.024 or later).\n");

    // Each fault of an emulated drive's files has its own message.
    changeState("FAULTY", [](emulator::DriveState& s) { s.firmware = "3.02.000"; });
    // The firmware was set back to the value emulate list shows, 3.02.000, so the media being
    // offline is what status meets.
    changeState("FAULTY", [](emulator::DriveState& s) { s.mediaOffline = true; });
    Outcome ejected = run({"status", "D:"});
    EXPECT_EQ(ejected.code, 1);
    EXPECT_NE(ejected.err.find("was ejected"), std::string::npos) << ejected.err;
    const std::string image = scratch("FAULTY.img");
    ASSERT_EQ(::chmod(image.c_str(), 0400), 0);
    // chmod cannot stop root from writing, so the read-only case is checked only when access
    // confirms the file really is unwritable.
    if (::access(image.c_str(), W_OK) != 0) { // root may write anyway
        Outcome readOnly = run({"status", "D:"});
        EXPECT_EQ(readOnly.code, 1);
        EXPECT_NE(readOnly.err.find("cannot be read and written"), std::string::npos)
            << readOnly.err;
    }
    // Write permission is restored before truncating. The 8M image records 16384 sectors of 512
    // bytes, and 4096 * 512 bytes leaves 4096.
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    ASSERT_EQ(::truncate(image.c_str(), 4096 * 512), 0);
    Outcome truncated = run({"status", "D:"});
    EXPECT_EQ(truncated.code, 1);
    EXPECT_NE(truncated.err.find("holds 4096 sectors, but its state file records 16384"),
              std::string::npos)
        << truncated.err;
    // A state file of "no\n" cannot be read as a state, and the message names its path.
    testsupport::writeHostFile(image + ".state", {'n', 'o', '\n'});
    Outcome damaged = run({"status", "D:"});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_NE(damaged.err.find("state file of drive D: (" + image + ".state) is damaged"),
              std::string::npos)
        << damaged.err;
    // The image goes last; its message names the image path.
    ASSERT_EQ(::unlink(image.c_str()), 0);
    Outcome gone = run({"status", "D:"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("The image of drive D: (" + image + ") is gone"), std::string::npos)
        << gone.err;
}

TEST_F(ZentrikctlTest, EmulateListAndFaults) {
    newDrive("LISTED");
    // The image and its state are the owner's alone.
    for (const std::string& file : {scratch("LISTED.img"), scratch("LISTED.img.state")}) {
        // Both the image and its state file are mode 0600: readable and writable by the owner
        // only.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // One line per plugged drive, giving letter, image path, size, firmware and id.
    Outcome l = run({"emulate", "list"});
    EXPECT_EQ(l.code, 0);
    EXPECT_EQ(l.out, "D: " + scratch("LISTED.img") + " (7 MB, firmware 3.02.000, id LISTED)\n");
    // One fault command can set several faults at once, and the letter may be lower-case without a
    // colon.
    Outcome f = run(
        {"emulate", "fault", "d", "--fail-write", "77", "--slow-erase", "1500", "--short", "2"});
    EXPECT_EQ(f.code, 0) << f.err;
    emulator::DriveState s;
    std::string error;
    // The state is read back directly, not through the binary, to see what was stored.
    ASSERT_TRUE(emulator::EmulatedDrive(scratch("LISTED.img")).readState(s, error));
    EXPECT_EQ(s.faults.failWriteSector.value_or(0), 77u);
    EXPECT_EQ(s.eraseMs, 1500u);
    EXPECT_EQ(s.faults.shortTransferCount, 2u);
    // --clear removes the write failure and the short-answer count.
    ASSERT_EQ(run({"emulate", "fault", "D", "--clear"}).code, 0);
    ASSERT_TRUE(emulator::EmulatedDrive(scratch("LISTED.img")).readState(s, error));
    EXPECT_FALSE(s.faults.failWriteSector.has_value());
    EXPECT_EQ(s.faults.shortTransferCount, 0u);
}

// Every operation on an emulated drive: the exit code, what it printed, and the state read back
// from the drive afterwards by `status`.
TEST_F(ZentrikctlTest, OperationsChangeTheDriveAsStatusShowsIt) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    // ZENTRIK_COMMAND_TIMEOUT_MS, set above, reaches each child, because execv passes this
    // process's environment on. It stays set until the unsetenv at the end, so it must be removed
    // there for later tests.
    newDrive("OPS", "64M");
    // 13 is the length of "zoneState":", so the slice is the value up to its closing quote. When
    // the key is missing, the whole output is returned so the failure shows it.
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
    // The steps run in order on one drive, each starting from the state the previous one left.
    // Refused steps must leave the zone state unchanged.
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
    // After every step, refused or not, status is asked for the zone state.
    for (const Step& step : steps) {
        Outcome r = run(step.args, step.input);
        EXPECT_EQ(r.code, step.code) << step.name << "\n" << r.out << r.err;
        if (!step.said.empty()) {
            EXPECT_NE((r.out + r.err).find(step.said), std::string::npos) << step.name << "\n"
                                                                          << r.out << r.err;
        }
        EXPECT_EQ(zoneState(), step.state) << step.name;
    }
    // The drive ends with write-protection off, as the last write-protect step left it.
    EXPECT_FALSE(writeProtected());

    // A drive that stops answering: exit code 3.
    ASSERT_EQ(run({"emulate", "fault", "D:", "--no-answer", "1"}).code, 0);
    // With one no-answer fault pending, even a logoff ends with exit code 3.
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
    // The product CD folder is built in scratch from this build's program and guide.
    testsupport::ProductCd cd;
    std::string error;
    ASSERT_TRUE(cd.build(scratch("cd"), testsupport::ProductCd::buildProgram(),
                         testsupport::ProductCd::buildGuide(), error))
        << error;
    // D: is taken by the drive, so the folder is mapped at the next letter, E:.
    Outcome mapped = run({"emulate", "cdrom", cd.folder()});
    ASSERT_EQ(mapped.code, 0) << mapped.err;
    ASSERT_EQ(mapped.out, "E:\n");
    EXPECT_EQ(run({"emulate", "list"}).out, "D: " + scratch("FILES.img") +
                                                " (159 MB, firmware 3.02.000, id FILES)\nE: " +
                                                cd.folder() + " (CD-ROM folder)\n");
    platform::installDriveMap(); // this process reads the drive's files as well

    // The bytes the drive's root file "zentrik" must match after each layout change or format.
    const std::string image = scratch("FILES.img");
    const std::string copied = scratch("copied");
    const std::vector<unsigned char> program =
        testsupport::readHostFile(testsupport::ProductCd::buildProgram());
    ASSERT_FALSE(program.empty());
    // The three checks look at the image and at the drive's files through this process's own drive
    // map.
    const auto programFiles = [&] {
        testsupport::expectProgramFiles('D', image, "zentrik", program, cd, copied);
    };
    const auto bootFiles = [&] {
        testsupport::expectBootFiles('D', image, cd, copied);
        testsupport::expectBootsIntoKernel(image, cd);
    };
    const auto noBootFiles = [&] {
        // A drive without boot files has no KERNEL.SYS at its root.
        EXPECT_EQ(platform::getFileAttributes("D:\\KERNEL.SYS"), platform::INVALID_FILE_ATTRIBUTES);
    };
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string said; // in standard output or error, "" anything
        std::function<void()> check;
    };
    // The steps share one drive and run in order. A folder without the FreeDOS files is a usage
    // error (2), and without --yes or input the licence is refused (1). A format removes boot
    // files, and write-protection blocks a boot disk.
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
        {"the folder given, its licence not accepted",
         {"bootdisk", "D:", "--freedos", "E:\\freeDos"},
         1,
         "GNU General Public License",
         nullptr},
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
             // After the eject the root file reads back empty until the replug below.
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
    // SCOPED_TRACE names the step in every failure inside the loop, including failures in the
    // check lambdas.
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
    // The CD-ROM folder is unplugged like a drive.
    EXPECT_EQ(run({"emulate", "unplug", "E:"}).code, 0);
    // After its unplug, the folder's line is gone from emulate list.
    EXPECT_EQ(run({"emulate", "list"}).out.find("E: "), std::string::npos);
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

} // namespace

namespace {

// Two processes at once on one drive: a format and a login (or a logoff) started at several
// delays. Whatever the timing, one of them runs whole and the other is refused at once or runs
// after it; never does the zone switch in the middle of the format. Checked on the image with
// mtools and fsck.fat, not through our own FAT view.
TEST_F(ZentrikctlTest, ARunHoldsTheDriveAgainstAnotherProcess) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    // 96M leaves room for a 40 MB secure zone next to the public one.
    ASSERT_EQ(newDrive("RACE", "96M"), "D:");
    const std::string image = scratch("RACE.img");
    Outcome made =
        run({"--yes", "resize", "D:", "--secure-mb", "40", "--password-stdin"}, "pw1\npw1\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    emulator::DriveState state;
    std::string error;
    // The zone start sectors from the state file let mtools and fsck.fat open each zone's FAT
    // volume in the image directly.
    ASSERT_TRUE(emulator::EmulatedDrive(image).readState(state, error)) << error;
    const testsupport::FatImage publicZone{image, state.zone1.first};
    const testsupport::FatImage secureZone{image, state.zone2.first};
    // KEPT.TXT is placed in the secure zone with mtools, so a format of the public zone can be
    // shown to leave it alone.
    const std::string kept = scratch("kept.txt");
    testsupport::writeHostFile(kept, {'k', 'e', 'e', 'p', '\n'});
    ASSERT_EQ(testsupport::mtools(secureZone, "mcopy", {kept, "::/KEPT.TXT"}), 0);

    const auto zoneState = [this] {
        const std::string out = run({"--json", "status", "D:"}).out;
        const std::size_t at = out.find("\"zoneState\":\"");
        return at == std::string::npos ? out
                                       : out.substr(at + 13, out.find('"', at + 13) - at - 13);
    };
    // After a public-zone format the secure zone's file is intact, and both volumes pass fsck.fat.
    const auto checkZones = [&](const std::string& when) {
        std::string text;
        EXPECT_EQ(testsupport::mtools(secureZone, "mtype", {"::/KEPT.TXT"}, &text), 0) << when;
        EXPECT_EQ(text, "keep\n") << when;
        EXPECT_TRUE(testsupport::fsckClean(publicZone, &text)) << when << "\n" << text;
        EXPECT_TRUE(testsupport::fsckClean(secureZone, &text)) << when << "\n" << text;
    };
    int refusals = 0;
    // Two contended runs per delay, six in all. A login or logoff that is not refused changes the
    // zone, so each half first sets the zone it needs.
    for (const int delayMs : {0, 40, 150}) {
        const std::string when = "delay " + std::to_string(delayMs) + " ms";
        // The public zone is formatted while another process tries to log in.
        if (zoneState() != "public") {
            ASSERT_EQ(run({"logoff", "D:"}).code, 0) << when;
        }
        // The format is started, not run, so it keeps running while the other command is tried.
        Started format = start({"--yes", "format", "D:"});
        std::string seen;
        // Waiting for "(--yes)" in its output ensures the format is under way before the login
        // starts.
        ASSERT_TRUE(waitForOutput(format, "(--yes)", seen)) << when << seen;
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        // run blocks until the login has ended, while the format may still be running.
        Outcome login = run({"login", "D:", "--password-stdin"}, "pw1\n");
        // What waitForOutput already read is passed on, so the format's output stays whole.
        Outcome formatted = finish(format, seen);
        EXPECT_EQ(formatted.code, 0) << when << formatted.out << formatted.err;
        // A refused login exits with 1 and the in-use sentence, and the drive is still in the
        // public zone. A login that ran after the format leaves it secure.
        if (login.code != 0) {
            ++refusals;
            EXPECT_EQ(login.code, 1) << when;
            EXPECT_EQ(login.err, "zentrikctl: The Velmo Drive is in use. Please close all "
                                 "programs that access it and try again.\n")
                << when;
            EXPECT_EQ(zoneState(), "public") << when;
        }
        checkZones("format of the public zone, " + when);

        // The secure zone is formatted while another process tries to log off.
        if (zoneState() != "secure") {
            ASSERT_EQ(run({"login", "D:", "--password-stdin"}, "pw1\n").code, 0) << when;
        }
        // -o overwrites KEPT.TXT, which survived the public-zone format, instead of stopping on
        // the existing name.
        ASSERT_EQ(testsupport::mtools(secureZone, "mcopy", {"-o", kept, "::/KEPT.TXT"}), 0);
        format = start({"--yes", "format", "D:"});
        seen.clear();
        ASSERT_TRUE(waitForOutput(format, "(--yes)", seen)) << when << seen;
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        Outcome logoff = run({"logoff", "D:"});
        formatted = finish(format, seen);
        EXPECT_EQ(formatted.code, 0) << when << formatted.out << formatted.err;
        // A refused logoff leaves the drive in the secure zone; a logoff that ran afterwards
        // switches it to public.
        if (logoff.code != 0) {
            ++refusals;
            EXPECT_EQ(logoff.code, 1) << when;
            EXPECT_EQ(zoneState(), "secure") << when;
        }
        std::string text;
        // The secure zone was formatted: the file is gone and the volume whole.
        EXPECT_NE(testsupport::mtools(secureZone, "mtype", {"::/KEPT.TXT"}, &text), 0) << when;
        EXPECT_TRUE(testsupport::fsckClean(secureZone, &text)) << when << "\n" << text;
        EXPECT_TRUE(testsupport::fsckClean(publicZone, &text)) << when << "\n" << text;
        // The file is put back for the next delay, whose public-zone check expects it.
        ASSERT_EQ(testsupport::mtools(secureZone, "mcopy", {kept, "::/KEPT.TXT"}), 0);
    }
    // Right after the format began the other process always finds the drive held.
    EXPECT_GE(refusals, 2);
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// Started with standard streams closed, the program must not take the drive image (opened
// next) for its output or input: the image and the drive's state stay as they were.
TEST_F(ZentrikctlTest, ClosedStandardStreamsNeverReachTheDrive) {
    ASSERT_EQ(newDrive("STREAMS", "40M"), "D:");
    // Two zones and a password make the state file hold more than defaults before the snapshots
    // are taken.
    ASSERT_EQ(
        run({"--yes", "resize", "D:", "--secure-mb", "16", "--password-stdin"}, "pw1\npw1\n").code,
        0);
    const std::string image = scratch("STREAMS.img");
    // Byte copies of the image and its state, compared after every case.
    const std::vector<std::uint8_t> before = testsupport::readHostFile(image);
    const std::vector<std::uint8_t> stateBefore = testsupport::readHostFile(image + ".state");
    ASSERT_FALSE(stateBefore.empty()) << "the state file is not beside the image";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        std::vector<int> closed;
        int code;
    };
    // Status still exits 0 when its output streams are closed. A login with no standard input
    // finds no password line and exits 2. Bad usage stays 2 with nothing to print to.
    const Case cases[] = {
        {"status, output closed", {"status", "D:"}, nullptr, {1}, 0},
        {"status, output and errors closed", {"status", "D:"}, nullptr, {1, 2}, 0},
        {"status, all three closed", {"--json", "status", "D:"}, nullptr, {0, 1, 2}, 0},
        {"login, input closed", {"login", "D:", "--password-stdin"}, nullptr, {0}, 2},
        {"bad usage, errors closed", {"status"}, nullptr, {1, 2}, 2},
    };
    for (const Case& c : cases) {
        // The listed descriptors are closed in the child just before exec.
        Outcome r = finish(start(c.args, c.input, c.closed));
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_TRUE(testsupport::readHostFile(image) == before) << c.name << ": image changed";
        EXPECT_TRUE(testsupport::readHostFile(image + ".state") == stateBefore)
            << c.name << ": drive state changed";
    }
}

// Entries the drive cannot keep as given are refused with exit 2 before anything is sent:
// passwords longer than 8 characters, an empty password without its own option, and secure
// zone sizes the sizing rules would change.
TEST_F(ZentrikctlTest, PasswordsAndSizesTheDriveCannotKeepAreRefused) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("RULES", "64M"), "D:"); // 63 whole MB
    ASSERT_EQ(newDrive("SMALL", "17M"), "E:"); // 16 whole MB
    // The same slice of the zoneState value, for either drive.
    const auto zoneState = [this](const std::string& letter) {
        const std::string out = run({"--json", "status", letter}).out;
        const std::size_t at = out.find("\"zoneState\":\"");
        return at == std::string::npos ? out
                                       : out.substr(at + 13, out.find('"', at + 13) - at - 13);
    };
    // The drive's count of wrong passwords is read straight from RULES' state file. It must stay
    // 0, so no refused password was ever sent.
    const auto wrongPasswords = [this] {
        emulator::DriveState s;
        std::string error;
        EXPECT_TRUE(emulator::EmulatedDrive(scratch("RULES.img")).readState(s, error)) << error;
        return s.wrongPasswords;
    };
    struct Step {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        int code;
        std::string said; // in standard error for refusals, standard output otherwise
        std::string state;
    };
    // 63 whole MB with each zone at least 16 MB gives the range 16 to 47 (63 - 16 = 47), and 48
    // would leave the public zone 15 MB. E:'s 16 MB cannot hold two 16 MB zones. 20 MB leaves 43
    // for the public zone. "LongPass1" is one character over the limit of 8. An empty password
    // needs --empty-password even with --yes.
    const Step steps[] = {
        {"long new password",
         {"--yes", "resize", "D:", "--secure-mb", "20", "--password-stdin"},
         "LongPassword2024\nLongPassword2024\n",
         2,
         "zentrikctl: The new secure zone password is longer than 8 characters",
         "blank"},
        {"empty password confirmed by --yes only",
         {"--yes", "resize", "D:", "--secure-mb", "20", "--password-stdin"},
         "\n\n",
         2,
         "give --empty-password",
         "blank"},
        {"size beyond the disk",
         {"--yes", "resize", "D:", "--secure-mb", "100000", "--password-stdin"},
         "pw1\npw1\n",
         2,
         "zentrikctl: A secure zone of 100000 MB does not fit this disk of 63 MB: give "
         "--secure-mb 0 (one zone) or 16 to 47",
         "blank"},
        {"secure zone below 16 MB",
         {"--yes", "resize", "D:", "--secure-mb", "10", "--password-stdin"},
         "pw1\npw1\n",
         2,
         "16 to 47",
         "blank"},
        {"public zone below 16 MB",
         {"--yes", "resize", "D:", "--secure-mb", "48", "--password-stdin"},
         "pw1\npw1\n",
         2,
         "16 to 47",
         "blank"},
        {"a disk too small for two zones",
         {"--yes", "resize", "E:", "--secure-mb", "16", "--password-stdin"},
         "pw1\npw1\n",
         2,
         "zentrikctl: This disk of 16 MB holds one zone only: give --secure-mb 0",
         "blank"},
        {"a size that fits",
         {"--yes", "resize", "D:", "--secure-mb", "20", "--password-stdin"},
         "pw1\npw1\n",
         0,
         "Public zone: 43 MB, secure zone: 20 MB",
         "public"},
        {"long login password",
         {"login", "D:", "--password-stdin"},
         "LongPass1\n",
         2,
         "zentrikctl: The password is longer than 8 characters",
         "public"},
        {"empty login password without its option",
         {"--yes", "login", "D:", "--password-stdin"},
         "\n",
         2,
         "--empty-password",
         "public"},
        {"login", {"login", "D:", "--password-stdin"}, "pw1\n", 0, "", "secure"},
        {"long new password in passwd",
         {"passwd", "D:", "--password-stdin"},
         "pw1\nLongPassword2024\nLongPassword2024\n",
         2,
         "The new password is longer than 8 characters",
         "secure"},
        {"empty new password in passwd",
         {"--yes", "passwd", "D:", "--password-stdin"},
         "pw1\n\n\n",
         2,
         "--empty-password",
         "secure"},
        {"empty new password, meant",
         {"passwd", "D:", "--password-stdin", "--empty-password"},
         "pw1\n\n\n",
         0,
         "Password has been changed.",
         "secure"},
        {"logoff", {"logoff", "D:"}, nullptr, 0, "", "public"},
        {"empty login password, meant",
         {"login", "D:", "--password-stdin", "--empty-password"},
         "\n",
         0,
         "",
         "secure"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The letter follows the command, which is shifted one place when --yes comes first.
        const std::string letter = step.args[step.args[0] == "--yes" ? 2 : 1];
        Outcome r = run(step.args, step.input);
        EXPECT_EQ(r.code, step.code) << r.out << r.err;
        // Usage refusals are checked on standard error with the prefix; other steps' texts are
        // looked for on standard output.
        if (step.code == 2) {
            EXPECT_EQ(r.err.rfind("zentrikctl: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(step.said), std::string::npos) << r.err;
        } else if (!step.said.empty()) {
            EXPECT_NE(r.out.find(step.said), std::string::npos) << r.out << r.err;
        }
        EXPECT_EQ(zoneState(letter), step.state);
        EXPECT_EQ(wrongPasswords(), 0u) << "a refused password reached the drive";
    }
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// A resize whose CommitLayout the drive refused leaves the new layout unfinished: status says
// so, login, format and bootdisk refuse, and a resize or factory reset finishes it.
TEST_F(ZentrikctlTest, UnfinishedLayoutIsShownAndRefused) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("HALF", "64M"), "D:");
    const auto zoneState = [this] {
        const std::string out = run({"--json", "status", "D:"}).out;
        const std::size_t at = out.find("\"zoneState\":\"");
        return at == std::string::npos ? out
                                       : out.substr(at + 13, out.find('"', at + 13) - at - 13);
    };
    // `passwords`: the current one if the drive has a secure zone, then the new one twice.
    const auto leaveUnfinished = [&](const char* passwords) {
        // The fault is one-shot, and the resize it hits must fail with 1 and leave the layout
        // "unfinished".
        ASSERT_EQ(run({"emulate", "fault", "D:", "--check-condition", "16:1"}).code, 0);
        Outcome failed =
            run({"--yes", "resize", "D:", "--secure-mb", "20", "--password-stdin"}, passwords);
        ASSERT_EQ(failed.code, 1) << failed.out << failed.err;
        ASSERT_EQ(zoneState(), "unfinished");
    };
    // The drive has no secure zone yet, so only the new password is given, twice.
    leaveUnfinished("pw1\npw1\n");
    Outcome text = run({"status", "D:"});
    EXPECT_NE(text.out.find("Zone:           Unfinished layout"), std::string::npos) << text.out;
    struct Refused {
        std::vector<std::string> args;
        const char* input;
    };
    // Each of login, format and bootdisk must exit with 1, name the unfinished layout, and leave
    // it unfinished.
    for (const Refused& refused : {Refused{{"login", "D:", "--password-stdin"}, "pw1\n"},
                                   Refused{{"--yes", "format", "D:"}, nullptr},
                                   Refused{{"--yes", "bootdisk", "D:"}, nullptr}}) {
        Outcome r = run(refused.args, refused.input);
        EXPECT_EQ(r.code, 1) << refused.args[refused.args.size() - 2] << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("The drive's layout is not finished"), std::string::npos)
            << r.out << r.err;
        EXPECT_EQ(zoneState(), "unfinished");
    }
    // The unfinished resize set pw1, so it is asked for first, then the new pw2 twice; the resize
    // completes as two zones.
    Outcome resized =
        run({"--yes", "resize", "D:", "--secure-mb", "24", "--password-stdin"}, "pw1\npw2\npw2\n");
    EXPECT_EQ(resized.code, 0) << resized.out << resized.err;
    EXPECT_EQ(zoneState(), "public");

    // The current password is now pw2, and the factory reset then finishes the layout as one zone.
    leaveUnfinished("pw2\npw1\npw1\n");
    Outcome reset = run({"--yes", "factory-reset", "D:"});
    EXPECT_EQ(reset.code, 0) << reset.out << reset.err;
    EXPECT_EQ(zoneState(), "public-only");
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// The drive switched its write-protection on, then refused to write out its cache: the run
// fails, and its report says what the drive did rather than that the lock failed.
TEST_F(ZentrikctlTest, AFailedFlushReportsTheWorkTheDriveDid) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("FLUSH", "32M"), "D:");
    // A factory reset gives the drive a layout before the fault is set.
    ASSERT_EQ(run({"--yes", "factory-reset", "D:"}).code, 0);
    ASSERT_EQ(run({"emulate", "fault", "D:", "--check-condition", "231:1"}).code, 0);
    Outcome r = run({"write-protect", "D:", "on"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err)
                  .find("Media is now Locked, but the drive could not write out its "
                        "cache."),
              std::string::npos)
        << r.out << r.err;
    // The report says what the drive did and has no "FAILED" in it.
    EXPECT_EQ((r.out + r.err).find("FAILED"), std::string::npos) << r.out << r.err;
    // The protection the drive switched on is still reported afterwards.
    EXPECT_NE(run({"--json", "status", "D:"}).out.find("\"writeProtected\":true"),
              std::string::npos);
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// A zentrikctl without the desktop program beside it: the format is done, and the file the copy
// after it could not write is named in a warning; the exit code stays that of the format.
TEST_F(ZentrikctlTest, FilesNotCopiedAfterARunAreNamed) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("COPY", "16M"), "D:");
    ASSERT_EQ(run({"--yes", "factory-reset", "D:"}).code, 0);
    ::mkdir(scratch("alone").c_str(), 0755);
    ::mkdir(scratch("alone/bin").c_str(), 0755);
    // zentrikctl() with ZENTRIK_BINARY_DIR at "alone" resolves to this copy, so the run uses a
    // binary with no desktop program beside it.
    const std::string lone = scratch("alone/bin/zentrikctl");
    testsupport::writeHostFile(lone, testsupport::readHostFile(zentrikctl()));
    ASSERT_EQ(::chmod(lone.c_str(), 0755), 0);
    // A user guide beside the program, one page of it larger than the whole zone.
    ::mkdir(scratch("alone/bin/UsersGuideHTML").c_str(), 0755);
    testsupport::writeHostFile(scratch("alone/bin/UsersGuideHTML/index.htm"), {'<', 'p', '>'});
    const std::string huge = scratch("alone/bin/UsersGuideHTML/huge.htm");
    // truncate makes the page 24 MiB, larger than the 16M drive, so it cannot be copied.
    testsupport::writeHostFile(huge, {'x'});
    ASSERT_EQ(::truncate(huge.c_str(), 24 << 20), 0);
    const char* saved = std::getenv("ZENTRIK_BINARY_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("ZENTRIK_BINARY_DIR", scratch("alone").c_str(), 1);
    Outcome r = run({"--yes", "format", "D:"});
    // The variable is set back, or removed when it was unset, before any check can end the test.
    if (saved != nullptr) {
        ::setenv("ZENTRIK_BINARY_DIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("ZENTRIK_BINARY_DIR");
    }
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The Velmo Hard Drive is successfully formatted."), std::string::npos);
    // The format itself succeeds; each file that could not be copied is named in a warning, while
    // index.htm, which fitted, is not mentioned.
    EXPECT_NE(r.err.find("zentrikctl: warning: D:\\zentrik could not be copied to the drive"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("D:\\UsersGuideHTML\\huge.htm could not be copied"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("index.htm"), std::string::npos) << r.err;
    // Operations that copy nothing say nothing of copies.
    Outcome protectedOn = run({"write-protect", "D:", "on"});
    EXPECT_EQ(protectedOn.code, 0);
    EXPECT_EQ((protectedOn.out + protectedOn.err).find("Copying"), std::string::npos)
        << protectedOn.out << protectedOn.err;
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// A host path in its Windows form on the Z: letter ("/tmp/x" -> "\\tmp\\x" after "Z:").
std::string windowsForm(std::string path) {
    // Only slashes change; the caller adds the "Z:" drive prefix.
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

// install, startup, settings and uninstall through zentrikctl, the program named by a host path
// and by its Windows path.
TEST_F(ZentrikctlTest, InstallStartupSettingsAndUninstall) {
    // A copy of the binary serves as the program to install.
    const std::string program = scratch("zentrik");
    testsupport::writeHostFile(program, testsupport::readHostFile(zentrikctl()));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const auto settings = [this] {
        Outcome s = run({"--json", "settings"});
        EXPECT_EQ(s.code, 0) << s.err;
        return s.out;
    };
    // Nothing is installed yet, so installPath is null.
    EXPECT_NE(settings().find("\"installPath\":null"), std::string::npos) << settings();

    // Without write access to the machine's settings nothing can be recorded: the install fails
    // and leaves no program behind that nothing would find or remove.
    prefix.setLayerConfig("administrator = no\n");
    // With administrator = no the machine's settings cannot be written; the install fails with 1
    // and leaves no program in the install folder on drive C.
    Outcome unrecorded = run({"--yes", "install", "--program", program});
    EXPECT_EQ(unrecorded.code, 1) << unrecorded.out << unrecorded.err;
    EXPECT_NE(unrecorded.err.find("Installation Failed"), std::string::npos) << unrecorded.err;
    struct stat left {};
    EXPECT_NE(::stat((prefix.driveC() + "/Program Files/CorvaneZentrik/zentrik").c_str(), &left), 0)
        << "the program was left in the install folder";
    // Administrator rights are restored for the steps below.
    prefix.setLayerConfig("administrator = yes\n");

    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string settingsHas;
    };
    // The steps depend on their order. The first install names the program by its Windows path and
    // a second install is refused. startup on or off succeeds when repeated, and a word other than
    // on or off is a usage error.
    const Step steps[] = {
        {"uninstall of nothing", {"--yes", "uninstall"}, 1, "\"installPath\":null"},
        {"install",
         {"--yes", "install", "--program", "Z:" + windowsForm(program)},
         0,
         "\"local\":true"},
        {"install again", {"--yes", "install", "--program", program}, 1, "\"local\":true"},
        {"startup on", {"startup", "on", "--program", program}, 0, "\"startup\":true"},
        {"startup on again", {"startup", "on"}, 0, "\"startup\":true"},
        {"startup off", {"startup", "off"}, 0, "\"startup\":false"},
        {"startup off again", {"startup", "off"}, 0, "\"startup\":false"},
        {"bad startup word", {"startup", "maybe"}, 2, "\"startup\":false"},
        {"uninstall", {"--yes", "uninstall"}, 0, "\"installPath\":null"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Outcome r = run(step.args);
        EXPECT_EQ(r.code, step.code) << r.out << r.err;
        // Failures carry the program's prefix; settings are read after every step.
        if (step.code != 0) {
            EXPECT_EQ(r.err.rfind("zentrikctl: ", 0), 0u) << r.err;
        }
        const std::string now = settings();
        EXPECT_NE(now.find(step.settingsHas), std::string::npos) << now;
    }

    // A machine hive with a line that cannot be read: every settings command names the file and
    // the line, and none writes over it.
    const std::string hive = prefix.prefix() + "/system.reg";
    // A line that is no hive line is appended to the machine hive.
    std::vector<std::uint8_t> damaged = testsupport::readHostFile(hive);
    ASSERT_FALSE(damaged.empty());
    const std::string garbage = "this is no hive line\n";
    damaged.insert(damaged.end(), garbage.begin(), garbage.end());
    testsupport::writeHostFile(hive, damaged);
    // Every settings command exits with 1, names the hive file and line along with its text, and
    // leaves the file byte for byte as it was.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"settings"},
                                               {"--yes", "install", "--program", program},
                                               {"--yes", "uninstall"},
                                               {"startup", "on"}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.code, 1) << args[0] << r.out << r.err;
        EXPECT_NE(r.err.find("settings are damaged: " + hive + ", line "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("this is no hive line"), std::string::npos) << r.err;
        EXPECT_TRUE(testsupport::readHostFile(hive) == damaged) << args[0] << " wrote the hive";
    }
}

// Hints keep their characters both ways, passwd keeps the stored hint unless --hint is given,
// and a hint with control characters is shown escaped.
TEST_F(ZentrikctlTest, HintsKeepTheirCharacters) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("HINTS", "40M"), "D:");
    // 7 is the length of "hint":, and the slice runs to ",\"zoneCount", giving the JSON value with
    // its quotes.
    const auto hint = [this] {
        const std::string out = run({"--json", "status", "D:"}).out;
        const std::size_t at = out.find("\"hint\":");
        return at == std::string::npos ? out
                                       : out.substr(at + 7, out.find(",\"zoneCount") - at - 7);
    };
    Outcome made = run({"--yes", "resize", "D:", "--secure-mb", "16", "--hint",
                        "caf\xC3\xA9 \xE2\x82\xAC"
                        "5",
                        "--password-stdin"},
                       "pw1\npw1\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    EXPECT_EQ(hint(), "\"caf\\u00e9 \\u20ac5\"");
    EXPECT_NE(run({"status", "D:"})
                  .out.find("Hint:           caf\xC3\xA9 \xE2\x82\xAC"
                            "5\n"),
              std::string::npos);
    // After login, passwd runs without --hint and must keep the stored hint.
    ASSERT_EQ(run({"login", "D:", "--password-stdin"}, "pw1\n").code, 0);
    ASSERT_EQ(run({"passwd", "D:", "--password-stdin"}, "pw1\npw2\npw2\n").code, 0);
    EXPECT_EQ(hint(), "\"caf\\u00e9 \\u20ac5\"") << "passwd without --hint kept the hint";
    // A character outside the code page is a usage error (2), so the password stays pw2.
    Outcome foreign =
        run({"passwd", "D:", "--hint", "\xE6\x97\xA5", "--password-stdin"}, "pw2\npw3\npw3\n");
    EXPECT_EQ(foreign.code, 2) << foreign.err;
    ASSERT_EQ(run({"passwd", "D:", "--hint", "", "--password-stdin"}, "pw2\npw3\npw3\n").code, 0);
    EXPECT_EQ(hint(), "\"\"") << "--hint \"\" clears it";
    // Control bytes are written into the hint directly, bypassing the conversion that would refuse
    // them.
    changeState("HINTS", [](emulator::DriveState& s) {
        std::memcpy(s.hint.data(), "a\x1b]0;owned\x07", 11);
    });
    // Each control byte is shown as \xNN, as hintForTerminal does.
    EXPECT_NE(run({"status", "D:"}).out.find("Hint:           a\\x1B]0;owned\\x07\n"),
              std::string::npos);
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

// --json: every command that prints a result prints it as JSON, or refuses the option.
TEST_F(ZentrikctlTest, JsonResultsOrARefusalOfTheOption) {
    ::setenv("ZENTRIK_COMMAND_TIMEOUT_MS", "3000", 1);
    ASSERT_EQ(newDrive("JSON", "32M"), "D:");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> has; // in standard output
    };
    // The cases run in order: the write-protection switched on by the second one makes the format
    // refuse. emulate plug, install and startup reject --json with 2.
    const Case cases[] = {
        {"factory reset",
         {"--json", "--yes", "factory-reset", "D:"},
         0,
         {"{\"command\":\"factory-reset\",\"letter\":\"D\",\"outcome\":\"done\",\"exitCode\":0,"
          "\"messages\":[{\"error\":false,\"text\":\"The Velmo Drive is now restored to its "
          "Factory Default configuration.\"}],\"state\":{\"zoneState\":\"public-only\","
          "\"writeProtected\":false,\"hint\":\"\"}}\n"}},
        {"write-protect on",
         {"write-protect", "D:", "on", "--json"},
         0,
         {"\"outcome\":\"done\"", "\"writeProtected\":true"}},
        {"format refused",
         {"--json", "--yes", "format", "D:"},
         1,
         {"\"outcome\":\"refused\",\"exitCode\":1", "{\"error\":true,\"text\":\"Device is in "
                                                    "WRITE-PROTECT mode! Format Disk is NOT "
                                                    "ALLOWED.\"}"}},
        {"info",
         {"--json", "info", "D:"},
         0,
         {"\"temperature\":{\"nominal\":36,\"lowest\":18,\"highest\":49}",
          "\"attributes\":[{\"id\":"}},
        {"fault",
         {"--json", "emulate", "fault", "D:", "--short", "2"},
         0,
         {"\"short\":2,\"failWrite\":null"}},
        {"emulate plug", {"--json", "emulate", "plug", scratch("JSON.img")}, 2, {}},
        {"install", {"--json", "install"}, 2, {}},
        {"startup", {"--json", "startup", "on"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        for (const std::string& text : c.has) {
            EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        }
        // A result or refusal that prints anything prints a JSON object first; a command refusing
        // the option prints nothing on standard output.
        if (c.code == 0 || !c.has.empty()) {
            EXPECT_EQ(r.out.rfind("{", 0), 0u) << "JSON alone on standard output: " << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    ::unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

} // namespace
