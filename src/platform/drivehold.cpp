#include "platform/drivehold.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drivemap.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// The holds this process has: one open lock file per letter and how many runs nest in it.
struct Held {
    int fd = -1;
    int depth = 0;
    pid_t owner = 0; // a child made by fork inherits the table, not the hold
};
std::mutex heldMutex;
std::map<char, Held>& heldLetters() {
    static std::map<char, Held> held;
    return held;
}

std::string prefixHoldPath(char letter) {
    const std::string folder = prefixFolder() + "/locks";
    ::mkdir(prefixFolder().c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + std::string(1, letter) + ".hold";
}

int openHoldFile(char letter) {
    const std::string path = driveHoldPath(letter);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && path != prefixHoldPath(letter)) {
        // The image's folder is read-only: the prefix still gives every process one file.
        fd = ::open(prefixHoldPath(letter).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    return fd;
}

} // namespace

std::string driveHoldPath(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (auto entry = DriveMap::find(letter); entry && entry->kind == DriveKind::Emulated) {
        return entry->target + ".hold";
    }
    return prefixHoldPath(letter);
}

DriveHold::DriveHold(char letter)
    : letter_(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) {
    std::lock_guard lock(heldMutex);
    Held& held = heldLetters()[letter_];
    if (held.depth > 0 && held.owner != ::getpid()) {
        ::close(held.fd); // the parent's hold stays: its own descriptor keeps the lock
        held = Held{};
    }
    if (held.depth > 0) {
        ++held.depth;
        held_ = true;
        return;
    }
    const int fd = openHoldFile(letter_);
    if (fd < 0) {
        heldLetters().erase(letter_);
        return;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(fd);
        heldLetters().erase(letter_);
        return;
    }
    held.fd = fd;
    held.depth = 1;
    held.owner = ::getpid();
    held_ = true;
}

DriveHold::~DriveHold() {
    if (!held_) {
        return;
    }
    std::lock_guard lock(heldMutex);
    auto it = heldLetters().find(letter_);
    if (it == heldLetters().end() || it->second.owner != ::getpid()) {
        return;
    }
    if (--it->second.depth == 0) {
        ::close(it->second.fd); // ends the lock
        heldLetters().erase(it);
    }
}

} // namespace platform
