#pragma once
// A ScsiEndpoint for tests: records every command it receives and answers from a script.
// Thread-safe, since commands arrive on the transport's worker threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/scsiendpoint.h"

namespace testsupport {

// One command as received.
struct RecordedCommand {
    std::vector<std::uint8_t> cdb;
    platform::ScsiDirection direction = platform::ScsiDirection::None;
    std::uint32_t dataLength = 0;
    std::vector<std::uint8_t> dataOut; // the bytes sent, for Out
    std::uint32_t timeoutSeconds = 0;
    std::uint8_t senseCapacity = 0;
};

// One scripted answer. Defaults: GOOD, the whole length moved, data in zero-filled.
struct ScriptedReply {
    std::vector<std::uint8_t> dataIn; // copied to the front of the data-in buffer
    std::uint8_t status = 0;          // 2: CHECK CONDITION
    std::vector<std::uint8_t> sense;  // returned up to the capacity asked for
    std::int64_t transferred = -1;    // -1: the whole length, else this many bytes
    std::uint32_t hangMs = 0;         // do not answer for this long (or until released)
    bool deliver = true;              // false: the command cannot be delivered
    bool timedOut = false;            // with deliver false: taken, and its time-out ran out

    static ScriptedReply checkCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    static ScriptedReply hang(std::uint32_t ms);
    static ScriptedReply failDelivery();
    static ScriptedReply timeOut(); // the device's own time-out runs out at once
    static ScriptedReply withData(std::vector<std::uint8_t> bytes);
};

class RecordingEndpoint : public platform::ScsiEndpoint {
public:
    bool execute(platform::ScsiExchange& exchange) override;

    // Answers are used in order; with none left, commands get the default reply.
    void script(ScriptedReply reply);
    std::vector<RecordedCommand> commands() const;
    // Ends every hang now and lets later hangs return at once.
    void releaseHangs();

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasedAll_ = false;
    std::deque<ScriptedReply> script_;
    std::vector<RecordedCommand> commands_;
};

// Binds `letter` so that "\\.\X:" opens a pass-through device over `endpoint`.
void bindRecordingEndpoint(char letter, std::shared_ptr<RecordingEndpoint> endpoint);
// A handle on a pass-through device over `endpoint`, named `traceName` in the trace.
platform::Handle openRecordingHandle(std::shared_ptr<RecordingEndpoint> endpoint,
                                     const std::string& traceName = "E:");

} // namespace testsupport
