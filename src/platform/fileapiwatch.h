#pragma once
// Change notifications on a drive letter's folder, as the program's watcher waits on them: a
// handle that becomes signalled when files or folders below it are created, deleted, renamed or
// change size, and is armed again with next(). Host folders are watched with inotify; a drive's
// FAT volume is checked a few times a second: the change count of the file API and a hash of the
// root folder and FSInfo, so that writes by another program are seen too.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x01;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x02;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x04;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_SIZE = 0x08;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;

enum class WaitResult { Signaled, TimedOut, Cancelled };

class ChangeNotification {
public:
    virtual ~ChangeNotification() = default;
    // Waits until a change since creation or the last next(); timeoutMs < 0 waits for good.
    // Stays signalled until next().
    virtual WaitResult wait(int timeoutMs) = 0;
    // Arms the notification again (changes made since the signal are not lost).
    virtual bool next() = 0;
    // Wakes a waiting thread; every later wait returns Cancelled. Safe from another thread.
    virtual void cancel() = 0;
};

// nullptr with the last error set when the folder cannot be watched (ERROR_PATH_NOT_FOUND,
// ERROR_NOT_READY for a drive that cannot be read).
std::unique_ptr<ChangeNotification>
findFirstChangeNotification(const std::string& path, bool watchSubtree, std::uint32_t filter);

} // namespace platform
