#pragma once
// The hold of a drive by one run that changes it (a zone switch, a new layout, written sectors).
//
// A run holds its drive from its first command to its last, so that another process (the desktop
// program or zentrikctl) cannot switch the zone shown or write sectors in between. The hold is a
// lock file per drive ("<image>.hold" beside an emulated drive's image, "<prefix>/locks/X.hold"
// otherwise) taken exclusively without waiting: a second run is refused at once, never queued.
// Inside one process the hold nests (a resize that logs in first holds the drive twice), and it
// is independent of the drive's handle, which a run closes and reopens many times.
#include <string>

namespace platform {

// The lock file of a letter's hold.
std::string driveHoldPath(char letter);

class DriveHold {
public:
    explicit DriveHold(char letter);
    ~DriveHold();
    DriveHold(const DriveHold&) = delete;
    DriveHold& operator=(const DriveHold&) = delete;
    // False when another process holds the drive (or its lock file cannot be made).
    bool held() const { return held_; }

private:
    char letter_;
    bool held_ = false;
};

} // namespace platform
