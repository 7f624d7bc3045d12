#pragma once
// One command on its way to the drive: the CDB, the data phase and the transport record of the
// drive's transport kind. Made, sent and dropped by one wrapper.
#include <cstdint>
#include <memory>

#include "device/drivecontext.h"
#include "device/transport.h"

namespace device {

class CommandRequest {
public:
    // The template of `id` from the command table. An id outside the table gets CDB length 16
    // with no CDB and no data, which the transport refuses (-1).
    CommandRequest(std::uint8_t transportKind, std::uint8_t id);
    ~CommandRequest();
    CommandRequest(const CommandRequest&) = delete;
    CommandRequest& operator=(const CommandRequest&) = delete;

    // SetZoneLayout: CDB bytes 8 (zone count) and 9 (secure-zone flag).
    void setZoneBytes(std::uint8_t zoneCount, std::uint8_t secureFlag);
    // READ(10)/WRITE(10): address and block count; the data phase becomes count x 512 bytes.
    void setSectors(std::uint32_t firstSector, std::uint16_t count);

    // Runs the command on the drive: 0, -1 or -18.
    int send(const DriveContext& drive);

    std::uint8_t id() const { return id_; }
    const std::uint8_t* cdb() const { return cdbPointer_; }
    std::int32_t cdbLength() const { return cdbLength_; }
    std::int32_t dataLength() const { return dataLength_; }
    std::uint8_t direction() const { return direction_; }
    std::uint32_t timeoutMs() const { return timeoutMs_; }
    // The data phase, dataLength() bytes, zero-filled when made; null without data.
    std::uint8_t* data() { return data_ ? data_->data() : nullptr; }
    const std::shared_ptr<AspiRequest>& aspi() const { return aspi_; }
    const std::shared_ptr<PassThroughBuffer>& passThrough() const { return passThrough_; }

private:
    void allocateData(std::int32_t length);

    std::shared_ptr<AspiRequest> aspi_;
    std::shared_ptr<PassThroughBuffer> passThrough_;
    std::uint8_t id_ = 0;
    std::uint8_t built_[16] = {}; // CDB built for this request (ids 7, 40, 42)
    const std::uint8_t* cdbPointer_ = nullptr;
    std::int32_t cdbLength_ = -1;
    std::int32_t dataLength_ = -1;
    std::uint8_t direction_ = kDirNone;
    std::uint32_t timeoutMs_ = 0;
    DataBuffer data_;
    bool workerMayRun_ = false; // a timed-out worker still owns the data
};

} // namespace device
