#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/volumes.h"

namespace {

TEST(Volumes, DefaultMapsOnlyCToDriveCUnderThePrefix) {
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
    EXPECT_EQ(seen, "EF");
    platform::setVolumeResolver({});
    EXPECT_EQ(platform::resolveVolume('E').kind, platform::VolumeTarget::Kind::None);
}

} // namespace
