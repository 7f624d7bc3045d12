/*
 * Lets a second start of the program reach the running window through the main thread's message
 * queue. The constructor hands the queue's descriptor to a QSocketNotifier, so the event loop
 * calls takeMessages whenever the queue can be read. takeMessages then empties the queue and calls
 * the window's anotherInstance at most once per pass. dropQueued empties the queue the same way
 * but calls nothing.
 */
#include "shell/instancelistener.h"

#include <QSocketNotifier>

#include "platform/instance.h"
#include "shell/mainwindow.h"

namespace shell {

void InstanceListener::dropQueued() {
    platform::ThreadMessageQueue& queue = platform::ThreadMessageQueue::current();
    platform::ThreadMessage message;
    // A receive with a zero timeout returns false as soon as the queue is empty, so the loop ends
    // with the queue drained; the messages read are thrown away.
    while (queue.isOpen() && queue.receive(message, 0)) {
    }
}

InstanceListener::InstanceListener(MainWindow& window, std::uint32_t instanceMessage)
    : window_(window), instanceMessage_(instanceMessage) {
    platform::ThreadMessageQueue& queue = platform::ThreadMessageQueue::current();
    // Without a queue no notifier is made, and listening() reports false.
    if (!queue.isOpen()) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(queue.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InstanceListener::takeMessages);
}

InstanceListener::~InstanceListener() = default;

void InstanceListener::takeMessages() {
    platform::ThreadMessageQueue& queue = platform::ThreadMessageQueue::current();
    platform::ThreadMessage message;
    bool another = false;
    // Every waiting message is read in this pass. Ones that are not the instance message are
    // discarded.
    while (queue.receive(message, 0)) {
        another = another || message.message == instanceMessage_;
    }
    // Several starts in a row bring the window back once.
    if (another) {
        window_.anotherInstance();
    }
}

} // namespace shell
