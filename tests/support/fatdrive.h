#pragma once
// A drive letter E: backed by an image-file zone with a FAT volume made by mkfs.fat, and C: by a
// host folder, both behind the file API; a fixed clock stamps the files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fileapi.h"
#include "platform/volumes.h"
#include "support/fatimage.h"

#include <ctime>
#include <filesystem>

struct VolumeKind {
    int fatBits;
    bool partitioned;
    std::uint32_t sizeMiB;
};

inline std::string PrintToString(const VolumeKind& k) {
    return "FAT" + std::to_string(k.fatBits) + (k.partitioned ? "Partitioned" : "Whole");
}

class DriveFixture {
public:
    explicit DriveFixture(const VolumeKind& kind) {
        // FAT32 needs 65525 clusters: one sector per cluster keeps the image small.
        image = testsupport::makeFatImage(temp.path() + "/zone.img", kind.fatBits, kind.sizeMiB,
                                          kind.partitioned, kind.fatBits == 32 ? 1 : 0);
        endpoint = std::make_shared<testsupport::ImageEndpoint>(image.path);
        hostRoot = temp.path() + "/host";
        std::filesystem::create_directories(hostRoot);
        auto ep = endpoint;
        auto root = hostRoot;
        platform::setVolumeResolver([ep, root](char letter) {
            platform::VolumeTarget t;
            if (letter == 'E') {
                t.kind = platform::VolumeTarget::Kind::Device;
                t.openEndpoint = [ep] { return ep; };
                t.driveType = platform::DRIVE_REMOVABLE;
            } else if (letter == 'C') {
                t.kind = platform::VolumeTarget::Kind::HostFolder;
                t.hostPath = root;
                t.driveType = platform::DRIVE_FIXED;
            }
            return t;
        });
        // 2024-05-17 10:20:30 local time.
        platform::setFileClock([] {
            std::tm t{};
            t.tm_year = 124;
            t.tm_mon = 4;
            t.tm_mday = 17;
            t.tm_hour = 10;
            t.tm_min = 20;
            t.tm_sec = 30;
            t.tm_isdst = -1;
            return std::mktime(&t);
        });
    }
    ~DriveFixture() {
        platform::setVolumeResolver({});
        platform::setFileClock({});
    }

    testsupport::TempFolder temp;
    testsupport::FatImage image;
    std::shared_ptr<testsupport::ImageEndpoint> endpoint;
    std::string hostRoot;
};

// Writes text as a whole new file through the file API.
inline bool putFile(const std::string& path, const std::string& text) {
    auto f = platform::openFile(path, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    if (!f)
        return false;
    std::uint32_t written = 0;
    return f->write(text.data(), static_cast<std::uint32_t>(text.size()), &written) &&
           written == text.size();
}

// Reads a whole file through the file API; "<error N>" when it cannot be opened.
inline std::string getFile(const std::string& path) {
    auto f = platform::openFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING);
    if (!f)
        return "<error " + std::to_string(platform::getLastError()) + ">";
    std::string text;
    char buffer[4096];
    std::uint32_t got = 0;
    while (f->read(buffer, sizeof buffer, &got) && got > 0)
        text.append(buffer, got);
    return text;
}

// The names a listing returns, in order, joined by '|'.
inline std::string listNames(const std::string& pattern) {
    platform::FindData d;
    auto h = platform::findFirstFile(pattern, d);
    if (!h)
        return "<error " + std::to_string(platform::getLastError()) + ">";
    std::string names = d.name;
    while (platform::findNextFile(*h, d))
        names += "|" + d.name;
    return names;
}
