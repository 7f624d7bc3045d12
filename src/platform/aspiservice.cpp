/*
 * Serves the two ASPI entry points in process over a registry of SCSI endpoints keyed by adapter,
 * target and LUN. SendASPI32Command dispatches on the request block's command byte to an adapter
 * inquiry or a SCSI execution. An execution copies the block's fields and data into a Command and
 * runs it on the endpoint, inside the call or on a worker thread when an event is given. It then
 * writes the outcome back with the status byte last. The registry, parameters and adapter count
 * are shared under one mutex.
 */
#include "platform/aspiservice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/aspisrb.h"
#include "platform/directbuffers.h"
#include "platform/event.h"
#include "platform/littleendian.h"
#include "platform/workerthread.h"

namespace platform::aspi {

namespace {

// The device time-out an adapter gives each command (the request block has no field for
// one): as long as the pass-through requests ask for.
constexpr std::uint32_t kDeviceTimeoutSeconds = 100800;

using Address = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;

struct Service {
    std::mutex mutex;
    std::map<Address, std::shared_ptr<ScsiEndpoint>> devices;
    std::map<std::uint8_t, AdapterParameters> parameters;
    // Starts at 1, so adapter 0 answers inquiries with no device attached; setAdapterCount may set
    // it to anything, 0 included.
    std::uint8_t adapterCount = 1;
};

Service& service() {
    // Never destroyed: adapter threads of abandoned commands may still use it at exit.
    static Service* instance = new Service;
    return *instance;
}

// The status byte is how a caller that polls learns of completion: written last, read with
// acquire, so every other field written before it is visible.
void storeStatus(std::uint8_t* srb, std::uint8_t status) {
    std::atomic_ref<std::uint8_t>(srb[offsetof(SRB_ExecSCSICmd, SRB_Status)])
        .store(status, std::memory_order_release);
}

// Pads with spaces and cuts at 16 bytes with no terminator; "ASPI for WIN32" is 14 characters, so
// two spaces follow.
void copyText(std::uint8_t (&field)[16], const char* text) {
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
}

std::uint32_t inquire(std::uint8_t* raw) {
    SRB_HAInquiry srb;
    std::memcpy(&srb, raw, sizeof srb);
    AdapterParameters parameters;
    {
        Service& s = service();
        std::lock_guard lock(s.mutex);
        srb.HA_Count = s.adapterCount;
        // An adapter beyond the count still gets HA_Count written back, so the caller learns how
        // many exist.
        if (srb.SRB_HaId >= s.adapterCount) {
            std::memcpy(raw, &srb, sizeof srb);
            storeStatus(raw, SS_INVALID_HA);
            return SS_INVALID_HA;
        }
        auto it = s.parameters.find(srb.SRB_HaId);
        if (it != s.parameters.end()) {
            parameters = it->second;
        }
    }
    srb.HA_SCSI_ID = 7; // the adapter's own id, as hosts conventionally take
    copyText(srb.HA_ManagerId, "ASPI for WIN32");
    copyText(srb.HA_Identifier, "ZENTRIK SG_IO");
    // HA_Unique layout: bytes 0-1 the alignment mask, byte 2 the residual flag, byte 3 the target
    // count, bytes 4-7 the maximum transfer, little-endian.
    std::memset(srb.HA_Unique, 0, sizeof srb.HA_Unique);
    storeLe16(srb.HA_Unique + 0, parameters.alignmentMask);
    srb.HA_Unique[2] = parameters.residualSupported ? 1 : 0;
    srb.HA_Unique[3] = parameters.targets;
    storeLe32(srb.HA_Unique + 4, parameters.maximumTransfer);
    // Pending goes into the copy so that the whole-block memcpy does not publish completion ahead
    // of the release store below.
    srb.SRB_Status = SS_PENDING;
    std::memcpy(raw, &srb, sizeof srb);
    storeStatus(raw, SS_COMP);
    return SS_COMP;
}

// One command taken out of its request block: the adapter works on its own copy of the data
// and writes back only at completion.
struct Command {
    std::shared_ptr<ScsiEndpoint> endpoint;
    std::uint8_t cdb[16] = {};
    std::uint8_t cdbLength = 0;
    ScsiDirection direction = ScsiDirection::None;
    // The caller's SRB_BufPointer, resolved again through lookupDirectBuffer at completion instead
    // of kept as a pointer.
    std::uint32_t token = 0;
    std::uint32_t length = 0;
    // The adapter's own buffer: outbound data is copied in at submission, inbound data copied out
    // at completion.
    std::vector<std::uint8_t> bounce;
    std::uint8_t senseWanted = 0;
    bool reportResidual = false;

    bool delivered = false;
    ScsiExchange exchange;
};

void run(Command& command) {
    ScsiExchange& x = command.exchange;
    x.cdb = command.cdb;
    x.cdbLength = command.cdbLength;
    x.direction = command.direction;
    x.data = command.bounce.empty() ? nullptr : command.bounce.data();
    x.dataLength = command.length;
    x.timeoutSeconds = kDeviceTimeoutSeconds;
    x.senseCapacity = std::min<std::uint8_t>(command.senseWanted, sizeof x.sense);
    command.delivered = command.endpoint->execute(x);
}

// Writes the outcome into the caller's block and data; the status byte last.
void complete(std::uint8_t* raw, const Command& command) {
    const ScsiExchange& x = command.exchange;
    std::uint8_t status = SS_COMP;
    std::uint8_t hostStatus = HASTAT_OK;
    std::uint8_t targetStatus = 0;
    // With 512 bytes requested, 600 reported gives 512 and 200 reported gives 200.
    const std::uint32_t moved = command.delivered ? std::min(x.transferred, command.length) : 0;
    if (!command.delivered) {
        status = SS_ERR;
        // Taken and left unanswered, or nothing answered at the address at all.
        hostStatus = x.timedOut ? HASTAT_COMMAND_TIMEOUT : HASTAT_SEL_TO;
    } else {
        if (command.direction == ScsiDirection::In && moved > 0) {
            // The destination is looked up again by token; if it no longer resolves, the data is
            // dropped but the status is still written.
            void* data = lookupDirectBuffer(command.token, moved);
            if (data != nullptr) {
                std::memcpy(data, command.bounce.data(), moved);
            }
        }
        targetStatus = x.status;
        // Any short transfer is a data underrun and makes the command an error, even with a good
        // target status.
        if (moved < command.length) {
            hostStatus = HASTAT_DO_DU;
        }
        if (targetStatus != 0 || hostStatus != HASTAT_OK) {
            status = SS_ERR;
        }
        if (command.reportResidual) {
            // The residual overwrites SRB_BufLen: 512 requested and 200 moved leave 312.
            storeLe32(raw + offsetof(SRB_ExecSCSICmd, SRB_BufLen), command.length - moved);
        }
        // Status 2 is CHECK CONDITION; sense is capped by what the device returned, what the
        // caller asked for and the buffer size.
        if (targetStatus == 2) {
            const std::uint8_t sense = std::min<std::uint8_t>(
                {x.senseLength, command.senseWanted, static_cast<std::uint8_t>(sizeof x.sense)});
            std::memcpy(raw + kSenseAreaOffset, x.sense, sense);
            raw[offsetof(SRB_ExecSCSICmd, SRB_SenseLen)] = sense;
        }
    }
    raw[offsetof(SRB_ExecSCSICmd, SRB_HaStat)] = hostStatus;
    raw[offsetof(SRB_ExecSCSICmd, SRB_TargStat)] = targetStatus;
    storeStatus(raw, status);
}

std::uint32_t refuse(std::uint8_t* raw, std::uint8_t status) {
    storeStatus(raw, status);
    return status;
}

std::uint32_t execute(std::uint8_t* raw) {
    SRB_ExecSCSICmd srb;
    std::memcpy(&srb, raw, kSenseAreaOffset);

    auto command = std::make_shared<Command>();
    {
        Service& s = service();
        std::lock_guard lock(s.mutex);
        if (srb.SRB_HaId >= s.adapterCount) {
            return refuse(raw, SS_INVALID_HA);
        }
        auto it = s.devices.find(Address{srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun});
        if (it == s.devices.end()) {
            return refuse(raw, SS_NO_DEVICE);
        }
        command->endpoint = it->second;
        auto p = s.parameters.find(srb.SRB_HaId);
        // An adapter with no parameters set never reports a residual.
        command->reportResidual = (srb.SRB_Flags & SRB_ENABLE_RESIDUAL_COUNT) != 0 &&
                                  p != s.parameters.end() && p->second.residualSupported;
    }

    const std::uint8_t directionBits = srb.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    const bool notify = (srb.SRB_Flags & SRB_EVENT_NOTIFY) != 0;
    // Refuses a CDB of 0 or more than 16 bytes, both direction bits together, and event
    // notification combined with posting.
    if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > 16 || directionBits == (SRB_DIR_IN | SRB_DIR_OUT) ||
        (notify && (srb.SRB_Flags & SRB_POSTING) != 0)) {
        return refuse(raw, SS_INVALID_SRB);
    }
    command->cdbLength = srb.SRB_CDBLen;
    std::memcpy(command->cdb, srb.CDBByte, srb.SRB_CDBLen);
    command->senseWanted = srb.SRB_SenseLen;
    // A block without a direction has no data phase, whatever its length says.
    if (directionBits != 0 && srb.SRB_BufLen > 0) {
        command->direction = directionBits == SRB_DIR_IN ? ScsiDirection::In : ScsiDirection::Out;
        command->length = srb.SRB_BufLen;
        command->token = srb.SRB_BufPointer;
        // A token that does not resolve for this length refuses the block before anything runs.
        void* data = lookupDirectBuffer(command->token, command->length);
        if (data == nullptr) {
            return refuse(raw, SS_INVALID_SRB);
        }
        command->bounce.assign(command->length, 0);
        if (command->direction == ScsiDirection::Out) {
            std::memcpy(command->bounce.data(), data, command->length);
        }
    }

    if (!notify) {
        // Without a completion event the command runs to its end inside the call.
        run(*command);
        complete(raw, *command);
        return raw[offsetof(SRB_ExecSCSICmd, SRB_Status)];
    }
    std::shared_ptr<Event> event = lookupEvent(static_cast<Handle>(srb.SRB_PostProc));
    if (!event) {
        return refuse(raw, SS_INVALID_SRB);
    }
    storeStatus(raw, SS_PENDING);
    // The worker shares ownership of the command and event, so both outlive this call; raw stays
    // the caller's memory.
    auto adapter = WorkerThread::start([command, event, raw] {
        run(*command);
        // After the event's handle is closed the caller is gone: its block and data are not
        // touched any more.
        event->signalUnlessClosed([&] { complete(raw, *command); });
    });
    // When no thread starts, the command runs inline but still completes through the event, and
    // the call still returns SS_PENDING.
    if (!adapter) {
        run(*command);
        event->signalUnlessClosed([&] { complete(raw, *command); });
    }
    return SS_PENDING;
}

} // namespace

// A null endpoint detaches the address. Attaching at or above the count raises it to that adapter
// plus one, capped at 255: adapter 3 with a count of 1 makes it 4.
void attachDevice(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun,
                  std::shared_ptr<ScsiEndpoint> endpoint) {
    Service& s = service();
    std::lock_guard lock(s.mutex);
    if (endpoint) {
        s.devices[Address{hostAdapter, target, lun}] = std::move(endpoint);
        if (hostAdapter >= s.adapterCount) {
            s.adapterCount = static_cast<std::uint8_t>(std::min(hostAdapter + 1, 255));
        }
    } else {
        s.devices.erase(Address{hostAdapter, target, lun});
    }
}

// A count below an adapter that has devices makes that adapter's addresses refused as invalid.
void setAdapterCount(std::uint8_t count) {
    Service& s = service();
    std::lock_guard lock(s.mutex);
    s.adapterCount = count;
}

void setAdapterParameters(std::uint8_t hostAdapter, const AdapterParameters& parameters) {
    Service& s = service();
    std::lock_guard lock(s.mutex);
    s.parameters[hostAdapter] = parameters;
}

void resetService() {
    Service& s = service();
    std::lock_guard lock(s.mutex);
    s.devices.clear();
    s.parameters.clear();
    s.adapterCount = 1;
}

// The status sits in bits 8-15 and the adapter count in bits 0-7; with no adapters the count byte
// is 0.
std::uint32_t GetASPI32SupportInfo() {
    Service& s = service();
    std::lock_guard lock(s.mutex);
    if (s.adapterCount == 0) {
        return std::uint32_t{SS_NO_ADAPTERS} << 8;
    }
    return (std::uint32_t{SS_COMP} << 8) | s.adapterCount;
}

std::uint32_t SendASPI32Command(void* srb) {
    if (srb == nullptr) {
        return SS_INVALID_SRB;
    }
    auto* raw = static_cast<std::uint8_t*>(srb);
    switch (raw[0]) {
    case SC_HA_INQUIRY:
        return inquire(raw);
    case SC_EXEC_SCSI_CMD:
        return execute(raw);
    default:
        return refuse(raw, SS_INVALID_CMD);
    }
}

} // namespace platform::aspi
