#pragma once
// A ScsiEndpoint over a raw disk image file (sector n at byte n x 512) for tests and benchmarks:
// READ(10) and WRITE(10) move sectors, IDENTIFY DEVICE reports the image's size, TEST UNIT READY
// answers GOOD; anything else is refused with ILLEGAL REQUEST. Zero sectors are stored as holes
// so that images of large zones stay sparse.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/scsiendpoint.h"

namespace testsupport {

// One command or open as the endpoint saw it.
struct ImageEvent {
    enum Kind : std::uint8_t { Open, Read, Write, Identify, Other } kind = Other;
    std::uint32_t lba = 0;
    std::uint32_t count = 0; // sectors
};

class DiskImageEndpoint : public platform::ScsiEndpoint {
public:
    // Opens (creating when missing) the image and sets its size to `sectors` sectors; the new
    // part of the file reads as zeros.
    DiskImageEndpoint(const std::string& path, std::uint64_t sectors);
    ~DiskImageEndpoint() override;

    bool execute(platform::ScsiExchange& exchange) override;

    // WRITE(10) touching this sector is refused with a medium error.
    void failWritesAt(std::uint32_t lba);
    // Notes an open of a device handle on this endpoint (the letter binding calls it).
    void noteOpen();
    std::vector<ImageEvent> events() const;
    void clearEvents();

    // Direct access for checks, bypassing the drive.
    std::vector<std::uint8_t> readSectors(std::uint64_t lba, std::uint32_t count) const;
    void writeSectors(std::uint64_t lba, const std::vector<std::uint8_t>& data);

    std::uint64_t sectors() const { return sectors_; }
    const std::string& path() const { return path_; }

private:
    bool transfer(platform::ScsiExchange& exchange, bool write);
    void refuse(platform::ScsiExchange& exchange, std::uint8_t key, std::uint8_t asc);
    void identify(platform::ScsiExchange& exchange);

    std::string path_;
    int fd_ = -1;
    std::uint64_t sectors_ = 0;
    mutable std::mutex mutex_;
    std::set<std::uint32_t> failingWrites_;
    std::vector<ImageEvent> events_;
};

// Binds `letter` so that "\\.\X:" opens a pass-through device over `endpoint`; every open is noted
// as an Open event.
void bindImageEndpoint(char letter, std::shared_ptr<DiskImageEndpoint> endpoint);

// Copies `sectors` sectors from `firstSector` of a sparse image into a new sparse file, reading
// only the parts of the source that hold data. Returns false on any I/O failure.
bool extractSectors(const std::string& from, std::uint64_t firstSector, std::uint64_t sectors,
                    const std::string& to);

} // namespace testsupport
