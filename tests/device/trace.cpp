// The command trace: line format, masking of secrets, and that it never changes an outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "device/trace.h"
#include "device/transport.h"
#include "platform/aspiservice.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

using namespace device;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

namespace {

// The bridge's zone and security CDB with a subcommand in byte 12.
std::vector<std::uint8_t> securityCdb(std::uint8_t subcommand, std::uint8_t zones = 0) {
    // Sixteen bytes, with the zone count in byte 8 and the subcommand in byte 12; the tests vary
    // only these two.
    return {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, zones, 0, 0, 0, subcommand, 0x02, 0x10, 0x01};
}

// A control block of framed length n whose byte i is i & 0xFF.
std::vector<std::uint8_t> controlBlock(int n) {
    // Each byte i holds i & 0xFF, so every offset can be recognised in the hex. Bytes 0 and 1 then
    // take n; only the low byte is written, so n must stay below 256.
    std::vector<std::uint8_t> block(512);
    for (int i = 0; i < 512; ++i) {
        block[i] = static_cast<std::uint8_t>(i);
    }
    block[0] = static_cast<std::uint8_t>(n);
    block[1] = 0;
    return block;
}

// Two lowercase hex digits for each byte in [from, to), the same form the trace uses for data.
std::string hexOf(const std::vector<std::uint8_t>& bytes, int from, int to) {
    std::string s;
    char b[3];
    for (int i = from; i < to; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        s += b;
    }
    return s;
}

// Two asterisks per hidden byte, so a masked line keeps the width of its hex.
std::string masked(int count) {
    return std::string(static_cast<std::size_t>(count) * 2, '*');
}

// Expected lines are tab-separated: name, CDB hex, direction, length, result, data. A null buffer
// or no data phase gives an empty data field. The in case with a 512-byte buffer gives the full
// hex. Both out cases here give a lone '-' instead.
TEST(Trace, LineFieldsForEachDirection) {
    const std::uint8_t tur[6] = {0, 0, 0, 0, 0, 0};
    const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0, 0x3F, 0, 0, 1, 0};
    std::vector<std::uint8_t> sector(512, 0xAB);
    std::vector<std::uint8_t> big(65536, 0x01);
    struct Case {
        TracedCommand command;
        std::string line;
    };
    const Case cases[] = {
        {{"E:", tur, 6, kDirNone, nullptr, 0, 0}, "E:\t000000000000\tnone\t0\t0\t\n"},
        {{"E:", read10, 10, kDirIn, sector.data(), 512, 0},
         "E:\t28000000003f00000100\tin\t512\t0\t" + std::string(1024, 'x') + "\n"},
        {{"0:1:0", read10, 10, kDirIn, nullptr, 512, -18},
         "0:1:0\t28000000003f00000100\tin\t512\t-18\t\n"},
        {{"E:", read10, 10, kDirOut, big.data(), 65536, -1},
         "E:\t28000000003f00000100\tout\t65536\t-1\t-\n"},
        {{"E:", read10, 10, kDirOut, sector.data(), 513, 0},
         "E:\t28000000003f00000100\tout\t513\t0\t-\n"},
    };
    for (const Case& c : cases) {
        std::string expected = c.line;
        // The 1024 'x' placeholder stands for the 512 bytes of 0xAB, which are written as "ab" 512
        // times.
        const auto x = expected.find(std::string(1024, 'x'));
        if (x != std::string::npos) {
            std::string data;
            for (int i = 0; i < 512; ++i) {
                data += "ab";
            }
            expected.replace(x, 1024, data);
        }
        EXPECT_EQ(traceLine(c.command, false), expected);
    }
}

TEST(Trace, SecretsOfControlBlocksAreMasked) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> cdb;
        int framed;
        std::vector<std::pair<int, int>> hidden; // [from, to)
        std::uint8_t direction = kDirOut;
    };
    // Each case pairs a subcommand with the ranges the trace must hide. Login with N = 14 hides
    // payload bytes 6..13 and the CRC at 14..15, while bytes 0..5 stay visible. With two zones
    // only 62..119 is hidden. The one-zone and read-status commands hide nothing.
    const Case cases[] = {
        {"login", securityCdb(0x01), 14, {{6, 14}, {14, 16}}},
        {"change password", securityCdb(0x02), 62, {{6, 62}, {62, 64}}},
        {"two zones", securityCdb(0x07, 2), 118, {{62, 118}, {118, 120}}},
        {"one zone", securityCdb(0x07, 1), 62, {}},
        {"read status", securityCdb(0x08), 62, {}},
        // The status block read back shows the drive's state, but not the hint and its CRC.
        {"status block read back", securityCdb(0x08), 52, {{12, 52}, {52, 54}}, kDirIn},
        {"identity read back", securityCdb(0x09), 52, {}, kDirIn},
    };
    for (const Case& c : cases) {
        const auto block = controlBlock(c.framed);
        TracedCommand command{"E:", c.cdb.data(), 16, c.direction, block.data(), 512, 0};
        std::string expected;
        // Visible hex and asterisks alternate in order; this works only because the ranges are
        // listed in ascending order and do not overlap.
        int at = 0;
        for (const auto& [from, to] : c.hidden) {
            expected += hexOf(block, at, from) + masked(to - from);
            at = to;
        }
        expected += hexOf(block, at, 512);
        const std::string line = traceLine(command, false);
        // Only the last tab-separated field, the data, is compared.
        EXPECT_EQ(line.substr(line.rfind('\t') + 1), expected + "\n") << c.name;
        // With secrets shown the block appears whole.
        const std::string shown = traceLine(command, true);
        EXPECT_EQ(shown.substr(shown.rfind('\t') + 1), hexOf(block, 0, 512) + "\n") << c.name;
    }
}

// Each test writes its trace to a file in a fresh temporary folder through ZENTRIK_TRACE.
// ZENTRIK_TRACE_SECRETS is cleared, so secrets are masked unless a test sets it again.
class TraceFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrik-trace-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/trace.txt";
        ::setenv("ZENTRIK_TRACE", path_.c_str(), 1);
        ::unsetenv("ZENTRIK_TRACE_SECRETS");
    }
    void TearDown() override {
        // Worker threads are waited for before the environment and the file are removed, so none
        // outlives the fixture.
        platform::WorkerThread::waitForAll(platform::kWaitForever);
        ::unsetenv("ZENTRIK_TRACE");
        ::unsetenv("ZENTRIK_TRACE_SECRETS");
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // std::getline strips the newline, which is why the expected lines below have none.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::string dir_;
    std::string path_;
};

TEST_F(TraceFile, EveryCommandAppendsOneLineWithItsResult) {
    auto endpoint = std::make_shared<RecordingEndpoint>();
    const platform::Handle handle = testsupport::openRecordingHandle(endpoint, "G:");
    // Scripted replies are used in order: the first call gets two data bytes, the second a check
    // condition.
    endpoint->script(ScriptedReply::withData({0x12, 0x34}));
    endpoint->script(ScriptedReply::checkCondition(3, 0x11, 0));
    const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0, 9, 0, 0, 1, 0};
    auto data = std::make_shared<std::vector<std::uint8_t>>(512, 0xEE);
    EXPECT_EQ(passThroughSend(std::make_shared<PassThroughBuffer>(), read10, 10, data, 512, kDirIn,
                              handle, 60000),
              kOk);
    EXPECT_EQ(passThroughSend(std::make_shared<PassThroughBuffer>(), read10, 10, data, 512, kDirIn,
                              handle, 60000),
              kFailed);
    EXPECT_EQ(passThroughSend(std::make_shared<PassThroughBuffer>(), read10, 10, data, 512, kDirIn,
                              platform::INVALID_HANDLE_VALUE, 60000),
              kFailed);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    // 512 bytes make 1024 hex digits: "1234" followed by 1020 zeros. The 0xEE fill does not show,
    // because the endpoint zero-fills what its reply does not set.
    EXPECT_EQ(got[0], "G:\t28000000000900000100\tin\t512\t0\t1234" + std::string(1020, '0'));
    EXPECT_EQ(got[1], "G:\t28000000000900000100\tin\t512\t-1\t");
    // A command with an invalid handle never reaches a device, yet it still appends a line, with
    // an empty name and result -1.
    EXPECT_EQ(got[2], "\t28000000000900000100\tin\t512\t-1\t");
    platform::closeHandle(handle);
}

TEST_F(TraceFile, AspiCommandsNameTheirAddressAndSecretsStayOutOfTheFile) {
    auto endpoint = std::make_shared<RecordingEndpoint>();
    // The device attached at 1:2:3 gives the name field of each ASPI line.
    platform::aspi::attachDevice(1, 2, 3, endpoint);
    ASSERT_EQ(aspiStartup(), 1);
    const auto cdb = securityCdb(0x01);
    auto block = std::make_shared<std::vector<std::uint8_t>>(controlBlock(14));
    EXPECT_EQ(aspiSend(std::make_shared<AspiRequest>(), cdb.data(), 16, block, 512, kDirOut, 1, 2,
                       3, 60000),
              kOk);
    ::setenv("ZENTRIK_TRACE_SECRETS", "1", 1);
    // ZENTRIK_TRACE_SECRETS is set only between the two sends, and the second line is shown whole,
    // so the setting takes effect per command.
    EXPECT_EQ(aspiSend(std::make_shared<AspiRequest>(), cdb.data(), 16, block, 512, kDirOut, 1, 2,
                       3, 60000),
              kOk);
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    const std::string prefix = "1:2:3\tf04161e0000000000000000001021001\tout\t512\t0\t";
    // Login has N = 14, so bytes 6..13 and the CRC at 14..15 become ten masked bytes.
    EXPECT_EQ(got[0], prefix + hexOf(*block, 0, 6) + masked(10) + hexOf(*block, 16, 512));
    EXPECT_EQ(got[1], prefix + hexOf(*block, 0, 512));
    // Masking changes only the trace; both commands still reached the device.
    EXPECT_EQ(endpoint->commands().size(), 2u);
}

TEST_F(TraceFile, UnwritableTraceFileDoesNotChangeTheOutcome) {
    ::setenv("ZENTRIK_TRACE", (dir_ + "/missing/folder/trace.txt").c_str(), 1);
    // The trace path lies in folders that do not exist; the command must still succeed and reach
    // the device.
    auto endpoint = std::make_shared<RecordingEndpoint>();
    const platform::Handle handle = testsupport::openRecordingHandle(endpoint);
    const std::uint8_t tur[6] = {};
    EXPECT_EQ(passThroughSend(std::make_shared<PassThroughBuffer>(), tur, 6, nullptr, 0, kDirNone,
                              handle, 60000),
              kOk);
    EXPECT_EQ(endpoint->commands().size(), 1u);
    platform::closeHandle(handle);
}

} // namespace
