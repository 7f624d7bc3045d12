#include "device/trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace device {

namespace {

constexpr std::int32_t kShownDataLimit = 512;

// The zone and security commands of the bridge: vendor CDB F0 41 61 E0 with the subcommand in
// byte 12; their control blocks carry the secrets.
constexpr std::uint8_t kSubLogin = 0x01;
constexpr std::uint8_t kSubChangePassword = 0x02;
constexpr std::uint8_t kSubSetZoneLayout = 0x07;
constexpr std::uint8_t kSubReadStatus = 0x08;
// The status block read back: the stored hint at bytes 12-51, its CRC-16 right after.
constexpr int kStatusHintFirst = 12;
constexpr int kStatusHintLast = 51;

struct Range {
    int first;
    int last; // inclusive
};

bool isSecurityCommand(const TracedCommand& c) {
    return c.cdb != nullptr && c.cdbLength >= 13 && c.cdb[0] == 0xF0 && c.cdb[1] == 0x41 &&
           c.cdb[2] == 0x61 && c.cdb[3] == 0xE0;
}

// Control block bytes that reveal a password or hint. The CRC-16 after the framed part is
// hidden with them: over a short password it would give the password away.
std::vector<Range> secretRanges(const TracedCommand& c) {
    std::vector<Range> ranges;
    if (!isSecurityCommand(c) || c.data == nullptr || c.dataLength < 2) {
        return ranges;
    }
    const int framed = c.data[0] | (c.data[1] << 8); // N: where the CRC sits
    if (c.direction == 1) {
        // Data in: only the status block carries a secret, the hint.
        if (c.cdb[12] == kSubReadStatus) {
            ranges.push_back({kStatusHintFirst, kStatusHintLast});
            ranges.push_back({framed, framed + 1});
        }
        return ranges;
    }
    if (c.direction != 2) {
        return ranges;
    }
    switch (c.cdb[12]) {
    case kSubLogin:
        ranges.push_back({6, 13}); // password
        break;
    case kSubChangePassword:
        ranges.push_back({6, 61}); // current password, new password, new hint
        break;
    case kSubSetZoneLayout:
        // With a secure zone, descriptor 2: its sector words are XORed with the password, then
        // the password and the hint.
        if (c.cdb[8] >= 2 || framed >= 118) {
            ranges.push_back({62, 117});
        } else {
            return ranges; // one public zone: nothing secret, the CRC stays
        }
        break;
    default:
        return ranges;
    }
    ranges.push_back({framed, framed + 1});
    return ranges;
}

void appendHex(std::string& out, const std::uint8_t* bytes, int count) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
}

bool envFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

std::string traceLine(const TracedCommand& c, bool showSecrets) {
    std::string line = c.target;
    line += '\t';
    if (c.cdb != nullptr && c.cdbLength > 0 && c.cdbLength <= 16) {
        appendHex(line, c.cdb, c.cdbLength);
    }
    line += '\t';
    line += c.direction == 1 ? "in" : c.direction == 2 ? "out" : "none";
    line += '\t';
    line += std::to_string(c.dataLength);
    line += '\t';
    line += std::to_string(c.result);
    line += '\t';
    if (c.dataLength > kShownDataLimit) {
        line += '-';
    } else if (c.direction != 0 && c.data != nullptr && c.dataLength > 0) {
        const std::vector<Range> secrets = showSecrets ? std::vector<Range>{} : secretRanges(c);
        for (int i = 0; i < c.dataLength; ++i) {
            bool hidden = false;
            for (const Range& r : secrets) {
                hidden = hidden || (i >= r.first && i <= r.last);
            }
            if (hidden) {
                line += "**";
            } else {
                appendHex(line, c.data + i, 1);
            }
        }
    }
    line += '\n';
    return line;
}

void traceCommand(const TracedCommand& command) {
    const char* path = std::getenv("ZENTRIK_TRACE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    const std::string line = traceLine(command, envFlag("ZENTRIK_TRACE_SECRETS"));
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // One write of the whole line: with O_APPEND, lines of processes sharing the file do not
    // interleave.
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
}

} // namespace device
