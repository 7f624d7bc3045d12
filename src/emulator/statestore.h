#pragma once
// The state file beside a disk image ("<image>.state") and the lock file that makes each command
// one step for every process using the drive ("<image>.lock"). Writes are atomic: a temporary
// file, fsync, rename.
#include <string>

#include "emulator/drivestate.h"

namespace emulator {

class StateStore {
public:
    explicit StateStore(const std::string& imagePath);

    const std::string& statePath() const { return statePath_; }

    // Holds the drive's lock for as long as it lives.
    class Lock {
    public:
        explicit Lock(const std::string& lockPath);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool held() const { return fd_ >= 0; }

    private:
        int fd_ = -1;
    };
    Lock lock() const { return Lock(lockPath_); }

    bool load(DriveState& state, std::string& error) const;
    bool save(const DriveState& state, std::string& error) const;

private:
    std::string statePath_;
    std::string lockPath_;
};

} // namespace emulator
