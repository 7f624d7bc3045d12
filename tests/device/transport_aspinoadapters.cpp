// An ASPI library that reports no host adapters: start-up fails with its diagnostic line.
// (Its own program: the start-up state is per process.)
#include <gtest/gtest.h>

#include "device/transport.h"
#include "platform/aspiservice.h"

namespace {

TEST(AspiNoAdapters, StartupFailsOnTheSupportInfo) {
    platform::aspi::setAdapterCount(0);
    std::string diagnostic;
    EXPECT_EQ(device::aspiStartup(&diagnostic), -1);
    EXPECT_EQ(diagnostic, "// aspiStartup.GetASPI32SupportInfo = xE800 (59392)\n");
    device::AspiRequest request;
    EXPECT_EQ(device::aspiExamine(request, 0), device::kFailed);
}

} // namespace
