#pragma once
// A front-end that draws nothing: it keeps every message, box and progress report in the order
// they came, and answers messages and boxes from a queue of scripted answers. Tests and
// non-interactive runs use it to see exactly what the user would have been shown.
#include <deque>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace frontend {

class RecordingFrontEnd : public FrontEnd {
public:
    enum class EventKind { Message, Box, Progress };

    // One thing shown, in order; only the member named by `kind` is filled.
    struct Event {
        EventKind kind = EventKind::Message;
        SkinnedMessage message;
        SystemMessage box;
        Progress progress;
        int answer = 0; // what was answered (messages and boxes)
    };

    int showMessage(const SkinnedMessage& message) override;
    int messageBox(const SystemMessage& message) override;
    void progress(const Progress& report) override;

    // Answers for the next messages and boxes, in the order they will be asked.
    void queueAnswer(int answer) { answers_.push_back(answer); }
    // The answer given once the queue is empty.
    void setDefaultAnswer(int answer) { defaultAnswer_ = answer; }
    std::size_t pendingAnswers() const { return answers_.size(); }

    const std::vector<Event>& events() const { return events_; }
    std::vector<SkinnedMessage> messages() const;
    std::vector<SystemMessage> boxes() const;
    std::vector<Progress> progressReports() const;
    // The text of every message and box, in order; a two-text message gives "first|second".
    std::vector<std::string> texts() const;
    void clear();

private:
    int nextAnswer();

    std::vector<Event> events_;
    std::deque<int> answers_;
    int defaultAnswer_ = IDOK;
};

} // namespace frontend
