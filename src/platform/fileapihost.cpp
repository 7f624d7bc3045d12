// A drive letter backed by a host folder (drive_c, a CD-ROM folder, a real disk's mount point).
// Names are matched case-insensitively as Windows matches them. Read-only is the owner's write
// permission; hidden, system and archive are kept in the "user.DOSATTRIB" extended attribute
// where the host file system has one.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fatnames.h"
#include "platform/fileapibackend.h"
#include "platform/lasterror.h"

namespace platform {

namespace {

// The extended attribute sits in the "user" namespace, so the file's owner can set it without
// privileges.
constexpr const char* DosAttributeName = "user.DOSATTRIB";
// Only these bits are kept in the extended attribute. Read-only comes from the mode bits and the
// folder bit from the file type.
constexpr std::uint32_t StoredBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Maps errno to Windows codes. EISDIR counts as access denied, and any errno not listed becomes
// ERROR_IO_DEVICE.
std::uint32_t fromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_IO_DEVICE;
    }
}

// The attribute text is parsed by strtoul with base 0, so "0x22" reads as hex. Example: text "0x2"
// on a file of mode 0444 gives HIDDEN|READONLY = 0x03.
std::uint32_t attributesOf(const std::string& path, const struct stat& st) {
    std::uint32_t a = 0;
    char text[32] = {};
    // Reading at most sizeof text - 1 bytes keeps a terminating zero in the zero-filled buffer.
    ssize_t n = getxattr(path.c_str(), DosAttributeName, text, sizeof text - 1);
    if (n > 0) {
        a = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) & StoredBits;
    } else if (!S_ISDIR(st.st_mode)) {
        a = FILE_ATTRIBUTE_ARCHIVE; // files come marked for backup
    }
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

void storeAttributes(const std::string& path, std::uint32_t attributes) {
    char text[16];
    // Written as hex text of the stored bits only. Example: 0x23 is stored as "0x22", since
    // read-only lives in the mode.
    std::snprintf(text, sizeof text, "0x%x", attributes & StoredBits);
    // Hosts without user extended attributes keep only read-only.
    setxattr(path.c_str(), DosAttributeName, text, std::strlen(text), 0);
}

// Owns the descriptor and closes it in the destructor. Offsets are passed explicitly, so the
// descriptor's own position is never used.
class HostFile : public BackendFile {
public:
    HostFile(int fd, std::uint32_t access, std::string identity)
        : BackendFile(access), fd_(fd), identity_(std::move(identity)) {}
    ~HostFile() override { ::close(fd_); }
    std::string identity() const override { return identity_; }

protected:
    std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t length,
                         std::uint32_t& got) override {
        got = 0;
        // Loops because pread may return fewer bytes than asked. EINTR is retried. A short count
        // at end of file is success, with got below length.
        while (got < length) {
            ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + got, length - got,
                                static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ERROR_READ_FAULT;
            if (n == 0)
                break;
            got += static_cast<std::uint32_t>(n);
        }
        return ERROR_SUCCESS;
    }
    std::uint32_t writeAt(std::uint64_t offset, const void* buffer, std::uint32_t length) override {
        std::uint32_t done = 0;
        // Loops until all bytes are written. EINTR is retried, and running out of space maps to
        // ERROR_DISK_FULL.
        while (done < length) {
            ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, length - done,
                                 static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
            done += static_cast<std::uint32_t>(n);
        }
        return ERROR_SUCCESS;
    }
    std::uint32_t resize(std::uint64_t size) override {
        // ftruncate both cuts and extends. Extending fills the new part with zeros.
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? ERROR_SUCCESS : fromErrno(errno);
    }
    std::uint64_t currentSize() override {
        struct stat st {};
        // If fstat fails, the size reads as 0.
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

private:
    int fd_;
    std::string identity_;
};

// Maps components onto the host folder root_ through resolve, which settles the letter case of
// every component.
class HostBackend : public VolumeBackend {
public:
    explicit HostBackend(std::string root) : root_(std::move(root)) {}

    std::uint32_t stat(const PathComponents& path, EntryInfo& out) override {
        std::string host;
        if (auto e = resolve(path, host))
            return e;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return fromErrno(errno);
        // The root gets an empty name. Other entries get the name as it is on disk, which may
        // differ in case from the name asked for.
        out = info(path.empty() ? std::string() : leaf(host), host, st);
        return ERROR_SUCCESS;
    }

    std::uint32_t list(const PathComponents& folder, std::vector<EntryInfo>& out) override {
        out.clear();
        std::string host;
        if (auto e = resolve(folder, host))
            return e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return fromErrno(errno);
        if (!S_ISDIR(st.st_mode))
            return ERROR_DIRECTORY;
        DIR* dir = ::opendir(host.c_str());
        if (!dir)
            return fromErrno(errno);
        std::vector<EntryInfo> files;
        while (dirent* d = ::readdir(dir)) {
            std::string name = d->d_name;
            // The host's own "." and ".." are skipped so that they are added once, in front,
            // below.
            if (name == "." || name == "..")
                continue;
            struct stat est {};
            std::string full = host + "/" + name;
            if (::stat(full.c_str(), &est) != 0)
                continue; // a dangling link is not listed
            files.push_back(info(name, full, est));
        }
        ::closedir(dir);
        // The sort compares bytes, so upper-case names come before lower-case ones.
        std::sort(files.begin(), files.end(),
                  [](const EntryInfo& a, const EntryInfo& b) { return a.name < b.name; });
        // A sub-folder's listing starts with "." and "..", as on Windows; a root has neither.
        if (!folder.empty()) {
            // Both "." and ".." carry the listed folder's own stat, size and time. shortName is
            // set again for ".." because it was copied from ".".
            EntryInfo dot = info(".", host, st);
            out.push_back(dot);
            dot.name = "..";
            dot.shortName = "..";
            out.push_back(dot);
        }
        out.insert(out.end(), files.begin(), files.end());
        return ERROR_SUCCESS;
    }

    std::uint32_t createDirectory(const PathComponents& path) override {
        if (path.empty())
            return ERROR_ALREADY_EXISTS;
        std::string host;
        auto e = resolve(path, host);
        // Success means a file or folder of that name exists in some letter case.
        if (e == ERROR_SUCCESS)
            return ERROR_ALREADY_EXISTS;
        // ERROR_FILE_NOT_FOUND leaves host naming the missing last component as typed, so the
        // folder is made with that spelling. A missing parent passes its ERROR_PATH_NOT_FOUND
        // through.
        if (e != ERROR_FILE_NOT_FOUND)
            return e;
        if (::mkdir(host.c_str(), 0777) != 0)
            return fromErrno(errno);
        return ERROR_SUCCESS;
    }

    std::uint32_t removeDirectory(const PathComponents& path) override {
        std::string host;
        if (auto e = resolve(path, host))
            return e;
        // The root can never be removed.
        if (path.empty())
            return ERROR_ACCESS_DENIED;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return fromErrno(errno);
        if (!S_ISDIR(st.st_mode))
            return ERROR_DIRECTORY;
        if (::rmdir(host.c_str()) != 0)
            return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : fromErrno(errno);
        return ERROR_SUCCESS;
    }

    std::uint32_t deleteFile(const PathComponents& path) override {
        std::string host;
        if (auto e = resolve(path, host))
            return e;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return fromErrno(errno);
        // Checked here rather than left to the host, which lets its administrator delete
        // anything: Windows refuses read-only files to everyone.
        if (path.empty() || S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
            return ERROR_ACCESS_DENIED;
        if (::unlink(host.c_str()) != 0)
            return fromErrno(errno);
        return ERROR_SUCCESS;
    }

    std::uint32_t setAttributes(const PathComponents& path, std::uint32_t attributes) override {
        std::string host;
        if (auto e = resolve(path, host))
            return e;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return fromErrno(errno);
        // Folders keep their mode, so a folder's read-only bit is not kept anywhere. Example: mode
        // 0664 with READONLY becomes 0444; clearing it gives 0644, because only the owner's write
        // bit comes back.
        if (!S_ISDIR(st.st_mode)) {
            mode_t mode = st.st_mode & 07777;
            mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                          : (mode | S_IWUSR);
            if (::chmod(host.c_str(), mode) != 0)
                return fromErrno(errno);
        }
        // The result of storeAttributes is not checked, so the call still succeeds on a host
        // without user extended attributes.
        storeAttributes(host, attributes);
        return ERROR_SUCCESS;
    }

    std::uint32_t openExisting(const PathComponents& path, std::uint32_t access,
                               std::unique_ptr<File>& out) override {
        std::string host;
        if (auto e = resolve(path, host))
            return e;
        // No creation flags are passed, so a missing file stays an error. Folders are refused in
        // openHost.
        return openHost(host, access, 0, out);
    }

    std::uint32_t createNew(const PathComponents& path, std::uint32_t access,
                            std::uint32_t attributes, std::unique_ptr<File>& out) override {
        if (path.empty())
            return ERROR_ACCESS_DENIED;
        std::string host;
        auto e = resolve(path, host);
        // A name present in any letter case counts as taken.
        if (e == ERROR_SUCCESS)
            return ERROR_FILE_EXISTS;
        if (e != ERROR_FILE_NOT_FOUND)
            return e;
        // O_EXCL also fails the open when the name appears between resolve and open.
        if (auto err = openHost(host, access, O_CREAT | O_EXCL, out))
            return err;
        // New files always get ARCHIVE. Example: attributes 0x03 store "0x22" and set mode 0444.
        // The descriptor was opened before the chmod, so it can still write.
        std::uint32_t stored = (attributes & StoredBits) | FILE_ATTRIBUTE_ARCHIVE;
        storeAttributes(host, stored);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            ::chmod(host.c_str(), 0444);
        return ERROR_SUCCESS;
    }

    std::uint32_t space(SpaceInfo& out) override {
        struct statvfs vfs {};
        if (::statvfs(root_.c_str(), &vfs) != 0)
            return fromErrno(errno);
        // Clusters are the file system's fragment size rounded down to whole 512-byte sectors, at
        // least one. Example: f_frsize 4096 gives 8 sectors per cluster, and f_blocks 1000000
        // gives 1000000 clusters. f_bavail counts only the blocks free to unprivileged users.
        std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        out.bytesPerSector = 512;
        out.sectorsPerCluster = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, unit / 512));
        std::uint64_t clusterBytes = static_cast<std::uint64_t>(out.sectorsPerCluster) * 512;
        out.totalClusters = static_cast<std::uint64_t>(vfs.f_blocks) * unit / clusterBytes;
        out.freeClusters = static_cast<std::uint64_t>(vfs.f_bavail) * unit / clusterBytes;
        return ERROR_SUCCESS;
    }

private:
    // Callers pass a path built from root_ and "/"-joined components, so the text after the last
    // '/' is the entry's name on disk.
    static std::string leaf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

    // Host entries have no separate 8.3 name, so shortName repeats name. Folders report size 0.
    static EntryInfo info(const std::string& name, const std::string& full, const struct stat& st) {
        EntryInfo e;
        e.name = name;
        e.shortName = name;
        e.attributes = attributesOf(full, st);
        e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        e.lastWrite = st.st_mtime;
        return e;
    }

    // The host path of a Windows path below the root: each component taken as written when it
    // exists, else the entry whose name matches it case-insensitively. A missing last component
    // gives ERROR_FILE_NOT_FOUND with host naming it as written.
    std::uint32_t resolve(const PathComponents& path, std::string& host) const {
        host = root_;
        struct stat st {};
        // A missing root, or a root that is not a folder, makes every path ERROR_PATH_NOT_FOUND.
        if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        for (std::size_t i = 0; i < path.size(); ++i) {
            bool last = i + 1 == path.size();
            // A component that resolved to a file cannot have children below it.
            if (i > 0 && !S_ISDIR(st.st_mode))
                return ERROR_PATH_NOT_FOUND;
            std::string candidate = host + "/" + path[i];
            // The exact spelling is tried first. The folder is scanned only when that fails, and
            // the first case-insensitive match in readdir order wins.
            if (::stat(candidate.c_str(), &st) != 0) {
                std::string match;
                if (DIR* dir = ::opendir(host.c_str())) {
                    while (dirent* d = ::readdir(dir)) {
                        if (fatnames::sameName(d->d_name, path[i])) {
                            match = d->d_name;
                            break;
                        }
                    }
                    ::closedir(dir);
                }
                // On failure host keeps the typed spelling, so createDirectory and createNew
                // create the name as typed.
                if (match.empty() || ::stat((host + "/" + match).c_str(), &st) != 0) {
                    host = candidate;
                    return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
                }
                candidate = host + "/" + match;
            }
            host = candidate;
        }
        return ERROR_SUCCESS;
    }

    static std::uint32_t openHost(const std::string& host, std::uint32_t access, int extra,
                                  std::unique_ptr<File>& out) {
        bool writing = (access & GENERIC_WRITE) != 0;
        // The 0666 mode applies only when O_CREAT creates the file, reduced by the umask.
        // O_CLOEXEC keeps the descriptor out of child processes.
        int flags = (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | extra;
        int fd = ::open(host.c_str(), flags, 0666);
        if (fd < 0)
            return fromErrno(errno);
        struct stat st {};
        // Opening a folder read-only succeeds on POSIX, so fstat is used to reject folders here.
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return ERROR_ACCESS_DENIED;
        }
        // Device and inode give two spellings or hard links of one file the same identity.
        std::string identity =
            "host:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        out = std::make_unique<HostFile>(fd, access, identity);
        return ERROR_SUCCESS;
    }

    std::string root_;
};

} // namespace

// The root is not checked here; every resolve call checks it again.
std::unique_ptr<VolumeBackend> makeHostBackend(const std::string& root) {
    return std::make_unique<HostBackend>(root);
}

} // namespace platform
