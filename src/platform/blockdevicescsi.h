#pragma once
// A drive's zone reached with READ(10) and WRITE(10) through its SCSI endpoint. The drive's
// refusals are felt as on a real disk: DATA PROTECT gives ERROR_WRITE_PROTECT, NOT READY gives
// ERROR_NOT_READY.
#include <memory>

#include "platform/blockdevice.h"
#include "platform/scsiendpoint.h"

namespace platform {

class ScsiBlockDevice : public BlockDevice {
public:
    explicit ScsiBlockDevice(std::shared_ptr<ScsiEndpoint> endpoint);
    std::uint32_t read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override;
    std::uint32_t write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* in) override;

    // The Windows error for a command that came back with this status and sense data.
    static std::uint32_t errorFromSense(std::uint8_t status, const std::uint8_t* sense,
                                        std::uint8_t senseLength, bool writing);

private:
    std::uint32_t transfer(bool writing, std::uint32_t lba, std::uint32_t count,
                           std::uint8_t* data);
    std::shared_ptr<ScsiEndpoint> endpoint_;
};

} // namespace platform
