#pragma once
// One SCSI command as the drive receives it, and its answer.
#include <array>
#include <cstdint>

namespace emulator {

enum class Direction : std::uint8_t { None = 0, In = 1, Out = 2 };

struct Request {
    const std::uint8_t* cdb = nullptr;
    std::uint8_t cdbLength = 0;
    Direction direction = Direction::None;
    std::uint8_t* data = nullptr; // dataLength bytes: read for Out, filled for In
    std::uint32_t dataLength = 0;
};

// Sense keys and additional sense codes the drive answers with.
struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

inline constexpr Sense kNotReadyMediumAbsent{0x02, 0x3A, 0x00};
inline constexpr Sense kMediumWriteError{0x03, 0x0C, 0x00};
inline constexpr Sense kMediumReadError{0x03, 0x11, 0x00};
inline constexpr Sense kInternalTargetFailure{0x04, 0x44, 0x00};
inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr Sense kInvalidFieldInParameters{0x05, 0x26, 0x00};
inline constexpr Sense kCommandSequenceError{0x05, 0x2C, 0x00};
inline constexpr Sense kDataProtect{0x07, 0x27, 0x00};

struct Response {
    bool answered = true;    // false: the drive stalled and the caller's time-out fired
    std::uint8_t status = 0; // 0 GOOD, 2 CHECK CONDITION
    std::array<std::uint8_t, 18> sense{}; // fixed-format sense data when status is 2
    std::uint8_t senseLength = 0;
    std::uint32_t transferred = 0;

    void checkCondition(const Sense& s);
};

} // namespace emulator
