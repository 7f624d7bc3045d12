/*
 * Serves SCSI commands from a sparse image file. execute sends READ(10) and WRITE(10) to transfer
 * and the bridge's IDENTIFY pass-through to identify, answers TEST UNIT READY, and refuses
 * everything else with fixed-format sense data. Commands, and opens through bindImageEndpoint,
 * append events to a mutex-guarded log that tests read or clear. failWritesAt marks LBAs whose
 * writes fail with a medium error. extractSectors copies a sector range out to another file and
 * skips the source's holes.
 */
#include "support/diskimageendpoint.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/devicebindings.h"

namespace testsupport {

namespace {

constexpr std::uint64_t kSector = 512;

std::uint32_t be32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

bool allZero(const std::uint8_t* data, std::size_t length) {
    return std::all_of(data, data + length, [](std::uint8_t b) { return b == 0; });
}

// Loops until every byte is read and retries on EINTR. A return of 0 at end of file counts as
// failure, so a read past the image's size fails.
bool preadAll(int fd, std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pread(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool pwriteAll(int fd, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Stores a run: zeros as a hole where the file system can punch one, data as it is.
bool store(int fd, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    if (allZero(data, length) &&
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0) {
        return true;
    }
    return pwriteAll(fd, data, length, offset);
}

} // namespace

DiskImageEndpoint::DiskImageEndpoint(const std::string& path, std::uint64_t sectors)
    : path_(path), sectors_(sectors) {
    // ftruncate sets the size to sectors * 512 without writing anything, so a new image is one
    // large hole. An existing file is cut or extended to that size.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(sectors * kSector)) != 0) {
        throw std::runtime_error("cannot create image " + path + ": " + std::strerror(errno));
    }
}

DiskImageEndpoint::~DiskImageEndpoint() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Builds fixed-format sense data: response code 70h, the sense key at byte 2, an additional length
// of 10 at byte 7 and the ASC at byte 12. Status 2 is CHECK CONDITION. The copy is clipped to the
// caller's senseCapacity.
void DiskImageEndpoint::refuse(platform::ScsiExchange& exchange, std::uint8_t key,
                               std::uint8_t asc) {
    exchange.status = 2;
    std::uint8_t sense[18] = {};
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    exchange.senseLength = std::min<std::uint8_t>(exchange.senseCapacity, sizeof sense);
    std::memcpy(exchange.sense, sense, exchange.senseLength);
    exchange.transferred = 0;
}

bool DiskImageEndpoint::transfer(platform::ScsiExchange& exchange, bool write) {
    // READ(10) and WRITE(10) carry a big-endian LBA in bytes 2-5 and a sector count in bytes 7-8.
    // The event is logged before any check, so refused commands still appear. For example, LBA 100
    // with count 8 on a 104-sector image reaches 108 and is refused with 21h.
    const std::uint32_t lba = be32(exchange.cdb + 2);
    const std::uint32_t count = (std::uint32_t{exchange.cdb[7]} << 8) | exchange.cdb[8];
    {
        std::lock_guard lock(mutex_);
        events_.push_back({write ? ImageEvent::Write : ImageEvent::Read, lba, count});
    }
    const std::uint64_t bytes = std::uint64_t{count} * kSector;
    if (std::uint64_t{lba} + count > sectors_) {
        refuse(exchange, 0x05, 0x21); // ILLEGAL REQUEST, LBA out of range
        return true;
    }
    if (bytes > exchange.dataLength) {
        refuse(exchange, 0x05, 0x24); // ILLEGAL REQUEST, invalid field in CDB
        return true;
    }
    if (write) {
        std::lock_guard lock(mutex_);
        // failingWrites_ is ordered, so lower_bound finds the smallest failing LBA at or above
        // lba. For example, with 10 marked, a write at LBA 8 of 4 sectors covers 8-11 and fails.
        const auto hit = failingWrites_.lower_bound(lba);
        if (hit != failingWrites_.end() && *hit < std::uint64_t{lba} + count) {
            refuse(exchange, 0x03, 0x0C); // MEDIUM ERROR, write error
            return true;
        }
    }
    // kSector is 64-bit, so lba * kSector is computed in 64 bits and cannot wrap at 4 GiB.
    const bool ok = write ? store(fd_, exchange.data, bytes, lba * kSector)
                          : preadAll(fd_, exchange.data, bytes, lba * kSector);
    if (!ok) {
        // A file error is reported as MEDIUM ERROR, with ASC 11h for a read and 0Ch for a write.
        refuse(exchange, 0x03, write ? 0x0C : 0x11);
        return true;
    }
    exchange.status = 0;
    exchange.transferred = static_cast<std::uint32_t>(bytes);
    return true;
}

void DiskImageEndpoint::identify(platform::ScsiExchange& exchange) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({ImageEvent::Identify, 0, 0});
    }
    // The buffer must hold at least 512 bytes, which is then cleared whole. Only the two sector
    // counts are filled in.
    if (exchange.dataLength < 512) {
        refuse(exchange, 0x05, 0x24);
        return;
    }
    std::memset(exchange.data, 0, exchange.dataLength);
    // The bridge reports the sectors of the zone it shows at bytes 114-117 and of the whole disk
    // at bytes 262-265; the image is both at once.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors_, 0xFFFFFFFF));
    for (int i = 0; i < 4; ++i) {
        exchange.data[114 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        exchange.data[262 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    exchange.status = 0;
    exchange.transferred = 512;
}

bool DiskImageEndpoint::execute(platform::ScsiExchange& exchange) {
    // Cleared first so that a command that succeeds reports no sense data.
    exchange.senseLength = 0;
    if (exchange.cdbLength == 10 && exchange.cdb[0] == 0x28 &&
        exchange.direction == platform::ScsiDirection::In) {
        return transfer(exchange, false);
    }
    if (exchange.cdbLength == 10 && exchange.cdb[0] == 0x2A &&
        exchange.direction == platform::ScsiDirection::Out) {
        return transfer(exchange, true);
    }
    // The bridge's pass-through of ATA IDENTIFY DEVICE (F0h 41h ECh).
    if (exchange.cdbLength == 16 && exchange.cdb[0] == 0xF0 && exchange.cdb[1] == 0x41 &&
        exchange.cdb[2] == 0xEC && exchange.direction == platform::ScsiDirection::In) {
        identify(exchange);
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        // Only commands not handled above are logged as Other, and TEST UNIT READY is among them.
        events_.push_back({ImageEvent::Other, 0, 0});
    }
    if (exchange.cdbLength == 6 && exchange.cdb[0] == 0x00) { // TEST UNIT READY
        exchange.status = 0;
        exchange.transferred = 0;
        return true;
    }
    refuse(exchange, 0x05, 0x20); // ILLEGAL REQUEST, invalid command operation code
    return true;
}

void DiskImageEndpoint::failWritesAt(std::uint32_t lba) {
    std::lock_guard lock(mutex_);
    failingWrites_.insert(lba);
}

void DiskImageEndpoint::noteOpen() {
    std::lock_guard lock(mutex_);
    events_.push_back({ImageEvent::Open, 0, 0});
}

// Returns a copy taken under the lock, so a test can inspect it while other threads keep adding
// events.
std::vector<ImageEvent> DiskImageEndpoint::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void DiskImageEndpoint::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// Reads the file directly, with no event logged. It throws if the range goes past the end of the
// file.
std::vector<std::uint8_t> DiskImageEndpoint::readSectors(std::uint64_t lba,
                                                         std::uint32_t count) const {
    std::vector<std::uint8_t> data(std::size_t{count} * kSector);
    if (!preadAll(fd_, data.data(), data.size(), lba * kSector)) {
        throw std::runtime_error("cannot read image " + path_);
    }
    return data;
}

// Writes straight to the file with pwriteAll, so zeros are stored as data rather than holes.
// Nothing is logged and the write failures set by failWritesAt do not apply.
void DiskImageEndpoint::writeSectors(std::uint64_t lba, const std::vector<std::uint8_t>& data) {
    if (!pwriteAll(fd_, data.data(), data.size(), lba * kSector)) {
        throw std::runtime_error("cannot write image " + path_);
    }
}

// The factory captures a shared_ptr, which keeps the endpoint alive as long as the binding exists.
// Each call logs Open and hands back the same endpoint.
void bindImageEndpoint(char letter, std::shared_ptr<DiskImageEndpoint> endpoint) {
    platform::bindDeviceLetter(letter, [endpoint]() -> std::shared_ptr<platform::ScsiEndpoint> {
        endpoint->noteOpen();
        return endpoint;
    });
}

// The output is sized to the whole range first, so the source's holes that are skipped read back
// as zeros. Data extents are copied in 1 MiB pieces, with offsets shifted by begin. For example,
// with firstSector 2048, source byte 1100000 lands at 51424.
bool extractSectors(const std::string& from, std::uint64_t firstSector, std::uint64_t sectors,
                    const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const auto begin = static_cast<off_t>(firstSector * kSector);
    const auto end = static_cast<off_t>((firstSector + sectors) * kSector);
    bool ok = ::ftruncate(out, end - begin) == 0;
    std::vector<std::uint8_t> buffer(1 << 20);
    off_t at = begin;
    while (ok && at < end) {
        // SEEK_DATA fails when no data lies at or after the position, which is taken as the end of
        // the copy.
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 || data >= end) {
            break; // only holes remain
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        // A failed SEEK_HOLE is treated as the end of the range, and the hole is clipped to the
        // range so reads stay inside it.
        hole = std::min(hole < 0 ? end : hole, end);
        for (off_t p = data; ok && p < hole;) {
            const auto n = static_cast<std::size_t>(
                std::min<off_t>(hole - p, static_cast<off_t>(buffer.size())));
            ok = preadAll(in, buffer.data(), n, static_cast<std::uint64_t>(p)) &&
                 pwriteAll(out, buffer.data(), n, static_cast<std::uint64_t>(p - begin));
            p += static_cast<off_t>(n);
        }
        at = hole;
    }
    ::close(in);
    // The close result counts toward success. It is evaluated before ok, so out is always closed.
    ok = ::close(out) == 0 && ok;
    return ok;
}

} // namespace testsupport
