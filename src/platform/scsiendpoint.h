#pragma once
// The far end of a SCSI command: a real disk behind SG_IO, an emulated drive, or a test fake.
// Device handles and the ASPI service carry each command to one of these.
#include <cstddef>
#include <cstdint>

namespace platform {

enum class ScsiDirection : std::uint8_t { None = 0, In = 1, Out = 2 };

// One command as the endpoint sees it, and what came back.
struct ScsiExchange {
    // Request.
    const std::uint8_t* cdb = nullptr;
    std::uint8_t cdbLength = 0;
    ScsiDirection direction = ScsiDirection::None;
    std::uint8_t* data = nullptr; // dataLength bytes: sent for Out, filled for In
    std::uint32_t dataLength = 0;
    std::uint32_t timeoutSeconds = 0; // the device time-out the host asked for
    std::uint8_t senseCapacity = 0;   // at most this many sense bytes are wanted

    // Reply.
    std::uint8_t status = 0;       // SCSI status byte: 0 GOOD, 2 CHECK CONDITION
    std::uint8_t sense[64] = {};   // fixed-format sense data
    std::uint8_t senseLength = 0;  // sense bytes returned (at most senseCapacity)
    std::uint32_t transferred = 0; // data bytes actually moved
    // Set with a false return when the device took the command and gave no answer within the
    // time-out: no response, as against a command that could not be delivered.
    bool timedOut = false;
};

class ScsiEndpoint {
public:
    virtual ~ScsiEndpoint() = default;
    // Runs one command. Returns false when the command could not be delivered at all (the
    // host-side call fails) or was not answered within its time-out (timedOut set); a command
    // the device refuses returns true with status 2 and sense.
    // May block: an endpoint that does not answer simply does not return in time.
    virtual bool execute(ScsiExchange& exchange) = 0;
};

} // namespace platform
