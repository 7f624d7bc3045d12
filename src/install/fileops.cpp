/*
 * Gives the installer one set of Windows-style file calls that routes each call by path. A path on
 * Z:, while no drive map names Z:, goes to the host_ functions, which work on the host file system
 * through POSIX calls. Every other path goes to the platform file API. Host failures are reported
 * the way the file API reports them: the last error is set from an errno mapping, and the call
 * returns false or INVALID_FILE_ATTRIBUTES. copyFile adds a route for host-to-letter copies and
 * afterwards carries the owner's execute bit over on every route.
 */
#include "install/fileops.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/atomicwrite.h"
#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"
#include "platform/winpath.h"

namespace install::files {
namespace {

// Paths on a letter go to the layer's file API. The host's own folders ("Z:\...", where a program
// started from outside the prefix lives) are reached directly while no drive map names Z:; their
// hidden and archive bits are kept as the file API keeps them, in the "user.DOSATTRIB" extended
// attribute, and read-only is the owner's write permission.
constexpr const char* kAttributeName = "user.DOSATTRIB";

// Only these six errno values get their own codes. Any other errno, EACCES and EPERM included,
// becomes ERROR_ACCESS_DENIED.
std::uint32_t lastErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return platform::ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return platform::ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return platform::ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return platform::ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
        return platform::ERROR_DISK_FULL;
    case EROFS:
        return platform::ERROR_WRITE_PROTECT;
    default:
        return platform::ERROR_ACCESS_DENIED;
    }
}

// Sets the layer's last error and returns false, so each host failure path is a single return.
bool fail(std::uint32_t error) {
    platform::setLastError(error);
    return false;
}

// An empty result means the path has no host location. Every caller turns that into
// ERROR_PATH_NOT_FOUND.
std::string host(const std::string& path) {
    return platform::hostPathOf(path);
}

// A path with no slash, or with only a leading one such as "/x", counts as having a parent.
// Otherwise the text before the last slash must name an existing directory.
bool parentExists(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat info {};
    return ::stat(hostPath.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint32_t storedBits(const std::string& hostPath) {
    char text[32] = {};
    // At most 31 characters are read, so the buffer stays NUL-terminated. strtoul with base 0
    // accepts the "0x" form storeBits writes, and the mask keeps only hidden and archive.
    if (::getxattr(hostPath.c_str(), kAttributeName, text, sizeof text - 1) > 0)
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) &
               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // A missing or empty attribute reads as archive alone, as for a file created outside the
    // layer.
    return FILE_ATTRIBUTE_ARCHIVE;
}

// Only hidden and archive are stored: read-only lives in the mode bits, and the directory bit is
// never stored. A failing setxattr is ignored.
void storeBits(const std::string& hostPath, std::uint32_t attributes) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x",
                  attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ::setxattr(hostPath.c_str(), kAttributeName, text, std::strlen(text), 0);
}

// Directories report the directory bit alone. A file with no attribute and owner write cleared
// gives archive plus read-only. If no bit is left, NORMAL is returned in place of 0.
std::uint32_t attributesOf(const std::string& hostPath, const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    std::uint32_t attributes = storedBits(hostPath);
    if (!(info.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

} // namespace

namespace {

// Refuses a directory source and a missing target folder. It also refuses a target that is the
// source itself (same device and inode, reported as a sharing violation), any existing target when
// failIfExists is set, and an existing target that is a directory or lacks owner write.
bool host_copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::string source = host(from);
    std::string target = host(to);
    if (source.empty() || target.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    struct stat sourceInfo {};
    if (::stat(source.c_str(), &sourceInfo) != 0)
        return fail(lastErrorOf(errno));
    if (S_ISDIR(sourceInfo.st_mode))
        return fail(platform::ERROR_ACCESS_DENIED);
    if (!parentExists(target))
        return fail(platform::ERROR_PATH_NOT_FOUND);
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) {
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return fail(platform::ERROR_SHARING_VIOLATION);
        if (failIfExists)
            return fail(platform::ERROR_FILE_EXISTS);
        if (S_ISDIR(targetInfo.st_mode) || !(targetInfo.st_mode & S_IWUSR))
            return fail(platform::ERROR_ACCESS_DENIED);
    }
    std::string bytes;
    if (!platform::readHostFile(source, bytes))
        return fail(platform::ERROR_ACCESS_DENIED);
    // Written beside the target and renamed over it: a program that is running from the target
    // keeps its old file, and the target is never left half written.
    if (!platform::writeFileAtomically(target, bytes, sourceInfo.st_mode & 07777))
        return fail(lastErrorOf(errno));
    // The target takes the source's hidden and archive bits. A source without the attribute gives
    // the target archive.
    storeBits(target, storedBits(source));
    return true;
}

std::uint32_t host_getFileAttributes(const std::string& path) {
    std::string hostPath = host(path);
    struct stat info {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0) {
        fail(hostPath.empty() ? platform::ERROR_PATH_NOT_FOUND : lastErrorOf(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(hostPath, info);
}

bool host_setFileAttributes(const std::string& path, std::uint32_t attributes) {
    std::string hostPath = host(path);
    struct stat info {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0)
        return fail(hostPath.empty() ? platform::ERROR_PATH_NOT_FOUND : lastErrorOf(errno));
    // A directory accepts any attributes without change and reports success.
    if (S_ISDIR(info.st_mode))
        return true;
    mode_t mode = info.st_mode & 07777;
    // Setting read-only clears all three write bits, while clearing it restores only the owner's
    // write bit. For example, 0664 becomes 0444, then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (::chmod(hostPath.c_str(), mode) != 0)
        return fail(lastErrorOf(errno));
    storeBits(hostPath, attributes);
    return true;
}

bool host_createDirectory(const std::string& path) {
    std::string hostPath = host(path);
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    if (::mkdir(hostPath.c_str(), 0755) == 0)
        return true;
    // Here ENOENT means a missing parent folder, so it becomes ERROR_PATH_NOT_FOUND rather than
    // the file-not-found that lastErrorOf gives.
    return fail(errno == ENOENT ? platform::ERROR_PATH_NOT_FOUND : lastErrorOf(errno));
}

bool host_deleteFile(const std::string& path) {
    std::string hostPath = host(path);
    struct stat info {};
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    if (::lstat(hostPath.c_str(), &info) != 0)
        return fail(lastErrorOf(errno));
    // A file without owner write is refused like a read-only file, before unlink is tried.
    if (S_ISDIR(info.st_mode) || !(info.st_mode & S_IWUSR))
        return fail(platform::ERROR_ACCESS_DENIED);
    if (::unlink(hostPath.c_str()) != 0)
        return fail(lastErrorOf(errno));
    return true;
}

bool host_removeDirectory(const std::string& path) {
    std::string hostPath = host(path);
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    // rmdir may report a non-empty directory as EEXIST or as ENOTEMPTY, and both end as
    // ERROR_DIR_NOT_EMPTY.
    if (::rmdir(hostPath.c_str()) != 0)
        return fail(errno == EEXIST ? platform::ERROR_DIR_NOT_EMPTY : lastErrorOf(errno));
    return true;
}

bool host_findFiles(const std::string& pattern, std::vector<FindEntry>& entries) {
    entries.clear();
    std::string folder = pattern;
    // Only a "folder\*" pattern is understood, so "Z:\tools\*" lists "Z:\tools". Any other
    // pattern, including a wildcard inside a name, fails with ERROR_INVALID_PARAMETER.
    if (folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "\\*") == 0)
        folder.erase(folder.size() - 2);
    else
        return fail(platform::ERROR_INVALID_PARAMETER);
    std::string hostPath = host(folder);
    DIR* dir = hostPath.empty() ? nullptr : ::opendir(hostPath.c_str());
    if (!dir)
        return fail(hostPath.empty() ? platform::ERROR_PATH_NOT_FOUND : lastErrorOf(errno));
    std::vector<FindEntry> found;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string child = hostPath + "/" + name;
        struct stat info {};
        // Entries that cannot be stat-ed, for example one removed after readdir, are left out
        // rather than failing the whole listing.
        if (::stat(child.c_str(), &info) != 0)
            continue;
        FindEntry item;
        item.name = name;
        item.attributes = attributesOf(child, info);
        // File sizes are cut to 32 bits, and directories report 0.
        item.sizeLow = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint32_t>(info.st_size);
        found.push_back(item);
    }
    ::closedir(dir);
    // Sorting by name makes the order independent of the order readdir returns.
    std::sort(found.begin(), found.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    // After "\*" is stripped, "Z:" or "Z:\" counts as a root, and a root gets no "." and ".."
    // entries. So an empty root folder yields nothing and fails with ERROR_FILE_NOT_FOUND.
    bool isRoot = folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':';
    if (!isRoot) {
        entries.push_back({".", FILE_ATTRIBUTE_DIRECTORY, 0});
        entries.push_back({"..", FILE_ATTRIBUTE_DIRECTORY, 0});
    }
    entries.insert(entries.end(), found.begin(), found.end());
    if (entries.empty())
        return fail(platform::ERROR_FILE_NOT_FOUND);
    return true;
}

bool host_opensForReading(const std::string& path) {
    std::string hostPath = host(path);
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(lastErrorOf(errno));
    ::close(fd);
    return true;
}

bool host_openAlways(const std::string& path, std::uint32_t attributes) {
    std::string hostPath = host(path);
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    // O_EXCL tells a new file from an existing one. Only a newly created file gets the attributes
    // stored. An existing file still succeeds, with the last error set to ERROR_ALREADY_EXISTS.
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        storeBits(hostPath, attributes);
        return true;
    }
    if (errno == EEXIST) {
        platform::setLastError(platform::ERROR_ALREADY_EXISTS);
        return true;
    }
    return fail(lastErrorOf(errno));
}

bool host_writeNewFile(const std::string& path, const std::string& bytes) {
    std::string hostPath = host(path);
    if (hostPath.empty())
        return fail(platform::ERROR_PATH_NOT_FOUND);
    if (!parentExists(hostPath))
        return fail(platform::ERROR_PATH_NOT_FOUND);
    if (!platform::writeFileAtomically(hostPath, bytes))
        return fail(lastErrorOf(errno));
    return true;
}

} // namespace

namespace {

// A "\\?\" prefix is stripped first, so "\\?\Z:\bin" also counts as host. The Z: letter counts
// only while resolveVolume finds no mapping for it.
bool onHostRoot(const std::string& path) {
    std::string p = path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
    return p.size() >= 2 && p[1] == ':' && (p[0] == 'Z' || p[0] == 'z') &&
           platform::resolveVolume('Z').kind == platform::VolumeTarget::Kind::None;
}

// A program copied onto a host folder stays a program: the owner's execute bit follows the
// source, which the file API (modelled on Windows, where the name decides) does not carry.
void keepExecutable(const std::string& from, const std::string& to) {
    // Nothing changes if either path has no host location, if either stat fails, or if the source
    // lacks owner execute. Otherwise the source's three execute bits are added to the target's
    // mode: a 0755 source and a 0644 target give 0755.
    std::string source = platform::hostPathOf(from);
    std::string target = platform::hostPathOf(to);
    struct stat sourceInfo {};
    struct stat targetInfo {};
    if (source.empty() || target.empty() || ::stat(source.c_str(), &sourceInfo) != 0 ||
        ::stat(target.c_str(), &targetInfo) != 0 || !(sourceInfo.st_mode & S_IXUSR))
        return;
    ::chmod(target.c_str(), (targetInfo.st_mode & 07777) | (sourceInfo.st_mode & 0111));
}

bool readWhole(const std::string& path, std::string& bytes) {
    if (onHostRoot(path)) {
        if (platform::readHostFile(platform::hostPathOf(path), bytes))
            return true;
        // Only a missing file keeps its own code, and any other host read failure is access
        // denied.
        return fail(errno == ENOENT ? platform::ERROR_FILE_NOT_FOUND
                                    : platform::ERROR_ACCESS_DENIED);
    }
    auto file = platform::openFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING);
    if (!file)
        return false;
    // The buffer is sized from the file, and a short read counts as failure. An empty file
    // succeeds without any read call.
    bytes.resize(static_cast<std::size_t>(file->size()));
    std::uint32_t got = 0;
    return bytes.empty() ||
           (file->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got) &&
            got == bytes.size());
}

} // namespace

bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    bool ok = false;
    // The target is checked first, so a copy from Z: to Z: goes entirely through host_copyFile.
    // Only a host source with a letter target takes the middle route.
    if (onHostRoot(to)) {
        ok = host_copyFile(from, to, failIfExists);
    } else if (onHostRoot(from)) {
        // From the host's own folders onto a letter: read here, write through the file API.
        std::string bytes;
        if (!readWhole(from, bytes))
            return false;
        // failIfExists is checked by asking for the target's attributes, since CREATE_ALWAYS would
        // otherwise replace an existing file.
        if (failIfExists && platform::getFileAttributes(to) != INVALID_FILE_ATTRIBUTES)
            return fail(platform::ERROR_FILE_EXISTS);
        auto file = platform::openFile(to, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
        std::uint32_t written = 0;
        ok = file &&
             (bytes.empty() ||
              (file->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written) &&
               written == bytes.size()));
    } else {
        ok = platform::copyFile(from, to, failIfExists);
    }
    // Execute bits are copied only after a successful copy, whichever route ran.
    if (ok)
        keepExecutable(from, to);
    return ok;
}

std::uint32_t getFileAttributes(const std::string& path) {
    return onHostRoot(path) ? host_getFileAttributes(path) : platform::getFileAttributes(path);
}

bool setFileAttributes(const std::string& path, std::uint32_t attributes) {
    return onHostRoot(path) ? host_setFileAttributes(path, attributes)
                            : platform::setFileAttributes(path, attributes);
}

bool createDirectory(const std::string& path) {
    return onHostRoot(path) ? host_createDirectory(path) : platform::createDirectory(path);
}

bool deleteFile(const std::string& path) {
    return onHostRoot(path) ? host_deleteFile(path) : platform::deleteFile(path);
}

bool removeDirectory(const std::string& path) {
    return onHostRoot(path) ? host_removeDirectory(path) : platform::removeDirectory(path);
}

bool findFiles(const std::string& pattern, std::vector<FindEntry>& entries) {
    if (onHostRoot(pattern))
        return host_findFiles(pattern, entries);
    entries.clear();
    platform::FindData data;
    auto handle = platform::findFirstFile(pattern, data);
    if (!handle)
        return false;
    do {
        // File API sizes are cut to 32 bits, as on the host route.
        entries.push_back({data.name, data.attributes, static_cast<std::uint32_t>(data.size)});
    } while (platform::findNextFile(*handle, data));
    return true;
}

bool opensForReading(const std::string& path) {
    if (onHostRoot(path))
        return host_opensForReading(path);
    return platform::openFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING) != nullptr;
}

bool openAlways(const std::string& path, std::uint32_t attributes) {
    if (onHostRoot(path))
        return host_openAlways(path, attributes);
    // On letters the attributes are passed to the file API. On host paths they are stored only
    // when the file is new.
    return platform::openFile(path, platform::GENERIC_READ | platform::GENERIC_WRITE,
                              platform::OPEN_ALWAYS, attributes) != nullptr;
}

bool writeNewFile(const std::string& path, const std::string& bytes) {
    if (onHostRoot(path))
        return host_writeNewFile(path, bytes);
    auto file = platform::openFile(path, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    std::uint32_t written = 0;
    // Empty bytes still create or truncate the file and write nothing.
    return file &&
           (bytes.empty() ||
            (file->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written) &&
             written == bytes.size()));
}

std::uint32_t logicalDrives() {
    return platform::getLogicalDrives();
}

unsigned driveType(const std::string& root) {
    return platform::getDriveType(root);
}

} // namespace install::files
