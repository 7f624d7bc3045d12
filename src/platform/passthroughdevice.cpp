#include "platform/passthroughdevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/directbuffers.h"
#include "platform/lasterror.h"
#include "platform/littleendian.h"

namespace platform {

using namespace passthrough;

namespace {

bool invalid() {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// True when [offset, offset + length) lies inside a block of `size` bytes.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

} // namespace

PassThroughDevice::PassThroughDevice(std::shared_ptr<ScsiEndpoint> endpoint, std::string traceName)
    : endpoint_(std::move(endpoint)), traceName_(std::move(traceName)) {}

bool PassThroughDevice::ioControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                                  std::uint32_t outSize, std::uint32_t* returned) {
    if (returned != nullptr) {
        *returned = 0;
    }
    switch (code) {
    case IOCTL_SCSI_PASS_THROUGH:
        return passThrough(false, in, inSize, out, outSize, returned);
    case IOCTL_SCSI_PASS_THROUGH_DIRECT:
        return passThrough(true, in, inSize, out, outSize, returned);
    case FSCTL_LOCK_VOLUME:
        // A disk reached through its device node has no volume of ours to hold; the lock is
        // kept per handle so that lock and unlock pair up as the program expects.
        if (locked_.exchange(true)) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return true;
    case FSCTL_UNLOCK_VOLUME:
        if (!locked_.exchange(false)) {
            setLastError(ERROR_NOT_LOCKED);
            return false;
        }
        return true;
    default:
        setLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
}

bool PassThroughDevice::passThrough(bool direct, void* in, std::uint32_t inSize, void* out,
                                    std::uint32_t outSize, std::uint32_t* returned) {
    if (in == nullptr || inSize < kHeaderLength || (out != nullptr && outSize < kHeaderLength) ||
        (out == nullptr && outSize != 0)) {
        return invalid();
    }
    // Like the host system, work on one block as large as the larger of the two buffers: the
    // request comes from `in`, the answer goes to `out` (often the same memory).
    const std::uint32_t size = std::max(inSize, outSize);
    std::vector<std::uint8_t> block(size, 0);
    std::memcpy(block.data(), in, inSize);
    std::uint8_t* h = block.data();

    if (loadLe16(h + kLength) != kHeaderLength) {
        return invalid();
    }
    const std::uint8_t cdbLength = h[kCdbLength];
    const std::uint8_t senseWanted = h[kSenseInfoLength];
    const std::uint8_t dataIn = h[kDataIn];
    const std::uint32_t length = loadLe32(h + kDataTransferLength);
    const std::uint32_t dataField = loadLe32(h + kDataBuffer);
    const std::uint32_t senseOffset = loadLe32(h + kSenseInfoOffset);
    if (cdbLength > 16 || dataIn > kDataUnspecified) {
        return invalid();
    }
    if (senseWanted > 0 && (senseOffset < kHeaderLength || !fits(senseOffset, senseWanted, size))) {
        return invalid();
    }

    ScsiDirection direction = ScsiDirection::None;
    std::uint8_t* data = nullptr;
    if (length > 0) {
        if (dataIn == kDataUnspecified) {
            return invalid(); // a data phase needs a direction
        }
        direction = dataIn == kDataInValue ? ScsiDirection::In : ScsiDirection::Out;
        if (direct) {
            data = static_cast<std::uint8_t*>(lookupDirectBuffer(dataField, length));
        } else if (dataField >= kHeaderLength && fits(dataField, length, size)) {
            data = h + dataField;
        }
        if (data == nullptr) {
            return invalid();
        }
    }

    ScsiExchange exchange;
    exchange.cdb = h + kCdb;
    exchange.cdbLength = cdbLength;
    exchange.direction = direction;
    exchange.data = data;
    exchange.dataLength = length;
    exchange.timeoutSeconds = loadLe32(h + kTimeOutValue);
    exchange.senseCapacity = senseWanted;
    if (!endpoint_->execute(exchange)) {
        // The host system's answer to a pass-through whose time-out ran out is the semaphore
        // time-out; anything else that kept the command from the drive is a device I/O error.
        setLastError(exchange.timedOut ? ERROR_SEM_TIMEOUT : ERROR_IO_DEVICE);
        return false;
    }

    const std::uint32_t moved = std::min(exchange.transferred, length);
    const std::uint8_t senseLength = std::min<std::uint8_t>(
        std::min<std::uint8_t>(exchange.senseLength, senseWanted), sizeof exchange.sense);
    h[kScsiStatus] = exchange.status;
    storeLe32(h + kDataTransferLength, moved);
    h[kSenseInfoLength] = senseLength;
    if (senseLength > 0) {
        std::memcpy(h + senseOffset, exchange.sense, senseLength);
    }
    if (out != nullptr) {
        std::memcpy(out, block.data(), outSize);
    }
    if (returned != nullptr) {
        // What the host system reports: the header with its sense, and buffered data read in.
        std::uint64_t count = std::max<std::uint64_t>(
            kHeaderLength, senseLength > 0 ? std::uint64_t{senseOffset} + senseLength : 0);
        if (!direct && direction == ScsiDirection::In) {
            count = std::max<std::uint64_t>(count, std::uint64_t{dataField} + moved);
        }
        *returned = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, outSize));
    }
    setLastError(ERROR_SUCCESS);
    return true;
}

} // namespace platform
