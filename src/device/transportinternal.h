#pragma once
// Pieces the pass-through and the ASPI transport share.
#include <cstdint>

#include "device/transport.h"

namespace device {

// A CHECK CONDITION keeps the reason in bit 1 of the code: -2 with a full transfer, -258 with
// a short one (a positive residual replaced by 256), -3 when the moved length made no sense.
int foldCheckCondition(int result);

// The data a trace line may show: sent data, or received data once a command succeeded (a
// worker that outlived its wait may still be writing into the buffer). Null otherwise.
const std::uint8_t* traceableData(const DataBuffer& data, std::int32_t dataLength,
                                  std::uint8_t direction, int result);

} // namespace device
