/*
 * Sends one SCSI command through the pass-through control of a device handle on a worker thread
 * and reports how it ended. passThroughSend clears the per-thread CommandEnd, and passThroughRun
 * packages the command so the worker owns a copy of the CDB and a share of the data. runOnWorker
 * starts the worker, waits, and folds its detailed code into 0, -1 or -18. passThroughWorker
 * builds the request header in the record's buffer and places the data either after the 324-byte
 * header or in the caller's memory through a direct token, chosen by the record's threshold. It
 * then reads status, moved length and sense back from the same block, and every send is handed to
 * traceCommand at the end.
 */
#include "device/transport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "device/trace.h"
#include "device/transportinternal.h"
#include "platform/directbuffers.h"
#include "platform/lasterror.h"
#include "platform/littleendian.h"
#include "platform/passthroughdevice.h"
#include "platform/workerthread.h"

namespace device {

namespace {

namespace pt = platform::passthrough;

// 324 header bytes plus 512: only this much of the block is cleared per command, so a grown
// buffer's later data bytes keep earlier contents until copied over or written by the device.
constexpr std::size_t kZeroedBeforeCommand = 836; // header and the first 512 data bytes
// Sense data lands inside the header block at this offset, which is where sensePointer points
// after a CHECK CONDITION.
constexpr std::uint32_t kSenseOffset = 64;

// Per thread, as each thread sends its own commands and reads its own results.
thread_local CommandEnd lastEnd;

} // namespace

// Worked cases: 0 (full transfer) gives -(0|2) = -2; a residual such as 5 becomes -256, then
// -(256|2) = -258; -1 (moved length out of range) gives -(1|2) = -3.
int foldCheckCondition(int result) {
    if (result > 0) {
        result = -256;
    }
    return -((-result) | 2);
}

// Starts as 324 + 16384 = 16708 zeroed bytes, enough for a buffered transfer up to the default
// capacity.
PassThroughBuffer::PassThroughBuffer() : buffer(kHeaderSize + kDefaultCapacity, 0) {}

int passThroughWorker(PassThroughBuffer& record, const std::uint8_t* cdb, int cdbLength,
                      std::vector<std::uint8_t>* data, std::int32_t dataLength,
                      std::uint8_t direction, platform::Handle handle) {
    // Outputs are reset first so every early return leaves no count or sense from an earlier
    // command.
    record.bytesTransferred = -1;
    record.sensePointer = nullptr;
    record.senseLength = -1;

    // The CDB and the sense length must each fit the one-byte header fields they are written to.
    if (cdbLength < 0 || cdbLength > 16 || (cdb == nullptr && cdbLength != 0) || dataLength < 0 ||
        direction > kDirOut || record.maximumSenseLength < 0 || record.maximumSenseLength > 255 ||
        record.capacity < 0) {
        return kFailed;
    }
    if (dataLength > 0 &&
        (data == nullptr || data->size() < static_cast<std::size_t>(dataLength))) {
        return kFailed;
    }
    // A command without a data phase moves nothing, whatever length came with it: sending the
    // caller's memory for it would put unrelated bytes on the wire.
    const std::int32_t length = direction == kDirNone ? 0 : dataLength;
    // With the default threshold of 16385, a 16384-byte transfer is buffered and a 16385-byte one
    // goes direct; a zero length is always buffered unless the threshold is lowered to 0 or below.
    const bool direct = length >= record.directThreshold;

    try {
        // A buffered 20000-byte transfer needs 324 + 20000 bytes, and capacity then stays at
        // 20000, so the buffer only grows across commands.
        const std::size_t needed =
            PassThroughBuffer::kHeaderSize +
            static_cast<std::size_t>(direct ? record.capacity : std::max(record.capacity, length));
        if (record.buffer.size() < needed) {
            record.buffer.resize(needed, 0); // the grown part is zero-filled
        }
        if (!direct && length > record.capacity) {
            record.capacity = length;
        }
    } catch (const std::bad_alloc&) {
        // A failed resize is reported like any other failure, before anything is sent.
        return kFailed;
    }

    std::uint8_t* block = record.buffer.data();
    std::memset(block, 0, std::min(record.buffer.size(), kZeroedBeforeCommand));
    platform::storeLe16(block + pt::kLength, pt::kHeaderLength);
    // PathId, TargetId and Lun stay 0: the handle already names the drive.
    block[pt::kCdbLength] = static_cast<std::uint8_t>(cdbLength);
    block[pt::kSenseInfoLength] = static_cast<std::uint8_t>(record.maximumSenseLength);
    // A direct request with no data phase is still marked as out; only the buffered form uses the
    // unspecified code.
    if (direct) {
        block[pt::kDataIn] = direction == kDirIn ? pt::kDataInValue : pt::kDataOut;
    } else {
        block[pt::kDataIn] = direction == kDirIn    ? pt::kDataInValue
                             : direction == kDirOut ? pt::kDataOut
                                                    : pt::kDataUnspecified;
    }
    platform::storeLe32(block + pt::kDataTransferLength, static_cast<std::uint32_t>(length));
    // This is the drive-side time-out written into the header, separate from the caller's wait in
    // runOnWorker.
    platform::storeLe32(block + pt::kTimeOutValue,
                        static_cast<std::uint32_t>(record.deviceTimeout));
    platform::storeLe32(block + pt::kSenseInfoOffset, kSenseOffset);
    if (cdbLength > 0) {
        std::memcpy(block + pt::kCdb, cdb, static_cast<std::size_t>(cdbLength));
    }

    // The direct request names the caller's memory by a token: the 4-byte field cannot hold
    // an address of this host. The token lives exactly as long as the call.
    platform::DirectBufferToken token(direct && length > 0 ? data->data() : nullptr,
                                      static_cast<std::uint32_t>(length));
    // The size covers the header alone for a direct request, and the header plus the data for a
    // buffered one.
    std::uint32_t size = PassThroughBuffer::kHeaderSize;
    if (direct) {
        platform::storeLe32(block + pt::kDataBuffer, token.value());
    } else {
        // For a buffered request the data field holds the offset of the data within this same
        // block, not an address.
        platform::storeLe32(block + pt::kDataBuffer, PassThroughBuffer::kHeaderSize);
        size += static_cast<std::uint32_t>(length);
        if (direction == kDirOut && length > 0) {
            std::memcpy(block + PassThroughBuffer::kHeaderSize, data->data(),
                        static_cast<std::size_t>(length));
        }
    }

    std::uint32_t returnedBytes = 0;
    // The same block serves as input and output, so status, moved length and sense length are read
    // back from it.
    const bool ok = platform::deviceIoControl(handle,
                                              direct ? platform::IOCTL_SCSI_PASS_THROUGH_DIRECT
                                                     : platform::IOCTL_SCSI_PASS_THROUGH,
                                              block, size, block, size, &returnedBytes);

    const std::uint8_t status = block[pt::kScsiStatus];
    const auto moved =
        static_cast<std::int32_t>(platform::loadLe32(block + pt::kDataTransferLength));
    const std::uint8_t senseLength = block[pt::kSenseInfoLength];
    // A drive-side time-out maps to -18, and any other control failure maps to -1; the caller's
    // data is left untouched in both cases.
    if (!ok) {
        // Nothing came back: the caller's buffer keeps what it held. The drive's own time-out
        // ran out: no response, as when this side's wait ends first.
        return platform::getLastError() == platform::ERROR_SEM_TIMEOUT ? kNoResponse : kFailed;
    }
    // All of the requested length is copied back, even when the drive moved fewer bytes.
    if (!direct && direction == kDirIn && length > 0) {
        std::memcpy(data->data(), block + PassThroughBuffer::kHeaderSize,
                    static_cast<std::size_t>(length));
    }

    int result = kFailed;
    // The result is the residual: asking 512 and moving 500 gives 12. A moved count below 0 or
    // above the length keeps -1.
    if (moved >= 0 && moved <= length) {
        record.bytesTransferred = moved;
        result = length - moved;
    }
    if (status == 2) { // CHECK CONDITION
        result = foldCheckCondition(result);
        // A sense length above the allowed maximum turns the result into -1 and leaves the sense
        // unset.
        if (senseLength > record.maximumSenseLength) {
            result = kFailed;
        } else {
            record.sensePointer = block + kSenseOffset;
            record.senseLength = senseLength;
        }
    }
    return result;
}

const std::uint8_t* traceableData(const DataBuffer& data, std::int32_t dataLength,
                                  std::uint8_t direction, int result) {
    if (!data || dataLength <= 0 || data->size() < static_cast<std::size_t>(dataLength)) {
        return nullptr;
    }
    if (direction == kDirOut || (direction == kDirIn && result == kOk)) {
        return data->data();
    }
    return nullptr; // nothing was received, or a late worker may still be writing
}

PackagedCommand packageCommand(const std::uint8_t* cdb, int cdbLength, const DataBuffer& data,
                               std::int32_t dataLength, std::uint8_t direction) {
    PackagedCommand command;
    // Keeping null apart from non-null lets the worker see a null CDB again. A length outside 1-16
    // is kept with nothing copied, so the worker's check still rejects it.
    command.cdbGiven = cdb != nullptr;
    command.cdbLength = cdbLength;
    if (cdb != nullptr && cdbLength > 0 && cdbLength <= 16) {
        std::memcpy(command.cdb.data(), cdb, static_cast<std::size_t>(cdbLength));
    }
    command.data = data;
    command.dataLength = dataLength;
    command.direction = direction;
    return command;
}

CommandEnd lastCommandEnd() {
    return lastEnd;
}

void forgetCommandEnd() {
    lastEnd = CommandEnd{};
}

// The completion code is held in a shared atomic so a worker that outlives the wait still writes
// into memory that exists. Moved starts at -1, so a failed start or an expired wait leaves it
// unknown.
int runOnWorker(std::function<int()> work, std::uint32_t timeoutMs, std::int32_t asked) {
    lastEnd = CommandEnd{asked, -1};
    // The completion code passes to the caller only after the worker has ended.
    auto code = std::make_shared<std::atomic<int>>(kFailed);
    auto worker = platform::WorkerThread::start([code, work = std::move(work)] { *code = work(); });
    if (!worker) {
        return kFailed;
    }
    if (!worker->wait(timeoutMs)) {
        return kNoResponse;
    }
    const int detail = *code;
    if (detail == kNoResponse) {
        return kNoResponse;
    }
    // Example: asking 512 with a detail of 12 records moved 500 and returns -1, which is a short
    // answer. A CHECK CONDITION code leaves moved at -1.
    if (detail == kOk) {
        lastEnd.moved = asked;
    } else if (detail > 0 && detail <= asked) {
        lastEnd.moved = asked - detail; // GOOD status, with a residual
    }
    return detail == kOk ? kOk : kFailed;
}

namespace {

int passThroughRun(const std::shared_ptr<PassThroughBuffer>& record, const std::uint8_t* cdb,
                   int cdbLength, const DataBuffer& data, std::int32_t dataLength,
                   std::uint8_t direction, platform::Handle handle, std::uint32_t timeoutMs) {
    // This returns before runOnWorker runs, which is why the caller clears lastEnd first. A
    // command with no data phase asks for 0 bytes.
    if (handle == platform::INVALID_HANDLE_VALUE || !record) {
        return kFailed;
    }

    const PackagedCommand command = packageCommand(cdb, cdbLength, data, dataLength, direction);
    return runOnWorker(
        [record, command, handle] {
            return passThroughWorker(*record, command.cdbPointer(), command.cdbLength,
                                     command.data.get(), command.dataLength, command.direction,
                                     handle);
        },
        timeoutMs, direction == kDirNone ? 0 : dataLength);
}

} // namespace

int passThroughSend(const std::shared_ptr<PassThroughBuffer>& record, const std::uint8_t* cdb,
                    int cdbLength, const DataBuffer& data, std::int32_t dataLength,
                    std::uint8_t direction, platform::Handle handle, std::uint32_t timeoutMs) {
    // Clearing here makes an early failure report asked 0 and moved -1 rather than the previous
    // command's end.
    forgetCommandEnd();
    const int result =
        passThroughRun(record, cdb, cdbLength, data, dataLength, direction, handle, timeoutMs);
    TracedCommand traced;
    // The target is left empty when the handle is not known to the platform layer.
    if (auto object = platform::lookupHandle(handle)) {
        traced.target = object->traceName();
    }
    traced.cdb = cdb;
    traced.cdbLength = cdbLength;
    traced.direction = direction;
    // Received data is shown only when the result is 0, because after -1 or -18 the worker may
    // still be writing into the buffer.
    traced.data = traceableData(data, dataLength, direction, result);
    traced.dataLength = dataLength;
    traced.result = result;
    traceCommand(traced);
    return result;
}

} // namespace device
