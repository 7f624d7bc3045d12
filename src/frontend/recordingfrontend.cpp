/*
 * Records each message, box and progress report as an Event in the order they arrive. Messages and
 * boxes are answered from a FIFO of queued answers, and defaultAnswer_ is used once that FIFO is
 * empty. The accessors filter the one event list by kind, so they all keep the original order.
 */
#include "frontend/recordingfrontend.h"

namespace frontend {

// Each message or box consumes one queued answer, and progress reports consume none. So the queue
// lines up only with messages and boxes. For example, queueing IDNO then IDYES answers the first
// two of them in that order, whatever progress came between.
int RecordingFrontEnd::nextAnswer() {
    if (answers_.empty())
        return defaultAnswer_;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

int RecordingFrontEnd::showMessage(const SkinnedMessage& message) {
    Event event;
    event.kind = EventKind::Message;
    event.message = message;
    event.answer = nextAnswer();
    events_.push_back(event);
    return event.answer;
}

int RecordingFrontEnd::messageBox(const SystemMessage& message) {
    Event event;
    event.kind = EventKind::Box;
    event.box = message;
    event.answer = nextAnswer();
    events_.push_back(event);
    return event.answer;
}

void RecordingFrontEnd::progress(const Progress& report) {
    Event event;
    event.kind = EventKind::Progress;
    event.progress = report;
    events_.push_back(event);
}

std::vector<SkinnedMessage> RecordingFrontEnd::messages() const {
    std::vector<SkinnedMessage> out;
    for (const Event& e : events_)
        if (e.kind == EventKind::Message)
            out.push_back(e.message);
    return out;
}

std::vector<SystemMessage> RecordingFrontEnd::boxes() const {
    std::vector<SystemMessage> out;
    for (const Event& e : events_)
        if (e.kind == EventKind::Box)
            out.push_back(e.box);
    return out;
}

std::vector<Progress> RecordingFrontEnd::progressReports() const {
    std::vector<Progress> out;
    for (const Event& e : events_)
        if (e.kind == EventKind::Progress)
            out.push_back(e.progress);
    return out;
}

// Progress events are skipped, so the result is messages and boxes interleaved in their original
// order.
std::vector<std::string> RecordingFrontEnd::texts() const {
    std::vector<std::string> out;
    for (const Event& e : events_) {
        if (e.kind == EventKind::Message)
            out.push_back(e.message.secondText.empty()
                              ? e.message.text
                              : e.message.text + "|" + e.message.secondText);
        else if (e.kind == EventKind::Box)
            out.push_back(e.box.text);
    }
    return out;
}

// Drops the queued answers as well as the events, but keeps defaultAnswer_ as it was set.
void RecordingFrontEnd::clear() {
    events_.clear();
    answers_.clear();
}

} // namespace frontend
