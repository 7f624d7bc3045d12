/*
 * Keeps a drive's state in "<image>.state" beside the image and guards it with "<image>.lock".
 * load reads the file and hands the text to parse, and save writes the text from serialize to a
 * temporary file, flushes it and renames it over the state file. A caller holds the Lock from
 * lock() while it loads and saves.
 */
#include "emulator/statestore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace emulator {

StateStore::StateStore(const std::string& imagePath)
    : statePath_(imagePath + ".state"), lockPath_(imagePath + ".lock") {}

StateStore::Lock::Lock(const std::string& lockPath) {
    // A lock taken per open file description: two drives of one process exclude each other too.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, fd_ stays -1, so held() reports false and the destructor
    // closes nothing.
    if (fd_ < 0) {
        return;
    }
    // A signal interrupting the wait retries flock. Any other error closes the file and leaves
    // held() false.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

StateStore::Lock::~Lock() {
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
    }
}

bool StateStore::load(DriveState& state, std::string& error) const {
    int fd = ::open(statePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + statePath_ + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error both end the loop. A read error is not reported on its own,
        // so whatever was read so far still goes to parse.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Reading stops once the text passes 65536 bytes. That cut-off text still goes to parse,
        // which then decides whether it is a state.
        if (text.size() > 65536) {
            break;
        }
    }
    ::close(fd);
    if (!parse(text, state)) {
        error = statePath_ + " is not the state of an emulated drive";
        return false;
    }
    return true;
}

bool StateStore::save(const DriveState& state, std::string& error) const {
    std::string text = serialize(state);
    std::string temporary = statePath_ + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename, so the state name never points at unflushed
    // contents. A failing close also counts as failure.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary file is removed, and the previous state file is left as it was.
    if (!ok || ::rename(temporary.c_str(), statePath_.c_str()) != 0) {
        error = "cannot write " + statePath_ + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace emulator
