#pragma once
// The bridge firmware: how the drive answers each command of its command set, with its own rules
// for passwords, zones, write-protect and erase. Works on a state in memory and the disk image;
// the caller loads and stores the state around each command.
#include <cstdint>

#include "emulator/diskimage.h"
#include "emulator/drivestate.h"
#include "emulator/scsicommand.h"

namespace emulator {

// The two fixed words the program masks the public zone's sectors with (first sector - 63, last
// sector); a layout whose masks do not give back a zone starting at 63 comes from a program
// this drive does not know.
inline constexpr std::uint32_t kTagWord1 = 0x7A4E5452;
inline constexpr std::uint32_t kTagWord2 = 0x56454C4D;

// Failure kinds the status block reports for the last command.
enum FailureKind : std::uint8_t {
    kNoFailure = 0,
    kWrongPassword = 1,
    kRetriesExceeded = 2,
    kCannotComplete = 3,
    kNotLoggedIn = 4,
    kUnknownProgram = 6,
    kBadBlockCrc = 7,
    kBadBlockFormat = 8,
    kZonesLocked = 9,
    kNoSecureZone = 10,
    kEraseNotPrepared = 11,
    kWriteProtected = 16,
};

inline constexpr std::uint32_t kMaxWrongPasswords = 5;

// The command id of a CDB as the program numbers its commands (1 Login ... 244 MediaOffline,
// 40 READ(10), 42 WRITE(10), 11 TEST UNIT READY, 18 INQUIRY); 0 when the drive does not know it.
std::uint8_t commandIdOf(const std::uint8_t* cdb, std::uint8_t length);

// The zone the drive shows now, in disk sectors.
struct ShownZone {
    std::uint64_t base = 0;
    std::uint64_t count = 0;
};
ShownZone shownZone(const DriveState& state);

class Firmware {
public:
    Firmware(DriveState& state, DiskImage& image) : state_(state), image_(image) {}
    // Runs one command. Sleeps for the erase duration inside SecureErase.
    void run(const Request& request, Response& response);

private:
    void zoneCommand(std::uint8_t sub, const Request& request, Response& response);
    void login(const Request& request, Response& response);
    void changePassword(const Request& request, Response& response);
    void setZoneLayout(const Request& request, Response& response);
    void readStatus(const Request& request, Response& response);
    void readWrite(bool write, const Request& request, Response& response);
    void secureErase(Response& response);
    void refuse(Response& response, std::uint8_t kind, const Sense& sense);
    bool checkBlock(const Request& request, Response& response, std::uint16_t wantN,
                    std::uint16_t wantFlags);
    bool passwordLockedOut(Response& response);

    DriveState& state_;
    DiskImage& image_;
};

} // namespace emulator
