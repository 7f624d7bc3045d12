#pragma once
// What the drive says about itself: standard INQUIRY data, the bridge identity block, ATA
// IDENTIFY DEVICE data and the SMART attribute table.
#include <cstdint>
#include <string>

#include "emulator/drivestate.h"

namespace emulator {

inline constexpr const char* kVendorId = "CORVANE ";          // INQUIRY bytes 8-15
inline constexpr const char* kProductId = "CV-K3 USB DISK  "; // INQUIRY bytes 16-31; "CV" model
inline constexpr const char* kProductRevision = "2.01";       // INQUIRY bytes 32-35
inline constexpr const char* kProductText = "Corvane USB Mass Storage";
inline constexpr const char* kDiskModel = "CORVANE CV-K3 2.5in HDD";
inline constexpr const char* kDiskFirmware = "K3A10";

// A firmware version "X.YY.ZZZ".
bool validFirmware(const std::string& version);
// A drive id: 1 to 10 printable characters.
bool validDriveId(const std::string& id);

void buildInquiry(std::uint8_t (&out)[36]);
void buildBridgeIdentity(const DriveState& state, std::uint8_t (&out)[512]);
// `zoneSectors`: the size of the zone the drive shows now.
void buildIdentifyDevice(const DriveState& state, std::uint32_t zoneSectors,
                         std::uint8_t (&out)[512]);
void buildSmartData(const DriveState& state, std::uint8_t (&out)[512]);
// The 11-byte answer of the bridge query: the firmware version text, zero-padded.
void buildBridgeQuery(const DriveState& state, std::uint8_t (&out)[11]);

} // namespace emulator
