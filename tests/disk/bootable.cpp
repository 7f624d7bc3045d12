// Make bootable, sector by sector over the drive channel: what it reads, what it writes, what
// it keeps, and what it refuses.
#include "disk/bootable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/drivecontext.h"
#include "device/transport.h"
#include "disk/bootcode.h"
#include "disk/bootsector.h"
#include "disk/partitionsector.h"
#include "disk/sector.h"
#include "support/recordingendpoint.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::RecordedCommand;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

constexpr std::uint32_t kFat16Zone = 200000; // zone sizes the layout gives FAT16 and FAT32
constexpr std::uint32_t kFat32Zone = 2000000;

// Logical block address of a READ(10) or WRITE(10), bytes 2 to 5 big-endian; the first byte is
// widened so the shift by 24 stays unsigned.
std::uint32_t cdbSector(const RecordedCommand& command) {
    return (std::uint32_t{command.cdb[2]} << 24) | (command.cdb[3] << 16) | (command.cdb[4] << 8) |
           command.cdb[5];
}

// A zone as the layout and the formatter leave it: partition sector and formatted boot sector.
struct Zone {
    disk::Sector partition;
    disk::Sector boot;
};

// Partition sector for one zone from 63 to 63 + size − 1, and a boot sector for that size whose
// jump matches the FAT type IsFat16 picks.
Zone formattedZone(std::uint32_t size) {
    Zone zone{disk::BuildPartitionSector(63, 63 + size - 1, size), disk::BuildBootSector(size)};
    disk::putJump(zone.boot, disk::IsFat16(size) ? disk::FatType::Fat16 : disk::FatType::Fat32);
    return zone;
}

Bytes bytes(const disk::Sector& sector) {
    return Bytes(sector.begin(), sector.end());
}

// The drive handle reaches a recording endpoint, so every READ(10) (28h) and WRITE(10) (2Ah) that
// MakeBootable issues can be inspected.
class MakeBootableTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_.deviceHandle = testsupport::openRecordingHandle(endpoint_);
        drive_.handleOpen = 1;
        drive_.transportKind = 5;
    }

    // Runs Make bootable with the drive answering the two reads with `zone`.
    int run(const Zone& zone) {
        // Replies are consumed in order: first for the read of sector 0, then for the read of
        // sector 63.
        endpoint_->script(ScriptedReply::withData(bytes(zone.partition)));
        endpoint_->script(ScriptedReply::withData(bytes(zone.boot)));
        return disk::MakeBootable(drive_);
    }

    std::vector<RecordedCommand> writes() const {
        std::vector<RecordedCommand> found;
        for (const auto& command : endpoint_->commands()) {
            if (command.cdb[0] == 0x2A) {
                found.push_back(command);
            }
        }
        return found;
    }

    // What was written to `sector` (the last write there); empty when nothing was.
    Bytes writtenAt(std::uint32_t sector) const {
        Bytes data;
        // Later writes replace earlier ones in the loop, so the last write to the sector wins.
        for (const auto& command : writes()) {
            if (cdbSector(command) == sector) {
                data = command.dataOut;
            }
        }
        return data;
    }

    std::shared_ptr<RecordingEndpoint> endpoint_ = std::make_shared<RecordingEndpoint>();
    device::DriveContext drive_;
};

TEST_F(MakeBootableTest, Fat16ZoneGetsLoaderAndFat16CodeAroundItsTables) {
    const Zone zone = formattedZone(kFat16Zone);
    ASSERT_EQ(run(zone), device::kOk);

    const auto commands = endpoint_->commands();
    std::vector<std::pair<std::uint8_t, std::uint32_t>> sequence;
    for (const auto& command : commands) {
        sequence.emplace_back(command.cdb[0], cdbSector(command));
    }
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> expected = {
        {0x28, 0}, {0x28, 63}, {0x2A, 0}, {0x2A, 63}};
    // Two reads then two writes, each in sector order; FAT16 gets no backup boot sector.
    EXPECT_EQ(sequence, expected);

    const Bytes sector0 = writtenAt(0);
    ASSERT_EQ(sector0.size(), 512u);
    const auto loader = disk::masterBootLoader();
    EXPECT_TRUE(std::equal(loader.begin(), loader.end(), sector0.begin()));
    // From byte 446 on lie the partition table and the signature; only the loader area before it
    // may change.
    EXPECT_TRUE(std::equal(sector0.begin() + 446, sector0.end(), zone.partition.begin() + 446))
        << "partition table or signature changed";

    const Bytes boot = writtenAt(63);
    ASSERT_EQ(boot.size(), 512u);
    // EB 3C jumps to 2 + 3Ch = 62, where the code goes; the OEM name follows at 3 to 10.
    EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 11),
              (Bytes{0xEB, 0x3C, 0x90, 'F', 'r', 'e', 'e', 'D', 'O', 'S', ' '}));
    EXPECT_TRUE(std::equal(boot.begin() + 11, boot.begin() + 62, zone.boot.begin() + 11))
        << "parameter block changed";
    const auto code = disk::volumeBootCode(disk::FatType::Fat16);
    ASSERT_EQ(code.size(), 448u);
    // 448 bytes of code from 62 reach exactly the signature at 510; the 11-byte name at 497 lies
    // inside that area.
    EXPECT_TRUE(std::equal(code.begin(), code.end(), boot.begin() + 62));
    EXPECT_EQ(std::string(boot.begin() + 497, boot.begin() + 508), "KERNEL  SYS");
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);
}

TEST_F(MakeBootableTest, Fat32ZoneGetsItsBackupAt69AndKeepsFsInfo) {
    const Zone zone = formattedZone(kFat32Zone);
    ASSERT_EQ(run(zone), device::kOk);

    std::vector<std::uint32_t> written;
    for (const auto& command : writes()) {
        written.push_back(cdbSector(command));
    }
    // The boot sector is written again at 69, six sectors into the volume, and sector 64 is left
    // untouched.
    EXPECT_EQ(written, (std::vector<std::uint32_t>{0, 63, 69}))
        << "FSInfo (64) must not be written";

    const Bytes boot = writtenAt(63);
    ASSERT_EQ(boot.size(), 512u);
    // The backup is byte for byte the new boot sector.
    EXPECT_EQ(writtenAt(69), boot);
    EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 11),
              (Bytes{0xEB, 0x58, 0x90, 'F', 'r', 'e', 'e', 'D', 'O', 'S', ' '}));
    EXPECT_TRUE(std::equal(boot.begin() + 11, boot.begin() + 90, zone.boot.begin() + 11))
        << "parameter block changed";
    const auto code = disk::volumeBootCode(disk::FatType::Fat32);
    ASSERT_EQ(code.size(), 420u);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), boot.begin() + 90));
    EXPECT_EQ(std::string(boot.begin() + 497, boot.begin() + 508), "KERNEL  SYS");
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);
}

// The partition type alone picks the code: 04h and 0Eh FAT16, any other FAT32.
TEST_F(MakeBootableTest, PartitionTypePicksTheCode) {
    struct Case {
        std::uint8_t type;
        std::uint32_t zoneSize; // a volume that matches the code picked
        std::uint8_t jump;
        std::uint32_t writes;
    };
    // 04h and 0Eh give jump 3Ch and two writes; 06h, 0Bh, 0Ch and 83h give jump 58h and a third
    // write for the backup.
    const Case cases[] = {{0x04, kFat16Zone, 0x3C, 2}, {0x0E, kFat16Zone, 0x3C, 2},
                          {0x06, kFat32Zone, 0x58, 3}, {0x0B, kFat32Zone, 0x58, 3},
                          {0x0C, kFat32Zone, 0x58, 3}, {0x83, kFat32Zone, 0x58, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int{c.type});
        // A fresh endpoint for each row, so commands of earlier rows are not counted.
        auto endpoint = std::make_shared<RecordingEndpoint>();
        drive_.deviceHandle = testsupport::openRecordingHandle(endpoint);
        Zone zone = formattedZone(c.zoneSize);
        // Byte 450 is the type byte of the first partition entry, which starts at 446.
        zone.partition[450] = c.type;
        endpoint->script(ScriptedReply::withData(bytes(zone.partition)));
        endpoint->script(ScriptedReply::withData(bytes(zone.boot)));
        ASSERT_EQ(disk::MakeBootable(drive_), device::kOk);
        std::uint32_t writes = 0;
        for (const auto& command : endpoint->commands()) {
            if (command.cdb[0] == 0x2A) {
                ++writes;
                if (cdbSector(command) == 63) {
                    EXPECT_EQ(command.dataOut[1], c.jump);
                }
            }
        }
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(MakeBootableTest, RunningTwiceWritesWhatRunningOnceWrote) {
    for (const std::uint32_t size : {kFat16Zone, kFat32Zone}) {
        SCOPED_TRACE(size);
        auto first = std::make_shared<RecordingEndpoint>();
        drive_.deviceHandle = testsupport::openRecordingHandle(first);
        const Zone zone = formattedZone(size);
        first->script(ScriptedReply::withData(bytes(zone.partition)));
        first->script(ScriptedReply::withData(bytes(zone.boot)));
        ASSERT_EQ(disk::MakeBootable(drive_), device::kOk);

        // The disk is rebuilt as the first run left it: the write to 0 becomes sector 0, and the
        // writes to 63 and 69, identical for FAT32, become the boot sector.
        Zone once{};
        std::vector<Bytes> onceWrites;
        for (const auto& command : first->commands()) {
            if (command.cdb[0] != 0x2A) {
                continue;
            }
            onceWrites.push_back(command.dataOut);
            auto& target = cdbSector(command) == 0 ? once.partition : once.boot;
            std::copy(command.dataOut.begin(), command.dataOut.end(), target.begin());
        }

        auto second = std::make_shared<RecordingEndpoint>();
        drive_.deviceHandle = testsupport::openRecordingHandle(second);
        second->script(ScriptedReply::withData(bytes(once.partition)));
        second->script(ScriptedReply::withData(bytes(once.boot)));
        ASSERT_EQ(disk::MakeBootable(drive_), device::kOk);
        std::vector<Bytes> twiceWrites;
        for (const auto& command : second->commands()) {
            if (command.cdb[0] == 0x2A) {
                twiceWrites.push_back(command.dataOut);
            }
        }
        // Same writes, same order, same bytes: running on a zone that is already bootable changes
        // nothing further.
        EXPECT_EQ(twiceWrites, onceWrites);
    }
}

// Zones this program did not lay out are left alone: nothing is written and the result is -1.
TEST_F(MakeBootableTest, RefusesWhatIsNotAZoneOfOurs) {
    struct Case {
        const char* what;
        std::uint32_t zoneSize;
        void (*spoil)(Zone&);
    };
    // Each row spoils one thing: the signature at 510 or 511, a blank sector 0, a first partition
    // starting at 2048 (its start sits at 454), a volume boot sector in place of sector 0, 4096
    // bytes per sector (offset 11), or a FAT16 type over a FAT32-sized volume.
    const Case cases[] = {
        {"sector 0 unsigned", kFat16Zone, [](Zone& z) { z.partition[510] = 0; }},
        {"blank sector 0", kFat32Zone, [](Zone& z) { z.partition.fill(0); }},
        {"partition at 2048", kFat32Zone,
         [](Zone& z) { disk::putLe32(z.partition.data() + 454, 2048); }},
        {"sector 0 is a volume's boot sector", kFat16Zone, [](Zone& z) { z.partition = z.boot; }},
        {"sector 63 unsigned", kFat16Zone, [](Zone& z) { z.boot[511] = 0; }},
        {"sector 63 with 4096-byte sectors", kFat32Zone,
         [](Zone& z) { disk::putLe16(z.boot.data() + 11, 4096); }},
        {"FAT16 type over a FAT32 volume", kFat32Zone, [](Zone& z) { z.partition[450] = 0x0E; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto endpoint = std::make_shared<RecordingEndpoint>();
        drive_.deviceHandle = testsupport::openRecordingHandle(endpoint);
        Zone zone = formattedZone(c.zoneSize);
        c.spoil(zone);
        endpoint->script(ScriptedReply::withData(bytes(zone.partition)));
        endpoint->script(ScriptedReply::withData(bytes(zone.boot)));
        EXPECT_EQ(disk::MakeBootable(drive_), device::kFailed);
        // Reads may have happened, but no sector was written.
        for (const auto& command : endpoint->commands()) {
            EXPECT_NE(command.cdb[0], 0x2A) << "wrote sector " << cdbSector(command);
        }
    }
}

// The first failing read or write ends it with its result; what was written stays.
TEST_F(MakeBootableTest, FirstFailureEndsIt) {
    struct Case {
        const char* what;
        std::uint32_t zoneSize;
        std::size_t failingCommand; // index in the command sequence (each tried twice)
        std::vector<std::uint32_t> written;
    };
    // Command order is read 0, read 63, write 0, write 63, then write 69 for FAT32; only writes
    // before the failing index count as done, so a failing write of 63 (index 3) leaves sector 0
    // written.
    const Case cases[] = {
        {"read of sector 0", kFat32Zone, 0, {}},
        {"read of sector 63", kFat32Zone, 1, {}},
        {"write of sector 0", kFat32Zone, 2, {}},
        {"write of sector 63", kFat32Zone, 3, {0}},
        {"write of the backup at 69", kFat32Zone, 4, {0, 63}},
        {"write of the FAT16 boot sector", kFat16Zone, 3, {0}},
    };
    const auto failure = ScriptedReply::checkCondition(0x03, 0x0C, 0x00); // write or medium error
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto endpoint = std::make_shared<RecordingEndpoint>();
        drive_.deviceHandle = testsupport::openRecordingHandle(endpoint);
        const Zone zone = formattedZone(c.zoneSize);
        const Bytes answers[] = {bytes(zone.partition), bytes(zone.boot)};
        // Commands before the failing one succeed: the two reads get the zone's sectors, and
        // writes get an empty good reply.
        for (std::size_t i = 0; i < c.failingCommand; ++i) {
            endpoint->script(i < 2 ? ScriptedReply::withData(answers[i]) : ScriptedReply{});
        }
        endpoint->script(failure);
        endpoint->script(failure); // the one retry of Read10/Write10
        EXPECT_EQ(disk::MakeBootable(drive_), device::kFailed);

        std::vector<std::uint32_t> written;
        const auto commands = endpoint->commands();
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // The failing write and its retry are excluded; they did not take effect.
            if (commands[i].cdb[0] == 0x2A && i < c.failingCommand) {
                written.push_back(cdbSector(commands[i]));
            }
        }
        EXPECT_EQ(written, c.written);
        // The failing command is tried twice and nothing more is sent, so the count is the earlier
        // commands plus 2.
        EXPECT_EQ(commands.size(), c.failingCommand + 2) << "went on after the failure";
    }
}

} // namespace
