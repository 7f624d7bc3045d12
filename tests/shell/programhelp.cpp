// The program's usage: `zentrik --help` prints it and ends, before start-up asks anything or
// writes anything into the prefix.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "support/tempprefix.h"

namespace {

std::string programPath() {
    const char* dir = std::getenv("ZENTRIK_BINARY_DIR");
    return std::string(dir && *dir ? dir : "..") + "/bin/zentrik";
}

TEST(ProgramHelp, PrintsUsageAndEndsWithoutStartingUp) {
    testsupport::TempPrefix prefix;
    const std::string prefixDir = std::getenv("ZENTRIK_PREFIX");
    for (const char* option : {"--help", "-h"}) {
        // No display at all: the usage must not need one.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                    programPath() + "' " + option + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
            out += chunk.data();
        }
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 0) << option << out;
        EXPECT_EQ(out.rfind("Usage: zentrik", 0), 0u) << option << out;
        EXPECT_NE(out.find("--silent"), std::string::npos) << option;
        EXPECT_FALSE(std::filesystem::exists(prefixDir + "/drive_c")) << option;
    }
}

} // namespace
