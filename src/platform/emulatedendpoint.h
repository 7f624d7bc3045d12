#pragma once
// The far end of a command to an emulated drive: hands each command to the drive emulator.
#include <memory>
#include <string>

#include "emulator/emulateddrive.h"
#include "platform/scsiendpoint.h"

namespace platform {

class EmulatedEndpoint : public ScsiEndpoint {
public:
    explicit EmulatedEndpoint(const std::string& imagePath);
    // A command the drive does not answer comes back undelivered, long after the caller's wait.
    bool execute(ScsiExchange& exchange) override;
    emulator::EmulatedDrive& drive() { return drive_; }

private:
    emulator::EmulatedDrive drive_;
};

} // namespace platform
