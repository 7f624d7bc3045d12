#pragma once
// Carries one SCSI command to the drive: over the pass-through interface of the drive letter's
// device handle, or over ASPI by host adapter, target and LUN. Each command runs on a worker
// thread of its own while the caller waits with the command's time-out.
//
// Results: 0 success, -1 failure, -18 no completion within the time-out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace device {

inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;
inline constexpr int kNoResponse = -18;

// Direction codes used throughout the command set.
inline constexpr std::uint8_t kDirNone = 0;
inline constexpr std::uint8_t kDirIn = 1;
inline constexpr std::uint8_t kDirOut = 2;

// The data of one command. Shared between the caller and the worker so that a worker that
// outlives its time-out still writes into memory that exists.
using DataBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

struct PassThroughBuffer {
    static constexpr std::int32_t kHeaderSize = 324;
    static constexpr std::int32_t kDefaultCapacity = 16384;

    std::vector<std::uint8_t> buffer; // request header (0-323), then buffered data
    std::int32_t capacity = kDefaultCapacity;
    std::int32_t directThreshold = kDefaultCapacity + 1;
    std::int32_t maximumSenseLength = 14;
    std::int32_t deviceTimeout = 100800; // seconds, written into the header
    std::int32_t bytesTransferred = -1;
    const std::uint8_t* sensePointer = nullptr; // header + 64 after a CHECK CONDITION
    std::int32_t senseLength = -1;

    PassThroughBuffer();
};

struct AspiRequest {
    std::uint8_t srb[64 + 14 + 2] = {}; // SRB_ExecSCSICmd, byte-packed; SenseArea from 64
    std::string* diagnostic = nullptr;  // receives diagnostic lines when attached
    std::int32_t hostAdapter = -1;
    std::int32_t target = -1;
    std::int32_t lun = -1;
    std::int32_t residualSupported = 0;
    std::int32_t maximumTransfer = -1;
    std::int32_t alignmentMask = 0;
    std::int32_t adapterCount = 1;
    std::int32_t maximumTarget = 7;
    std::int32_t maximumLun = 7;
    std::int32_t maximumSenseLength = 14;
    std::int32_t timeoutMs = 100800000;
    std::int32_t bytesTransferred = -1;
    const std::uint8_t* sensePointer = nullptr;
    std::int32_t senseLength = -1;
};

// How the last command this thread sent ended, beyond its result. A drive that answers GOOD
// with less data than was asked (a failing bridge or cable, a firmware that cuts its reply)
// fails the command like any other fault; this tells such a short answer apart so that the
// user can be told what happened.
struct CommandEnd {
    std::int32_t asked = 0;  // data bytes the command was to move
    std::int32_t moved = -1; // data bytes that moved; -1 when not known
    bool shortAnswer() const { return moved >= 0 && moved < asked; }
};
CommandEnd lastCommandEnd();

// Pass-through send. `record` and `data` are shared with the worker: after a -18 the worker may
// still write into both until it ends, so a caller gives each command fresh ones.
int passThroughSend(const std::shared_ptr<PassThroughBuffer>& record, const std::uint8_t* cdb,
                    int cdbLength, const DataBuffer& data, std::int32_t dataLength,
                    std::uint8_t direction, platform::Handle handle, std::uint32_t timeoutMs);

// The body of the pass-through worker: builds the request header in `record`, runs it on the
// handle and returns the detailed completion code (0; a positive residual; -1; after a CHECK
// CONDITION -2 full transfer, -258 short transfer, -3 bad length). `data` may be null only
// with a zero length.
int passThroughWorker(PassThroughBuffer& record, const std::uint8_t* cdb, int cdbLength,
                      std::vector<std::uint8_t>* data, std::int32_t dataLength,
                      std::uint8_t direction, platform::Handle handle);

// ASPI.
// The body of the ASPI worker: builds SRB_ExecSCSICmd in `request.srb`, runs it with
// aspiSayForMilliSeconds and returns the detailed completion code (as passThroughWorker).
int aspiWorker(AspiRequest& request, const std::uint8_t* cdb, int cdbLength,
               std::vector<std::uint8_t>* data, std::int32_t dataLength, std::uint8_t direction);
// Steps after the wait: reads the completed block in `request.srb` and folds its statuses.
int aspiCompletion(AspiRequest& request, std::int32_t requested, bool waited);
int aspiStartup(std::string* diagnostic = nullptr);
int aspiExamine(AspiRequest& request, int adapter);
int aspiSend(const std::shared_ptr<AspiRequest>& request, const std::uint8_t* cdb, int cdbLength,
             const DataBuffer& data, std::int32_t dataLength, std::uint8_t direction,
             int hostAdapter, int target, int lun, std::uint32_t timeoutMs);
int aspiSayForMilliSeconds(AspiRequest& request);

} // namespace device
