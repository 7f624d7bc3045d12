// The drive's own rules: passwords, zones, write-protect, erase, media state, addressing.
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "emulator/drivehost.h"
#include "emulator/identity.h"

using namespace testhost;
using emulator::Response;

namespace {

// Disk size, in sectors, of every image this file creates.
constexpr std::uint32_t kSectors = 20000;
constexpr std::uint32_t kLast1 = 8063; // the end of the eighth 1008-sector cylinder
// The disk's last sector, 19999, used as the end of a single zone or of zone 2.
constexpr std::uint32_t kLast2 = kSectors - 1;

class DriveTest : public ::testing::Test {
protected:
    // Each test starts from a new blank image of kSectors sectors. Setting eraseMs to 0 through
    // modify() lets erase tests finish at once, and an ASSERT failing here stops the test before
    // its body runs.
    void SetUp() override {
        image = dir.path + "/drive.img";
        std::string error;
        emulator::CreateOptions options;
        options.sectors = kSectors;
        options.driveId = "VD12345678";
        ASSERT_TRUE(emulator::EmulatedDrive::create(image, options, error)) << error;
        drive = std::make_unique<emulator::EmulatedDrive>(image);
        host = std::make_unique<Host>(*drive);
        ASSERT_TRUE(drive->modify([](emulator::DriveState& s) { s.eraseMs = 0; }, error));
    }
    // The layout takes effect only after commit; between the two the drive still shows the whole
    // disk, as ZonesAreAddressedAsTheDriveShowsThem checks. The default password "secret" is the
    // one the rule table logs in with.
    void twoZones(const std::string& password = "secret", const std::string& hint = "pet") {
        ASSERT_EQ(host->setLayout({kLast1, kLast2, password, hint}).status, 0);
        ASSERT_EQ(host->commit().status, 0);
    }
    // One zone from sector 63 to the disk's last sector.
    void oneZone() {
        ASSERT_EQ(host->setLayout({kLast2}).status, 0);
        ASSERT_EQ(host->commit().status, 0);
    }
    // Subcommand 0x04 turns write-protect on; StatusFollowsTheZoneStates shows 0x05 turning it
    // off.
    void writeProtect() { ASSERT_EQ(host->zone(0x04).status, 0); }
    // Reads the image file directly, so `sector` is an absolute disk sector; this checks where a
    // zone-relative write really landed.
    std::vector<std::uint8_t> imageSector(std::uint64_t sector) {
        std::vector<std::uint8_t> b(512);
        int fd = ::open(image.c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, b.data(), 512, off_t(sector * 512)), 512);
        ::close(fd);
        return b;
    }

    TempDir dir;
    std::string image;
    std::unique_ptr<emulator::EmulatedDrive> drive;
    std::unique_ptr<Host> host;
};

// One refused or accepted command: what the drive answers and which failure kind the status
// block reports afterwards.
struct RuleCase {
    // Test name, also used for the instantiated test's name.
    const char* name;
    // Brings the drive to the needed state; runs before `act`.
    std::function<void(DriveTest&)> setup;
    std::function<Response(Host&)> act;
    std::uint8_t status;   // 0 GOOD, 2 CHECK CONDITION
    std::uint8_t senseKey; // when refused
    std::uint8_t asc;
    // 0 where the command leaves no failure kind, e.g. every accepted command and the addressing
    // and opcode errors.
    std::uint8_t kind; // failure kind in the status block afterwards
};

// The setup lambdas take DriveTest& and static_cast it down to RuleTest. That is valid only
// because every object they get is a RuleTest fixture.
class RuleTest : public DriveTest, public ::testing::WithParamInterface<RuleCase> {
public:
    void twoZonesPublic() { twoZones(); }
    void twoZonesSecure() {
        twoZones();
        ASSERT_EQ(host->login("secret").status, 0);
    }
    void publicOnly() { oneZone(); }
    void protect() { writeProtect(); }
};

auto two = [](DriveTest& t) { static_cast<RuleTest&>(t).twoZonesPublic(); };
auto secure = [](DriveTest& t) { static_cast<RuleTest&>(t).twoZonesSecure(); };
auto single = [](DriveTest& t) { static_cast<RuleTest&>(t).publicOnly(); };
auto blank = [](DriveTest&) {};
// The login comes before write-protect, so write-protect is set while the secure zone is open.
auto twoProtected = [](DriveTest& t) {
    static_cast<RuleTest&>(t).twoZonesSecure();
    static_cast<RuleTest&>(t).protect();
};

// Flips one bit in the top byte of tag 1, so zone 1's first sector decodes wrong while the CRC is
// still correct; the drive answers ASC 0x26 with failure kind 6.
LayoutSpec badTags() {
    LayoutSpec s{kLast2};
    s.tag1 ^= 0x01000000;
    return s;
}

// Refused cases answer CHECK CONDITION (2). Sense key 5 is an illegal request, 7 data protect and
// 2 not ready.
const RuleCase kRules[] = {
    {"LoginRightPassword", two, [](Host& h) { return h.login("secret"); }, 0, 0, 0, 0},
    {"LoginWrongPassword", two, [](Host& h) { return h.login("wrong"); }, 2, 5, 0x2C, 1},
    {"LoginWithoutSecureZone", single, [](Host& h) { return h.login("secret"); }, 2, 5, 0x2C, 3},
    {"LoginOnBlankDrive", blank, [](Host& h) { return h.login(""); }, 2, 5, 0x2C, 3},
    {"LogoffWithoutLogin", two, [](Host& h) { return h.logoff(); }, 2, 5, 0x2C, 4},
    {"LogoffAfterLogin", secure, [](Host& h) { return h.logoff(); }, 0, 0, 0, 0},
    {"ChangePasswordWrongCurrent", two,
     [](Host& h) { return h.changePassword("nope", "new", "h"); }, 2, 5, 0x2C, 1},
    {"ChangePasswordWriteProtected", twoProtected,
     [](Host& h) { return h.changePassword("secret", "new", "h"); }, 2, 7, 0x27, 16},
    {"ChangePasswordWithoutSecureZone", single,
     [](Host& h) { return h.changePassword("", "new", "h"); }, 2, 5, 0x2C, 3},
    {"LayoutWhileSecureZoneLocked", two, [](Host& h) { return h.setLayout({kLast2}); }, 2, 5, 0x2C,
     9},
    {"LayoutWhileLoggedIn", secure, [](Host& h) { return h.setLayout({kLast2}); }, 0, 0, 0, 0},
    {"LayoutWriteProtected", twoProtected, [](Host& h) { return h.setLayout({kLast2}); }, 2, 7,
     0x27, 16},
    {"LayoutWrongTagWords", blank, [](Host& h) { return h.setLayout(badTags()); }, 2, 5, 0x26, 6},
    {"LayoutBadCrc", blank,
     [](Host& h) {
         auto b = layoutBlock({kLast2});
         // In a one-zone block offset 62 holds the CRC's first byte, so this breaks only the CRC.
         b[62] ^= 0xFF;
         return h.setLayoutBlock(b, 1, 0);
     },
     2, 5, 0x26, 7},
    {"LayoutLengthDisagreesWithZoneCount", blank,
     [](Host& h) { return h.setLayoutBlock(layoutBlock({kLast2}), 2, 1); }, 2, 5, 0x26, 8},
    {"LayoutZoneCountThree", blank,
     [](Host& h) { return h.setLayoutBlock(layoutBlock({kLast2}), 3, 1); }, 2, 5, 0x24, 8},
    {"LayoutPastTheDisk", blank, [](Host& h) { return h.setLayout({kSectors}); }, 2, 5, 0x26, 3},
    {"LayoutSecondZonePastTheDisk", blank,
     [](Host& h) {
         // Zone 2 would end at kSectors, one sector past the disk's end.
         return h.setLayout({kLast1, kSectors, "pw", ""});
     },
     2, 5, 0x26, 3},
    {"LayoutNoRoomForSecondZone", blank,
     [](Host& h) {
         // Zone 2 would begin at last1 + 64 = kLast2 + 54, already past the disk.
         return h.setLayout({kLast2 - 10, kLast2, "pw", ""});
     },
     2, 5, 0x26, 3},
    {"CommitWithoutLayout", single, [](Host& h) { return h.commit(); }, 2, 5, 0x2C, 3},
    {"PrepareEraseWithoutSecureZone", single, [](Host& h) { return h.prepareErase(); }, 2, 5, 0x2C,
     10},
    {"PrepareEraseWriteProtected", twoProtected, [](Host& h) { return h.prepareErase(); }, 2, 7,
     0x27, 16},
    {"EraseWithoutSecureZone", blank, [](Host& h) { return h.secureErase(); }, 2, 5, 0x2C, 10},
    {"EraseNotPrepared", two, [](Host& h) { return h.secureErase(); }, 2, 5, 0x2C, 11},
    {"EraseDisarmedByAnotherCommand", two,
     [](Host& h) {
         // Any other command between prepare and erase disarms the erase; media offline is used
         // here.
         h.prepareErase();
         h.mediaOffline();
         return h.secureErase();
     },
     2, 5, 0x2C, 11},
    {"ErasePrepared", two,
     [](Host& h) {
         h.prepareErase();
         return h.secureErase();
     },
     0, 0, 0, 0},
    {"WriteWhileProtected", twoProtected, [](Host& h) { return h.write(0, sectorOf(1)); }, 2, 7,
     0x27, 16},
    {"ReadWhileProtected", twoProtected,
     [](Host& h) {
         std::vector<std::uint8_t> b;
         return h.read(0, 1, b);
     },
     0, 0, 0, 0},
    {"ReadPastShownZone", single,
     [](Host& h) {
         std::vector<std::uint8_t> b;
         // Reads sectors 19999 and 20000, and the second one lies past the one-zone disk.
         return h.read(kLast2, 2, b);
     },
     2, 5, 0x21, 0},
    {"WritePastPublicZone", two, [](Host& h) { return h.write(kLast1 + 1, sectorOf(1)); }, 2, 5,
     0x21, 0},
    {"TestUnitReadyOffline", two,
     [](Host& h) {
         h.mediaOffline();
         return h.testUnitReady();
     },
     2, 2, 0x3A, 0},
    {"ReadOffline", two,
     [](Host& h) {
         h.mediaOffline();
         std::vector<std::uint8_t> b;
         return h.read(0, 1, b);
     },
     2, 2, 0x3A, 0},
    {"TestUnitReadyBackOnline", two,
     [](Host& h) {
         h.mediaOffline();
         h.mediaOnline();
         return h.testUnitReady();
     },
     0, 0, 0, 0},
    {"UnknownOpcode", blank,
     [](Host& h) {
         return h.send({0x5A, 0, 0, 0, 0, 0}, Direction::None);
     },
     2, 5, 0x20, 0},
    {"UnknownSubcommand", blank, [](Host& h) { return h.zone(0x33); }, 2, 5, 0x20, 0},
    {"LoginWithoutData", two,
     [](Host& h) { return h.send(zoneCdb(1, Direction::Out), Direction::None); }, 2, 5, 0x24, 0},
    {"ReadLengthDisagreesWithCount", blank,
     [](Host& h) {
         // The CDB asks for 2 sectors but the buffer holds 1.
         std::vector<std::uint8_t> b(512);
         return h.send(Host::rw10(0x28, 0, 2), Direction::In, &b);
     },
     2, 5, 0x24, 0},
};

TEST_P(RuleTest, AnswersAndReportsKind) {
    const RuleCase& c = GetParam();
    c.setup(*this);
    // The act runs after setup, and its answer is checked before the status block, because reading
    // status is itself a command.
    Response r = c.act(*host);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 2) {
        EXPECT_EQ(r.sense[0], 0x70);
        EXPECT_EQ(r.sense[2], c.senseKey);
        EXPECT_EQ(r.sense[12], c.asc);
    }
    Status s = host->status();
    // The status read must carry a valid CRC whatever the previous command did.
    EXPECT_TRUE(s.crcOk);
    EXPECT_EQ(s.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// The host judges a command by its residual count: a control block sent out must show as wholly
// moved, both when the drive accepts it and when it refuses what it holds.
TEST_F(DriveTest, ControlBlocksSentOutAreWhollyMoved) {
    // The cases run in order against one drive: the first sets the password "secret", and the
    // later ones rely on it.
    const struct {
        const char* name;
        std::function<Response(Host&)> act;
        std::uint8_t status;
    } cases[] = {
        {"layout accepted",
         [](Host& h) {
             return h.setLayout({kLast1, kLast2, "secret", "pet"});
         },
         0},
        {"login refused", [](Host& h) { return h.login("wrong"); }, 2},
        {"login accepted", [](Host& h) { return h.login("secret"); }, 0},
        {"change refused", [](Host& h) { return h.changePassword("wrong", "next", "hint"); }, 2},
    };
    for (const auto& c : cases) {
        // A login needs a committed secure zone, so the layout from the first case is committed
        // just before the first login.
        if (std::string(c.name) == "login refused") {
            ASSERT_EQ(host->commit().status, 0);
        }
        Response r = c.act(*host);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Residual count zero: all 512 bytes count as moved even when the drive refuses the block.
        EXPECT_EQ(r.transferred, 512u) << c.name;
    }
}

TEST_F(DriveTest, FiveWrongPasswordsLockLoginUntilUnplugged) {
    twoZones("right");
    // Each of the first five wrong passwords reports kind 1; after that even the right password is
    // refused with kind 2.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(host->login("wrong").status, 2);
        EXPECT_EQ(host->status().kind, 1) << "attempt " << i + 1;
    }
    // Even the right password is refused now, and so is a password change.
    EXPECT_EQ(host->login("right").status, 2);
    EXPECT_EQ(host->status().kind, 2);
    EXPECT_EQ(host->changePassword("right", "x", "").status, 2);
    EXPECT_EQ(host->status().kind, 2);
    EXPECT_NE(host->status().locked, 0);

    std::string error;
    // A power cycle clears the lockout, so the right password then opens the zone.
    ASSERT_TRUE(drive->powerCycle(error)) << error;
    EXPECT_EQ(host->login("right").status, 0);
    EXPECT_EQ(host->status().locked, 0);
}

TEST_F(DriveTest, SuccessfulLoginResetsTheRetryCount) {
    twoZones("right");
    // Two runs of four wrong passwords add up to eight. The last login passes only if the right
    // password between the runs reset the count, since five failures lock login.
    for (int i = 0; i < 4; ++i) {
        host->login("wrong");
    }
    ASSERT_EQ(host->login("right").status, 0);
    ASSERT_EQ(host->logoff().status, 0);
    for (int i = 0; i < 4; ++i) {
        host->login("wrong");
    }
    EXPECT_EQ(host->login("right").status, 0);
}

TEST_F(DriveTest, PasswordLongerThanEightBytesMatchesItsFirstEight) {
    twoZones("12345678");
    // putText keeps only the first 8 bytes, so the ninth character never reaches the drive.
    EXPECT_EQ(host->login("123456789").status, 0); // the block carries 8 bytes only
}

TEST_F(DriveTest, StatusFollowsTheZoneStates) {
    Status s = host->status();
    EXPECT_TRUE(s.crcOk);
    EXPECT_EQ(s.zoneCount, 0);
    EXPECT_EQ(s.securePresent, 0);

    oneZone();
    s = host->status();
    EXPECT_EQ(s.zoneCount, 1);
    EXPECT_EQ(s.securePresent, 0);

    ASSERT_EQ(host->setLayout({kLast1, kLast2, "pw", "my hint"}).status, 0);
    ASSERT_EQ(host->commit().status, 0);
    s = host->status();
    EXPECT_EQ(s.zoneCount, 2);
    EXPECT_NE(s.securePresent, 0);
    EXPECT_NE(s.locked, 0);
    // The hint is stored with the layout and reported while the zone is locked.
    EXPECT_EQ(s.hint, "my hint");

    ASSERT_EQ(host->login("pw").status, 0);
    EXPECT_EQ(host->status().locked, 0);
    ASSERT_EQ(host->zone(0x04).status, 0);
    EXPECT_NE(host->status().writeProtect, 0);
    ASSERT_EQ(host->zone(0x05).status, 0);
    EXPECT_EQ(host->status().writeProtect, 0);
}

// Blocks the drive sends put their CRC low byte first, the reverse of the blocks frame() builds
// for the host.
TEST_F(DriveTest, StatusCrcIsStoredLowByteFirst) {
    std::vector<std::uint8_t> b(512);
    ASSERT_EQ(host->send(zoneCdb(8, Direction::In), Direction::In, &b).status, 0);
    std::uint16_t n = b[0] | (b[1] << 8);
    ASSERT_LE(n + 2, 512);
    std::uint16_t crc = emulator::crc16(b.data(), n);
    EXPECT_EQ(b[n], crc & 0xFF);
    EXPECT_EQ(b[n + 1], crc >> 8);
}

TEST_F(DriveTest, CrcMatchesTheStandardCheckValue) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The standard check value for the ASCII digits 1 to 9.
    EXPECT_EQ(emulator::crc16(digits, 9), 0x29B1);
}

TEST_F(DriveTest, ZonesAreAddressedAsTheDriveShowsThem) {
    std::uint32_t disk = 0, zone = 0;
    // Blank: the whole disk.
    ASSERT_TRUE(host->identify(disk, zone));
    EXPECT_EQ(disk, kSectors);
    EXPECT_EQ(zone, kSectors);
    // Writes the disk's last sector, 19999, which later shows up as the secure zone's last sector.
    EXPECT_EQ(host->write(kLast2, sectorOf(0x11)).status, 0);

    // Between the layout and its commit: the whole disk, whatever the zones.
    ASSERT_EQ(host->setLayout({kLast1, kLast2, "pw", ""}).status, 0);
    ASSERT_EQ(host->mediaOffline().status, 0); // the re-attach does not end the whole-disk view
    ASSERT_EQ(host->mediaOnline().status, 0);
    ASSERT_TRUE(host->identify(disk, zone));
    EXPECT_EQ(zone, kSectors);
    // Still the whole-disk view, so sector 0 and sector kLast1 + 1 = 8064 are absolute; 8064
    // becomes the secure zone's sector 0.
    ASSERT_EQ(host->write(0, sectorOf(0xA1)).status, 0);
    ASSERT_EQ(host->write(kLast1 + 1, sectorOf(0xB2)).status, 0);
    ASSERT_EQ(host->commit().status, 0);

    // Public zone: sector 0 is the disk's sector 0, and it ends with zone 1.
    ASSERT_TRUE(host->identify(disk, zone));
    EXPECT_EQ(disk, kSectors);
    // The public zone shows sectors 0 to 8063, so 8064 of them.
    EXPECT_EQ(zone, kLast1 + 1);
    std::vector<std::uint8_t> b;
    ASSERT_EQ(host->read(0, 1, b).status, 0);
    EXPECT_EQ(b[0], 0xA1);

    // Secure zone: its sector 0 is its partition sector, right after zone 1.
    ASSERT_EQ(host->login("pw").status, 0);
    ASSERT_TRUE(host->identify(disk, zone));
    // The secure zone is 19999 - 8063 = 11936 sectors: absolute 8064 to 19999.
    EXPECT_EQ(zone, kLast2 - kLast1);
    ASSERT_EQ(host->read(0, 1, b).status, 0);
    EXPECT_EQ(b[0], 0xB2);
    ASSERT_EQ(host->read(kLast2 - kLast1 - 1, 1, b).status, 0);
    EXPECT_EQ(b[0], 0x11);
    // Sector 11936 is one past the secure zone's end, so the write is refused.
    EXPECT_EQ(host->write(kLast2 - kLast1, sectorOf(1)).status, 2);
    ASSERT_EQ(host->write(5, sectorOf(0xC3)).status, 0);
    // Secure-zone sector 5 is absolute sector 8064 + 5 = 8069.
    EXPECT_EQ(imageSector(kLast1 + 1 + 5)[0], 0xC3);

    // Logged off again: the public zone.
    ASSERT_EQ(host->logoff().status, 0);
    ASSERT_EQ(host->read(5, 1, b).status, 0);
    // Public sector 5 was never written, so it still holds the blank image's zero.
    EXPECT_EQ(b[0], 0);
}

TEST_F(DriveTest, ChangedPasswordAndHintTakeEffect) {
    twoZones("old", "old hint");
    ASSERT_EQ(host->changePassword("old", "new", "new hint").status, 0);
    EXPECT_EQ(host->status().hint, "new hint");
    EXPECT_EQ(host->login("old").status, 2);
    EXPECT_EQ(host->login("new").status, 0);
}

// The state file is kept next to the image. Neither password, old or new, nor the encodings listed
// below may appear anywhere in it.
TEST_F(DriveTest, StateFileHoldsNoPassword) {
    twoZones("Zq7pass", "");
    ASSERT_EQ(host->changePassword("Zq7pass", "Xy9word", "").status, 0);
    std::string text;
    FILE* f = std::fopen((image + ".state").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    std::fclose(f);
    for (const char* secret : {"Zq7pass", "Xy9word", "5a713770617373", "587939776f7264"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(DriveTest, SecureEraseClearsTheSecureZoneAndKeepsThePublicOne) {
    twoZones();
    // A public-zone write at 100 that the erase must keep.
    ASSERT_EQ(host->write(100, sectorOf(0x5A)).status, 0);
    ASSERT_EQ(host->login("secret").status, 0);
    ASSERT_EQ(host->write(0, sectorOf(0x6B)).status, 0);
    // Four sectors from secure sector 200, so the last one is secure sector 203, checked below at
    // its final byte.
    ASSERT_EQ(host->write(200, sectorOf(0x7C, 4)).status, 0);
    ASSERT_EQ(host->logoff().status, 0);

    // Erase works without the password: it is how a forgotten password is recovered.
    ASSERT_EQ(host->prepareErase().status, 0);
    ASSERT_EQ(host->secureErase().status, 0);
    Status s = host->status();
    EXPECT_EQ(s.zoneCount, 1);
    EXPECT_EQ(s.securePresent, 0);
    EXPECT_EQ(s.hint, "");
    EXPECT_EQ(imageSector(kLast1 + 1)[0], 0);
    // Absolute sector 8064 + 203 is the last secure sector written before the erase.
    EXPECT_EQ(imageSector(kLast1 + 1 + 203)[511], 0);
    EXPECT_EQ(imageSector(100)[0], 0x5A);

    // The factory layout follows without a login.
    ASSERT_EQ(host->setLayout({kLast2}).status, 0);
    ASSERT_EQ(host->commit().status, 0);
    std::uint32_t disk = 0, zone = 0;
    ASSERT_TRUE(host->identify(disk, zone));
    EXPECT_EQ(zone, kSectors);
}

// INQUIRY is sent with 36 bytes of allocation. Byte 1 bit 7 is the removable-medium bit, and bytes
// 16 to 31 hold the product identification.
TEST_F(DriveTest, IdentityBlocks) {
    std::vector<std::uint8_t> inquiry(36);
    std::vector<std::uint8_t> cdb = {0x12, 0, 0, 0, 36, 0};
    Response r = host->send(cdb, Direction::In, &inquiry);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.transferred, 36u);
    EXPECT_EQ(inquiry[1] & 0x80, 0x80); // removable
    std::string product(inquiry.begin() + 16, inquiry.begin() + 32);
    EXPECT_EQ(product.rfind("CV", 0), 0u) << product;

    auto bridge = host->readBlock(0xC1, 0x08);
    ASSERT_EQ(bridge.size(), 512u);
    EXPECT_EQ(std::string(bridge.begin() + 20, bridge.begin() + 28), "3.02.000");
    EXPECT_EQ(std::string(bridge.begin() + 64, bridge.begin() + 74), "VD12345678");
    std::string all(bridge.begin(), bridge.end());
    EXPECT_NE(all.find("Corvane USB Mass Storage"), std::string::npos);

    auto identify = host->readBlock(0xEC);
    ASSERT_EQ(identify.size(), 512u);
    std::string model;
    // Bytes 54 to 93 are ATA words 27 to 46, the model string; each word holds its two characters
    // swapped.
    for (int i = 54; i < 94; i += 2) { // ATA words: the two bytes swapped
        model += char(identify[i + 1]);
        model += char(identify[i]);
    }
    EXPECT_EQ(model.rfind(emulator::kDiskModel, 0), 0u) << model;

    // ATA SMART READ DATA with the signature bytes 0xC2 and 0x4F in CDB bytes 7 and 8. Attribute
    // entries are 12 bytes each, starting at offset 2, with the attribute id at +0 and the current
    // value at +3.
    auto smart = host->readBlock(0xB0, 0xD0, 0xC2, 0x4F);
    ASSERT_EQ(smart.size(), 512u);
    struct Entry {
        int index;
        std::uint8_t id;
    };
    for (Entry e : {Entry{0, 1}, Entry{4, 7}, Entry{9, 193}, Entry{10, 194}, Entry{14, 199}}) {
        EXPECT_EQ(smart[2 + 12 * e.index], e.id) << "entry " << e.index;
        EXPECT_NE(smart[2 + 12 * e.index + 3], 0) << "entry " << e.index;
    }
    // Temperature: current value, and lowest <= current <= highest in raw bytes 2 and 4.
    EXPECT_LE(smart[129], smart[127]);
    EXPECT_GE(smart[131], smart[127]);
    EXPECT_GT(smart[129], 0);

    // SMART needs its signature bytes.
    EXPECT_TRUE(host->readBlock(0xB0, 0xD0, 0, 0).empty());
}

TEST_F(DriveTest, CorruptStateGivesHardwareErrorNotACrash) {
    // Overwrites the state file after the drive is open. The very next command sees the unreadable
    // `sectors` value and must answer with sense key 0x04, hardware error.
    FILE* f = std::fopen((image + ".state").c_str(), "w");
    std::fputs("zentrik-emulated-drive 1\nsectors=oops\n", f);
    std::fclose(f);
    Response r = host->testUnitReady();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense[2], 0x04);
}

} // namespace
