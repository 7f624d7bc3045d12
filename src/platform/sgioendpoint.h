#pragma once
// A real disk: each command goes to the kernel's SCSI generic interface (SG_IO ioctl) on the
// disk's open device node.
#include <functional>
#include <scsi/sg.h>

#include "platform/scsiendpoint.h"

namespace platform {

class SgIoEndpoint : public ScsiEndpoint {
public:
    // The call that carries the request; returns 0 or -1 with errno like ioctl(2).
    using IoctlFunction = std::function<int(int fd, sg_io_hdr_t& request)>;

    // Takes ownership of `fd` (closed on destruction; a negative fd is not closed).
    explicit SgIoEndpoint(int fd, IoctlFunction ioctl = {});
    ~SgIoEndpoint() override;
    SgIoEndpoint(const SgIoEndpoint&) = delete;
    SgIoEndpoint& operator=(const SgIoEndpoint&) = delete;

    bool execute(ScsiExchange& exchange) override;

    // The command time-out the kernel gets for the device time-out the host asked for, in
    // milliseconds: at least 1 s, at most 24 h (the request time-outs are days long and the
    // kernel field is 32-bit milliseconds).
    static unsigned int timeoutMilliseconds(std::uint32_t seconds);

private:
    int fd_;
    IoctlFunction ioctl_;
};

} // namespace platform
