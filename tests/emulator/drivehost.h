/*
 * Test host for the emulated drive: TempDir gives each test a scratch directory, free functions
 * lay out CDBs and 512-byte control blocks byte by byte, and Host sends them. Host packs a CDB and
 * an optional data buffer into an emulator::Request and hands it to EmulatedDrive::execute,
 * returning the drive's Response unchanged. Control blocks must be filled in before frame() runs,
 * because frame() writes the length header and then computes the CRC over everything before offset
 * N. Host::status and readBlock decode what the drive sends back, returning defaults or an empty
 * buffer when the command is refused.
 */
#pragma once
// A host for the emulator tests: builds the drive's CDBs and control blocks byte by byte from the
// drive's documented formats (independently of the program's own command code) and sends them.
#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "emulator/crc16.h"
#include "emulator/emulateddrive.h"
#include "emulator/firmware.h"

namespace testhost {

using emulator::Direction;
using emulator::Response;

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zentrik-emu-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    // Removes the directory tree depth first (FTW_DEPTH), so each file goes before the directory
    // holding it; FTW_PHYS keeps symbolic links from being followed out of the tree; 16 caps the
    // descriptors nftw holds open.
    ~TempDir() {
        ::nftw(
            path.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string path;
};

// Little-endian store, e.g. 0x11223344 becomes 44 33 22 11.
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened to 32 bits before the shift, so a byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// The vendor zone/security CDB for a subcommand.
inline std::vector<std::uint8_t> zoneCdb(std::uint8_t sub, Direction dir, std::uint8_t zc = 0,
                                         std::uint8_t sf = 0) {
    // Byte 8 carries the zone count, byte 9 the secure flag and byte 12 the subcommand; bytes 13
    // to 15 depend on the data direction and stay zero for Direction::None.
    std::vector<std::uint8_t> c = {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, zc, sf, 0, 0, sub, 0, 0, 0};
    if (dir == Direction::In) {
        c[13] = 0x01, c[14] = 0x10, c[15] = 0x01;
    } else if (dir == Direction::Out) {
        c[13] = 0x02, c[14] = 0x10, c[15] = 0x01;
    }
    return c;
}

// Frames a control block: N, 1, 0, flags, payload from 6, CRC high byte first at N.
inline void frame(std::vector<std::uint8_t>& b, std::uint16_t n, std::uint16_t flags) {
    // Resizing to 512 keeps b[n] and b[n+1] in range for any n up to 510. The CRC covers bytes 0
    // to n-1, header included, and lands at n and n+1, e.g. a login block with n = 14 has its CRC
    // at 14 and 15.
    b.resize(512);
    b[0] = n & 0xFF;
    b[1] = n >> 8;
    b[2] = 1;
    b[3] = 0;
    b[4] = flags & 0xFF;
    b[5] = flags >> 8;
    std::uint16_t crc = emulator::crc16(b.data(), n);
    b[n] = crc >> 8;
    b[n + 1] = crc & 0xFF;
}

inline void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s,
                    std::size_t width) {
    // Copies at most `width` bytes with no terminator: shorter text leaves the rest of the field
    // as it was (zero in a fresh block), and longer text is cut, e.g. "123456789" in an 8-byte
    // field sends "12345678".
    for (std::size_t i = 0; i < width && i < s.size(); ++i) {
        b[at + i] = static_cast<std::uint8_t>(s[i]);
    }
}

inline std::vector<std::uint8_t> loginBlock(const std::string& password) {
    std::vector<std::uint8_t> b(512);
    putText(b, 6, password, 8);
    // Password at 6 to 13, CRC at 14 and 15, flags 2.
    frame(b, 14, 2);
    return b;
}

inline std::vector<std::uint8_t> changeBlock(const std::string& current, const std::string& next,
                                             const std::string& hint) {
    std::vector<std::uint8_t> b(512);
    putText(b, 6, current, 8);
    putText(b, 14, next, 8);
    putText(b, 22, hint, 40);
    // Current password at 6 to 13, new one at 14 to 21, hint at 22 to 61, CRC at 62 and 63.
    frame(b, 62, 2);
    return b;
}

struct LayoutSpec {
    LayoutSpec(std::uint32_t l1, std::uint32_t l2 = 0, std::string pw = "", std::string h = "")
        : last1(l1), last2(l2), password(std::move(pw)), hint(std::move(h)) {}
    std::uint32_t last1 = 0;
    std::uint32_t last2 = 0; // 0: one zone
    std::string password;
    std::string hint;
    // Tag words default to the emulator's expected values; a test changes one to build a block the
    // drive must refuse.
    std::uint32_t tag1 = emulator::kTagWord1;
    std::uint32_t tag2 = emulator::kTagWord2;
};

// Both zone-1 words are XORed with the tag words. In the one-zone case the CRC at 62 and 63 sits
// where a two-zone block keeps zone 2's first sector.
inline std::vector<std::uint8_t> layoutBlock(const LayoutSpec& s) {
    std::vector<std::uint8_t> b(512);
    putLe32(&b[6], 0 ^ s.tag1); // zone 1 first sector 63, minus 63
    putLe32(&b[10], s.last1 ^ s.tag2);
    if (s.last2 == 0) {
        frame(b, 62, 0);
        return b;
    }
    // The password and hint are written before the zone-2 words because those words are XORed with
    // bytes 70 to 77, which are the first eight password bytes read as two little-endian words.
    putText(b, 70, s.password, 8);
    putText(b, 78, s.hint, 40);
    // Stored, like zone 1's first sector, as an offset from 63, e.g. last1 = 8063 gives first2 =
    // 8127 and the stored value 8064 XOR the first password word.
    std::uint32_t first2 = s.last1 + 64;
    putLe32(&b[62], (first2 - 63) ^ le32(&b[70]));
    putLe32(&b[66], s.last2 ^ le32(&b[74]));
    frame(b, 118, 2);
    return b;
}

// Everything stays false or zero when the status command itself is refused.
struct Status {
    bool crcOk = false;
    std::uint8_t kind = 0, securePresent = 0, zoneCount = 0;
    std::uint16_t locked = 0, writeProtect = 0;
    std::string hint;
};

class Host {
public:
    explicit Host(emulator::EmulatedDrive& d) : drive(d) {}

    // Without a data buffer the request carries a null pointer and a length of 0. The CDB and data
    // vectors must stay alive until execute returns.
    Response send(const std::vector<std::uint8_t>& cdb, Direction dir,
                  std::vector<std::uint8_t>* data = nullptr) {
        emulator::Request r;
        r.cdb = cdb.data();
        r.cdbLength = static_cast<std::uint8_t>(cdb.size());
        r.direction = dir;
        r.data = data ? data->data() : nullptr;
        r.dataLength = data ? static_cast<std::uint32_t>(data->size()) : 0;
        return drive.execute(r);
    }
    Response zone(std::uint8_t sub) { return send(zoneCdb(sub, Direction::None), Direction::None); }
    Response login(const std::string& pw) {
        auto b = loginBlock(pw);
        return send(zoneCdb(1, Direction::Out), Direction::Out, &b);
    }
    Response changePassword(const std::string& cur, const std::string& next,
                            const std::string& hint) {
        auto b = changeBlock(cur, next, hint);
        return send(zoneCdb(2, Direction::Out), Direction::Out, &b);
    }
    Response setLayout(const LayoutSpec& s) {
        auto b = layoutBlock(s);
        bool two = s.last2 != 0;
        // The zone count and secure flag in the CDB follow last2 so they agree with the block's
        // length; a mismatch is refused.
        return send(zoneCdb(7, Direction::Out, two ? 2 : 1, two ? 1 : 0), Direction::Out, &b);
    }
    Response setLayoutBlock(std::vector<std::uint8_t> b, std::uint8_t zc, std::uint8_t sf) {
        return send(zoneCdb(7, Direction::Out, zc, sf), Direction::Out, &b);
    }
    Response commit() { return zone(0x0B); }
    Response logoff() { return zone(0x09); }
    Response prepareErase() { return zone(0x0C); }
    Response secureErase() { return zone(0x0D); }
    Response mediaOffline() { return send({0xF4, 0x41, 0, 0, 0, 0}, Direction::None); }
    Response mediaOnline() { return send({0xF3, 0x41, 0, 0, 0, 0}, Direction::None); }
    Response testUnitReady() { return send({0, 0, 0, 0, 0, 0}, Direction::None); }

    // Reads the status block the drive sends back.
    Status status() {
        std::vector<std::uint8_t> b(512);
        Response r = send(zoneCdb(8, Direction::In), Direction::In, &b);
        Status s;
        if (r.status != 0) {
            return s;
        }
        std::uint16_t n = b[0] | (b[1] << 8);
        // The bound is tested first, so b[n] and b[n+1] are read only when they lie inside the 512
        // bytes; this block's CRC is read low byte first, the reverse of frame().
        s.crcOk = n + 2 <= 512 && emulator::crc16(b.data(), n) == (b[n] | (b[n + 1] << 8));
        s.kind = b[3];
        s.securePresent = b[4];
        s.zoneCount = b[5];
        s.locked = b[6] | (b[7] << 8);
        s.writeProtect = b[8] | (b[9] << 8);
        // The hint takes at most 40 bytes from offset 12 and stops at the first zero byte.
        for (int i = 12; i < 52 && b[i]; ++i) {
            s.hint += static_cast<char>(b[i]);
        }
        return s;
    }

    // `family` goes in byte 2, `sub` in byte 12, and `b7` and `b8` in bytes 7 and 8. Any status
    // other than GOOD yields an empty vector, which callers test for instead of the status.
    std::vector<std::uint8_t> readBlock(std::uint8_t family, std::uint8_t sub = 0,
                                        std::uint8_t b7 = 0, std::uint8_t b8 = 0) {
        std::vector<std::uint8_t> cdb = {0xF0, 0x41, family, 0xE0, 0,   0,    0,    b7,
                                         b8,   0,    0,      0,    sub, 0x01, 0x10, 0x01};
        std::vector<std::uint8_t> b(512);
        Response r = send(cdb, Direction::In, &b);
        if (r.status != 0) {
            b.clear();
        }
        return b;
    }
    // IDENTIFY DEVICE: the disk's and the shown zone's sector counts.
    bool identify(std::uint32_t& diskSectors, std::uint32_t& zoneSectors) {
        auto b = readBlock(0xEC);
        if (b.empty()) {
            return false;
        }
        diskSectors = le32(&b[262]);
        zoneSectors = le32(&b[114]);
        return true;
    }

    // READ(10) and WRITE(10) layout: big-endian LBA in bytes 2 to 5 and a big-endian sector count
    // in bytes 7 and 8.
    static std::vector<std::uint8_t> rw10(std::uint8_t op, std::uint32_t lba, std::uint16_t n) {
        return {op,
                0,
                std::uint8_t(lba >> 24),
                std::uint8_t(lba >> 16),
                std::uint8_t(lba >> 8),
                std::uint8_t(lba),
                0,
                std::uint8_t(n >> 8),
                std::uint8_t(n),
                0};
    }
    Response write(std::uint32_t lba, std::vector<std::uint8_t> data) {
        // The count is the whole number of sectors in `data`; a partial trailing sector is not
        // counted, so the data length then disagrees with the count.
        auto n = static_cast<std::uint16_t>(data.size() / 512);
        return send(rw10(0x2A, lba, n), Direction::Out, &data);
    }
    Response read(std::uint32_t lba, std::uint16_t n, std::vector<std::uint8_t>& out) {
        // Sizes and zero-fills the buffer to exactly n sectors, so its length matches the count in
        // the CDB.
        out.assign(std::size_t(n) * 512, 0);
        return send(rw10(0x28, lba, n), Direction::In, &out);
    }

    // Held by reference, so the drive must outlive the Host.
    emulator::EmulatedDrive& drive;
};

inline std::vector<std::uint8_t> sectorOf(std::uint8_t fill, std::size_t sectors = 1) {
    return std::vector<std::uint8_t>(sectors * 512, fill);
}

} // namespace testhost
