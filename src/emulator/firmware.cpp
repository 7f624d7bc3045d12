/*
 * Decodes each CDB into a small command id, checks the data phase against that id, then hands the
 * command to a handler that changes the caller's DriveState or the disk image. Firmware holds only
 * references to both, so every change lands directly in the caller's objects. Before dispatch, run
 * clears lastFailure and the armed-erase flag, so every handler starts from that. Refusals go
 * through refuse, which records the failure kind that a later status read (id 8) reports. Control
 * blocks carry a length N, a fixed byte, flags and a CRC, and checkBlock verifies them before any
 * password or zone field is read.
 */
#include "emulator/firmware.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "emulator/crc16.h"
#include "emulator/identity.h"
#include "emulator/passwordverifier.h"

namespace emulator {

namespace {

// Little-endian, as in the control blocks: bytes 3Eh 00h give 62.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Big-endian, as in SCSI CDB fields; used for the READ(10)/WRITE(10) LBA in CDB bytes 2-5.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Copies exactly one PasswordBytes worth from p; the callers' offsets (6, 14, 70) all fall inside
// the 512-byte blocks that run requires.
PasswordBytes passwordAt(const std::uint8_t* p) {
    PasswordBytes out{};
    std::memcpy(out.data(), p, out.size());
    return out;
}

// What data phase each command has: its direction and its length (0: none; for READ(10) and
// WRITE(10) the length follows from the CDB, for INQUIRY it is at most the allocation length).
struct DataPhase {
    Direction direction;
    std::uint32_t length;
};

// READ(10) and WRITE(10) never reach this: run handles them first. Ids not listed here, such as
// status-free settings like 4, 5 or 9, must come with no data at all.
DataPhase dataPhaseOf(std::uint8_t id) {
    switch (id) {
    case 1:
    case 2:
    case 7:
        return {Direction::Out, 512};
    case 8:
    case 176:
    case 193:
    case 236:
        return {Direction::In, 512};
    case 18:
        return {Direction::In, 36};
    case 241:
        return {Direction::In, 11};
    default:
        return {Direction::None, 0};
    }
}

} // namespace

// Returns 0 for a null or empty CDB and for one shorter than its opcode needs. The vendor opcode
// F0h must be exactly 16 bytes: F0 41 61 E0 with byte 12 0Bh gives 16, CommitLayout.
std::uint8_t commandIdOf(const std::uint8_t* cdb, std::uint8_t length) {
    if (cdb == nullptr || length == 0) {
        return 0;
    }
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        return length >= 6 ? 11 : 0;
    case 0x12: // INQUIRY
        return length >= 6 ? 18 : 0;
    case 0x28: // READ(10)
        return length >= 10 ? 40 : 0;
    case 0x2A: // WRITE(10)
        return length >= 10 ? 42 : 0;
    case 0xF0: // vendor: byte 1 41h, byte 2 the subcommand family, byte 3 E0h
        if (length != 16 || cdb[1] != 0x41 || cdb[3] != 0xE0) {
            return 0;
        }
        switch (cdb[2]) {
        case 0x61: // zone and security commands: the subcommand is byte 12
            // Subcommands 01h-09h listed here keep their byte value as the id; 0Bh-0Dh map to 16,
            // 12 and 13, the ids zoneCommand switches on.
            switch (cdb[12]) {
            case 0x01:
            case 0x02:
            case 0x04:
            case 0x05:
            case 0x07:
            case 0x08:
            case 0x09:
                return cdb[12];
            case 0x0B:
                return 16; // CommitLayout
            case 0x0C:
                return 12; // PrepareSecureErase
            case 0x0D:
                return 13; // SecureErase
            default:
                return 0;
            }
        case 0xB0: // ATA SMART: feature D0h (READ DATA) with the signature 4Fh/C2h
            // All three bytes must match; any other feature or signature is unknown.
            return cdb[12] == 0xD0 && cdb[7] == 0xC2 && cdb[8] == 0x4F ? 176 : 0;
        case 0xC1: // bridge identity
            return cdb[12] == 0x08 ? 193 : 0;
        case 0xE7: // ATA FLUSH CACHE
            return 231;
        case 0xEC: // ATA IDENTIFY DEVICE
            return 236;
        default:
            return 0;
        }
    // These three need only 6 bytes and 41h in byte 1; no other byte is checked.
    case 0xF1:
        return length >= 6 && cdb[1] == 0x41 ? 241 : 0;
    case 0xF3:
        return length >= 6 && cdb[1] == 0x41 ? 243 : 0;
    case 0xF4:
        return length >= 6 && cdb[1] == 0x41 ? 244 : 0;
    default:
        return 0;
    }
}

// With zone1.last 1000 and zone2.last 5000, a logged-in drive shows base 1001 and count 4000;
// otherwise it shows base 0 and count 1001, sectors 0 to 1000, including those before sector 63.
ShownZone shownZone(const DriveState& s) {
    if (s.layoutPending || s.zoneCount == 0) {
        return {0, s.sectors}; // the whole disk
    }
    if (s.loggedIn && s.securePresent && s.zoneCount == 2) {
        // The secure zone starts at its own partition sector, right after zone 1.
        return {std::uint64_t(s.zone1.last) + 1, std::uint64_t(s.zone2.last) - s.zone1.last};
    }
    return {0, std::uint64_t(s.zone1.last) + 1};
}

// Only refusals made here set lastFailure; handlers that call checkCondition directly leave the
// kNoFailure that run set.
void Firmware::refuse(Response& response, std::uint8_t kind, const Sense& sense) {
    state_.lastFailure = kind;
    response.checkCondition(sense);
}

void Firmware::run(const Request& request, Response& response) {
    response = Response{};
    const std::uint8_t id = commandIdOf(request.cdb, request.cdbLength);
    // An unknown command clears lastFailure unconditionally, since its id is 0 and not 8.
    if (id == 0) {
        state_.lastFailure = kNoFailure;
        response.checkCondition(kInvalidOpcode);
        return;
    }
    // Id 8 is the status read, which must still see the failure of the command before it.
    if (id != 8) {
        state_.lastFailure = kNoFailure; // the status block reports the command before it
    }
    // An armed erase stays armed only until the next command that changes something.
    if (id != 12 && id != 13 && id != 8 && id != 11 && id != 18) {
        state_.erasePrepared = false;
    }

    // These take their length from the CDB's sector count and check the data phase themselves.
    if (id == 40 || id == 42) {
        readWrite(id == 42, request, response);
        return;
    }
    DataPhase phase = dataPhaseOf(id);
    // A command with no data phase is refused if the host offers any data.
    if (phase.direction == Direction::None) {
        if (request.dataLength != 0) {
            response.checkCondition(kInvalidFieldInCdb);
            return;
        }
    } else if (request.direction != phase.direction ||
               (id == 18 ? request.dataLength == 0 : request.dataLength != phase.length) ||
               request.data == nullptr) {
        response.checkCondition(kInvalidFieldInCdb);
        return;
    }
    if (phase.direction == Direction::Out) {
        // The bridge takes the whole control block in the data phase, before it judges it:
        // the host sees every byte moved, whether the command then succeeds or is refused.
        response.transferred = phase.length;
    }

    switch (id) {
    case 11: // TEST UNIT READY
        if (state_.mediaOffline) {
            response.checkCondition(kNotReadyMediumAbsent);
        }
        return;
    // With allocation length 255 and a 64-byte buffer, n is 64 and then 36, so 36 bytes are
    // copied.
    case 18: { // INQUIRY: at most the allocation length of CDB byte 4
        std::uint8_t inquiry[36];
        buildInquiry(inquiry);
        std::uint32_t n = request.cdb[4];
        n = n < request.dataLength ? n : request.dataLength;
        n = n < 36 ? n : 36;
        std::memcpy(request.data, inquiry, n);
        response.transferred = n;
        return;
    }
    case 176: {
        std::uint8_t smart[512];
        buildSmartData(state_, smart);
        std::memcpy(request.data, smart, 512);
        response.transferred = 512;
        return;
    }
    case 193: {
        std::uint8_t identity[512];
        buildBridgeIdentity(state_, identity);
        std::memcpy(request.data, identity, 512);
        response.transferred = 512;
        return;
    }
    case 236: {
        std::uint8_t identify[512];
        // The capacity follows the shown zone, so commit, login or logout change what IDENTIFY
        // reports; the count is narrowed to 32 bits.
        buildIdentifyDevice(state_, static_cast<std::uint32_t>(shownZone(state_).count), identify);
        std::memcpy(request.data, identify, 512);
        response.transferred = 512;
        return;
    }
    case 241: {
        std::uint8_t query[11];
        buildBridgeQuery(state_, query);
        std::memcpy(request.data, query, 11);
        response.transferred = 11;
        return;
    }
    // Among the commands answered here, only a failed flush records a failure kind.
    case 231: // FLUSH CACHE
        if (!image_.flush()) {
            refuse(response, kCannotComplete, kMediumWriteError);
        }
        return;
    // 243 puts the media online and 244 offline; offline, TEST UNIT READY and READ/WRITE answer
    // medium absent.
    case 243:
        state_.mediaOffline = false;
        return;
    case 244:
        state_.mediaOffline = true;
        return;
    default:
        zoneCommand(id, request, response);
        return;
    }
}

// Handles the zone and security ids from commandIdOf; any other id answers invalid opcode.
void Firmware::zoneCommand(std::uint8_t id, const Request& request, Response& response) {
    switch (id) {
    case 1:
        login(request, response);
        return;
    case 2:
        changePassword(request, response);
        return;
    // Setting or clearing write-protect needs no login and no control block.
    case 4:
        state_.writeProtect = true;
        return;
    case 5:
        state_.writeProtect = false;
        return;
    case 7:
        setZoneLayout(request, response);
        return;
    case 8:
        readStatus(request, response);
        return;
    case 9:
        // Logging out when not logged in is refused and recorded.
        if (!state_.loggedIn) {
            refuse(response, kNotLoggedIn, kCommandSequenceError);
            return;
        }
        state_.loggedIn = false;
        return;
    case 12:
        // Write-protect is checked before the secure zone's presence, so a protected drive without
        // one reports write-protected.
        if (state_.writeProtect) {
            refuse(response, kWriteProtected, kDataProtect);
            return;
        }
        if (!state_.securePresent) {
            refuse(response, kNoSecureZone, kCommandSequenceError);
            return;
        }
        state_.erasePrepared = true;
        return;
    case 13:
        secureErase(response);
        return;
    case 16:
        // Commit also logs out, so a secure zone just laid out stays locked until the next Login.
        if (!state_.layoutPending) {
            refuse(response, kCannotComplete, kCommandSequenceError);
            return;
        }
        // The new layout takes effect: the public zone is shown and a secure zone is locked.
        state_.layoutPending = false;
        state_.loggedIn = false;
        return;
    default:
        response.checkCondition(kInvalidOpcode);
        return;
    }
}

// N must equal wantN before the CRC is read, which keeps b[N] and b[N+1] inside the 512-byte
// block. For Login, N is 14: the CRC covers bytes 0-13 and sits in 14 (high) and 15 (low).
bool Firmware::checkBlock(const Request& request, Response& response, std::uint16_t wantN,
                          std::uint16_t wantFlags) {
    const std::uint8_t* b = request.data;
    std::uint16_t n = le16(b);
    // Frame: N, the fixed byte 1, the flags; the CRC sits at N, high byte first.
    if (n != wantN || b[2] != 1 || le16(b + 4) != wantFlags) {
        refuse(response, kBadBlockFormat, kInvalidFieldInParameters);
        return false;
    }
    std::uint16_t crc = static_cast<std::uint16_t>((b[n] << 8) | b[n + 1]);
    if (crc16(b, n) != crc) {
        refuse(response, kBadBlockCrc, kInvalidFieldInParameters);
        return false;
    }
    return true;
}

// Five wrong passwords lock out Login and ChangePassword; in this code only a successful Login
// resets the counter, and the header's power cycle forgets it too.
bool Firmware::passwordLockedOut(Response& response) {
    if (state_.wrongPasswords >= kMaxWrongPasswords) {
        refuse(response, kRetriesExceeded, kCommandSequenceError);
        return true;
    }
    return false;
}

// Order: block format and CRC, secure zone present, lockout, then the password at bytes 6-13. Each
// wrong try counts, so the sixth attempt is refused before any password check.
void Firmware::login(const Request& request, Response& response) {
    if (!checkBlock(request, response, 14, 2)) {
        return;
    }
    if (!state_.securePresent) {
        refuse(response, kCannotComplete, kCommandSequenceError);
        return;
    }
    if (passwordLockedOut(response)) {
        return;
    }
    if (!verify(passwordAt(request.data + 6), Verifier{state_.salt, state_.verifier})) {
        ++state_.wrongPasswords;
        refuse(response, kWrongPassword, kCommandSequenceError);
        return;
    }
    state_.wrongPasswords = 0;
    state_.loggedIn = true;
}

// Old password at 6-13, new at 14-21, hint at 22-61. A success stores a fresh salt and verifier
// but neither resets the wrong-password counter nor logs in.
void Firmware::changePassword(const Request& request, Response& response) {
    if (!checkBlock(request, response, 62, 2)) {
        return;
    }
    if (state_.writeProtect) {
        refuse(response, kWriteProtected, kDataProtect);
        return;
    }
    if (!state_.securePresent) {
        refuse(response, kCannotComplete, kCommandSequenceError);
        return;
    }
    if (passwordLockedOut(response)) {
        return;
    }
    const std::uint8_t* b = request.data;
    if (!verify(passwordAt(b + 6), Verifier{state_.salt, state_.verifier})) {
        ++state_.wrongPasswords;
        refuse(response, kWrongPassword, kCommandSequenceError);
        return;
    }
    Verifier v = makeVerifier(passwordAt(b + 14), freshSalt()); // 14-21: the new password
    state_.salt = v.salt;
    state_.verifier = v.digest;
    std::memcpy(state_.hint.data(), b + 22, 40); // 22-61: the new hint
}

// CDB fields are judged before write-protect, login and the block; the block is N 62 with flags 0
// for one zone, N 118 with flags 2 for two.
void Firmware::setZoneLayout(const Request& request, Response& response) {
    const std::uint8_t zoneCount = request.cdb[8];  // CDB byte 8: zone count
    const std::uint8_t secureFlag = request.cdb[9]; // CDB byte 9: 1 with a secure zone
    if ((zoneCount != 1 && zoneCount != 2) || secureFlag != (zoneCount == 2 ? 1 : 0)) {
        refuse(response, kBadBlockFormat, kInvalidFieldInCdb);
        return;
    }
    if (state_.writeProtect) {
        refuse(response, kWriteProtected, kDataProtect);
        return;
    }
    if (state_.securePresent && !state_.loggedIn) {
        refuse(response, kZonesLocked, kCommandSequenceError);
        return;
    }
    if (!checkBlock(request, response, zoneCount == 1 ? 62 : 118, zoneCount == 1 ? 0 : 2)) {
        return;
    }
    const std::uint8_t* b = request.data;
    // Descriptor 1 at 6: first sector - 63 and last sector, masked with the tag words.
    if ((le32(b + 6) ^ kTagWord1) != 0) {
        refuse(response, kUnknownProgram, kInvalidFieldInParameters);
        return;
    }
    // With last1 1000, zone 2's data starts at 1064: its partition sector is 1001 and its data
    // starts 63 sectors later, as zone 1's does after sector 0.
    const std::uint32_t last1 = le32(b + 10) ^ kTagWord2;
    const std::uint32_t diskLast = state_.diskLast();
    const std::uint64_t zone2First = std::uint64_t(last1) + 64;
    if (last1 <= 63 || last1 > diskLast || (zoneCount == 2 && zone2First > diskLast)) {
        refuse(response, kCannotComplete, kInvalidFieldInParameters);
        return;
    }
    Zone zone2;
    PasswordBytes password{};
    if (zoneCount == 2) {
        // Descriptor 2 at 62: masked with the password's two words; password at 70, hint at 78.
        password = passwordAt(b + 70);
        // The first word is XORed with password bytes 70-73 and the last with 74-77; the unmasked
        // first minus 63 must give back zone2First, 1001 in the example above.
        const std::uint32_t firstMinus63 = le32(b + 62) ^ le32(b + 70);
        zone2.last = le32(b + 66) ^ le32(b + 74);
        if (std::uint64_t(firstMinus63) + 63 != zone2First || zone2.last < zone2First ||
            zone2.last > diskLast) {
            refuse(response, kCannotComplete, kInvalidFieldInParameters);
            return;
        }
        zone2.first = static_cast<std::uint32_t>(zone2First);
    }
    // Nothing changes until every check passes; the old salt, verifier and hint are cleared even
    // when the new layout has one zone.
    state_.zoneCount = zoneCount;
    state_.zone1 = Zone{63, last1};
    state_.zone2 = zone2;
    state_.securePresent = zoneCount == 2;
    state_.hint.fill(0);
    state_.salt.fill(0);
    state_.verifier.fill(0);
    if (zoneCount == 2) {
        Verifier v = makeVerifier(password, freshSalt());
        state_.salt = v.salt;
        state_.verifier = v.digest;
        std::memcpy(state_.hint.data(), b + 78, 40);
    }
    state_.loggedIn = false;
    state_.layoutPending = true; // the whole disk is shown until CommitLayout
}

// N is 52, so the CRC sits at 52-53 and bytes 54-511 stay zero; byte 3 holds the failure kind run
// left untouched for id 8.
void Firmware::readStatus(const Request& request, Response& response) {
    std::uint8_t* b = request.data;
    std::memset(b, 0, 512);
    const std::uint16_t n = 52;
    b[0] = n & 0xFF; // 0-1: N, the offset of the CRC
    b[1] = n >> 8;
    b[2] = 1;
    b[3] = state_.lastFailure;                               // failure kind of the last command
    b[4] = state_.securePresent ? 1 : 0;                     // secure zone present
    b[5] = state_.zoneCount;                                 // 0: no zone information
    b[6] = state_.securePresent && !state_.loggedIn ? 1 : 0; // 6-7: secure zone locked
    b[8] = state_.writeProtect ? 1 : 0;                      // 8-9: write-protect on
    std::memcpy(b + 12, state_.hint.data(), 40);             // 12-51: hint
    std::uint16_t crc = crc16(b, n);
    b[n] = static_cast<std::uint8_t>(crc); // low byte first, unlike the control blocks
    b[n + 1] = static_cast<std::uint8_t>(crc >> 8);
    response.transferred = 512;
}

// The arm is cleared before the sleep and the zeroing, so even a failed erase needs a fresh
// PrepareSecureErase.
void Firmware::secureErase(Response& response) {
    if (state_.writeProtect) {
        refuse(response, kWriteProtected, kDataProtect);
        return;
    }
    if (!state_.securePresent) {
        refuse(response, kNoSecureZone, kCommandSequenceError);
        return;
    }
    if (!state_.erasePrepared) {
        refuse(response, kEraseNotPrepared, kCommandSequenceError);
        return;
    }
    state_.erasePrepared = false;
    // The caller's locks are held through this sleep, so other commands to the drive wait for it.
    if (state_.eraseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(state_.eraseMs));
    }
    // The secure zone from its partition sector to its end becomes zeros; the drive is left
    // with its public zone only and no password.
    const std::uint64_t first = std::uint64_t(state_.zone1.last) + 1;
    // With zone1.last 1000 and zone2.last 5000, sectors 1001 to 5000 are zeroed, 4000 in all, the
    // partition sector included.
    if (!image_.zero(first, std::uint64_t(state_.zone2.last) - first + 1)) {
        refuse(response, kCannotComplete, kMediumWriteError);
        return;
    }
    state_.zoneCount = 1;
    state_.securePresent = false;
    state_.zone2 = Zone{};
    state_.salt.fill(0);
    state_.verifier.fill(0);
    state_.hint.fill(0);
    state_.loggedIn = false;
}

// The sector count is 16-bit: LBA 10 with count 8 needs exactly 4096 bytes of data.
void Firmware::readWrite(bool write, const Request& request, Response& response) {
    const std::uint8_t* cdb = request.cdb;
    const std::uint32_t lba = be32(cdb + 2);                                        // bytes 2-5
    const std::uint32_t count = static_cast<std::uint32_t>((cdb[7] << 8) | cdb[8]); // 7-8
    const Direction want = write ? Direction::Out : Direction::In;
    // A zero count with zero length passes without any direction or buffer check, and after the
    // media and range checks succeeds with nothing moved.
    if (std::uint64_t(count) * kSectorSize != request.dataLength ||
        (count > 0 && (request.direction != want || request.data == nullptr))) {
        response.checkCondition(kInvalidFieldInCdb);
        return;
    }
    if (state_.mediaOffline) {
        response.checkCondition(kNotReadyMediumAbsent);
        return;
    }
    const ShownZone zone = shownZone(state_);
    // The sum is taken in 64 bits, so an LBA near the 32-bit top cannot wrap past the check.
    if (std::uint64_t(lba) + count > zone.count) {
        response.checkCondition(kLbaOutOfRange);
        return;
    }
    if (count == 0) {
        return;
    }
    // Shown-zone LBAs become disk sectors by adding the zone's base, e.g. LBA 0 of the secure zone
    // is disk sector zone1.last + 1.
    const std::uint64_t first = zone.base + lba;
    if (!write) {
        if (!image_.read(first, count, request.data)) {
            response.checkCondition(kMediumReadError);
            return;
        }
        response.transferred = request.dataLength;
        return;
    }
    // Write-protect is judged only after the range check, so an out-of-range write reports the
    // range error.
    if (state_.writeProtect) {
        refuse(response, kWriteProtected, kDataProtect);
        return;
    }
    // With first 100, count 8 and failWriteSector 103, sectors 100-102 are written, 1536 bytes are
    // reported and the command ends with a write error.
    std::uint32_t good = count;
    if (state_.faults.failWriteSector && *state_.faults.failWriteSector >= first &&
        *state_.faults.failWriteSector < first + count) {
        good = static_cast<std::uint32_t>(*state_.faults.failWriteSector - first);
    }
    if (good > 0 && !image_.write(first, good, request.data)) {
        response.checkCondition(kMediumWriteError);
        return;
    }
    response.transferred = good * kSectorSize;
    if (good < count) {
        response.checkCondition(kMediumWriteError);
    }
}

} // namespace emulator
