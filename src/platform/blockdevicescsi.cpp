#include "platform/blockdevicescsi.h"

#include <algorithm>

#include "platform/lasterror.h"

namespace platform {

namespace {

// Sectors per command: 64 KiB transfers, which every USB bridge accepts.
constexpr std::uint32_t MaxSectorsPerCommand = 128;
constexpr std::uint32_t CommandTimeoutSeconds = 30;

constexpr std::uint8_t SenseNotReady = 0x02;
constexpr std::uint8_t SenseMediumError = 0x03;
constexpr std::uint8_t SenseIllegalRequest = 0x05;
constexpr std::uint8_t SenseUnitAttention = 0x06;
constexpr std::uint8_t SenseDataProtect = 0x07;

} // namespace

ScsiBlockDevice::ScsiBlockDevice(std::shared_ptr<ScsiEndpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

std::uint32_t ScsiBlockDevice::errorFromSense(std::uint8_t status, const std::uint8_t* sense,
                                              std::uint8_t senseLength, bool writing) {
    if (status == 0)
        return ERROR_SUCCESS;
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    if (senseLength >= 3 && (sense[0] & 0x7E) == 0x70) {
        // Fixed format: key in byte 2, additional sense code in byte 12.
        key = sense[2] & 0x0F;
        asc = senseLength > 12 ? sense[12] : 0;
    } else if (senseLength >= 3 && (sense[0] & 0x7E) == 0x72) {
        // Descriptor format: key in byte 1, additional sense code in byte 2.
        key = sense[1] & 0x0F;
        asc = sense[2];
    }
    switch (key) {
    case SenseNotReady:
        return ERROR_NOT_READY;
    case SenseDataProtect:
        return ERROR_WRITE_PROTECT;
    case SenseMediumError:
        return writing ? ERROR_WRITE_FAULT : ERROR_CRC;
    case SenseIllegalRequest:
        // 21h: logical block address out of range.
        return asc == 0x21 ? ERROR_SECTOR_NOT_FOUND : ERROR_IO_DEVICE;
    default:
        return ERROR_IO_DEVICE;
    }
}

std::uint32_t ScsiBlockDevice::transfer(bool writing, std::uint32_t lba, std::uint32_t count,
                                        std::uint8_t* data) {
    if (!endpoint_)
        return ERROR_NOT_READY;
    while (count > 0) {
        std::uint32_t n = std::min(count, MaxSectorsPerCommand);
        std::uint8_t cdb[10] = {};
        cdb[0] = writing ? 0x2A : 0x28;                // WRITE(10) / READ(10)
        cdb[1] = 0;                                    // no DPO/FUA: the drive's cache policy holds
        cdb[2] = static_cast<std::uint8_t>(lba >> 24); // logical block address, big-endian
        cdb[3] = static_cast<std::uint8_t>(lba >> 16);
        cdb[4] = static_cast<std::uint8_t>(lba >> 8);
        cdb[5] = static_cast<std::uint8_t>(lba);
        cdb[6] = 0;                                 // group number
        cdb[7] = static_cast<std::uint8_t>(n >> 8); // transfer length in sectors, big-endian
        cdb[8] = static_cast<std::uint8_t>(n);
        cdb[9] = 0; // control
        std::uint32_t error = ERROR_SUCCESS;
        // A unit attention (media changed, bus reset) is reported once and the command is sent
        // again, as the disk driver does.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ScsiExchange exchange;
            exchange.cdb = cdb;
            exchange.cdbLength = sizeof cdb;
            exchange.direction = writing ? ScsiDirection::Out : ScsiDirection::In;
            exchange.data = data;
            exchange.dataLength = n * SectorSize;
            exchange.timeoutSeconds = CommandTimeoutSeconds;
            exchange.senseCapacity = sizeof exchange.sense;
            if (!endpoint_->execute(exchange))
                return ERROR_NOT_READY; // the drive is gone
            std::uint8_t senseLength = std::min<std::uint8_t>(exchange.senseLength, 64);
            error = errorFromSense(exchange.status, exchange.sense, senseLength, writing);
            bool unitAttention = exchange.status != 0 && senseLength >= 3 &&
                                 (exchange.sense[0] & 0x7E) == 0x70 &&
                                 (exchange.sense[2] & 0x0F) == SenseUnitAttention;
            if (error == ERROR_SUCCESS && exchange.transferred != exchange.dataLength)
                error = writing ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
            if (!unitAttention)
                break;
        }
        if (error != ERROR_SUCCESS)
            return error;
        lba += n;
        count -= n;
        data += static_cast<std::size_t>(n) * SectorSize;
    }
    return ERROR_SUCCESS;
}

std::uint32_t ScsiBlockDevice::read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) {
    return transfer(false, lba, count, out);
}

std::uint32_t ScsiBlockDevice::write(std::uint32_t lba, std::uint32_t count,
                                     const std::uint8_t* in) {
    // The exchange carries a mutable pointer for both directions; an Out transfer only reads it.
    return transfer(true, lba, count, const_cast<std::uint8_t*>(in));
}

} // namespace platform
