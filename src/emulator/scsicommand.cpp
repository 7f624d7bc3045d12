#include "emulator/scsicommand.h"

namespace emulator {

void Response::checkCondition(const Sense& s) {
    status = 2;
    sense.fill(0);
    sense[0] = 0x70;  // current error, fixed format
    sense[2] = s.key; // sense key
    sense[7] = 10;    // additional sense length: bytes 8-17 follow
    sense[12] = s.asc;
    sense[13] = s.ascq;
    senseLength = 18;
}

} // namespace emulator
