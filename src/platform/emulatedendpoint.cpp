/*
 * Hands a ScsiExchange to the drive emulator as a request and copies the response back into it,
 * trimming the returned sense data to what the caller can take.
 */
#include "platform/emulatedendpoint.h"

#include <cstring>

namespace platform {

EmulatedEndpoint::EmulatedEndpoint(const std::string& imagePath) : drive_(imagePath) {}

bool EmulatedEndpoint::execute(ScsiExchange& exchange) {
    emulator::Request request;
    request.cdb = exchange.cdb;
    request.cdbLength = exchange.cdbLength;
    request.direction = static_cast<emulator::Direction>(exchange.direction);
    request.data = exchange.data;
    request.dataLength = exchange.data != nullptr ? exchange.dataLength : 0;
    emulator::Response response = drive_.execute(request);
    exchange.timedOut = !response.answered;
    if (!response.answered) {
        return false;
    }
    exchange.status = response.status;
    exchange.transferred = response.transferred;
    exchange.senseLength = 0;
    // Status 2 is SCSI CHECK CONDITION, the only status whose sense bytes are copied; n is capped
    // by both senseCapacity and the sense array, so 18 bytes with a capacity of 14 copy 14.
    if (response.status == 2) {
        std::size_t n = response.senseLength;
        if (n > exchange.senseCapacity) {
            n = exchange.senseCapacity;
        }
        if (n > sizeof exchange.sense) {
            n = sizeof exchange.sense;
        }
        std::memcpy(exchange.sense, response.sense.data(), n);
        exchange.senseLength = static_cast<std::uint8_t>(n);
    }
    return true;
}

} // namespace platform
