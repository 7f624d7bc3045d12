// One emulated drive seen by several users and across restarts, and the faults tests inject.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emulator/drivehost.h"

using namespace testhost;

namespace {

// Size of every image SetUp makes. The layout tests use kSectors - 1 as the last sector of the
// second zone.
constexpr std::uint32_t kSectors = 40000;
// Last sector of the first zone in the layout tests. The second zone then holds kSectors - 1 -
// kLast1 = 39999 - 10079 = 29920 sectors, which identify is expected to report.
constexpr std::uint32_t kLast1 = 10079;

// Each test gets a fresh image in its own temporary folder. The helpers open that image through
// short-lived EmulatedDrive objects, so they read and change the same stored state that the test's
// own drive objects use.
class SharedDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.path + "/shared.img";
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "SHARED01";
        std::string error;
        // create fills error when it fails. The ASSERT then stops SetUp, and gtest skips the test
        // body.
        ASSERT_TRUE(emulator::EmulatedDrive::create(image, options, error)) << error;
        // Sets eraseMs to zero in the stored state before any test runs. modify hands the lambda
        // the state, and its bool result reports whether the change was stored.
        ASSERT_TRUE(emulator::EmulatedDrive(image).modify(
            [](emulator::DriveState& s) { s.eraseMs = 0; }, error));
    }
    // A failing ASSERT in this void helper leaves only the helper, not the calling test. The test
    // then goes on with the faults unchanged.
    void setFaults(const std::function<void(emulator::Faults&)>& change) {
        std::string error;
        ASSERT_TRUE(emulator::EmulatedDrive(image).modify(
            [&](emulator::DriveState& s) { change(s.faults); }, error))
            << error;
    }
    // Uses EXPECT rather than ASSERT, so after a failed read the test goes on and compares against
    // a default-constructed state.
    emulator::DriveState state() {
        emulator::DriveState s;
        std::string error;
        EXPECT_TRUE(emulator::EmulatedDrive(image).readState(s, error)) << error;
        return s;
    }
    TempDir dir;
    std::string image;
};

TEST_F(SharedDriveTest, TwoProcessesSeeOneState) {
    // A fault that refuses exactly 400 TEST UNIT READY commands: two processes send 200 each at
    // the same time. Every one of them must be refused and the fault used up exactly, which
    // only holds when each command reads and writes the state as one step.
    setFaults([](emulator::Faults& f) {
        f.checkConditionId = 11;
        f.checkConditionCount = 400;
    });
    // fork copies the whole test process. Each side then opens the image with its own drive
    // object, so the only thing they share is the image file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, which skips atexit handlers and static destructors. Returning
    // instead would let the copied gtest run the remaining tests a second time.
    if (child == 0) {
        emulator::EmulatedDrive drive(image);
        Host host(drive);
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            // Status 2 is the refusal this fault produces. The count here and the one in the
            // parent must each reach 200, so 400 in total.
            refused += host.testUnitReady().status == 2 ? 1 : 0;
        }
        ::_exit(refused == 200 ? 0 : 1);
    }
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        refused += host.testUnitReady().status == 2 ? 1 : 0;
    }
    int status = 0;
    // waitpid must return the child's pid. The child's exit code carries its own count check back
    // to the parent.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(refused, 200);
    // With all 400 refusals used up, the next command passes and the stored fault id is back at 0.
    EXPECT_EQ(host.testUnitReady().status, 0);
    EXPECT_EQ(state().faults.checkConditionId, 0);
}

TEST_F(SharedDriveTest, LoginInOneProcessIsSeenByAnother) {
    {
        emulator::EmulatedDrive drive(image);
        Host host(drive);
        ASSERT_EQ(host.setLayout({kLast1, kSectors - 1, "pw", "h"}).status, 0);
        ASSERT_EQ(host.commit().status, 0);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        emulator::EmulatedDrive drive(image);
        Host host(drive);
        ::_exit(host.login("pw").status == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    // The login done in the other process is in the stored state, so this new drive reports
    // unlocked without logging in itself.
    EXPECT_EQ(host.status().locked, 0);
    std::uint32_t disk = 0, zone = 0;
    ASSERT_TRUE(host.identify(disk, zone));
    EXPECT_EQ(zone, kSectors - 1 - kLast1);
}

TEST_F(SharedDriveTest, StateSurvivesARestartAndUnplugResetsTheSession) {
    {
        emulator::EmulatedDrive drive(image);
        Host host(drive);
        ASSERT_EQ(host.setLayout({kLast1, kSectors - 1, "pw", "kept hint"}).status, 0);
        ASSERT_EQ(host.commit().status, 0);
        ASSERT_EQ(host.write(7, sectorOf(0x42)).status, 0);
        ASSERT_EQ(host.login("pw").status, 0);
        ASSERT_EQ(host.zone(0x04).status, 0); // write-protect on
        ASSERT_EQ(host.mediaOffline().status, 0);
        // A wrong password counts one failure without logging off. The next block expects
        // wrongPasswords 1 and locked 0. This call's result is ignored.
        host.login("wrong");
    }
    // A new process (here: a new drive object) sees everything, the session included.
    {
        emulator::EmulatedDrive drive(image);
        Host host(drive);
        Status s = host.status();
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(s.locked, 0);
        EXPECT_NE(s.writeProtect, 0);
        EXPECT_EQ(s.hint, "kept hint");
        // The media is still off line from mediaOffline in the first session, so TEST UNIT READY
        // is refused with status 2.
        EXPECT_EQ(host.testUnitReady().status, 2);
        EXPECT_EQ(state().wrongPasswords, 1u);
    }
    // Unplugged and plugged in: logged off, on line, retries forgotten; the rest stays.
    {
        emulator::EmulatedDrive drive(image);
        std::string error;
        // powerCycle acts on the stored image, so the Host made after it sees the reset state.
        ASSERT_TRUE(drive.powerCycle(error)) << error;
        Host host(drive);
        Status s = host.status();
        EXPECT_EQ(s.kind, 0);
        EXPECT_NE(s.locked, 0);
        EXPECT_NE(s.writeProtect, 0);
        // Two zones, from the layout set in the first session.
        EXPECT_EQ(s.zoneCount, 2);
        EXPECT_EQ(s.hint, "kept hint");
        EXPECT_EQ(host.testUnitReady().status, 0);
        EXPECT_EQ(state().wrongPasswords, 0u);
        std::vector<std::uint8_t> b;
        ASSERT_EQ(host.read(7, 1, b).status, 0);
        EXPECT_EQ(b[0], 0x42);
        // The password survives the power cycle, so logging in again succeeds.
        EXPECT_EQ(host.login("pw").status, 0);
    }
}

TEST_F(SharedDriveTest, UnansweredCommandsAreNotCarriedOut) {
    setFaults([](emulator::Faults& f) {
        f.noAnswerCount = 2;
        f.noAnswerMs = 1;
    });
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    // The lost command is not carried out: write-protect is still 0 at the end of the test.
    EXPECT_FALSE(host.zone(0x04).answered); // write-protect on, lost
    EXPECT_FALSE(host.testUnitReady().answered);
    // On the third command the two-command fault is used up, and the command is answered.
    EXPECT_TRUE(host.testUnitReady().answered);
    EXPECT_EQ(host.status().writeProtect, 0);
}

TEST_F(SharedDriveTest, CheckConditionOnAChosenCommand) {
    setFaults([](emulator::Faults& f) {
        f.checkConditionId = 42; // WRITE(10)
        // Only one refusal, so the identical write at the end of the test succeeds.
        f.checkConditionCount = 1;
    });
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    Response r = host.write(3, sectorOf(0x99));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense[2], 0x04);
    // status() is answered normally right after the refused write, and its kind reads 3.
    EXPECT_EQ(host.status().kind, 3);
    std::vector<std::uint8_t> b;
    ASSERT_EQ(host.read(3, 1, b).status, 0);
    EXPECT_EQ(b[0], 0); // the refused write changed nothing
    EXPECT_EQ(host.write(3, sectorOf(0x99)).status, 0);
}

TEST_F(SharedDriveTest, ShortTransfers) {
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    ASSERT_EQ(host.write(0, sectorOf(0x33, 4)).status, 0);
    // The faults are set through a separate drive object after the first write. This drive's next
    // commands still see them, because the state is read from the image.
    setFaults([](emulator::Faults& f) { f.shortTransferCount = 2; });
    std::vector<std::uint8_t> b;
    Response in = host.read(0, 4, b);
    EXPECT_EQ(in.status, 0);
    // Four 512-byte sectors, 2048 bytes, were asked for, but only 1024 bytes arrive. So b[1023]
    // holds data while b[1024] is still 0.
    EXPECT_EQ(in.transferred, 1024u);
    EXPECT_EQ(b[1023], 0x33);
    EXPECT_EQ(b[1024], 0);
    Response out = host.write(0, sectorOf(0x44, 4));
    // The short write also reports 1024 bytes, yet none of it is stored: all 2048 bytes still read
    // 0x33.
    EXPECT_EQ(out.transferred, 1024u);
    // The two short commands are used up, so this read returns the full 2048 bytes.
    ASSERT_EQ(host.read(0, 4, b).status, 0);
    EXPECT_EQ(b[0], 0x33); // the dropped write changed nothing
    EXPECT_EQ(b[2047], 0x33);
}

TEST_F(SharedDriveTest, FailingWriteAtAChosenSector) {
    setFaults([](emulator::Faults& f) { f.failWriteSector = 12; });
    emulator::EmulatedDrive drive(image);
    Host host(drive);
    Response r = host.write(10, sectorOf(0x55, 4)); // sectors 10-13
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense[2], 0x03);
    EXPECT_EQ(r.sense[12], 0x0C);
    // The 1024 bytes are sectors 10 and 11, the ones before the bad sector. Unlike the dropped
    // short write, they are stored.
    EXPECT_EQ(r.transferred, 1024u);
    std::vector<std::uint8_t> b;
    ASSERT_EQ(host.read(10, 4, b).status, 0);
    EXPECT_EQ(b[0], 0x55);    // sector 10
    EXPECT_EQ(b[1023], 0x55); // sector 11
    EXPECT_EQ(b[1024], 0);    // sector 12, the bad one
    // A write away from sector 12 is not refused.
    EXPECT_EQ(host.write(20, sectorOf(0x55)).status, 0);
}

TEST_F(SharedDriveTest, NewDriveRefusesBadOptions) {
    // Each case breaks one creation rule, named in its comment.
    struct Case {
        std::uint64_t sectors;
        const char* firmware;
        const char* id;
    };
    const Case cases[] = {
        {100, "3.02.000", "ID"},                       // too small
        {emulator::kMaxSectors + 1, "3.02.000", "ID"}, // more than 32-bit sector numbers
        {4096, "3.2.0", "ID"},                         // firmware not X.YY.ZZZ
        {4096, "3.02.000", ""},                        // no id
        {4096, "3.02.000", "ELEVENCHARS"},             // id too long
        {4096, "3.02.000", "A B"},                     // id with a space
    };
    for (const Case& c : cases) {
        emulator::CreateOptions o;
        o.sectors = c.sectors;
        o.firmware = c.firmware;
        o.driveId = c.id;
        std::string error;
        // Every case must fail, so the same path can be reused. The stream message names the case
        // that was accepted.
        EXPECT_FALSE(emulator::EmulatedDrive::create(dir.path + "/bad.img", o, error))
            << c.sectors << " " << c.firmware << " " << c.id;
        // A refusal must also explain itself in error.
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(SharedDriveTest, LargestDiskIsSparse) {
    emulator::CreateOptions o;
    o.sectors = emulator::kMaxSectors;
    o.driveId = "BIG";
    std::string error;
    std::string big = dir.path + "/big.img";
    ASSERT_TRUE(emulator::EmulatedDrive::create(big, o, error)) << error;
    emulator::EmulatedDrive drive(big);
    Host host(drive);
    std::uint32_t disk = 0, zone = 0;
    ASSERT_TRUE(host.identify(disk, zone));
    // The largest drive reports 0xFFFFFFFF, the top of the 32-bit sector range.
    EXPECT_EQ(disk, 0xFFFFFFFFu);
    // A sector near the top of that range can be written and read back.
    ASSERT_EQ(host.write(0xFFFFFFFEu, sectorOf(0x77)).status, 0);
    std::vector<std::uint8_t> b;
    ASSERT_EQ(host.read(0xFFFFFFFEu, 1, b).status, 0);
    EXPECT_EQ(b[0], 0x77);
    // A single sector at 0xFFFFFFFE reads back, but a two-sector read starting there is refused
    // with status 2.
    EXPECT_EQ(host.read(0xFFFFFFFEu, 2, b).status, 2);
}

} // namespace
