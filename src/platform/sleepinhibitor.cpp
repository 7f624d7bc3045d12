/*
 * Takes a "sleep:idle" inhibitor from the desktop bus when constructed and closes its descriptor
 * when destroyed; on failure it holds no descriptor and keeps the bus message in note_.
 */
#include "platform/sleepinhibitor.h"

#include <unistd.h>

#include "platform/desktopbus.h"

namespace platform {

SleepInhibitor::SleepInhibitor(const std::string& why) {
    const BusResult r = desktopBus()->inhibit("sleep:idle", why, fd_);
    if (!r.ok) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
        note_ = "the machine may sleep meanwhile: " + r.message;
    }
}

SleepInhibitor::~SleepInhibitor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace platform
