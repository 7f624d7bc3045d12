/*
 * Checks how a drive letter is turned into a target. By default C maps to drive_c under the folder
 * in ZENTRIK_PREFIX as a fixed drive, while E and a non-letter map to nothing. An installed
 * resolver replaces that mapping and receives letters in upper case, and installing an empty one
 * brings the default back. Z: paths for host files outside the prefix open on the host unless the
 * installed resolver maps Z: itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/fileapi.h"
#include "platform/volumes.h"
#include "platform/winpath.h"

namespace {

TEST(Volumes, DefaultMapsOnlyCToDriveCUnderThePrefix) {
    // This is set before resolving so the default mapping places drive_c under this folder.
    setenv("ZENTRIK_PREFIX", "/tmp/zentrik-volumes-test", 1);
    platform::setVolumeResolver({});
    auto c = platform::resolveVolume('c');
    EXPECT_EQ(c.kind, platform::VolumeTarget::Kind::HostFolder);
    EXPECT_EQ(c.hostPath, "/tmp/zentrik-volumes-test/drive_c");
    EXPECT_EQ(c.driveType, platform::DRIVE_FIXED);
    EXPECT_EQ(platform::resolveVolume('E').kind, platform::VolumeTarget::Kind::None);
    EXPECT_EQ(platform::resolveVolume('1').kind, platform::VolumeTarget::Kind::None);
}

TEST(Volumes, InstalledResolverSeesUpperCaseLettersAndCanBeRemoved) {
    std::string seen;
    platform::setVolumeResolver([&](char letter) {
        seen += letter;
        platform::VolumeTarget t;
        t.kind = platform::VolumeTarget::Kind::HostFolder;
        t.hostPath = "/x";
        t.driveType = platform::DRIVE_CDROM;
        return t;
    });
    EXPECT_EQ(platform::resolveVolume('e').driveType, platform::DRIVE_CDROM);
    EXPECT_EQ(platform::resolveVolume('F').hostPath, "/x");
    // The resolver saw 'E' for a lookup of 'e', so a resolver need not fold case itself.
    EXPECT_EQ(seen, "EF");
    platform::setVolumeResolver({});
    EXPECT_EQ(platform::resolveVolume('E').kind, platform::VolumeTarget::Kind::None);
}

// A program started outside the prefix knows its own files by Z: paths; the file API opens
// them on the host, whatever resolver is installed, until a resolver gives Z: to something else.
TEST(Volumes, ZPathsAreTheHostsFilesUnlessZIsMapped) {
    const std::string folder = "/tmp/zentrik-volumes-z-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Program") << "host file";
    // The host file lies outside the prefix, so its Windows form uses Z:.
    const std::string asWindows = platform::windowsPathOf(folder + "/Program");
    ASSERT_EQ(asWindows.substr(0, 3), "Z:\\");
    struct Case {
        const char* name;
        platform::VolumeResolver resolver;
        bool opens;
    };
    const Case cases[] = {
        {"default resolver", {}, true},
        {"resolver without Z:", [](char) { return platform::VolumeTarget{}; }, true},
        {"Z: mapped to another folder",
         [](char letter) {
             platform::VolumeTarget t;
             if (letter == 'Z') {
                 t.kind = platform::VolumeTarget::Kind::HostFolder;
                 t.hostPath = "/nonexistent-zentrik-folder";
                 t.driveType = platform::DRIVE_CDROM;
             }
             return t;
         },
         false},
    };
    for (const Case& c : cases) {
        platform::setVolumeResolver(c.resolver);
        auto file = platform::openFile(asWindows, platform::GENERIC_READ, platform::OPEN_EXISTING);
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        // The lower-case letter names the same file.
        std::string lower = asWindows;
        lower[0] = 'z';
        EXPECT_EQ(platform::getFileAttributes(lower) != platform::INVALID_FILE_ATTRIBUTES, c.opens)
            << c.name;
    }
    // The empty resolver is installed again so later tests see the default mapping.
    platform::setVolumeResolver({});
    std::filesystem::remove_all(folder);
}

} // namespace
