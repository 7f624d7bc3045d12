// The ASPI transport: the process-wide library state, adapter inquiry, and one
// SRB_ExecSCSICmd per command on a worker thread of its own.
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/trace.h"
#include "device/transport.h"
#include "device/transportinternal.h"
#include "platform/aspilibrary.h"
#include "platform/aspisrb.h"
#include "platform/directbuffers.h"
#include "platform/event.h"
#include "platform/lasterror.h"
#include "platform/littleendian.h"
#include "platform/workerthread.h"

namespace device {

namespace {

using namespace platform::aspi;

constexpr const char* kLibraryName = "WNASPI32.DLL";
// The bytes of the request's block from the sense area to its end. aspiWorker refuses a
// maximumSenseLength above this, so the sense bytes the adapter writes stay inside
// AspiRequest::srb.
constexpr std::size_t kSrbSenseCapacity = sizeof(AspiRequest::srb) - kSenseAreaOffset;

// Process-wide ASPI state, guarded by its mutex. aspiStartup fills it once, and sendFunction and
// aspiExamine read it under the same lock.
struct AspiLibrary {
    std::mutex mutex;
    int state = 0; // 0 not tried, 1 started, -1 failed
    platform::ModuleHandle module = 0;
    platform::SendASPI32CommandFunction send = nullptr;
    platform::GetASPI32SupportInfoFunction supportInfo = nullptr;
    // Looked up like every ASPI client does, never called.
    platform::ProcAddress getBuffer = nullptr;
    platform::ProcAddress freeBuffer = nullptr;
    platform::ProcAddress translateAddress = nullptr;
    int adapterCount = 0; // adapters minus 1
};

// The instance is never destroyed, so a worker that calls sendFunction after main has returned
// still finds a live mutex.
AspiLibrary& library() {
    static AspiLibrary* instance = new AspiLibrary; // workers may outlive main
    return *instance;
}

// Returns the entry point only after a successful aspiStartup. Before startup, or after a failed
// one, callers get null and must treat that as failure, as aspiSayForMilliSeconds does.
platform::SendASPI32CommandFunction sendFunction() {
    AspiLibrary& lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.state == 1 ? lib.send : nullptr;
}

void diagnose(std::string* diagnostic, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Appends one formatted line to *diagnostic, and a null pointer turns diagnostics off. vsnprintf
// cuts each line at 255 characters plus the terminator, so a long message is truncated rather than
// written past `line`.
void diagnose(std::string* diagnostic, const char* format, ...) {
    if (diagnostic == nullptr) {
        return;
    }
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *diagnostic += line;
}

// The status byte can change under the caller while a command runs. It is therefore read
// atomically with acquire ordering, so that later reads of the rest of the block are not moved
// ahead of it.
std::uint8_t loadStatus(const std::uint8_t* srb) {
    return std::atomic_ref<const std::uint8_t>(srb[offsetof(SRB_ExecSCSICmd, SRB_Status)])
        .load(std::memory_order_acquire);
}

// Host adapter, target and LUN each go into a single SRB byte. 0 to 255 passes, while -1 or 256
// fails instead of wrapping.
bool fitsByte(std::int32_t value) {
    return value >= 0 && value <= 0xFF;
}

// Resets the per-command fields of the shared request to fixed values, packages the CDB and data,
// and runs aspiWorker on a worker. The lambda holds its own copy of the shared_ptr, so the
// AspiRequest and its block stay alive for a worker that is still running after the caller stops
// waiting.
int aspiRun(const std::shared_ptr<AspiRequest>& request, const std::uint8_t* cdb, int cdbLength,
            const DataBuffer& data, std::int32_t dataLength, std::uint8_t direction,
            int hostAdapter, int target, int lun, std::uint32_t timeoutMs) {
    if (!request) {
        return kFailed;
    }
    AspiRequest& r = *request;
    r.hostAdapter = hostAdapter;
    r.target = target;
    r.lun = lun;
    r.residualSupported = 0;
    r.maximumTransfer = -1;
    r.alignmentMask = 0;
    r.adapterCount = 1;
    r.maximumTarget = 7;
    r.maximumLun = 7;
    r.maximumSenseLength = 14;
    r.timeoutMs = 100800000;
    r.bytesTransferred = -1;
    r.sensePointer = nullptr;
    r.senseLength = -1;

    const PackagedCommand command = packageCommand(cdb, cdbLength, data, dataLength, direction);
    // runOnWorker gets the caller's time-out and the length of the data phase, which is 0 when the
    // command moves no data.
    return runOnWorker(
        [request, command] {
            return aspiWorker(*request, command.cdbPointer(), command.cdbLength, command.data.get(),
                              command.dataLength, command.direction);
        },
        timeoutMs, direction == kDirNone ? 0 : dataLength);
}

} // namespace

// Tries the library once per process. The state is set to -1 before any check, so every early
// return leaves it failed and later calls return -1 at once; only the last step sets 1.
int aspiStartup(std::string* diagnostic) {
    AspiLibrary& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.state != 0) {
        return lib.state; // tried once per process, never again
    }
    lib.state = -1;
    // The byte offsets used throughout this file must match the SRB layout. A CDB area anywhere
    // but offset 48 means the struct is laid out differently, and the library is not loaded.
    if (offsetof(SRB_ExecSCSICmd, CDBByte) != 48) {
        diagnose(diagnostic, "// aspiStartup: struct SRB_ExecSCSICmd not packed\n");
        return -1;
    }
    lib.module = platform::loadLibrary(kLibraryName);
    if (lib.module == 0) {
        diagnose(diagnostic, "// \"%s\" was the \"specified module\"\n", kLibraryName);
        return -1;
    }
    // All five entry points are looked up, but only GetASPI32SupportInfo and SendASPI32Command are
    // required.
    lib.supportInfo = reinterpret_cast<platform::GetASPI32SupportInfoFunction>(
        platform::getProcAddress(lib.module, "GetASPI32SupportInfo"));
    lib.send = reinterpret_cast<platform::SendASPI32CommandFunction>(
        platform::getProcAddress(lib.module, "SendASPI32Command"));
    lib.getBuffer = platform::getProcAddress(lib.module, "GetASPI32Buffer");
    lib.freeBuffer = platform::getProcAddress(lib.module, "FreeASPI32Buffer");
    lib.translateAddress = platform::getProcAddress(lib.module, "TranslateASPI32Address");
    if (lib.supportInfo == nullptr) {
        diagnose(diagnostic, "// aspiStartup.GetProcAddress.GetASPI32SupportInfo");
        return -1;
    }
    if (lib.send == nullptr) {
        diagnose(diagnostic, "// aspiStartup.GetProcAddress.SendASPI32Command");
        return -1;
    }
    // Bits 8-15 of the support info carry a status that must be SS_COMP. The low byte is the
    // adapter count and is stored minus one: 3 adapters store 2, and 0 adapters store -1.
    const std::uint32_t info = lib.supportInfo();
    if (((info >> 8) & 0xFF) != SS_COMP) {
        diagnose(diagnostic, "// aspiStartup.GetASPI32SupportInfo = x%lX (%ld)\n",
                 static_cast<unsigned long>(info), static_cast<long>(info));
        return -1;
    }
    lib.adapterCount = static_cast<int>(info & 0xFF) - 1;
    lib.state = 1;
    return 1;
}

// Asks one host adapter for its limits with a synchronous SC_HA_INQUIRY and copies them into the
// request. Startup runs here if it has not run yet, and an adapter outside 0-255 fails.
int aspiExamine(AspiRequest& request, int adapter) {
    if (aspiStartup(request.diagnostic) != 1 || !fitsByte(adapter)) {
        return kFailed;
    }
    const platform::SendASPI32CommandFunction send = sendFunction();
    SRB_HAInquiry srb;
    std::memset(&srb, 0, sizeof srb);
    srb.SRB_Cmd = SC_HA_INQUIRY;
    srb.SRB_HaId = static_cast<std::uint8_t>(adapter);
    const std::uint32_t returned = send(&srb);
    const std::uint8_t status = loadStatus(reinterpret_cast<const std::uint8_t*>(&srb));
    // A return value that differs from the block's status is only logged; the status byte alone
    // decides success.
    if (returned != status) {
        diagnose(request.diagnostic,
                 "// aspiExamine.SendASPI32Command = x%lX (%ld) != x%lX (%ld)\n",
                 static_cast<unsigned long>(returned), static_cast<long>(returned),
                 static_cast<unsigned long>(status), static_cast<long>(status));
    }
    if (status != SS_COMP) {
        diagnose(request.diagnostic, "// aspiExamine.SRB_Status = x%lX (%ld)\n",
                 static_cast<unsigned long>(status), static_cast<long>(status));
        return kFailed;
    }
    // Adapter-unique parameters: alignment mask (0-1), residual byte counts (2), targets (3),
    // maximum transfer length (4-7).
    request.alignmentMask = platform::loadLe16(srb.HA_Unique + 0);
    request.residualSupported = srb.HA_Unique[2] == 1 ? 1 : 0;
    // Only a reported 16 widens the target range to 0-15; any other value keeps 0-7.
    request.maximumTarget = srb.HA_Unique[3] == 16 ? 15 : 7;
    const std::uint32_t maximumTransfer = platform::loadLe32(srb.HA_Unique + 4);
    // Limits of 65536 or less become -1. Larger ones are kept but capped so they fit int32:
    // 0x20000 stays 131072, 0x10000 gives -1, and 0xFFFFFFFF gives 0x7FFFFFFF.
    request.maximumTransfer =
        maximumTransfer > 65536
            ? static_cast<std::int32_t>(std::min<std::uint32_t>(maximumTransfer, 0x7FFFFFFF))
            : -1;
    request.maximumLun = 7;
    {
        AspiLibrary& lib = library();
        std::lock_guard lock(lib.mutex);
        request.adapterCount = lib.adapterCount;
    }
    return kOk;
}

// Sends the prepared block with event notification and waits up to request.timeoutMs while the
// status is pending. It fills only the addressing, the event and the notify flag, so aspiWorker
// must already have built the rest of the block.
int aspiSayForMilliSeconds(AspiRequest& request) {
    const platform::SendASPI32CommandFunction send = sendFunction();
    if (send == nullptr || request.timeoutMs < 0) {
        return kFailed;
    }
    const platform::Handle event = platform::createEvent(false, false);
    if (event == platform::INVALID_HANDLE_VALUE) {
        diagnose(request.diagnostic, "// aspiSayForMilliSeconds.CreateEvent");
        return kFailed;
    }
    int result = kOk;
    std::uint8_t* srb = request.srb;
    // Out-of-range addressing skips the send but still reaches the event close below.
    if (!fitsByte(request.hostAdapter) || !fitsByte(request.target) || !fitsByte(request.lun)) {
        result = kFailed;
    } else {
        srb[offsetof(SRB_ExecSCSICmd, SRB_HaId)] = static_cast<std::uint8_t>(request.hostAdapter);
        srb[offsetof(SRB_ExecSCSICmd, SRB_Target)] = static_cast<std::uint8_t>(request.target);
        srb[offsetof(SRB_ExecSCSICmd, SRB_Lun)] = static_cast<std::uint8_t>(request.lun);
        // The 4-byte SRB_PostProc carries the event's handle, which always fits 32 bits.
        platform::storeLe32(srb + offsetof(SRB_ExecSCSICmd, SRB_PostProc),
                            static_cast<std::uint32_t>(event));
        srb[offsetof(SRB_ExecSCSICmd, SRB_Flags)] |= SRB_EVENT_NOTIFY;
        const std::uint32_t returned = send(srb);
        const std::uint8_t status = loadStatus(srb);
        // A pending return with a status that has already moved on is expected, because the
        // command may finish between the call returning and the status load. Other mismatches are
        // only logged.
        if (returned != status && !(returned == SS_PENDING && status != SS_PENDING)) {
            diagnose(request.diagnostic,
                     "// aspiSayForMilliSeconds.SendASPI32Command = x%lX (%ld) != x%lX (%ld)\n",
                     static_cast<unsigned long>(returned), static_cast<long>(returned),
                     static_cast<unsigned long>(status), static_cast<long>(status));
        }
        // The wait runs only while the status is still pending, since a finished command needs
        // none. A wait that does not end signalled makes the result kFailed.
        if (status == SS_PENDING &&
            platform::waitForSingleObject(event, static_cast<std::uint32_t>(request.timeoutMs)) !=
                platform::WAIT_OBJECT_0) {
            diagnose(request.diagnostic, "// aspiSayForMilliSeconds.WaitForSingleObject");
            result = kFailed;
        }
    }
    // Closing the event also tells the adapter that nobody waits: a command still running
    // after an expired wait no longer writes into this block.
    if (!platform::closeHandle(event)) {
        const std::uint32_t error = platform::getLastError();
        diagnose(request.diagnostic, "// aspiSayForMilliSeconds.CloseHandle = x%lX (%ld)\n",
                 static_cast<unsigned long>(error), static_cast<long>(error));
    }
    return result;
}

// Builds an SRB_ExecSCSICmd in the request's block and runs it. The outputs are reset first, so
// any refusal leaves bytesTransferred and senseLength at -1 and no sense pointer.
int aspiWorker(AspiRequest& request, const std::uint8_t* cdb, int cdbLength,
               std::vector<std::uint8_t>* data, std::int32_t dataLength, std::uint8_t direction) {
    request.bytesTransferred = -1;
    request.sensePointer = nullptr;
    request.senseLength = -1;
    // The sense bytes land in the block itself, so no more may be asked for than it holds.
    if (cdbLength < 0 || cdbLength > 16 || (cdb == nullptr && cdbLength != 0) || dataLength < 0 ||
        direction > kDirOut || request.maximumSenseLength < 0 ||
        request.maximumSenseLength > static_cast<std::int32_t>(kSrbSenseCapacity)) {
        return kFailed;
    }
    // A data phase needs a buffer of at least dataLength bytes.
    if (dataLength > 0 &&
        (data == nullptr || data->size() < static_cast<std::size_t>(dataLength))) {
        return kFailed;
    }
    // With kDirNone any data is ignored: the block gets length 0 and no buffer.
    const std::int32_t length = direction == kDirNone ? 0 : dataLength;

    std::uint8_t* srb = request.srb;
    // Zeroing the whole block clears any status, sense and flags left by an earlier command on the
    // same request.
    std::memset(srb, 0, sizeof request.srb);
    srb[offsetof(SRB_ExecSCSICmd, SRB_Cmd)] = SC_EXEC_SCSI_CMD;
    if (cdbLength > 0) {
        std::memcpy(srb + offsetof(SRB_ExecSCSICmd, CDBByte), cdb,
                    static_cast<std::size_t>(cdbLength));
    }
    srb[offsetof(SRB_ExecSCSICmd, SRB_CDBLen)] = static_cast<std::uint8_t>(cdbLength);
    // SRB_BufPointer is 4 bytes: the data travels as a token for the length of the command.
    platform::DirectBufferToken token(length > 0 ? data->data() : nullptr,
                                      static_cast<std::uint32_t>(length));
    platform::storeLe32(srb + offsetof(SRB_ExecSCSICmd, SRB_BufPointer), token.value());
    platform::storeLe32(srb + offsetof(SRB_ExecSCSICmd, SRB_BufLen),
                        static_cast<std::uint32_t>(length));
    // The direction flag follows the command's direction. Residual counting is added only when the
    // adapter inquiry reported support for it.
    std::uint8_t flags = direction == kDirIn ? SRB_DIR_IN : direction == kDirOut ? SRB_DIR_OUT : 0;
    if (request.residualSupported != 0) {
        flags |= SRB_ENABLE_RESIDUAL_COUNT;
    }
    srb[offsetof(SRB_ExecSCSICmd, SRB_Flags)] = flags;
    srb[offsetof(SRB_ExecSCSICmd, SRB_SenseLen)] =
        static_cast<std::uint8_t>(request.maximumSenseLength);

    // A negative time-out is refused before anything is sent. The token stays in scope until
    // aspiWorker returns, so it spans both the send and the reading of the completion.
    if (request.timeoutMs < 0) {
        return kFailed;
    }
    // A failed wait still goes to aspiCompletion, which then returns kFailed.
    const bool waited = aspiSayForMilliSeconds(request) == kOk;
    return aspiCompletion(request, length, waited);
}

// Turns the finished block into the transport's result. A target time-out gives kNoResponse and
// other errors give kFailed. Otherwise the result is kOk or the residual byte count, with check
// conditions folded and their sense exposed.
int aspiCompletion(AspiRequest& request, std::int32_t requested, bool waited) {
    const std::uint8_t* srb = request.srb;
    const std::uint8_t status = loadStatus(srb);
    std::uint8_t hostStatus = srb[offsetof(SRB_ExecSCSICmd, SRB_HaStat)];
    std::uint8_t targetStatus = srb[offsetof(SRB_ExecSCSICmd, SRB_TargStat)];
    auto residual =
        static_cast<std::int32_t>(platform::loadLe32(srb + offsetof(SRB_ExecSCSICmd, SRB_BufLen)));
    const std::uint8_t senseLength = srb[offsetof(SRB_ExecSCSICmd, SRB_SenseLen)];
    bool residualReported = request.residualSupported != 0;

    if (!waited) {
        return kFailed; // the block may never have been completed
    }
    if (status == SS_COMP) {
        hostStatus = 0;
        targetStatus = 0;
    } else if (status == SS_ERR) {
        // A HASTAT_DO_DU host status is not an error by itself. If the residual is unusable or
        // equals the whole request, it is taken as 0: with 512 requested and a residual of 512,
        // bytesTransferred becomes 512.
        if (hostStatus == HASTAT_DO_DU) {
            hostStatus = 0;
            // Without a usable residual the underrun says nothing about how much moved.
            if (!residualReported || residual == requested) {
                residual = 0;
                residualReported = true;
            }
        }
        // A selection time-out together with target status 2 is handled as a check condition.
        if (hostStatus == HASTAT_SEL_TO && targetStatus == 2) {
            hostStatus = 0;
        }
    }
    const bool checkCondition = status == SS_ERR && hostStatus == 0 && targetStatus == 2;
    if (status == SS_ERR && hostStatus == HASTAT_COMMAND_TIMEOUT) {
        return kNoResponse; // the target's own time-out ran out
    }
    if (status != SS_COMP && !checkCondition) {
        return kFailed;
    }
    int result = kOk;
    // With a residual, the result is the count not moved. For 512 requested and a residual of 12,
    // bytesTransferred is 500 and the result is 12. A residual below 0 or above 512 fails.
    if (residualReported) {
        if (residual < 0 || residual > requested) {
            result = kFailed;
        } else {
            request.bytesTransferred = requested - residual;
            result = residual;
        }
    }
    // Sense is exposed only when the adapter's sense length fits what was asked for. sensePointer
    // points into the request's own block, so it is valid only until that block is reused.
    if (checkCondition) {
        result = foldCheckCondition(result);
        if (senseLength > request.maximumSenseLength) {
            result = kFailed;
        } else {
            request.sensePointer = srb + kSenseAreaOffset;
            request.senseLength = senseLength;
        }
    }
    return result;
}

// Runs one command and traces it whatever its result; forgetCommandEnd is called before the
// command starts. The target is written as adapter:target:lun, for example 1:0:0.
int aspiSend(const std::shared_ptr<AspiRequest>& request, const std::uint8_t* cdb, int cdbLength,
             const DataBuffer& data, std::int32_t dataLength, std::uint8_t direction,
             int hostAdapter, int target, int lun, std::uint32_t timeoutMs) {
    forgetCommandEnd();
    const int result = aspiRun(request, cdb, cdbLength, data, dataLength, direction, hostAdapter,
                               target, lun, timeoutMs);
    TracedCommand traced;
    traced.target =
        std::to_string(hostAdapter) + ":" + std::to_string(target) + ":" + std::to_string(lun);
    traced.cdb = cdb;
    traced.cdbLength = cdbLength;
    traced.direction = direction;
    traced.data = traceableData(data, dataLength, direction, result);
    traced.dataLength = dataLength;
    traced.result = result;
    traceCommand(traced);
    return result;
}

} // namespace device
