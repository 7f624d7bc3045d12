#pragma once
// The drive's disk: a sparse raw image, sector n at byte n x 512.
#include <cstdint>
#include <string>

namespace emulator {

inline constexpr std::uint32_t kSectorSize = 512;

class DiskImage {
public:
    // Opens the image; ok() tells whether it could be.
    explicit DiskImage(const std::string& path);
    ~DiskImage();
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    // Creates (or truncates to) an image of `sectors` sectors holding zeros, without writing them.
    static bool create(const std::string& path, std::uint64_t sectors, std::string& error);

    bool ok() const { return fd_ >= 0; }
    bool read(std::uint64_t sector, std::uint32_t count, std::uint8_t* out);
    bool write(std::uint64_t sector, std::uint32_t count, const std::uint8_t* in);
    // Turns a range of sectors back into zeros, releasing the space where the file system can.
    bool zero(std::uint64_t sector, std::uint64_t count);
    // Puts written sectors on stable storage.
    bool flush();

private:
    int fd_ = -1;
};

} // namespace emulator
