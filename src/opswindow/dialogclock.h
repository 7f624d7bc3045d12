#pragma once
// The dialog's timers and waits in one place: the window's timer 1 (device change, watcher
// refresh), the blinking of the information text, and the wait before a rescan. The program
// runs them on Qt timers; tests hand in a clock they advance themselves.
#include <functional>
#include <map>

#include <QObject>

class QTimer;

namespace opswindow {

class DialogClock {
public:
    virtual ~DialogClock() = default;
    // (Re)starts the single-shot timer `id` of `owner`: `fire` runs once after `ms`. Starting a
    // running timer replaces its period and callback.
    virtual void start(const void* owner, int id, int ms, std::function<void()> fire) = 0;
    virtual void kill(const void* owner, int id) = 0;
    // Period of a running timer, or -1 when it is not running.
    virtual int pending(const void* owner, int id) const = 0;
    // Stops every timer of `owner` (a window that goes away).
    virtual void killAll(const void* owner) = 0;
    // Waits on the user-interface thread; the window keeps repainting, user input is held off.
    virtual void wait(int ms) = 0;
};

// The clock of the running program.
class QtDialogClock : public DialogClock {
public:
    ~QtDialogClock() override;
    void start(const void* owner, int id, int ms, std::function<void()> fire) override;
    void kill(const void* owner, int id) override;
    int pending(const void* owner, int id) const override;
    void killAll(const void* owner) override;
    void wait(int ms) override;

private:
    std::map<std::pair<const void*, int>, QTimer*> timers_;
};

} // namespace opswindow
