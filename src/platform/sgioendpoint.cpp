#include "platform/sgioendpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

int kernelIoctl(int fd, sg_io_hdr_t& request) {
    int rc;
    do {
        rc = ::ioctl(fd, SG_IO, &request);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

constexpr std::uint32_t kMinimumSeconds = 1;
constexpr std::uint32_t kMaximumSeconds = 24 * 60 * 60;

} // namespace

SgIoEndpoint::SgIoEndpoint(int fd, IoctlFunction ioctl)
    : fd_(fd), ioctl_(ioctl ? std::move(ioctl) : IoctlFunction(kernelIoctl)) {}

SgIoEndpoint::~SgIoEndpoint() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

unsigned int SgIoEndpoint::timeoutMilliseconds(std::uint32_t seconds) {
    return std::clamp(seconds, kMinimumSeconds, kMaximumSeconds) * 1000U;
}

bool SgIoEndpoint::execute(ScsiExchange& exchange) {
    exchange.status = 0;
    exchange.senseLength = 0;
    exchange.transferred = 0;
    exchange.timedOut = false;
    if (exchange.cdbLength == 0 || exchange.cdbLength > 16 || exchange.cdb == nullptr ||
        (exchange.dataLength > 0 && exchange.data == nullptr)) {
        return false;
    }
    std::uint8_t cdb[16] = {};
    std::memcpy(cdb, exchange.cdb, exchange.cdbLength);

    sg_io_hdr_t request;
    std::memset(&request, 0, sizeof request);
    request.interface_id = 'S';
    if (exchange.dataLength == 0 || exchange.direction == ScsiDirection::None) {
        request.dxfer_direction = SG_DXFER_NONE;
    } else {
        request.dxfer_direction =
            exchange.direction == ScsiDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        request.dxfer_len = exchange.dataLength;
        request.dxferp = exchange.data;
    }
    request.cmd_len = exchange.cdbLength;
    request.cmdp = cdb;
    request.mx_sb_len = static_cast<unsigned char>(
        std::min<std::size_t>(exchange.senseCapacity, sizeof exchange.sense));
    request.sbp = exchange.sense;
    request.timeout = timeoutMilliseconds(exchange.timeoutSeconds);

    if (ioctl_(fd_, request) < 0) {
        return false;
    }
    // A host adapter or driver error (device gone, aborted, timed out in the kernel) means the
    // command never reached a verdict from the drive: a failed delivery, not a status.
    // DRIVER_SENSE (08h) only says sense data came with the status and is kept.
    const unsigned driverError = request.driver_status & ~0x08U;
    if (request.host_status != 0 || driverError != 0) {
        // DID_TIME_OUT (03h) from the host adapter, or DRIVER_TIMEOUT (06h) in the driver
        // status's low nibble: the drive took the command and gave no answer in time.
        exchange.timedOut = request.host_status == 0x03 || (request.driver_status & 0x0FU) == 0x06;
        return false;
    }
    exchange.status = request.status;
    exchange.senseLength = std::min<std::uint8_t>(request.sb_len_wr, request.mx_sb_len);
    const std::uint32_t length = request.dxfer_direction == SG_DXFER_NONE ? 0 : request.dxfer_len;
    const long long resid = std::clamp<long long>(request.resid, 0, length);
    exchange.transferred = length - static_cast<std::uint32_t>(resid);
    return true;
}

} // namespace platform
