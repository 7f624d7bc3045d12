#pragma once
// Keeps the machine from sleeping or going idle while long drive work runs (a factory default
// takes 10 to 15 minutes): the login manager's inhibitor, held from construction to
// destruction. Without a login manager the work goes on without it.
#include <string>

namespace platform {

class SleepInhibitor {
public:
    explicit SleepInhibitor(const std::string& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why it is not held; empty when it is.
    const std::string& note() const { return note_; }

private:
    int fd_ = -1;
    std::string note_;
};

} // namespace platform
