#pragma once
// An emulated drive's zone in the file manager: mounted through FUSE on the layer's own FAT view
// of the drive, served by a process of its own that holds the drive's volume (so the volume
// lock is refused while it is mounted), recorded in "<image>.mount". Unplugging or ejecting
// the drive ends the mount first.
#include <string>

namespace platform {

// Whether this machine can mount through FUSE: /dev/fuse opens, and either we may mount
// (administrator) or fusermount3 is there. False with the reason.
bool fuseUsable(std::string& why);

// $XDG_RUNTIME_DIR/zentrik/<X>, else /tmp/zentrik-<uid>/<X>.
std::string defaultMountFolder(char letter);

// Mounts the zone emulated drive `letter` shows at `folder` (made when missing) and returns
// once the mount is up, the serving process running on. False with `message` when it could not.
bool mountEmulatedDrive(char letter, const std::string& folder, std::string& message);

// Ends the FUSE mount at `mountPoint` (umount, else fusermount3 -u) and waits a bounded time
// for its process to end. False with `message`.
bool unmountFolder(const std::string& mountPoint, std::string& message);

// Ends the mount of the emulated drive at `image`, if any; true when none is left.
bool unmountEmulatedImage(const std::string& image, std::string& message);

// Serves the mount in this process until it is unmounted (the serving process's body).
// Returns the exit code for the process.
int serveEmulatedMount(char letter, const std::string& image, const std::string& folder,
                       int readyFd);

} // namespace platform
