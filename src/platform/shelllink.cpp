#include "platform/shelllink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/atomicwrite.h"
#include "platform/autostart.h"
#include "platform/lasterror.h"
#include "platform/winpath.h"

namespace platform {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x00000001;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr std::uint32_t kVolumeIdSize = 0x11; // 16-byte header and an empty label
constexpr std::uint32_t kDriveFixed = 3;
// The shell link class, {00021401-0000-0000-C000-000000000046}, in its stored byte order.
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

std::string fileNameOf(const std::string& windowsPath) {
    std::size_t slash = windowsPath.find_last_of('\\');
    return slash == std::string::npos ? windowsPath : windowsPath.substr(slash + 1);
}

} // namespace

std::vector<std::uint8_t> buildShellLink(const std::string& targetWindowsPath) {
    std::vector<std::uint8_t> out(kHeaderSize, 0);
    put32(out, 0x00, kHeaderSize);                  // HeaderSize
    std::memcpy(out.data() + 0x04, kLinkClsid, 16); // LinkCLSID
    put32(out, 0x14, kHasLinkInfo);                 // LinkFlags: only a link-information block
    put32(out, 0x18, 0);                            // FileAttributes of the target: not recorded
    // 0x1C..0x33: creation, access and write times, left zero so equal links are equal files.
    put32(out, 0x34, 0); // FileSize: not recorded
    put32(out, 0x38, 0); // IconIndex
    put32(out, 0x3C, 1); // ShowCommand: SW_SHOWNORMAL
    // 0x40 HotKey, 0x42..0x4B reserved: zero.

    // Link-information block: header, volume id, local base path, common path suffix.
    std::size_t infoStart = out.size();
    std::uint32_t volumeOffset = kLinkInfoHeaderSize;
    std::uint32_t baseOffset = volumeOffset + kVolumeIdSize;
    std::uint32_t suffixOffset =
        baseOffset + static_cast<std::uint32_t>(targetWindowsPath.size()) + 1;
    std::uint32_t infoSize = suffixOffset + 1;
    out.resize(infoStart + infoSize, 0);
    put32(out, infoStart + 0x00, infoSize);                  // LinkInfoSize
    put32(out, infoStart + 0x04, kLinkInfoHeaderSize);       // LinkInfoHeaderSize
    put32(out, infoStart + 0x08, kVolumeIdAndLocalBasePath); // LinkInfoFlags
    put32(out, infoStart + 0x0C, volumeOffset);              // VolumeIDOffset
    put32(out, infoStart + 0x10, baseOffset);                // LocalBasePathOffset
    put32(out, infoStart + 0x14, 0);                         // CommonNetworkRelativeLinkOffset
    put32(out, infoStart + 0x18, suffixOffset);              // CommonPathSuffixOffset
    std::size_t volume = infoStart + volumeOffset;
    put32(out, volume + 0x00, kVolumeIdSize); // VolumeIDSize
    put32(out, volume + 0x04, kDriveFixed);   // DriveType: the install folder is on a fixed disk
    put32(out, volume + 0x08, 0);             // DriveSerialNumber: not recorded
    put32(out, volume + 0x0C, 0x10);          // VolumeLabelOffset: the empty label that follows
    std::memcpy(out.data() + infoStart + baseOffset, targetWindowsPath.data(),
                targetWindowsPath.size()); // LocalBasePath, zero-terminated; suffix is empty

    out.resize(out.size() + 4, 0); // terminal block of the extra data
    return out;
}

bool parseShellLink(const std::vector<std::uint8_t>& bytes, std::string& targetWindowsPath) {
    if (bytes.size() < kHeaderSize + kLinkInfoHeaderSize || get32(bytes, 0) != kHeaderSize ||
        std::memcmp(bytes.data() + 4, kLinkClsid, 16) != 0 ||
        !(get32(bytes, 0x14) & kHasLinkInfo) || (get32(bytes, 0x14) & 0x1))
        return false;
    std::size_t info = kHeaderSize;
    std::uint32_t infoSize = get32(bytes, info);
    if (infoSize < kLinkInfoHeaderSize || info + infoSize > bytes.size() ||
        !(get32(bytes, info + 8) & kVolumeIdAndLocalBasePath))
        return false;
    std::uint32_t base = get32(bytes, info + 0x10);
    if (base >= infoSize)
        return false;
    std::size_t at = info + base;
    std::size_t end = info + infoSize;
    std::string path;
    while (at < end && bytes[at] != 0)
        path += static_cast<char>(bytes[at++]);
    if (at == end)
        return false;
    targetWindowsPath = path;
    return true;
}

bool saveShellLink(const std::string& linkWindowsPath, const std::string& targetWindowsPath) {
    std::string host = hostPathOf(linkWindowsPath);
    if (host.empty()) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::vector<std::uint8_t> bytes = buildShellLink(targetWindowsPath);
    if (!writeFileAtomically(host, std::string(bytes.begin(), bytes.end()))) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    writeMenuEntry(fileNameOf(linkWindowsPath), targetWindowsPath);
    return true;
}

bool deleteShellLink(const std::string& linkWindowsPath) {
    std::string host = hostPathOf(linkWindowsPath);
    removeMenuEntry(fileNameOf(linkWindowsPath));
    if (host.empty() || ::unlink(host.c_str()) != 0) {
        setLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

} // namespace platform
