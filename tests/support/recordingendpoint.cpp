/*
 * Scripted SCSI endpoint: execute copies each incoming command into a record, then, under the
 * mutex, appends it and takes the next scripted reply, or a default one when the script is empty.
 * A hang waits on the condition variable until its time runs out or releaseHangs sets the lasting
 * flag, and the reply is then written into the exchange outside the lock. Test threads add replies
 * with script and read the records with commands, both under the same mutex.
 */
#include "support/recordingendpoint.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/devicebindings.h"
#include "platform/passthroughdevice.h"

namespace testsupport {

ScriptedReply ScriptedReply::checkCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    ScriptedReply reply;
    reply.status = 2;
    // Fixed-format sense: response code 70h, key in byte 2, additional length 10, ASC/ASCQ.
    reply.sense = {0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
    return reply;
}

ScriptedReply ScriptedReply::hang(std::uint32_t ms) {
    ScriptedReply reply;
    reply.hangMs = ms;
    return reply;
}

ScriptedReply ScriptedReply::failDelivery() {
    ScriptedReply reply;
    reply.deliver = false;
    return reply;
}

ScriptedReply ScriptedReply::timeOut() {
    ScriptedReply reply;
    reply.deliver = false;
    reply.timedOut = true;
    return reply;
}

ScriptedReply ScriptedReply::withData(std::vector<std::uint8_t> bytes) {
    ScriptedReply reply;
    reply.dataIn = std::move(bytes);
    return reply;
}

bool RecordingEndpoint::execute(platform::ScsiExchange& exchange) {
    // The exchange is copied before locking; only commands_, script_ and the flag need the mutex.
    RecordedCommand command;
    if (exchange.cdb != nullptr) {
        command.cdb.assign(exchange.cdb, exchange.cdb + exchange.cdbLength);
    }
    command.direction = exchange.direction;
    command.dataLength = exchange.dataLength;
    if (exchange.direction == platform::ScsiDirection::Out && exchange.data != nullptr) {
        command.dataOut.assign(exchange.data, exchange.data + exchange.dataLength);
    }
    command.timeoutSeconds = exchange.timeoutSeconds;
    command.senseCapacity = exchange.senseCapacity;

    ScriptedReply reply;
    std::unique_lock lock(mutex_);
    // The command is recorded even when its reply fails delivery or hangs.
    commands_.push_back(std::move(command));
    if (!script_.empty()) {
        reply = std::move(script_.front());
        script_.pop_front();
    }
    if (reply.hangMs > 0) {
        // wait_for releases the mutex while waiting, so other commands and script calls go on
        // during a hang; once releasedAll_ is set the wait returns at once.
        released_.wait_for(lock, std::chrono::milliseconds(reply.hangMs),
                           [this] { return releasedAll_; });
    }
    lock.unlock();

    // Undelivered replies leave status, transferred, data and sense untouched.
    if (!reply.deliver) {
        exchange.timedOut = reply.timedOut;
        return false;
    }
    exchange.status = reply.status;
    const std::uint32_t length = exchange.data != nullptr ? exchange.dataLength : 0;
    // -1 reports the whole buffer; any other value is reported as given, limited only to 32 bits.
    exchange.transferred =
        reply.transferred < 0
            ? length
            : static_cast<std::uint32_t>(std::min<std::int64_t>(reply.transferred, UINT32_MAX));
    if (exchange.direction == platform::ScsiDirection::In && length > 0) {
        // The whole buffer is zeroed first: with 512 bytes asked for and 36 scripted, bytes 36 to
        // 511 read as zero.
        std::memset(exchange.data, 0, length);
        if (!reply.dataIn.empty()) {
            std::memcpy(exchange.data, reply.dataIn.data(),
                        std::min<std::size_t>(reply.dataIn.size(), length));
        }
    }
    // The sense copied is the smallest of the scripted size, the capacity asked for and the
    // exchange's buffer; checkCondition's 18 bytes with a capacity of 14 give a senseLength of 14.
    const std::size_t sense =
        std::min<std::size_t>({reply.sense.size(), exchange.senseCapacity, sizeof exchange.sense});
    if (sense > 0) {
        std::memcpy(exchange.sense, reply.sense.data(), sense);
    }
    exchange.senseLength = static_cast<std::uint8_t>(sense);
    return true;
}

void RecordingEndpoint::script(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

std::vector<RecordedCommand> RecordingEndpoint::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void RecordingEndpoint::releaseHangs() {
    {
        std::lock_guard lock(mutex_);
        releasedAll_ = true;
    }
    released_.notify_all();
}

void bindRecordingEndpoint(char letter, std::shared_ptr<RecordingEndpoint> endpoint) {
    // Every open through the letter gets this same endpoint, which the binding keeps alive.
    platform::bindDeviceLetter(letter, [endpoint] { return endpoint; });
}

platform::Handle openRecordingHandle(std::shared_ptr<RecordingEndpoint> endpoint,
                                     const std::string& traceName) {
    return platform::registerObject(
        std::make_shared<platform::PassThroughDevice>(std::move(endpoint), traceName));
}

} // namespace testsupport
