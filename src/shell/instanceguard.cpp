/*
 * Shares a small block between instances of the program. The instance that creates the block
 * stores its thread id in it. Each instance that opens the block writes its own command line there
 * and posts the registered message to that thread.
 */
#include "shell/instanceguard.h"

#include <cstring>

namespace shell {

InstanceGuard::~InstanceGuard() {
    if (!closed_)
        close();
}

bool InstanceGuard::open(const std::string& name, const std::string& commandLine,
                         std::uint32_t& messageId) {
    // The message id is set even when the block cannot be opened.
    messageId = platform::registerWindowMessage(name);
    closed_ = false;
    if (!block_.open(name, kInstanceBlockSize)) {
        isFirst_ = true;
        return false;
    }
    isFirst_ = block_.createdNew();
    std::uint8_t* data = block_.data();
    if (isFirst_) {
        // Offset 0: the first instance's thread id, little-endian; offset 4: empty text.
        std::uint32_t thread = platform::currentThreadId();
        for (int i = 0; i < 4; ++i)
            data[i] = static_cast<std::uint8_t>(thread >> (8 * i));
        data[kCommandLineOffset] = 0;
        platform::ThreadMessageQueue::current();
    }
    // Offset 4: this instance's command line, cut to 2047 characters and zero-terminated.
    std::size_t length = std::min(commandLine.size(), kCommandLineMax);
    std::memcpy(data + kCommandLineOffset, commandLine.data(), length);
    data[kCommandLineOffset + length] = 0;
    ownCommandLine_ = commandLine.substr(0, length);
    // The first instance posts to its own thread too.
    platform::postThreadMessage(firstThreadId(), messageId, 0, 0);
    return true;
}

std::string InstanceGuard::commandLine() const {
    return block_.isOpen() ? ownCommandLine_ : "";
}

std::uint32_t InstanceGuard::firstThreadId() const {
    if (!block_.isOpen())
        return 0;
    std::uint32_t thread = 0;
    for (int i = 0; i < 4; ++i)
        thread |= static_cast<std::uint32_t>(block_.data()[i]) << (8 * i);
    return thread;
}

void InstanceGuard::close() {
    block_.close();
    closed_ = true;
}

} // namespace shell
