// A host without the ASPI library: every ASPI command fails, and the library is tried once.
// (Its own program: the start-up state is per process.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "device/transport.h"
#include "platform/aspilibrary.h"
#include "platform/aspiservice.h"
#include "support/recordingendpoint.h"

using namespace device;

namespace {

// ZENTRIK_ASPI set to absent before the first start-up makes loading the library fail, and that
// failure holds for the rest of the process.
TEST(AspiAbsent, EveryCommandFailsAndTheLibraryIsNotTriedAgain) {
    ::setenv("ZENTRIK_ASPI", "absent", 1);
    auto endpoint = std::make_shared<testsupport::RecordingEndpoint>();
    // A device is attached so that any command that did get through would be recorded.
    platform::aspi::attachDevice(0, 1, 0, endpoint);

    std::string diagnostic;
    EXPECT_EQ(aspiStartup(&diagnostic), -1);
    EXPECT_EQ(diagnostic, "// \"WNASPI32.DLL\" was the \"specified module\"\n");

    // The library becomes available later: the failed start-up stands for the process.
    ::unsetenv("ZENTRIK_ASPI");
    platform::setAspiAvailability(platform::AspiAvailability::Present);
    // Loading now succeeds, yet start-up still answers -1 and writes no new line.
    ASSERT_NE(platform::loadLibrary("WNASPI32.DLL"), 0);
    diagnostic.clear();
    EXPECT_EQ(aspiStartup(&diagnostic), -1);
    EXPECT_EQ(diagnostic, "");

    // With start-up failed, examine and both sends, with and without data, fail without reaching
    // the endpoint.
    AspiRequest request;
    EXPECT_EQ(aspiExamine(request, 0), kFailed);
    const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    const std::uint8_t tur[6] = {};
    auto data = std::make_shared<std::vector<std::uint8_t>>(512);
    EXPECT_EQ(
        aspiSend(std::make_shared<AspiRequest>(), read10, 10, data, 512, kDirIn, 0, 1, 0, 60000),
        kFailed);
    EXPECT_EQ(
        aspiSend(std::make_shared<AspiRequest>(), tur, 6, nullptr, 0, kDirNone, 0, 1, 0, 60000),
        kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
}

TEST(AspiAbsent, LibraryLoadsFollowTheSetting) {
    struct Case {
        platform::AspiAvailability availability;
        const char* environment; // null: unset
        const char* name;
        bool loads;
    };
    // Under FromEnvironment only the value absent blocks loading, and the name matches in any case
    // and with a leading path; Absent and Present override the variable either way; another module
    // name such as KERNEL32.DLL does not load.
    const Case cases[] = {
        {platform::AspiAvailability::FromEnvironment, "absent", "WNASPI32.DLL", false},
        {platform::AspiAvailability::FromEnvironment, nullptr, "WNASPI32.DLL", true},
        {platform::AspiAvailability::FromEnvironment, nullptr, "wnaspi32.dll", true},
        {platform::AspiAvailability::FromEnvironment, "present",
         "C:\\Windows\\System\\WNASPI32.DLL", true},
        {platform::AspiAvailability::Absent, nullptr, "WNASPI32.DLL", false},
        {platform::AspiAvailability::Present, "absent", "WNASPI32.DLL", true},
        {platform::AspiAvailability::Present, nullptr, "KERNEL32.DLL", false},
    };
    for (const Case& c : cases) {
        platform::setAspiAvailability(c.availability);
        if (c.environment != nullptr) {
            ::setenv("ZENTRIK_ASPI", c.environment, 1);
        } else {
            ::unsetenv("ZENTRIK_ASPI");
        }
        const platform::ModuleHandle module = platform::loadLibrary(c.name);
        EXPECT_EQ(module != 0, c.loads) << c.name;
        // A loaded module resolves the two entry points used by start-up and sending, but not
        // GetASPI32Buffer.
        if (module != 0) {
            EXPECT_NE(platform::getProcAddress(module, "SendASPI32Command"), nullptr);
            EXPECT_NE(platform::getProcAddress(module, "GetASPI32SupportInfo"), nullptr);
            EXPECT_EQ(platform::getProcAddress(module, "GetASPI32Buffer"), nullptr);
        }
    }
    // Restores the default setting and clears the variable for any test that runs after this one.
    platform::setAspiAvailability(platform::AspiAvailability::FromEnvironment);
    ::unsetenv("ZENTRIK_ASPI");
}

} // namespace
