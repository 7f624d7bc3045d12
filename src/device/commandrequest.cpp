#include "device/commandrequest.h"

#include <algorithm>
#include <cstdlib>
#include <string.h> // explicit_bzero

#include "device/commands.h"
#include "device/commandtable.h"

namespace device {

namespace {

// ZENTRIK_COMMAND_TIMEOUT_MS (1 to 3600000) replaces every command's own time-out. It lets the
// tests of an emulated drive that stops answering see the no-response of a 15-minute erase or a
// 40-second layout command without waiting for it; unset, each command keeps its own.
std::uint32_t effectiveTimeoutMs(std::uint32_t own) {
    const char* text = std::getenv("ZENTRIK_COMMAND_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') {
        return own;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 3600000ul) {
        return own;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

CommandRequest::CommandRequest(std::uint8_t transportKind, std::uint8_t id) : id_(id) {
    if (transportKind == kTransportAspi)
        aspi_ = std::make_shared<AspiRequest>();
    else
        passThrough_ = std::make_shared<PassThroughBuffer>();

    const CommandSpec* spec = findCommand(id);
    if (!spec) {
        cdbLength_ = 16; // no CDB with a non-zero length: refused by the transport
        dataLength_ = 0;
        timeoutMs_ = effectiveTimeoutMs(5000);
        return;
    }
    cdbPointer_ = spec->cdb;
    cdbLength_ = spec->cdbLength;
    direction_ = spec->direction;
    timeoutMs_ = effectiveTimeoutMs(spec->timeoutMs);
    allocateData(spec->dataLength);
}

CommandRequest::~CommandRequest() {
    // Control blocks carry passwords; wipe them unless a worker that outlived its time-out
    // still holds the buffer (it drops it when it ends).
    if (data_ && !workerMayRun_)
        explicit_bzero(data_->data(), data_->size());
}

void CommandRequest::allocateData(std::int32_t length) {
    dataLength_ = length;
    data_.reset();
    if (length > 0)
        data_ = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(length), 0);
}

void CommandRequest::setZoneBytes(std::uint8_t zoneCount, std::uint8_t secureFlag) {
    if (id_ != kSetZoneLayout)
        return;
    std::uint8_t cdb[16];
    buildZoneLayoutCdb(zoneCount, secureFlag, cdb);
    std::copy(std::begin(cdb), std::end(cdb), built_);
    cdbPointer_ = built_;
}

void CommandRequest::setSectors(std::uint32_t firstSector, std::uint16_t count) {
    if (id_ != kRead10 && id_ != kWrite10)
        return;
    std::uint8_t cdb[10];
    buildSectorCdb(id_, firstSector, count, cdb);
    std::copy(std::begin(cdb), std::end(cdb), built_);
    cdbPointer_ = built_;
    cdbLength_ = 10;
    allocateData(static_cast<std::int32_t>(count) * kBlockSize);
}

int CommandRequest::send(const DriveContext& drive) {
    int result;
    if (aspi_) {
        // Examining adapter 0 is the check that ASPI is started and answers.
        if (aspiExamine(*aspi_, 0) != kOk)
            return kFailed;
        result = aspiSend(aspi_, cdbPointer_, cdbLength_, data_, dataLength_, direction_,
                          drive.hostAdapter, drive.target, drive.lun, timeoutMs_);
    } else {
        result = passThroughSend(passThrough_, cdbPointer_, cdbLength_, data_, dataLength_,
                                 direction_, drive.deviceHandle, timeoutMs_);
    }
    if (result == kNoResponse)
        workerMayRun_ = true;
    return result;
}

} // namespace device
