/*
 * Replaces host files whole and reads them back. writeFileAtomically first creates missing parent
 * folders through makeHostFolders. It then writes the bytes to a temporary file beside the target,
 * flushes it, and renames it over the target. readHostFile loads a regular file in one piece. Each
 * function reports failure as false.
 */
#include "platform/atomicwrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool makeHostFolders(const std::string& hostPath) {
    if (hostPath.empty())
        return false;
    struct stat info {};
    // An existing path ends the recursion, and it succeeds only when that path is a directory, so
    // a regular file standing in the way fails the whole chain.
    if (::stat(hostPath.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::size_t slash = hostPath.find_last_of('/');
    // The check slash > 0 keeps the root "/" from being recursed into; for "/a/b", "/a" is created
    // before "/a/b".
    if (slash != std::string::npos && slash > 0 && !makeHostFolders(hostPath.substr(0, slash)))
        return false;
    // EEXIST is accepted because another process may create the folder between the stat and the
    // mkdir.
    return ::mkdir(hostPath.c_str(), 0755) == 0 || errno == EEXIST;
}

bool writeFileAtomically(const std::string& hostPath, const std::string& bytes, mode_t mode) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeHostFolders(hostPath.substr(0, slash)))
        return false;
    // The process-id suffix keeps two processes writing the same target from sharing one temporary
    // file, and keeping it in the target's folder means the rename never crosses file systems.
    std::string temporary = hostPath + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as failure so the loop cannot spin forever.
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The fsync comes before the rename so the name only ever points at content that is already on
    // disk.
    ok = ok && ::fsync(fd) == 0;
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), hostPath.c_str()) == 0)
        return true;
    // The latest nonzero errno, from close or rename, wins over the one saved earlier, and it is
    // restored after unlink so the caller sees the cause.
    saved = errno ? errno : saved;
    ::unlink(temporary.c_str());
    errno = saved;
    return false;
}

bool readHostFile(const std::string& hostPath, std::string& bytes) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Directories and any other non-regular file, device nodes included, are refused with EISDIR.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    std::string out;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The caller's string is replaced only on success; a failed read leaves it untouched.
    bytes = std::move(out);
    return true;
}

} // namespace platform
