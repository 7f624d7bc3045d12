/*
 * Builds a string from each path's device, inode, size, and modification and status-change times
 * in nanoseconds, in the order the paths are given. It returns an empty string unless every file
 * exists and both of its times are at least kQuietMilliseconds old, so comparing two stamps shows
 * whether a listed file changed.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace {

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

std::string quietFileStamp(const std::vector<std::string>& paths) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // At now = 100.0 s, quietBefore is 98.0 s; a file modified at 98.5 s gives an empty stamp, and
    // so does a time in the future.
    const long long quietBefore = nanoseconds(now) - kQuietMilliseconds * 1000000LL;
    std::string stamp;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return {};
        const long long modified = nanoseconds(st.st_mtim);
        const long long changed = nanoseconds(st.st_ctim);
        if (modified > quietBefore || changed > quietBefore)
            return {};
        // A file replaced by rename has a new inode; one written in place new times.
        stamp += path + '|' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                 std::to_string(st.st_size) + ':' + std::to_string(modified) + ':' +
                 std::to_string(changed) + ';';
    }
    return stamp;
}

} // namespace platform
