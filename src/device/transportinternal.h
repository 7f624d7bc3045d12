#pragma once
// Pieces the pass-through and the ASPI transport share.
#include <array>
#include <cstdint>
#include <functional>

#include "device/transport.h"

namespace device {

// A CHECK CONDITION keeps the reason in bit 1 of the code: -2 with a full transfer, -258 with
// a short one (a positive residual replaced by 256), -3 when the moved length made no sense.
int foldCheckCondition(int result);

// The data a trace line may show: sent data, or received data once a command succeeded (a
// worker that outlived its wait may still be writing into the buffer). Null otherwise.
const std::uint8_t* traceableData(const DataBuffer& data, std::int32_t dataLength,
                                  std::uint8_t direction, int result);

// The arguments of one command as its worker holds them: the CDB copied (the caller's may not
// outlive the wait) and the data shared, so a worker that outlives its wait still works on
// memory that exists.
struct PackagedCommand {
    std::array<std::uint8_t, 16> cdb{};
    bool cdbGiven = false;
    int cdbLength = 0;
    DataBuffer data;
    std::int32_t dataLength = 0;
    std::uint8_t direction = 0;

    const std::uint8_t* cdbPointer() const { return cdbGiven ? cdb.data() : nullptr; }
};
PackagedCommand packageCommand(const std::uint8_t* cdb, int cdbLength, const DataBuffer& data,
                               std::int32_t dataLength, std::uint8_t direction);

// Runs `work` on a worker thread of its own at the lowest priority and waits up to timeoutMs:
// -18 when it has not ended by then (it is left to finish by itself) or its completion code
// is -18 (the drive's own time-out ran out), else 0 when its completion code is 0 and -1
// otherwise. What the command ended with is kept for lastCommandEnd(); `asked` is the number
// of data bytes it was to move.
int runOnWorker(std::function<int()> work, std::uint32_t timeoutMs, std::int32_t asked);
// Clears what lastCommandEnd() tells, before a command that may end before its worker runs.
void forgetCommandEnd();

} // namespace device
