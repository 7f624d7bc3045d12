#pragma once
// Another start of the program posts the registered instance message to the first instance's
// thread (see InstanceGuard). While the main window runs, this listens to that thread's queue
// from the event loop and brings the window back for each instance message.
#include <QObject>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace shell {

class MainWindow;

class InstanceListener : public QObject {
    Q_OBJECT
public:
    // Drops what the calling thread's queue holds: the message this instance posted to itself
    // at start is answered by the window's first showing. Called before the window is made, so
    // a start that comes while it is being made still counts.
    static void dropQueued();

    // Listens on the calling thread's queue.
    InstanceListener(MainWindow& window, std::uint32_t instanceMessage);
    ~InstanceListener() override;

    // False when the thread has no queue (nothing can reach the window then).
    bool listening() const { return notifier_ != nullptr; }

private:
    void takeMessages();

    MainWindow& window_;
    std::uint32_t instanceMessage_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace shell
