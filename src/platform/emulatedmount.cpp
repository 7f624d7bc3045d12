// FUSE_USE_VERSION must come before the FUSE header: the 3.12 interface of libfuse3.
#define FUSE_USE_VERSION 312
#include "platform/emulatedmount.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <fuse3/fuse.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/atomicwrite.h"
#include "platform/childprogram.h"
#include "platform/drivemap.h"
#include "platform/drives.h"
#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "platform/volumeholders.h"

namespace platform {

namespace {

// What the serving process knows: the letter and its open files.
struct Served {
    // The drive letter that windowsPath puts in front of every path FUSE passes in.
    char letter = 0;
    // The owner that fill reports for every file and folder; set from the serving process's own
    // ids, so the mounting user owns everything shown.
    uid_t uid = 0;
    gid_t gid = 0;
    // Guards files and nextFile, since FUSE may call the handlers from several threads at once.
    std::mutex mutex;
    // Open files keyed by the number handed to FUSE in fi->fh; erasing an entry destroys the File.
    std::map<std::uint64_t, std::unique_ptr<File>> files;
    // Starts at 1 and only grows, so no handle number is handed out twice within one mount.
    std::uint64_t nextFile = 1;
};

// The Served object that serveEmulatedMount passed to fuse_new; it is only reachable from inside a
// FUSE handler.
Served* served() {
    return static_cast<Served*>(fuse_get_context()->private_data);
}

// "/a/b" -> "X:\a\b".
std::string windowsPath(const char* path) {
    // Example: letter E with "/DATA/A.TXT" gives "E:\DATA\A.TXT", while "/" or "" gives "E:\".
    std::string out(1, served()->letter);
    out += ":";
    if (path[0] == '\0' || (path[0] == '/' && path[1] == '\0')) {
        return out + "\\";
    }
    for (const char* p = path; *p != '\0'; ++p) {
        out += *p == '/' ? '\\' : *p;
    }
    return out;
}

// Maps the file API's last error onto the errno that FUSE expects; any error not listed becomes
// EIO.
int errnoOf(std::uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_READY:
        return ENOMEDIUM;
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

// Negated because FUSE handlers report a failure as a negative errno.
int failed() {
    return -errnoOf(getLastError());
}

void fill(struct stat* st, std::uint32_t attributes, std::uint64_t size, std::time_t when) {
    std::memset(st, 0, sizeof *st);
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Only the directory and read-only attributes shape the mode: a folder is 0755, a read-only
    // file 0444, and any other file 0644.
    st->st_mode = folder ? (S_IFDIR | 0755) : (S_IFREG | (readOnly ? 0444 : 0644));
    st->st_nlink = folder ? 2 : 1;
    st->st_size = folder ? 0 : static_cast<off_t>(size);
    st->st_blksize = 4096;
    // Counted in 512-byte units whatever st_blksize says: 1000 bytes give (1000 + 511) / 512 = 2
    // blocks.
    st->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
    st->st_uid = served()->uid;
    st->st_gid = served()->gid;
    st->st_mtime = st->st_atime = st->st_ctime = when;
}

int opGetattr(const char* path, struct stat* st, fuse_file_info*) {
    if (std::strcmp(path, "/") == 0) {
        // The root is a folder even while the zone cannot be read (off line, no file system):
        // its listing then fails instead.
        fill(st, FILE_ATTRIBUTE_DIRECTORY, 0, 0);
        return 0;
    }
    if (std::strpbrk(path, "*?") != nullptr) {
        return -ENOENT; // no such name can be on a FAT volume; the listing would take it as a
                        // pattern
    }
    FindData data;
    // A search for the exact name gives its attributes, size and time without opening the file.
    auto handle = findFirstFile(windowsPath(path), data);
    if (!handle) {
        return getLastError() == ERROR_FILE_NOT_FOUND ? -ENOENT : failed();
    }
    fill(st, data.attributes, data.size, data.lastWriteTime);
    return 0;
}

int opReaddir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    // Example: "/DIR" becomes the pattern "E:\DIR\*", and the root, already "E:\", becomes "E:\*".
    std::string pattern = windowsPath(path);
    if (pattern.back() != '\\') {
        pattern += '\\';
    }
    pattern += '*';
    // The dot entries are added here by hand, and the search's own dot entries are skipped below
    // so they are not listed twice.
    filler(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    filler(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    FindData data;
    auto handle = findFirstFile(pattern, data);
    if (!handle) {
        // A folder with no matches is an empty listing, not an error.
        return getLastError() == ERROR_FILE_NOT_FOUND ? 0 : failed();
    }
    do {
        if (data.name == "." || data.name == "..") {
            continue;
        }
        struct stat st {};
        fill(&st, data.attributes, data.size, data.lastWriteTime);
        filler(buffer, data.name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0));
    } while (findNextFile(*handle, data));
    return 0;
}

int keep(std::unique_ptr<File> file, fuse_file_info* fi) {
    Served* s = served();
    std::lock_guard lock(s->mutex);
    // This number comes back in fi->fh to read, write, truncate and release.
    fi->fh = s->nextFile++;
    s->files[fi->fh] = std::move(file);
    return 0;
}

File* fileOf(fuse_file_info* fi) {
    Served* s = served();
    std::lock_guard lock(s->mutex);
    auto it = s->files.find(fi->fh);
    // Null for a number not in the table, which read and write turn into EBADF.
    return it == s->files.end() ? nullptr : it->second.get();
}

int opOpen(const char* path, fuse_file_info* fi) {
    // Any write access also asks for read; O_TRUNC maps to TRUNCATE_EXISTING, and otherwise the
    // file must already exist.
    const int mode = fi->flags & O_ACCMODE;
    std::uint32_t access = GENERIC_READ;
    if (mode != O_RDONLY) {
        access |= GENERIC_WRITE;
    }
    auto file = openFile(windowsPath(path), access,
                         (fi->flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING);
    if (!file) {
        return failed();
    }
    return keep(std::move(file), fi);
}

int opCreate(const char* path, mode_t, fuse_file_info* fi) {
    auto file = openFile(windowsPath(path), GENERIC_READ | GENERIC_WRITE,
                         (fi->flags & O_EXCL) != 0 ? CREATE_NEW : CREATE_ALWAYS);
    if (!file) {
        return failed();
    }
    return keep(std::move(file), fi);
}

int opRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    File* file = fileOf(fi);
    if (file == nullptr) {
        return -EBADF;
    }
    std::uint32_t got = 0;
    // Each read seeks first, because FUSE gives an absolute offset while the File keeps a pointer
    // of its own.
    if (!file->setPointer(static_cast<std::uint64_t>(offset)) ||
        !file->read(buffer, static_cast<std::uint32_t>(size), &got)) {
        return failed();
    }
    return static_cast<int>(got);
}

int opWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    File* file = fileOf(fi);
    if (file == nullptr) {
        return -EBADF;
    }
    std::uint32_t written = 0;
    if (!file->setPointer(static_cast<std::uint64_t>(offset)) ||
        !file->write(buffer, static_cast<std::uint32_t>(size), &written)) {
        return failed();
    }
    return static_cast<int>(written);
}

int opRelease(const char*, fuse_file_info* fi) {
    Served* s = served();
    std::lock_guard lock(s->mutex);
    // Erasing the entry destroys the File; a number not in the table erases nothing.
    s->files.erase(fi->fh);
    return 0;
}

int opTruncate(const char* path, off_t size, fuse_file_info* fi) {
    std::unique_ptr<File> own;
    // Without an open handle, as with truncate on a path, the file is opened just for this call
    // and closed when own goes out of scope.
    File* file = fi != nullptr ? fileOf(fi) : nullptr;
    if (file == nullptr) {
        own = openFile(windowsPath(path), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        if (!own) {
            return failed();
        }
        file = own.get();
    }
    if (!file->setPointer(static_cast<std::uint64_t>(size)) || !file->setEndOfFile()) {
        return failed();
    }
    return 0;
}

int opUnlink(const char* path) {
    return deleteFile(windowsPath(path)) ? 0 : failed();
}

int opMkdir(const char* path, mode_t) {
    return createDirectory(windowsPath(path)) ? 0 : failed();
}

int opRmdir(const char* path) {
    return removeDirectory(windowsPath(path)) ? 0 : failed();
}

int opRename(const char*, const char*, unsigned int) {
    // The FAT view has no rename: programs that move files then copy and delete instead.
    return -EXDEV;
}

int opStatfs(const char* path, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    std::uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    // Space is asked of the drive's root whatever path FUSE names, since the whole volume shares
    // it.
    if (!getDiskFreeSpace(windowsPath("/"), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters)) {
        (void)path;
        return failed();
    }
    // One block is one cluster: 8 sectors of 512 bytes give 4096-byte blocks, and the cluster
    // counts pass over unchanged.
    st->f_bsize = st->f_frsize = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    st->f_blocks = clusters;
    st->f_bfree = st->f_bavail = freeClusters;
    st->f_namemax = 255;
    return 0;
}

// Times, owners and modes are what the FAT view makes of them; accepted so that copies work.
int opUtimens(const char*, const struct timespec[2], fuse_file_info*) {
    return 0;
}
int opChmod(const char*, mode_t, fuse_file_info*) {
    return 0;
}
int opChown(const char*, uid_t, gid_t, fuse_file_info*) {
    return 0;
}
int opFlush(const char*, fuse_file_info*) {
    return 0;
}
int opFsync(const char*, int, fuse_file_info*) {
    return 0;
}

// Only the handlers set here are served; every other member of the zero-initialised struct stays
// null.
fuse_operations operations() {
    fuse_operations ops{};
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.open = opOpen;
    ops.create = opCreate;
    ops.read = opRead;
    ops.write = opWrite;
    ops.release = opRelease;
    ops.truncate = opTruncate;
    ops.unlink = opUnlink;
    ops.mkdir = opMkdir;
    ops.rmdir = opRmdir;
    ops.rename = opRename;
    ops.statfs = opStatfs;
    ops.utimens = opUtimens;
    ops.chmod = opChmod;
    ops.chown = opChown;
    ops.flush = opFlush;
    ops.fsync = opFsync;
    return ops;
}

// Writes one line to the ready pipe, then closes it, so the waiting parent sees both the answer
// and the end of input; a negative fd does nothing.
void tell(int fd, const std::string& text) {
    if (fd >= 0) {
        const std::string line = text + "\n";
        [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

} // namespace

bool fuseUsable(std::string& why) {
    // Opening the device shows that the kernel offers FUSE and that this user may use it; the
    // descriptor is not kept.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    ::close(fd);
    // A user other than root can only mount through fusermount3, which is looked for in both usual
    // locations.
    if (::geteuid() != 0 && ::access("/usr/bin/fusermount3", X_OK) != 0 &&
        ::access("/bin/fusermount3", X_OK) != 0) {
        why = "fusermount3 is not installed (Debian package fuse3)";
        return false;
    }
    return true;
}

std::string defaultMountFolder(char letter) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Example: with XDG_RUNTIME_DIR set to /run/user/1000, letter E gives a folder E below
    // /run/user/1000. Unset or empty, the base is a per-uid folder in /tmp, so different users
    // never share it.
    const std::string base = runtime && *runtime ? std::string(runtime) + "/zentrik"
                                                 : "/tmp/zentrik-" + std::to_string(::getuid());
    return base + "/" + std::string(1, letter);
}

int serveEmulatedMount(char letter, const std::string& image, const std::string& folder,
                       int readyFd) {
    // Held for the whole mount: the drive's volume cannot be locked while it is mounted.
    VolumeUse use(letter);
    // Fails while a handle holds the exclusive volume lock; the parent then shows the line sent
    // here as the error.
    if (!use.held()) {
        tell(readyFd, "the drive is locked by a drive operation that runs now");
        return 1;
    }
    Served state;
    state.letter = letter;
    state.uid = ::getuid();
    state.gid = ::getgid();
    // fsname and subtype label the mount in the host's mount table.
    const std::string name = "fsname=zentrik-" + std::string(1, letter);
    const char* argv[] = {"zentrik-mount", "-o", name.c_str(), "-o", "subtype=zentrik"};
    // The first slot holds the program name that FUSE option parsing expects, followed by the two
    // -o options.
    fuse_args args = FUSE_ARGS_INIT(5, const_cast<char**>(argv));
    const fuse_operations ops = operations();
    // state lives on this stack frame until fuse_loop returns and the mount is destroyed, which is
    // why its address can be passed as private_data.
    fuse* f = fuse_new(&args, &ops, sizeof ops, &state);
    if (f == nullptr) {
        tell(readyFd, "FUSE could not be set up");
        return 1;
    }
    if (fuse_mount(f, folder.c_str()) != 0) {
        fuse_destroy(f);
        tell(readyFd, "FUSE could not mount at " + folder);
        return 1;
    }
    // The record holds the serving pid and the folder, one per line, which is how unmountFolder
    // finds the process to wait for.
    const std::string record = std::to_string(::getpid()) + "\n" + folder + "\n";
    // Written only once the mount is up, and the mount is taken down again if the record cannot be
    // written, so the parent never hears OK without a record.
    if (!writeFileAtomically(emulatedMountRecordPath(image), record)) {
        fuse_unmount(f);
        fuse_destroy(f);
        tell(readyFd, "the mount could not be recorded beside " + image);
        return 1;
    }
    // OK is sent before the loop, since fuse_loop does not return until the mount ends.
    tell(readyFd, "OK");
    // With signal handlers installed, a terminating signal ends the loop instead of the process,
    // so the unmount and record removal below still run.
    fuse_set_signal_handlers(fuse_get_session(f));
    const int rc = fuse_loop(f);
    fuse_remove_signal_handlers(fuse_get_session(f));
    fuse_unmount(f);
    fuse_destroy(f);
    ::unlink(emulatedMountRecordPath(image).c_str());
    return rc == 0 ? 0 : 1;
}

bool mountEmulatedDrive(char letter, const std::string& folder, std::string& message) {
    auto entry = DriveMap::find(letter);
    // Only emulated drives can be mounted; CD-ROM folders and host disks are refused.
    if (!entry || entry->kind != DriveKind::Emulated) {
        message = std::string("drive ") + letter + ": is not an emulated drive";
        return false;
    }
    // A live mount recorded for the image is refused here, so a second serving process is not
    // started for it.
    if (auto mounted = emulatedMount(entry->target)) {
        message = std::string("drive ") + entry->letter + ": is already mounted at " +
                  mounted->mountPoint;
        return false;
    }
    std::string why;
    if (!fuseUsable(why)) {
        message = "this machine cannot mount through FUSE: " + why;
        return false;
    }
    if (!makeHostFolders(folder)) {
        message = "the folder " + folder + " could not be made";
        return false;
    }
    int ready[2];
    // O_CLOEXEC keeps the pipe out of any program the child later executes; fork still shares both
    // ends.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        message = "no pipe for the mount's process";
        return false;
    }
    const std::string image = entry->target;
    const char mapped = entry->letter;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        message = "the mount's process could not be started";
        return false;
    }
    if (child == 0) {
        // The serving process: detached from the terminal and from the caller, so that it
        // outlives the command that started it. A second fork leaves it to be reaped by the
        // system rather than by the caller.
        ::close(ready[0]);
        ::setsid();
        // The first child exits at once, so the waitpid below returns quickly, and the grandchild
        // is no longer the caller's child.
        if (::fork() != 0) {
            ::_exit(0);
        }
        // Nothing of the caller's stays open in it (a pipe a caller reads to its end, say),
        // but the channel that reports the mount.
        // (The caller may have had standard input closed, so the channel moves above 2 first.)
        const int channel = ::fcntl(ready[1], F_DUPFD, 3);
        ::close_range(3, static_cast<unsigned>(channel) - 1, 0);
        ::close_range(static_cast<unsigned>(channel) + 1, ~0U, 0);
        // The standard streams point at /dev/null, so nothing the serving process writes reaches
        // the caller's terminal or pipes.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) {
                ::close(null);
            }
        }
        ::_exit(serveEmulatedMount(mapped, image, folder, channel));
    }
    ::close(ready[1]);
    // Reaps the first child, which exits right after the second fork.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The mount comes up in well under a second; ten seconds is a process that hangs.
    std::string answer;
    // Polls in 100 ms steps until a whole line arrives, the pipe reaches its end, or ten seconds
    // pass.
    pollfd p{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
            // End of input without a line means the serving process closed its channel or ended
            // without answering.
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
            if (answer.find('\n') != std::string::npos) {
                break;
            }
        }
    }
    ::close(ready[0]);
    // Example: "OK\n" becomes "OK"; any other text is the serving process's reason for failing,
    // passed on as the message.
    while (!answer.empty() && answer.back() == '\n') {
        answer.pop_back();
    }
    if (answer != "OK") {
        message = answer.empty() ? "the mount's process did not answer" : answer;
        return false;
    }
    return true;
}

bool unmountFolder(const std::string& mountPoint, std::string& message) {
    // The process serving it, to wait for.
    int pid = 0;
    // Searches the mount record of every emulated drive for this mount point; when none matches,
    // pid stays 0 and nothing is waited for.
    for (const auto& e : DriveMap::entries()) {
        if (e.kind == DriveKind::Emulated) {
            if (auto m = emulatedMount(e.target); m && m->mountPoint == mountPoint) {
                pid = m->pid;
            }
        }
    }
    // A direct unmount works when the caller may unmount. EBUSY means files are open there and is
    // final, while any other error falls back to fusermount3.
    if (::umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0) {
        const int e = errno;
        if (e == EBUSY) {
            message = mountPoint + " is in use";
            return false;
        }
        const ChildResult r =
            runChildProgram({"fusermount3", "-u", mountPoint}, std::chrono::seconds(10));
        if (!r.started) {
            message = mountPoint + " could not be unmounted (" + std::strerror(e) +
                      ") and fusermount3 is not installed";
            return false;
        }
        if (!r.finished || r.exitCode != 0) {
            message = r.output.empty() ? mountPoint + " could not be unmounted" : r.output;
            return false;
        }
    }
    // The serving process ends when the kernel ends its session.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 20 ms for at most 5 s; true is returned even if the process is still alive by
    // then.
    while (pid > 0 && processAlive(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool unmountEmulatedImage(const std::string& image, std::string& message) {
    // With no live mount, any record is removed and the image counts as unmounted.
    const std::optional<EmulatedMount> m = emulatedMount(image);
    if (!m) {
        ::unlink(emulatedMountRecordPath(image).c_str()); // a stale record
        return true;
    }
    return unmountFolder(m->mountPoint, message);
}

} // namespace platform
