/*
 * Backs the emulated disk with one file, sector n at byte n x 512, through positioned reads and
 * writes on a descriptor the constructor opens once. When that open fails the descriptor stays -1,
 * and every operation returns false. read and write loop until the whole request is moved, zero
 * prefers punching holes over writing, and flush asks the kernel to put the data on storage.
 */
#include "emulator/diskimage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace emulator {

DiskImage::DiskImage(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

DiskImage::~DiskImage() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool DiskImage::create(const std::string& path, std::uint64_t sectors, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Setting the length after O_TRUNC makes every sector read as zeros without writing any data.
    bool ok = ::ftruncate(fd, static_cast<off_t>(sectors * kSectorSize)) == 0;
    if (!ok) {
        error = "cannot size " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return ok;
}

bool DiskImage::read(std::uint64_t sector, std::uint32_t count, std::uint8_t* out) {
    if (fd_ < 0) {
        return false;
    }
    std::size_t want = static_cast<std::size_t>(count) * kSectorSize;
    std::size_t done = 0;
    while (done < want) {
        ssize_t n =
            ::pread(fd_, out + done, want - done, static_cast<off_t>(sector * kSectorSize + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) { // past the end of a shortened image: the disk reads zeros
            std::memset(out + done, 0, want - done);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool DiskImage::write(std::uint64_t sector, std::uint32_t count, const std::uint8_t* in) {
    if (fd_ < 0) {
        return false;
    }
    std::size_t want = static_cast<std::size_t>(count) * kSectorSize;
    std::size_t done = 0;
    while (done < want) {
        ssize_t n =
            ::pwrite(fd_, in + done, want - done, static_cast<off_t>(sector * kSectorSize + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that moves nothing counts as a failure, since looping on it would never end.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool DiskImage::zero(std::uint64_t sector, std::uint64_t count) {
    if (fd_ < 0) {
        return false;
    }
    off_t offset = static_cast<off_t>(sector * kSectorSize);
    off_t length = static_cast<off_t>(count * kSectorSize);
    // KEEP_SIZE keeps the file length, so punching a hole at the image's end does not shorten it.
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0) {
        return true;
    }
    // A file system without holes: write the zeros.
    std::vector<std::uint8_t> zeros(1u << 20);
    // The fallback writes at most 1 MiB per call, so a 3 MiB range takes at least three calls.
    while (length > 0) {
        std::size_t n = length < static_cast<off_t>(zeros.size()) ? static_cast<std::size_t>(length)
                                                                  : zeros.size();
        ssize_t w = ::pwrite(fd_, zeros.data(), n, offset);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        offset += w;
        length -= w;
    }
    return true;
}

bool DiskImage::flush() {
    return fd_ >= 0 && ::fdatasync(fd_) == 0;
}

} // namespace emulator
