#pragma once
// The device object behind a drive letter's handle: takes the pass-through request block of
// DeviceIoControl, runs its command on a ScsiEndpoint and writes the outcome back into the block.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/handles.h"
#include "platform/scsiendpoint.h"

namespace platform {

// The pass-through request header, byte-packed and little-endian. The buffered and the direct
// request differ only at offset 20: a data offset inside the block, or the caller's memory
// (a token of the direct-buffer table, see directbuffers.h).
namespace passthrough {
inline constexpr std::uint32_t kLength = 0;              // 2 bytes: header length, 44
inline constexpr std::uint32_t kScsiStatus = 2;          // 1 byte, written back
inline constexpr std::uint32_t kPathId = 3;              // 1 byte
inline constexpr std::uint32_t kTargetId = 4;            // 1 byte
inline constexpr std::uint32_t kLun = 5;                 // 1 byte
inline constexpr std::uint32_t kCdbLength = 6;           // 1 byte, 0..16
inline constexpr std::uint32_t kSenseInfoLength = 7;     // 1 byte, wanted in, returned out
inline constexpr std::uint32_t kDataIn = 8;              // 1 byte: 0 out, 1 in, 2 unspecified
inline constexpr std::uint32_t kDataTransferLength = 12; // 4 bytes, requested in, moved out
inline constexpr std::uint32_t kTimeOutValue = 16;       // 4 bytes, seconds
inline constexpr std::uint32_t kDataBuffer = 20;         // 4 bytes: offset or direct token
inline constexpr std::uint32_t kSenseInfoOffset = 24;    // 4 bytes
inline constexpr std::uint32_t kCdb = 28;                // 16 bytes
inline constexpr std::uint32_t kHeaderLength = 44;       // value of the Length field
inline constexpr std::uint8_t kDataOut = 0;
inline constexpr std::uint8_t kDataInValue = 1;
inline constexpr std::uint8_t kDataUnspecified = 2;
} // namespace passthrough

class PassThroughDevice : public DeviceObject {
public:
    PassThroughDevice(std::shared_ptr<ScsiEndpoint> endpoint, std::string traceName);

    std::string traceName() const override { return traceName_; }
    bool ioControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned) override;

    ScsiEndpoint& endpoint() const { return *endpoint_; }

private:
    bool passThrough(bool direct, void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* returned);

    std::shared_ptr<ScsiEndpoint> endpoint_;
    std::string traceName_;
    std::atomic<bool> locked_{false};
};

} // namespace platform
