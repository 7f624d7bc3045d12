#pragma once
// Everything the drive's bridge remembers, in three parts: what survives a power cycle (zones,
// password verifier, hint, write-protect, identity), what a power cycle resets (login, retry
// counter, media on/off line, a pending layout, an armed erase, the last failure kind), and the
// test settings (faults, erase duration). Stored as a small text file beside the disk image.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace emulator {

struct Zone {
    std::uint32_t first = 0; // first sector of the volume, counted from the start of the disk
    std::uint32_t last = 0;  // last sector of the zone

    bool operator==(const Zone&) const = default;
};

struct Faults {
    std::uint32_t noAnswerCount = 0; // the next N commands are not answered
    std::uint32_t noAnswerMs = 0;    // how long an unanswered command stalls; 0: past its time-out
    std::uint8_t checkConditionId = 0;     // command id refused with CHECK CONDITION; 0: none
    std::uint32_t checkConditionCount = 0; // how many times; 0: every time
    std::uint32_t shortTransferCount = 0;  // the next N data commands move half their bytes
    std::optional<std::uint32_t> failWriteSector; // disk sector whose writes fail

    bool operator==(const Faults&) const = default;
};

struct DriveState {
    // Persistent.
    std::uint64_t sectors = 0; // disk size in 512-byte sectors
    std::string firmware = "3.02.000";
    std::string driveId;        // up to 10 characters
    std::uint8_t zoneCount = 0; // 0: no zone information
    bool securePresent = false;
    Zone zone1;
    Zone zone2;
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 32> verifier{};
    std::array<std::uint8_t, 40> hint{};
    bool writeProtect = false;
    std::uint32_t powerCycles = 0;

    // Reset by a power cycle.
    bool loggedIn = false;
    std::uint32_t wrongPasswords = 0;
    bool mediaOffline = false;
    bool layoutPending = false;
    bool erasePrepared = false;
    std::uint8_t lastFailure = 0;

    // Test settings.
    std::uint32_t eraseMs = 200; // how long SecureErase takes
    Faults faults;

    std::uint32_t diskLast() const { return static_cast<std::uint32_t>(sectors - 1); }
    void resetSession();
    // Every field, so a command that changed nothing need not be written back.
    bool operator==(const DriveState&) const = default;
};

std::string serialize(const DriveState& state);
// False when the text is not a state this emulator wrote.
bool parse(const std::string& text, DriveState& state);

} // namespace emulator
