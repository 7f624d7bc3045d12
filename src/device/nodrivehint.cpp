/*
 * Builds a one-sentence hint naming the first USB disk present that cannot be opened, or returns
 * empty when none is.
 */
#include "device/nodrivehint.h"

#include "platform/hostdiskinfo.h"

namespace device {

std::string NoDriveHint() {
    const auto locked = platform::unopenableHostDisks();
    if (locked.empty()) {
        return {};
    }
    return "A USB disk is present that cannot be opened (" + locked.front() +
           "): run 'zentrikctl doctor' to see what to do.";
}

} // namespace device
